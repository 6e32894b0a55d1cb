/*
 * Publishes a tray icon as a status notifier item on the session bus. Create claims a bus name,
 * installs the handler and registers with the watcher; Register runs again whenever the watcher's
 * name gets an owner. Handle, on the dispatch thread, routes incoming calls to the menu, the
 * item's methods or its properties, and clicks reach the sink. Setters change m_state under
 * m_stateMutex and then emit a signal that tells the tray to read the property again. Replies to
 * Register can outlive the item, so they reach it through the shared m_life.
 */
#include "platform/desktop/StatusNotifierItem.h"

#include "platform/desktop/SessionBus.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/TextConvert.h"

#include <unistd.h>

namespace corvane::desktop {

namespace {

constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";

// Describes the same ten properties that kPropertyNames lists and AppendProperty answers; a change
// to one has to be made in all three.
constexpr const char* kIntrospection =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/><property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/><property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='i' access='read'/><property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/><property name='Menu' type='o' access='read'/>"
    "<method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg name='x' type='i' direction='in'/>"
    "<arg name='y' type='i' direction='in'/></method>"
    "<method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='Scroll'><arg name='delta' type='i' direction='in'/>"
    "<arg name='orientation' type='s' direction='in'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewToolTip'/>"
    "<signal name='NewStatus'><arg name='status' type='s'/></signal>"
    "</interface></node>";

// Numbers the items of this process so each gets its own bus name: with pid 4242 the first ends in
// -4242-1 and the second in -4242-2. A number is used up even when the name request fails.
std::atomic<int> s_itemCount{0};

// Writes the a(iiay) value: an array with one width, height and bytes entry, or an empty array
// when the icon is unusable. The array is opened and closed either way, since the signature
// promises one.
void AppendPixmaps(DBusMessageIter& it, const IconPixmap& icon) {
  DBusMessageIter array;
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(iiay)", &array);
  // Four bytes a pixel: a 22 by 22 icon must bring exactly 22 * 22 * 4 = 1936 bytes. The sides are
  // widened before multiplying so that large ones don't overflow int.
  if (icon.width > 0 && icon.height > 0 &&
      icon.argb.size() == static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
    DBusMessageIter entry;
    dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_INT32, &icon.width);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_INT32, &icon.height);
    DBusMessageIter bytes;
    dbus_message_iter_open_container(&entry, DBUS_TYPE_ARRAY, "y", &bytes);
    // libdbus wants the address of a pointer to the elements, hence the named variable.
    const std::uint8_t* data = icon.argb.data();
    dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, static_cast<int>(icon.argb.size()));
    // Containers close innermost first; the parent iterator may not be used while a child is open.
    dbus_message_iter_close_container(&entry, &bytes);
    dbus_message_iter_close_container(&array, &entry);
  }
  dbus_message_iter_close_container(&it, &array);
}

// Fields follow the signature (sa(iiay)ss): icon name, pixmaps, title, description. The text goes
// in as the title, and the default IconPixmap yields an empty array.
void AppendToolTip(DBusMessageIter& it, const TrayItemState& state) {
  DBusMessageIter tip;
  dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &tip);
  AppendString(tip, "");
  AppendPixmaps(tip, IconPixmap{});
  AppendString(tip, state.toolTip);
  AppendString(tip, "");
  dbus_message_iter_close_container(&it, &tip);
}

// One property as a variant; false for a name the item does not have.
bool AppendProperty(DBusMessageIter& it, const std::string& name, const TrayItemState& state) {
  // Wraps what body appends in a variant. The signature must match exactly what body writes.
  // Returns true so that each property below can return its result directly.
  auto variant = [&](const char* signature, auto&& body) {
    DBusMessageIter v;
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, signature, &v);
    body(v);
    dbus_message_iter_close_container(&it, &v);
    return true;
  };
  auto text = [&](const std::string& value) { return variant("s", [&](DBusMessageIter& v) { AppendString(v, value); }); };
  if (name == "Category") return text("ApplicationStatus");
  if (name == "Id") return text(state.id);
  if (name == "Title") return text(state.title);
  if (name == "Status") return text(state.visible ? "Active" : "Passive");
  // The overlay and attention names are answered to Get but are not in kPropertyNames, so GetAll
  // leaves them out.
  if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName") return text("");
  if (name == "WindowId") {
    return variant("i", [](DBusMessageIter& v) {
      const dbus_int32_t zero = 0;
      dbus_message_iter_append_basic(&v, DBUS_TYPE_INT32, &zero);
    });
  }
  // False tells the tray that the item does more than open a menu, so a click may be sent as
  // Activate.
  if (name == "ItemIsMenu") return variant("b", [](DBusMessageIter& v) { AppendBool(v, false); });
  if (name == "Menu") return variant("o", [](DBusMessageIter& v) { AppendObjectPath(v, DbusMenu::kPath); });
  if (name == "IconPixmap") return variant("a(iiay)", [&](DBusMessageIter& v) { AppendPixmaps(v, state.icon); });
  if (name == "ToolTip") return variant("(sa(iiay)ss)", [&](DBusMessageIter& v) { AppendToolTip(v, state); });
  return false;
}

