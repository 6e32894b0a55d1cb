#pragma once
// A bus daemon of the test's own for one client, on libdbus's server side: it answers Hello
// and the match calls itself, hands every other call to the test's handler, and sends what the
// test says with any sender. So a test can order the daemon's answers and signals as a real
// daemon may but cannot be made to on cue. One thread drives it, in bounded waits.

#include "platform/desktop/DbusMessage.h"

#include <dbus/dbus.h>

#include <poll.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace desktoptest {

class StandInBusDaemon {
public:
  static constexpr const char* kClientName = ":1.1";
  static constexpr int kPassMs = 10;
  // Runs on the daemon's thread; it answers through the daemon it is given.
  using Handler = std::function<void(StandInBusDaemon& daemon, DBusMessage& call)>;

  explicit StandInBusDaemon(Handler handler) : m_handler(std::move(handler)) {
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    m_server = dbus_server_listen("unix:tmpdir=/tmp", &error);
    dbus_error_free(&error);
    if (!m_server) return;
    char* address = dbus_server_get_address(m_server);
    m_address = address ? address : "";
    dbus_free(address);
    dbus_server_set_new_connection_function(m_server, &NewConnection, this, nullptr);
    if (!dbus_server_set_watch_functions(m_server, &AddWatch, &RemoveWatch, &ToggleWatch, this, nullptr)) {
      m_address.clear();
      return;
    }
    m_thread = std::thread([this] { Run(); });
  }
  ~StandInBusDaemon() {
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
    if (DBusConnection* c = m_connection.load()) {
      dbus_connection_close(c);
      dbus_connection_unref(c);
    }
    if (m_server) {
      dbus_server_disconnect(m_server);
      dbus_server_unref(m_server);
    }
  }
  StandInBusDaemon(const StandInBusDaemon&) = delete;
  StandInBusDaemon& operator=(const StandInBusDaemon&) = delete;

  bool IsUp() const { return !m_address.empty(); }
  const std::string& Address() const { return m_address; }

  // To the client, as sent by sender (the daemon's own name, or a peer's unique name).
  bool Send(corvane::desktop::Message message, const char* sender) {
    DBusConnection* c = m_connection.load();
    if (!c || !message) return false;
    dbus_message_set_sender(message.get(), sender);
    return dbus_connection_send(c, message.get(), nullptr) != FALSE;
  }
  // The daemon's answer to call, with one string (none when empty).
  bool Reply(DBusMessage& call, const std::string& text = "") {
    corvane::desktop::Message reply(dbus_message_new_method_return(&call));
    if (!text.empty()) corvane::desktop::AppendStrings(reply.get(), {text});
    return Send(std::move(reply), corvane::desktop::kBusDaemonName);
  }

private:
  static void NewConnection(DBusServer*, DBusConnection* connection, void* self) {
    auto* daemon = static_cast<StandInBusDaemon*>(self);
    if (daemon->m_connection.load()) return;  // one client
    dbus_connection_ref(connection);
    dbus_connection_add_filter(connection, &Filter, daemon, nullptr);
    daemon->m_connection.store(connection);
  }
  static DBusHandlerResult Filter(DBusConnection*, DBusMessage* message, void* self) {
    auto* daemon = static_cast<StandInBusDaemon*>(self);
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    const char* bus = corvane::desktop::kBusDaemonName;
    if (dbus_message_is_method_call(message, bus, "Hello")) {
      daemon->Reply(*message, kClientName);
    } else if (dbus_message_is_method_call(message, bus, "AddMatch") ||
               dbus_message_is_method_call(message, bus, "RemoveMatch")) {
      daemon->Reply(*message);
    } else if (daemon->m_handler) {
      daemon->m_handler(*daemon, *message);
    }
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  static dbus_bool_t AddWatch(DBusWatch* watch, void* self) {
    auto* daemon = static_cast<StandInBusDaemon*>(self);
    std::lock_guard lock(daemon->m_watchMutex);
    daemon->m_watches.push_back(watch);
    return TRUE;
  }
  static void RemoveWatch(DBusWatch* watch, void* self) {
    auto* daemon = static_cast<StandInBusDaemon*>(self);
    std::lock_guard lock(daemon->m_watchMutex);
    std::erase(daemon->m_watches, watch);
  }
  static void ToggleWatch(DBusWatch*, void*) {}

  // Takes the client's connection, then drives it until the stop.
  void Run() {
    while (!m_stop.load()) {
      if (DBusConnection* c = m_connection.load()) {
        if (!dbus_connection_read_write_dispatch(c, kPassMs)) return;  // the client went
        continue;
      }
      std::vector<DBusWatch*> watches;
      {
        std::lock_guard lock(m_watchMutex);
        watches = m_watches;
      }
      std::vector<pollfd> fds;
      for (DBusWatch* w : watches) fds.push_back(pollfd{dbus_watch_get_unix_fd(w), POLLIN, 0});
      if (poll(fds.data(), fds.size(), kPassMs) <= 0) continue;
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents & POLLIN) dbus_watch_handle(watches[i], DBUS_WATCH_READABLE);
      }
    }
  }

  Handler m_handler;
  DBusServer* m_server = nullptr;
  std::string m_address;
  std::atomic<DBusConnection*> m_connection{nullptr};
  std::atomic<bool> m_stop{false};
  std::mutex m_watchMutex;
  std::vector<DBusWatch*> m_watches;
  std::thread m_thread;
};

}  // namespace desktoptest
