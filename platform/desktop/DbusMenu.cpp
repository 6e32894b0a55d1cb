/*
 * Serves a flat menu over D-Bus as com.canonical.dbusmenu, so that a tray can draw it and report
 * clicks. Handle filters messages by type and object path, then passes them on by interface to the
 * menu methods, the properties or the introspection text; a clicked entry's name ends up in the
 * sink. The entries and their revision are shared under one mutex. Replies work from copies, so
 * the lock is held neither while sending nor while the sink runs. An id is a position, 0 for the
 * root and 1 upwards for the entries, so it has meaning only for the current list.
 */
#include "platform/desktop/DbusMenu.h"

#include "platform/desktop/SessionBus.h"

#include <algorithm>

namespace corvane::desktop {

namespace {

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";
constexpr std::uint32_t kVersion = 3;
constexpr std::int32_t kRootId = 0;

// This text is not derived from the handlers below, so a method or property added to them has to
// be added here as well for callers that introspect the object.
constexpr const char* kIntrospection =
    "<node><interface name='com.canonical.dbusmenu'>"
    "<property name='Version' type='u' access='read'/><property name='TextDirection' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/><property name='IconThemePath' type='as' access='read'/>"
    "<method name='GetLayout'><arg type='i' name='parentId' direction='in'/>"
    "<arg type='i' name='recursionDepth' direction='in'/><arg type='as' name='propertyNames' direction='in'/>"
    "<arg type='u' name='revision' direction='out'/><arg type='(ia{sv}av)' name='layout' direction='out'/></method>"
    "<method name='GetGroupProperties'><arg type='ai' name='ids' direction='in'/>"
    "<arg type='as' name='propertyNames' direction='in'/><arg type='a(ia{sv})' name='properties' direction='out'/>"
    "</method>"
    "<method name='GetProperty'><arg type='i' name='id' direction='in'/><arg type='s' name='name' direction='in'/>"
    "<arg type='v' name='value' direction='out'/></method>"
    "<method name='Event'><arg type='i' name='id' direction='in'/><arg type='s' name='eventId' direction='in'/>"
    "<arg type='v' name='data' direction='in'/><arg type='u' name='timestamp' direction='in'/></method>"
    "<method name='EventGroup'><arg type='a(isvu)' name='events' direction='in'/>"
    "<arg type='ai' name='idErrors' direction='out'/></method>"
    "<method name='AboutToShow'><arg type='i' name='id' direction='in'/>"
    "<arg type='b' name='needUpdate' direction='out'/></method>"
    "<method name='AboutToShowGroup'><arg type='ai' name='ids' direction='in'/>"
    "<arg type='ai' name='updatesNeeded' direction='out'/><arg type='ai' name='idErrors' direction='out'/></method>"
    "<signal name='LayoutUpdated'><arg type='u' name='revision'/><arg type='i' name='parent'/></signal>"
    "<signal name='ItemsPropertiesUpdated'><arg type='a(ia{sv})' name='updatedProps'/>"
    "<arg type='a(ias)' name='removedProps'/></signal>"
    "</interface></node>";

// The tray reads '_' as the mark of a mnemonic; a label's own '_' is doubled.
std::string MenuLabel(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    // For example, "log_file" goes out as "log__file" and is shown with a single underscore.
    if (c == '_') out += '_';
  }
  return out;
}

// An empty list of names asks for all properties, so a caller that sends no list gets everything.
bool Wanted(const std::vector<std::string>& names, const char* name) {
  return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

// The properties of one entry (or of the root, for entry null), as a{sv}.
void AppendProperties(DBusMessageIter& it, const MenuEntry* entry, const std::vector<std::string>& names) {
  DBusMessageIter dict;
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
  if (!entry) {
    // This property tells the tray that the root has children to show; without it the root would
    // look like a plain item.
    if (Wanted(names, "children-display")) {
      AppendDictEntry(dict, "children-display", "s", [](DBusMessageIter& v) { AppendString(v, "submenu"); });
    }
  } else {
    // Only the label comes from the entry. The other three values are the same for all entries,
    // because MenuLabel's text is the sole part that varies here.
    if (Wanted(names, "type")) AppendDictEntry(dict, "type", "s", [](DBusMessageIter& v) { AppendString(v, "standard"); });
    if (Wanted(names, "label")) {
      AppendDictEntry(dict, "label", "s", [&](DBusMessageIter& v) { AppendString(v, MenuLabel(entry->label)); });
    }
    if (Wanted(names, "enabled")) AppendDictEntry(dict, "enabled", "b", [](DBusMessageIter& v) { AppendBool(v, true); });
    if (Wanted(names, "visible")) AppendDictEntry(dict, "visible", "b", [](DBusMessageIter& v) { AppendBool(v, true); });
  }
  dbus_message_iter_close_container(&it, &dict);
}

// (ia{sv}av): one node with its children (entries under the root, none under an entry).
void AppendNode(DBusMessageIter& it, std::int32_t id, const std::vector<MenuEntry>& entries, int depth,
                const std::vector<std::string>& names) {
  DBusMessageIter node;
  dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &node);
  AppendInt32(node, id);
  // The id must lie between 0 and the number of entries, which ReplyLayout checks beforehand. Id 1
  // is entries[0], id 3 is entries[2].
  const MenuEntry* entry = id == kRootId ? nullptr : &entries[static_cast<std::size_t>(id - 1)];
  AppendProperties(node, entry, names);
  DBusMessageIter children;
  // The array is opened even when it stays empty, because the node's signature requires the field.
  dbus_message_iter_open_container(&node, DBUS_TYPE_ARRAY, "v", &children);
  // Depth 0 leaves the children out, 1 includes them, and -1 means no limit. A depth of -1 becomes
  // -2 one level down, which does no harm: an entry's id is not the root's, so the recursion ends
  // there.
  if (id == kRootId && depth != 0) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      DBusMessageIter variant;
      dbus_message_iter_open_container(&children, DBUS_TYPE_VARIANT, "(ia{sv}av)", &variant);
      AppendNode(variant, static_cast<std::int32_t>(i + 1), entries, depth - 1, names);
      dbus_message_iter_close_container(&children, &variant);
    }
  }
  dbus_message_iter_close_container(&node, &children);
  dbus_message_iter_close_container(&it, &node);
}