// What GetAll returns. Each name must be one AppendProperty knows, because GetAll ignores its
// result and an unknown one would leave a dictionary entry with a key and no value.
constexpr const char* kPropertyNames[] = {"Category", "Id",         "Title",   "Status",     "WindowId",
                                          "IconName", "IconPixmap", "ToolTip", "ItemIsMenu", "Menu"};

// Reads exactly two leading int32 arguments. x and y are written even on failure, so they mean
// something only when this returns true.
bool ReadPoint(DBusMessage& message, int& x, int& y) {
  dbus_int32_t a = 0;
  dbus_int32_t b = 0;
  DBusError error;
  dbus_error_init(&error);
  const bool ok = dbus_message_get_args(&message, &error, DBUS_TYPE_INT32, &a, DBUS_TYPE_INT32, &b,
                                        DBUS_TYPE_INVALID) != FALSE;
  dbus_error_free(&error);
  x = a;
  y = b;
  return ok;
}

}  // namespace

// Null when there is no live connection or the name could not be had. Later trouble, such as a
// refused match rule or an absent watcher, still yields an item and is told through Problem().
std::unique_ptr<StatusNotifierItem> StatusNotifierItem::Create(std::shared_ptr<SessionBus> bus, TrayItemState state,
                                                               EventSink sink, DbusMenu::Sink menuSink) {
  if (!bus || !bus->IsConnected()) return nullptr;
  const std::string name =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++s_itemCount);
  auto owned = bus->RequestName(name);
  if (!owned.IsOk() || !owned.Value()) return nullptr;
  std::unique_ptr<StatusNotifierItem> item(
      new StatusNotifierItem(bus, std::move(state), std::move(sink), std::move(menuSink), name));
  // The handler goes in before Register, because a tray may ask for properties as soon as it
  // learns of the item. The raw pointer holds because the destructor removes the handler.
  item->m_handlerId = bus->AddHandler([raw = item.get()](DBusMessage& m) { return raw->Handle(m); });
  if (!bus->AddMatch(NameOwnerMatch(kWatcherName)).IsOk()) {
    item->SetProblem("the session bus refused the watcher's match rule");
  }
  item->Register();
  return item;
}

// m_menu is given the m_bus member, not the parameter, which has been moved from by then.
StatusNotifierItem::StatusNotifierItem(std::shared_ptr<SessionBus> bus, TrayItemState state, EventSink sink,
                                       DbusMenu::Sink menuSink, std::string name)
    : m_bus(std::move(bus)),
      m_sink(std::move(sink)),
      m_menu(m_bus, std::move(menuSink)),
      m_serviceName(std::move(name)),
      m_state(std::move(state)),
      m_life(std::make_shared<Life>()) {
  m_life->item = this;
}

// Order matters. m_closing makes new messages fall through Handle; clearing m_life->item under its
// mutex waits for a registration reply in progress and turns later ones into no-ops; RemoveHandler
// then waits for a running handler. Only after that are the match rule and the name given up.
StatusNotifierItem::~StatusNotifierItem() {
  m_closing.store(true);
  {
    std::lock_guard lock(m_life->mutex);
    m_life->item = nullptr;
  }
  m_bus->RemoveHandler(m_handlerId);
  (void)m_bus->RemoveMatch(NameOwnerMatch(kWatcherName));
  (void)m_bus->ReleaseName(m_serviceName);
}

