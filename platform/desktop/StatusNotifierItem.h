#pragma once
// The program's status icon on the session bus: an item that a StatusNotifierWatcher (the
// desktop's tray) shows, with its menu exported for trays that show only that. Clicks, the
// context-menu request and exported-menu clicks arrive on the bus's dispatch thread and go
// straight to the sinks, which may only post. Setters may be called from the owner's thread;
// each sends the matching change signal.

#include "platform/desktop/DbusMenu.h"
#include "platform/desktop/DbusMessage.h"
#include "platform/desktop/Forward.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::desktop {

// Pixels as the protocol carries them: ARGB, 4 bytes a pixel, in network byte order.
struct IconPixmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> argb;
};

struct TrayItemState {
  std::string id;
  std::string title;
  std::string toolTip;
  IconPixmap icon;
  bool visible = true;
};

enum class TrayEvent { Activate, SecondaryActivate, ContextMenu };

class StatusNotifierItem {
public:
  static constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
  static constexpr const char* kItemPath = "/StatusNotifierItem";
  static constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

  // Dispatch thread; x and y are the screen point the tray gave.
  using EventSink = std::function<void(TrayEvent event, int x, int y)>;

  // Takes a bus name of its own and asks the watcher to show it; when no watcher is there yet,
  // it registers once one appears. Null when the bus refused the name.
  static std::unique_ptr<StatusNotifierItem> Create(std::shared_ptr<SessionBus> bus, TrayItemState state,
                                                    EventSink sink, DbusMenu::Sink menuSink = {});
  // Gives the name up, which takes the icon off the tray.
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  void SetToolTip(const std::string& text);
  void SetIcon(IconPixmap icon);
  void SetVisible(bool visible);
  // The exported menu's entries, in order.
  void SetMenu(std::vector<MenuEntry> entries);

  // True while a watcher holds the item and the bus is there.
  bool IsRegistered() const;
  // Why the item is not shown, for the debugger output; empty while it is.
  std::string Problem() const;
  const std::string& ServiceName() const { return m_serviceName; }

private:
  StatusNotifierItem(std::shared_ptr<SessionBus> bus, TrayItemState state, EventSink sink, DbusMenu::Sink menuSink,
                     std::string name);
  bool Handle(DBusMessage& message);
  bool HandleItemCall(DBusMessage& message, const std::string& member);
  bool HandleProperties(DBusMessage& message, const std::string& member);
  void Register();
  void OnRegisterReply(DBusMessage* reply);
  void EmitSignal(const char* name, const char* argument = nullptr);
  void SetProblem(std::string problem);

  std::shared_ptr<SessionBus> m_bus;
  EventSink m_sink;
  DbusMenu m_menu;
  std::string m_serviceName;
  mutable std::mutex m_stateMutex;
  TrayItemState m_state;
  std::string m_problem;
  std::atomic<bool> m_registered{false};
  std::atomic<bool> m_closing{false};
  int m_handlerId = 0;
  // What a late reply finds: the item, or null once it is gone.
  struct Life {
    std::mutex mutex;
    StatusNotifierItem* item = nullptr;
  };
  std::shared_ptr<Life> m_life;
};

}  // namespace corvane::desktop