std::vector<std::string> StringsAt(DBusMessageIter& it) {
  std::vector<std::string> out;
  // An argument of another type gives an empty list, which Wanted then reads as a request for all
  // properties.
  if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return out;
  DBusMessageIter list;
  dbus_message_iter_recurse(&it, &list);
  // The iterator reports an invalid type at the end of the list, so this test also ends the loop
  // and covers an empty array. Only the inner iterator moves; the caller steps past the array
  // itself.
  for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRING; dbus_message_iter_next(&list)) {
    out.push_back(StringAt(list).value_or(""));
  }
  return out;
}

std::vector<std::int32_t> IdsAt(DBusMessageIter& it) {
  std::vector<std::int32_t> out;
  if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return out;
  DBusMessageIter list;
  dbus_message_iter_recurse(&it, &list);
  for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_INT32; dbus_message_iter_next(&list)) {
    dbus_int32_t id = 0;
    dbus_message_iter_get_basic(&list, &id);
    out.push_back(id);
  }
  return out;
}

// An empty list still writes an empty array, which keeps the reply's signature right when there is
// nothing to report.
void AppendIds(DBusMessageIter& it, const std::vector<std::int32_t>& ids) {
  DBusMessageIter list;
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "i", &list);
  for (std::int32_t id : ids) AppendInt32(list, id);
  dbus_message_iter_close_container(&it, &list);
}

}  // namespace

// The bus is used without a check, so it must not be null. The sink may be empty: clicks are then
// answered but go nowhere.
DbusMenu::DbusMenu(std::shared_ptr<SessionBus> bus, Sink sink) : m_bus(std::move(bus)), m_sink(std::move(sink)) {}

void DbusMenu::SetEntries(std::vector<MenuEntry> entries) {
  // Entries beyond the limit are dropped from the end without notice.
  if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
  std::uint32_t revision = 0;
  {
    std::lock_guard lock(m_mutex);
    m_entries = std::move(entries);
    // The list and its number change under the same lock, so a layout reply cannot pair new
    // entries with an old revision. The local copy lets the signal name this change after the lock
    // is released.
    revision = ++m_revision;
  }
  Message signal = NewSignal(kPath, kInterface, "LayoutUpdated");
  DBusMessageIter it;
  dbus_message_iter_init_append(signal.get(), &it);
  AppendUint32(it, revision);
  // Naming the root as parent tells the tray that the whole layout is out of date, not one branch.
  AppendInt32(it, kRootId);
  m_bus->Send(std::move(signal));
}

