#pragma once
// The tray menu as an exported menu (com.canonical.dbusmenu), for trays that show only what an
// item exports: one flat list of entries under the root, in order. A click on an entry reaches
// the sink with the entry's name, on the bus's dispatch thread (it may only post). SetEntries
// may be called from any thread; it tells the tray the layout changed.

#include "platform/desktop/DbusMessage.h"
#include "platform/desktop/Forward.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::desktop {

struct MenuEntry {
  std::string name;   // what the sink receives
  std::string label;  // what the tray shows
};

class DbusMenu {
public:
  static constexpr const char* kPath = "/MenuBar";
  static constexpr const char* kInterface = "com.canonical.dbusmenu";
  // A menu holds a handful of entries; more than this is our bug, not a menu.
  static constexpr std::size_t kMaxEntries = 64;

  using Sink = std::function<void(const std::string& name)>;

  DbusMenu(std::shared_ptr<SessionBus> bus, Sink sink);
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  void SetEntries(std::vector<MenuEntry> entries);
  std::vector<MenuEntry> Entries() const;

  // A call on kPath; true when it was the menu's (answered).
  bool Handle(DBusMessage& message);

private:
  bool HandleMenuCall(DBusMessage& message, const std::string& member);
  bool HandleProperties(DBusMessage& message, const std::string& member);
  void ReplyLayout(DBusMessage& message);
  void ReplyGroupProperties(DBusMessage& message);
  void ReplyProperty(DBusMessage& message);
  void ReplyEvent(DBusMessage& message);
  void ReplyEventGroup(DBusMessage& message);
  // The entry's name for a menu id (1 to the entry count), empty for any other id.
  std::string NameOf(std::int32_t id) const;

  std::shared_ptr<SessionBus> m_bus;
  Sink m_sink;
  mutable std::mutex m_mutex;
  std::vector<MenuEntry> m_entries;
  std::uint32_t m_revision = 1;
};

}  // namespace corvane::desktop