// Also runs on the dispatch thread, from Handle, where a blocking Call would wait for itself;
// hence CallAsync.
void StatusNotifierItem::Register() {
  Message call = NewMethodCall(kWatcherName, kWatcherPath, kWatcherInterface, "RegisterStatusNotifierItem");
  AppendStrings(call.get(), {m_serviceName});
  // Answered on the dispatch thread, maybe after the item is gone; a watcher that never
  // answers leaves the item unregistered.
  const bool sent = m_bus->CallAsync(std::move(call), [life = m_life](DBusMessage* reply) {
    // Held through OnRegisterReply, so the destructor can't get past its own lock while the item
    // is in use here.
    std::lock_guard lock(life->mutex);
    if (life->item) life->item->OnRegisterReply(reply);
  });
  if (!sent) SetProblem("the session bus closed");
}

// Null means the connection went away. An error reply, which includes libdbus's own timeout, means
// no watcher took the item; a later owner change starts another attempt.
void StatusNotifierItem::OnRegisterReply(DBusMessage* reply) {
  if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
    m_registered.store(true);
    SetProblem("");
    return;
  }
  m_registered.store(false);
  SetProblem(reply ? "no status notifier watcher (" + ErrorText(reply) + ")" : "the session bus closed");
}

// Stores the state for Problem() and logs it only when it is new and not empty, so the same
// failure repeated gives one line. Logging happens after the lock is released.
void StatusNotifierItem::SetProblem(std::string problem) {
  std::string previous;
  {
    std::lock_guard lock(m_stateMutex);
    previous = m_problem;
    m_problem = problem;
  }
  if (!problem.empty() && problem != previous) {
    OutputDebugStringW(os::Utf8ToWide("tray: " + problem + "\n").c_str());
  }
}

bool StatusNotifierItem::IsRegistered() const { return m_registered.load() && m_bus->IsConnected(); }

std::string StatusNotifierItem::Problem() const {
  std::lock_guard lock(m_stateMutex);
  // A lost connection comes first, since m_problem may still hold an older reason or none. With no
  // problem stored and no answer yet, the item is reported as waiting.
  if (!m_bus->IsConnected()) return "the session bus closed";
  if (m_problem.empty() && !m_registered.load()) return "waiting for the status notifier watcher";
  return m_problem;
}

