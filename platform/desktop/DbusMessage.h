#pragma once
// Owning handles for libdbus messages and pending calls, and the few typed appends and reads
// the desktop layer needs. Any thread.

#include <dbus/dbus.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::desktop {

// The bus daemon's own name: the only sender whose word on name owners counts.
constexpr const char* kBusDaemonName = "org.freedesktop.DBus";

struct MessageUnref {
  void operator()(DBusMessage* m) const {
    if (m) dbus_message_unref(m);
  }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// Takes a reference of its own to a message libdbus lends.
Message Retain(DBusMessage* m);
Message NewMethodCall(const std::string& destination, const std::string& path, const std::string& interface,
                      const std::string& method);
Message NewSignal(const std::string& path, const std::string& interface, const std::string& name);

void AppendString(DBusMessageIter& it, const std::string& value);
void AppendObjectPath(DBusMessageIter& it, const std::string& value);
void AppendBool(DBusMessageIter& it, bool value);
void AppendUint32(DBusMessageIter& it, std::uint32_t value);
void AppendInt32(DBusMessageIter& it, std::int32_t value);
// One "{sv}" entry of an a{sv} dictionary: the key, then a variant of that signature filled by value.
void AppendDictEntry(DBusMessageIter& dict, const char* key, const char* signature,
                     const std::function<void(DBusMessageIter&)>& value);
void AppendStrings(DBusMessage* m, const std::vector<std::string>& values);

// The first argument when it has that type.
std::optional<std::string> FirstString(DBusMessage* m);
std::optional<std::uint32_t> FirstUint32(DBusMessage* m);
bool FirstBool(DBusMessage* m, bool fallback);
// A string, object path or signature at the iterator.
std::optional<std::string> StringAt(DBusMessageIter& it);
// Steps into a variant at the iterator; false when it is not one.
bool IntoVariant(DBusMessageIter& it, DBusMessageIter& inner);

// NameOwnerChanged(name, old owner, new owner); an empty owner is nobody.
struct NameOwnerChange {
  std::string name;
  std::string oldOwner;
  std::string newOwner;
};
// The change when message is the bus daemon's NameOwnerChanged for name; nothing for any other
// message, a malformed one, or a peer's copy sent to fool us.
std::optional<NameOwnerChange> DaemonNameOwnerChanged(DBusMessage& message, std::string_view name);
// The match rule that brings the daemon's NameOwnerChanged for name.
std::string NameOwnerMatch(std::string_view name);

// An error reply to a method call.
Message ErrorReply(DBusMessage& call, const char* name, const std::string& text);
// "name: message" of an error reply, empty for any other message.
std::string ErrorText(DBusMessage* m);

}  // namespace corvane::desktop