std::vector<MenuEntry> DbusMenu::Entries() const {
  std::lock_guard lock(m_mutex);
  return m_entries;
}

std::string DbusMenu::NameOf(std::int32_t id) const {
  std::lock_guard lock(m_mutex);
  // Ids outside the list, the root's 0 among them, give an empty name. The callers take an empty
  // name to mean no such item, so an entry needs a name of its own for its clicks to be delivered.
  if (id < 1 || static_cast<std::size_t>(id) > m_entries.size()) return {};
  return m_entries[static_cast<std::size_t>(id - 1)].name;
}

// True means the call was answered here, with a result or an error. False means nothing was sent
// and the message is left to the caller.
bool DbusMenu::Handle(DBusMessage& message) {
  if (dbus_message_get_type(&message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return false;
  const char* path = dbus_message_get_path(&message);
  const char* member = dbus_message_get_member(&message);
  if (!path || !member || std::string(path) != kPath) return false;
  const char* interface = dbus_message_get_interface(&message);
  // D-Bus lets a method call leave out its interface. Such a call is looked up among the menu
  // methods only, so a bare "Get" is not taken for a property read.
  const std::string iface = interface ? interface : "";
  if (iface == kInterface || iface.empty()) return HandleMenuCall(message, member);
  if (iface == kPropertiesInterface) return HandleProperties(message, member);
  if (iface == kIntrospectable && std::string(member) == "Introspect") {
    Message reply(dbus_message_new_method_return(&message));
    AppendStrings(reply.get(), {kIntrospection});
    m_bus->Send(std::move(reply));
    return true;
  }
  return false;
}

bool DbusMenu::HandleMenuCall(DBusMessage& message, const std::string& member) {
  if (member == "GetLayout") {
    ReplyLayout(message);
  } else if (member == "GetGroupProperties") {
    ReplyGroupProperties(message);
  } else if (member == "GetProperty") {
    ReplyProperty(message);
  } else if (member == "Event") {
    ReplyEvent(message);
  } else if (member == "EventGroup") {
    ReplyEventGroup(message);
  } else if (member == "AboutToShow") {
    Message reply(dbus_message_new_method_return(&message));
    DBusMessageIter it;
    dbus_message_iter_init_append(reply.get(), &it);
    // False says that the tray need not fetch the layout again before showing it: SetEntries has
    // already announced each change. The id is not looked at.
    AppendBool(it, false);
    m_bus->Send(std::move(reply));
  } else if (member == "AboutToShowGroup") {
    Message reply(dbus_message_new_method_return(&message));
    DBusMessageIter it;
    dbus_message_iter_init_append(reply.get(), &it);
    // The two arrays are the updates needed and the unknown ids, in that order; both are empty.
    AppendIds(it, {});
    AppendIds(it, {});
    m_bus->Send(std::move(reply));
  } else {
    return false;
  }
  return true;
}

void DbusMenu::ReplyLayout(DBusMessage& message) {
  // These defaults stand for the whole menu at full depth. The arguments are read in order, and
  // the first one missing or of another type leaves the rest at their defaults.
  dbus_int32_t parent = 0;
  dbus_int32_t depth = -1;
  DBusMessageIter args;
  std::vector<std::string> names;
  if (dbus_message_iter_init(&message, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_INT32) {
    dbus_message_iter_get_basic(&args, &parent);
    if (dbus_message_iter_next(&args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_INT32) {
      dbus_message_iter_get_basic(&args, &depth);
      if (dbus_message_iter_next(&args)) names = StringsAt(args);
    }
  }
  std::vector<MenuEntry> entries;
  std::uint32_t revision = 0;
  {
    // Both values are copied under one lock. Calling Entries and reading the revision afterwards
    // could pair a list with the number of a later one.
    std::lock_guard lock(m_mutex);
    entries = m_entries;
    revision = m_revision;
  }
  // This check keeps AppendNode's index in range. With three entries, parent 3 is the last one and
  // parent 4 gets the error.
  if (parent < 0 || static_cast<std::size_t>(parent) > entries.size()) {
    m_bus->Send(ErrorReply(message, DBUS_ERROR_INVALID_ARGS, "no such menu item"));
    return;
  }
  Message reply(dbus_message_new_method_return(&message));
  DBusMessageIter it;
  dbus_message_iter_init_append(reply.get(), &it);
  AppendUint32(it, revision);
  AppendNode(it, parent, entries, depth, names);
  m_bus->Send(std::move(reply));
}

void DbusMenu::ReplyGroupProperties(DBusMessage& message) {
  DBusMessageIter args;
  std::vector<std::int32_t> ids;
  std::vector<std::string> names;
  if (dbus_message_iter_init(&message, &args)) {
    ids = IdsAt(args);
    if (dbus_message_iter_next(&args)) names = StringsAt(args);
  }
  // One copy serves the whole loop, so all the ids are looked up in the same list even if
  // SetEntries runs meanwhile.
  const std::vector<MenuEntry> entries = Entries();
  Message reply(dbus_message_new_method_return(&message));
  DBusMessageIter it;
  DBusMessageIter list;
  dbus_message_iter_init_append(reply.get(), &it);
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(ia{sv})", &list);
  for (std::int32_t id : ids) {
    // An unknown id is left out and the others are still answered, since a tray may ask with ids
    // from a longer, earlier menu. The root's 0 is accepted here.
    if (id < 0 || static_cast<std::size_t>(id) > entries.size()) continue;
    DBusMessageIter one;
    dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &one);
    AppendInt32(one, id);
    AppendProperties(one, id == kRootId ? nullptr : &entries[static_cast<std::size_t>(id - 1)], names);
    dbus_message_iter_close_container(&list, &one);
  }
  dbus_message_iter_close_container(&it, &list);
  m_bus->Send(std::move(reply));
}

void DbusMenu::ReplyProperty(DBusMessage& message) {
  dbus_int32_t id = -1;
  const char* name = nullptr;
  // The name points into the message, so it is not freed here and lasts only as long as the
  // message does.
  if (!dbus_message_get_args(&message, nullptr, DBUS_TYPE_INT32, &id, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
    m_bus->Send(ErrorReply(message, DBUS_ERROR_INVALID_ARGS, "GetProperty takes an id and a name"));
    return;
  }
  const std::vector<MenuEntry> entries = Entries();
  if (id < 1 || static_cast<std::size_t>(id) > entries.size() || std::string(name) != "label") {
    m_bus->Send(ErrorReply(message, DBUS_ERROR_INVALID_ARGS, "no such menu item or property"));
    return;
  }
  Message reply(dbus_message_new_method_return(&message));
  DBusMessageIter it;
  DBusMessageIter variant;
  dbus_message_iter_init_append(reply.get(), &it);
  dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "s", &variant);
  AppendString(variant, MenuLabel(entries[static_cast<std::size_t>(id - 1)].label));
  dbus_message_iter_close_container(&it, &variant);
  m_bus->Send(std::move(reply));
}

void DbusMenu::ReplyEvent(DBusMessage& message) {
  DBusMessageIter args;
  dbus_int32_t id = -1;
  std::optional<std::string> event;
  if (dbus_message_iter_init(&message, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_INT32) {
    dbus_message_iter_get_basic(&args, &id);
    if (dbus_message_iter_next(&args)) event = StringAt(args);
  }
  // Only the id and the event name are needed; the data and timestamp that follow are not read.
  if (!event) {
    m_bus->Send(ErrorReply(message, DBUS_ERROR_INVALID_ARGS, "Event takes an id and an event name"));
    return;
  }
  const std::string name = NameOf(id);
  if (name.empty()) {
    m_bus->Send(ErrorReply(message, DBUS_ERROR_INVALID_ARGS, "no such menu item"));
    return;
  }
  // The reply goes out before the sink runs, so a slow action does not keep the tray waiting.
  // NameOf has released the lock by then, so the sink may call SetEntries.
  m_bus->Send(Message(dbus_message_new_method_return(&message)));
  if (*event == "clicked" && m_sink) m_sink(name);
}

void DbusMenu::ReplyEventGroup(DBusMessage& message) {
  std::vector<std::int32_t> errors;
  std::vector<std::string> clicked;
  DBusMessageIter args;
  if (dbus_message_iter_init(&message, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
    DBusMessageIter list;
    dbus_message_iter_recurse(&args, &list);
    for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&list)) {
      DBusMessageIter one;
      dbus_message_iter_recurse(&list, &one);
      dbus_int32_t id = -1;
      // A first field of another type leaves the id at -1, which NameOf does not find, so the
      // event is reported as an error.
      if (dbus_message_iter_get_arg_type(&one) == DBUS_TYPE_INT32) dbus_message_iter_get_basic(&one, &id);
      dbus_message_iter_next(&one);
      const std::optional<std::string> event = StringAt(one);
      const std::string name = NameOf(id);
      if (name.empty()) {
        errors.push_back(id);
      } else if (event == std::optional<std::string>("clicked")) {
        // Names are collected now rather than ids, so if the sink changes the menu on the first
        // click, the later clicks still mean the entries they were made on. With three entries,
        // clicks on 1 and 9 give one name here and the error list [9].
        clicked.push_back(name);
      }
    }
  }
  Message reply(dbus_message_new_method_return(&message));
  DBusMessageIter it;
  dbus_message_iter_init_append(reply.get(), &it);
  AppendIds(it, errors);
  m_bus->Send(std::move(reply));
  for (const std::string& name : clicked) {
    if (m_sink) m_sink(name);
  }
}

bool DbusMenu::HandleProperties(DBusMessage& message, const std::string& member) {
  DBusMessageIter args;
  std::optional<std::string> iface;
  std::optional<std::string> name;
  if (dbus_message_iter_init(&message, &args)) {
    iface = StringAt(args);
    if (dbus_message_iter_next(&args)) name = StringAt(args);
  }
  // An empty interface name is accepted as meaning this menu's interface.
  if (!iface || (*iface != kInterface && !iface->empty())) {
    m_bus->Send(ErrorReply(message, DBUS_ERROR_UNKNOWN_INTERFACE, "no such interface"));
    return true;
  }
  // Appends one property as a variant. For an unknown name it returns false before anything is
  // written.
  auto property = [](DBusMessageIter& it, const std::string& which) {
    DBusMessageIter v;
    if (which == "Version") {
      dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "u", &v);
      AppendUint32(v, kVersion);
    } else if (which == "TextDirection" || which == "Status") {
      dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "s", &v);
      AppendString(v, which == "Status" ? "normal" : "ltr");
    } else if (which == "IconThemePath") {
      dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "as", &v);
      DBusMessageIter list;
      // A variant's content must match its signature, so the array is opened and closed with
      // nothing in it to give an empty path list.
      dbus_message_iter_open_container(&v, DBUS_TYPE_ARRAY, "s", &list);
      dbus_message_iter_close_container(&v, &list);
    } else {
      return false;
    }
    dbus_message_iter_close_container(&it, &v);
    return true;
  };
  Message reply(dbus_message_new_method_return(&message));
  DBusMessageIter out;
  dbus_message_iter_init_append(reply.get(), &out);
  if (member == "Get") {
    if (!name || !property(out, *name)) {
      // The reply begun above has not been sent; it is dropped and the error goes out in its
      // place.
      m_bus->Send(ErrorReply(message, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property"));
      return true;
    }
  } else if (member == "GetAll") {
    DBusMessageIter dict;
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &dict);
    // The result of property is not checked in this loop, so each name listed must be one it
    // knows: a dictionary entry with a key and no value would be malformed.
    for (const char* which : {"Version", "TextDirection", "Status", "IconThemePath"}) {
      DBusMessageIter entry;
      dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
      AppendString(entry, which);
      property(entry, which);
      dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(&out, &dict);
  } else if (member == "Set") {
    m_bus->Send(ErrorReply(message, DBUS_ERROR_PROPERTY_READ_ONLY, "the menu's properties are read-only"));
    return true;
  } else {
    // Another member of the properties interface is left unanswered here, and the reply begun
    // above is dropped unsent.
    return false;
  }
  m_bus->Send(std::move(reply));
  return true;
}

}  // namespace corvane::desktop
