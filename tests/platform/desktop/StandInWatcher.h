#pragma once
// A tray of the test's own on a private bus: owns the watcher's name, records the items that
// register, and calls them as a tray host would. Waits are bounded.

#include "platform/desktop/SessionBus.h"
#include "platform/desktop/StatusNotifierItem.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace desktoptest {

class StandInWatcher {
public:
  static constexpr int kWaitMs = 5000;

  explicit StandInWatcher(const std::string& address) {
    auto bus = corvane::desktop::SessionBus::Connect(address);
    if (!bus.IsOk()) return;
    m_bus = std::move(bus).Value();
    m_handler = m_bus->AddHandler([this](DBusMessage& m) { return Handle(m); });
    auto owned = m_bus->RequestName(corvane::desktop::StatusNotifierItem::kWatcherName);
    m_owner = owned.IsOk() && owned.Value();
  }
  ~StandInWatcher() {
    if (m_bus) m_bus->RemoveHandler(m_handler);
  }

  bool IsUp() const { return m_owner; }
  corvane::desktop::SessionBus& Bus() { return *m_bus; }

  // The service names registered so far, once at least count have come.
  std::vector<std::string> WaitForItems(std::size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return m_items.size() >= count; });
    return m_items;
  }

  corvane::Result<corvane::desktop::Message> Get(const std::string& service, const std::string& property) {
    auto call = corvane::desktop::NewMethodCall(service, corvane::desktop::StatusNotifierItem::kItemPath,
                                                "org.freedesktop.DBus.Properties", "Get");
    corvane::desktop::AppendStrings(call.get(), {corvane::desktop::StatusNotifierItem::kItemInterface, property});
    return m_bus->Call(std::move(call), kWaitMs);
  }
  corvane::Status Click(const std::string& service, const char* method, int x, int y) {
    auto call = corvane::desktop::NewMethodCall(service, corvane::desktop::StatusNotifierItem::kItemPath,
                                                corvane::desktop::StatusNotifierItem::kItemInterface, method);
    dbus_int32_t a = x;
    dbus_int32_t b = y;
    dbus_message_append_args(call.get(), DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &b, DBUS_TYPE_INVALID);
    return m_bus->Call(std::move(call), kWaitMs).ToStatus();
  }
  // Whether the item still holds its name: a tray drops an item whose name went away.
  bool ItemPresent(const std::string& service) {
    auto owned = m_bus->NameHasOwner(service);
    return owned.IsOk() && owned.Value();
  }

private:
  bool Handle(DBusMessage& m) {
    if (!dbus_message_is_method_call(&m, "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem")) return false;
    auto service = corvane::desktop::FirstString(&m);
    m_bus->Send(corvane::desktop::Message(dbus_message_new_method_return(&m)));
    std::lock_guard lock(m_mutex);
    m_items.push_back(service.value_or(""));
    m_changed.notify_all();
    return true;
  }

  std::unique_ptr<corvane::desktop::SessionBus> m_bus;
  int m_handler = 0;
  bool m_owner = false;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_items;
};

}  // namespace desktoptest