// True means the message was taken. Runs on the dispatch thread, so the work here is limited to
// replying, starting an async call and calling the sinks.
bool StatusNotifierItem::Handle(DBusMessage& message) {
  if (m_closing.load()) return false;
  // Only the bus daemon says who owns a name; a peer's copy is not believed.
  if (std::optional<NameOwnerChange> change = DaemonNameOwnerChanged(message, kWatcherName)) {
    // An empty new owner means the watcher left the bus. The item keeps its name and handler, and
    // registers again when an owner returns.
    if (!change->newOwner.empty()) {
      Register();  // a tray appeared (or restarted): show the icon there
    } else {
      m_registered.store(false);
      SetProblem("the status notifier watcher went away");
    }
    return false;  // other listeners may want it too
  }
  if (dbus_message_get_type(&message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return false;
  const char* path = dbus_message_get_path(&message);
  const char* interface = dbus_message_get_interface(&message);
  const char* member = dbus_message_get_member(&message);
  // The menu has its own object path on the same connection, so its calls are passed on before the
  // item's path is checked.
  if (path && std::string(path) == DbusMenu::kPath) return m_menu.Handle(message);
  if (!path || !member || std::string(path) != kItemPath) return false;
  const std::string iface = interface ? interface : "";
  // D-Bus lets a method call omit its interface; such a call is taken as meant for the item
  // itself.
  if (iface == kItemInterface || iface.empty()) return HandleItemCall(message, member);
  if (iface == kPropertiesInterface) return HandleProperties(message, member);
  if (iface == kIntrospectable && std::string(member) == "Introspect") {
    Message reply(dbus_message_new_method_return(&message));
    AppendStrings(reply.get(), {kIntrospection});
    m_bus->Send(std::move(reply));
    return true;
  }
  return false;
}

// Turns the tray's clicks into events. Returns false for a method the item doesn't have, which
// leaves the message unhandled.
bool StatusNotifierItem::HandleItemCall(DBusMessage& message, const std::string& member) {
  TrayEvent event;
  if (member == "Activate") event = TrayEvent::Activate;
  else if (member == "SecondaryActivate") event = TrayEvent::SecondaryActivate;
  else if (member == "ContextMenu") event = TrayEvent::ContextMenu;
  else if (member == "Scroll") {
    // Scrolling is acknowledged without reading its arguments and raises no event.
    m_bus->Send(Message(dbus_message_new_method_return(&message)));
    return true;
  } else {
    return false;
  }
  int x = 0;
  int y = 0;
  if (!ReadPoint(message, x, y)) {
    m_bus->Send(ErrorReply(message, DBUS_ERROR_INVALID_ARGS, member + " takes two int32 coordinates"));
    return true;
  }
  // The reply goes out before the sink runs, so the caller's answer doesn't depend on what the
  // sink does.
  m_bus->Send(Message(dbus_message_new_method_return(&message)));
  if (m_sink) m_sink(event, x, y);
  return true;
}

// Serves Get(interface, name), GetAll(interface) and Set. The interface is checked first, so a bad
// one gets the same error whatever the member is.
bool StatusNotifierItem::HandleProperties(DBusMessage& message, const std::string& member) {
  DBusMessageIter args;
  std::optional<std::string> iface;
  std::optional<std::string> name;
  // False for a message without arguments; iface then stays unset and the call is answered with
  // the interface error below.
  if (dbus_message_iter_init(&message, &args)) {
    iface = StringAt(args);
    if (dbus_message_iter_next(&args)) name = StringAt(args);
  }
  if (!iface || (*iface != kItemInterface && !iface->empty())) {
    m_bus->Send(ErrorReply(message, DBUS_ERROR_UNKNOWN_INTERFACE, "no such interface"));
    return true;
  }
  // A copy, so the reply is built from one consistent state and the lock isn't held while sending.
  // With a large icon this copies its pixels too.
  TrayItemState state;
  {
    std::lock_guard lock(m_stateMutex);
    state = m_state;
  }
  Message reply(dbus_message_new_method_return(&message));
  DBusMessageIter out;
  dbus_message_iter_init_append(reply.get(), &out);
  if (member == "Get") {
    // An unknown name appends nothing; the prepared reply is left unsent and an error goes out in
    // its place.
    if (!name || !AppendProperty(out, *name, state)) {
      m_bus->Send(ErrorReply(message, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property"));
      return true;
    }
  } else if (member == "GetAll") {
    // The result is one a{sv}: each entry holds the property's name, then its value as a variant.
    DBusMessageIter dict;
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &dict);
    for (const char* property : kPropertyNames) {
      DBusMessageIter entry;
      dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
      AppendString(entry, property);
      AppendProperty(entry, property, state);
      dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(&out, &dict);
  } else if (member == "Set") {
    m_bus->Send(ErrorReply(message, DBUS_ERROR_PROPERTY_READ_ONLY, "the item's properties are read-only"));
    return true;
  } else {
    return false;
  }
  m_bus->Send(std::move(reply));
  return true;
}

// Without an argument the signal says only that something changed, and the tray fetches the new
// value through HandleProperties. The state must therefore be stored before this is called.
void StatusNotifierItem::EmitSignal(const char* name, const char* argument) {
  Message signal = NewSignal(kItemPath, kItemInterface, name);
  if (argument) AppendStrings(signal.get(), {argument});
  m_bus->Send(std::move(signal));
}

// One text serves as both tooltip and title, so both signals are sent. The lock is dropped first,
// leaving the dispatch thread free to answer property reads.
void StatusNotifierItem::SetToolTip(const std::string& text) {
  {
    std::lock_guard lock(m_stateMutex);
    m_state.toolTip = text;
    m_state.title = text;
  }
  EmitSignal("NewToolTip");
  EmitSignal("NewTitle");
}

void StatusNotifierItem::SetIcon(IconPixmap icon) {
  {
    std::lock_guard lock(m_stateMutex);
    m_state.icon = std::move(icon);
  }
  EmitSignal("NewIcon");
}

void StatusNotifierItem::SetMenu(std::vector<MenuEntry> entries) { m_menu.SetEntries(std::move(entries)); }

void StatusNotifierItem::SetVisible(bool visible) {
  {
    std::lock_guard lock(m_stateMutex);
    // No signal for an unchanged value: calling SetVisible(true) twice on a hidden item sends a
    // single NewStatus with Active.
    if (m_state.visible == visible) return;
    m_state.visible = visible;
  }
  // Uses the same two words as the Status property in AppendProperty, so the signal and a later
  // read agree.
  EmitSignal("NewStatus", visible ? "Active" : "Passive");
}

}  // namespace corvane::desktop
