/*
 * Builds and reads D-Bus messages through libdbus's iterators. Builders return an owning Message,
 * and the append helpers write at an iterator the caller has opened, so arguments go out in the
 * order of the calls. Readers check the wire type before they take a value, so a message of
 * another shape gives nullopt, a fallback or an empty string. The last functions recognise the bus
 * daemon's owner changes and turn error replies into text.
 */
#include "platform/desktop/DbusMessage.h"

namespace corvane::desktop {

// The deleter drops one reference, so one is added first and the lender's own stays untouched.
// Null gives an empty Message.
Message Retain(DBusMessage* m) {
  if (m) dbus_message_ref(m);
  return Message(m);
}

Message NewMethodCall(const std::string& destination, const std::string& path, const std::string& interface,
                      const std::string& method) {
  // An empty destination becomes null, which leaves that header field out; libdbus does not accept
  // an empty bus name.
  return Message(dbus_message_new_method_call(destination.empty() ? nullptr : destination.c_str(), path.c_str(),
                                              interface.c_str(), method.c_str()));
}

Message NewSignal(const std::string& path, const std::string& interface, const std::string& name) {
  return Message(dbus_message_new_signal(path.c_str(), interface.c_str(), name.c_str()));
}

void AppendString(DBusMessageIter& it, const std::string& value) {
  // libdbus wants the address of the char pointer, not the text itself, and copies the text into
  // the message. A string with a NUL inside is cut there.
  const char* text = value.c_str();
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &text);
}

void AppendObjectPath(DBusMessageIter& it, const std::string& value) {
  const char* text = value.c_str();
  dbus_message_iter_append_basic(&it, DBUS_TYPE_OBJECT_PATH, &text);
}

void AppendBool(DBusMessageIter& it, bool value) {
  // A D-Bus boolean is read as four bytes, so the address of a one-byte C++ bool must not be
  // passed.
  const dbus_bool_t b = value ? TRUE : FALSE;
  dbus_message_iter_append_basic(&it, DBUS_TYPE_BOOLEAN, &b);
}

void AppendUint32(DBusMessageIter& it, std::uint32_t value) {
  const dbus_uint32_t v = value;
  dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &v);
}

void AppendInt32(DBusMessageIter& it, std::int32_t value) {
  const dbus_int32_t v = value;
  dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &v);
}

// Containers nest as dictionary, entry, variant, and each is closed before the one around it. The
// callback must write exactly one value of the type the signature names: for "s" a single
// AppendString.
void AppendDictEntry(DBusMessageIter& dict, const char* key, const char* signature,
                     const std::function<void(DBusMessageIter&)>& value) {
  DBusMessageIter entry;
  DBusMessageIter variant;
  dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  AppendString(entry, key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
  value(variant);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(&dict, &entry);
}

// Each value becomes an argument of its own, not an element of one array: two values give the
// signature "ss".
void AppendStrings(DBusMessage* m, const std::vector<std::string>& values) {
  DBusMessageIter it;
  dbus_message_iter_init_append(m, &it);
  for (const std::string& v : values) AppendString(it, v);
}

std::optional<std::string> StringAt(DBusMessageIter& it) {
  const int type = dbus_message_iter_get_arg_type(&it);
  // These three types share the char pointer form that get_basic fills below; for a number it
  // would write something else into the pointer.
  if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH && type != DBUS_TYPE_SIGNATURE) return std::nullopt;
  const char* text = nullptr;
  dbus_message_iter_get_basic(&it, &text);
  return std::string(text ? text : "");
}

bool IntoVariant(DBusMessageIter& it, DBusMessageIter& inner) {
  if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT) return false;
  dbus_message_iter_recurse(&it, &inner);
  return true;
}

std::optional<std::string> FirstString(DBusMessage* m) {
  DBusMessageIter it;
  if (!m || !dbus_message_iter_init(m, &it)) return std::nullopt;
  return StringAt(it);
}

std::optional<std::uint32_t> FirstUint32(DBusMessage* m) {
  DBusMessageIter it;
  // The type must match exactly: an INT32 gives nullopt too, and so does a message without
  // arguments.
  if (!m || !dbus_message_iter_init(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) {
    return std::nullopt;
  }
  dbus_uint32_t v = 0;
  dbus_message_iter_get_basic(&it, &v);
  return v;
}

// The fallback stands for a null message, an empty one or a first argument of another type, so the
// caller can't tell these from a real answer.
bool FirstBool(DBusMessage* m, bool fallback) {
  DBusMessageIter it;
  if (!m || !dbus_message_iter_init(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_BOOLEAN) {
    return fallback;
  }
  dbus_bool_t v = FALSE;
  dbus_message_iter_get_basic(&it, &v);
  return v != FALSE;
}

std::optional<NameOwnerChange> DaemonNameOwnerChanged(DBusMessage& message, std::string_view name) {
  if (!dbus_message_is_signal(&message, kBusDaemonName, "NameOwnerChanged")) return std::nullopt;
  const char* sender = dbus_message_get_sender(&message);
  // The interface name in a signal is whatever its sender wrote, while the sender field is filled
  // in by the bus, so the sender is compared as well.
  if (!sender || std::string_view(sender) != kBusDaemonName) return std::nullopt;
  const char* changed = nullptr;
  const char* oldOwner = nullptr;
  const char* newOwner = nullptr;
  DBusError error;
  dbus_error_init(&error);
  const bool ok = dbus_message_get_args(&message, &error, DBUS_TYPE_STRING, &changed, DBUS_TYPE_STRING, &oldOwner,
                                        DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID) != FALSE;
  dbus_error_free(&error);
  // The three pointers are only set when the arguments were read, so ok is tested before changed
  // is used. They point into the message, and the returned struct copies them.
  if (!ok || std::string_view(changed) != name) return std::nullopt;
  return NameOwnerChange{changed, oldOwner, newOwner};
}

std::string NameOwnerMatch(std::string_view name) {
  // arg0 makes the daemon filter on the first argument, so changes of other names are not sent for
  // this rule.
  return std::string("type='signal',sender='") + kBusDaemonName + "',interface='" + kBusDaemonName +
         "',member='NameOwnerChanged',arg0='" + std::string(name) + "'";
}

Message ErrorReply(DBusMessage& call, const char* name, const std::string& text) {
  return Message(dbus_message_new_error(&call, name, text.c_str()));
}

std::string ErrorText(DBusMessage* m) {
  if (!m || dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_ERROR) return {};
  const char* name = dbus_message_get_error_name(m);
  std::string text = name ? name : "error";
  // The detail is added only when the error's first argument is a string; otherwise the error name
  // stands alone.
  if (std::optional<std::string> detail = FirstString(m)) text += ": " + *detail;
  return text;
}

}  // namespace corvane::desktop
