/*
 * Plays the desktop portal for the tests: its handler on the bus thread records a FileChooser
 * call, then replies, refuses or keeps silent according to the mode set beforehand, and may run a
 * hook. The test's thread sets mode and hook before the request, then reads copies of the records
 * or waits for closes. One mutex guards the mode, hook and records that the two threads share.
 * Responses can also be sent by hand, on another path or from another connection.
 */
#pragma once
// A desktop portal of the test's own on a private bus: owns the portal's name and answers
// FileChooser calls as the test says, recording what each call asked for.

#include "platform/desktop/PortalFileChooser.h"
#include "platform/desktop/SessionBus.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace desktoptest {

class StandInPortal {
public:
  // Answer and Cancel reply with a handle and follow with a Response of code 0 or 1.
  // TakeButNeverAnswer sends the handle alone, Refuse an error reply, and Silent nothing, not even
  // a reply to the call.
  enum class Mode { Answer, Cancel, Refuse, Silent, TakeButNeverAnswer };
  struct Asked {
    std::string method;
    std::string parent;
    std::string title;
    std::string token;
    bool modal = false;
    std::string filters;  // "name:glob,glob;name:glob"
    std::string currentName;
    std::string handle;
  };
  static constexpr int kWaitMs = 5000;

  explicit StandInPortal(const std::string& address) {
    auto bus = corvane::desktop::SessionBus::Connect(address);
    if (!bus.IsOk()) return;
    m_bus = std::move(bus).Value();
    // Added before the name is requested, so a call that comes as soon as the name is owned finds
    // the handler in place.
    m_handler = m_bus->AddHandler([this](DBusMessage& m) { return Handle(m); });
    auto owned = m_bus->RequestName(corvane::desktop::PortalFileChooser::kPortalName);
    m_up = owned.IsOk() && owned.Value();
  }
  ~StandInPortal() {
    // The handler uses members that are destroyed before m_bus, which is declared first, so it
    // must be gone before they are.
    if (m_bus) m_bus->RemoveHandler(m_handler);
  }
  bool IsUp() const { return m_up; }

  void Set(Mode mode, std::vector<std::string> uris = {}) {
    std::lock_guard lock(m_mutex);
    m_mode = mode;
    m_uris = std::move(uris);
  }
  // Runs on the bus thread once a call has come and, unless Silent, been answered (it may only post).
  void OnTaken(std::function<void()> hook) {
    std::lock_guard lock(m_mutex);
    m_onTaken = std::move(hook);
  }
  // A Response signal as the portal sends it, from bus (the portal's own when null), to the
  // caller of the last call, on path.
  void SendResponse(corvane::desktop::SessionBus* bus, const std::string& path, std::uint32_t code,
                    const std::vector<std::string>& uris) {
    std::string caller;
    {
      std::lock_guard lock(m_mutex);
      caller = m_lastCaller;
    }
    (bus ? *bus : *m_bus).Send(ResponseSignal(caller, path, code, uris));
  }
  // Valid only after a successful connect, so check IsUp first.
  corvane::desktop::SessionBus& Bus() { return *m_bus; }
  std::vector<Asked> Calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  // The request handles closed so far, once at least count have come.
  std::vector<std::string> WaitForCloses(std::size_t count) {
    // The wait ends after kWaitMs even when too few have come, so the result may be shorter than
    // count and the caller has to check its size.
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return m_closed.size() >= count; });
    return m_closed;
  }

private:
  // Turns a unique name into the form used in request paths: ":1.42" loses its colon and becomes
  // "1_42".
  static std::string Sender(DBusMessage& m) {
    std::string s = dbus_message_get_sender(&m) + 1;
    for (char& c : s) {
      if (c == '.') c = '_';
    }
    return s;
  }
  // Flattens an array of (name, array of (kind, pattern)) into one string to compare. A filter All
  // with *.json and *.ini, added to a non-empty out, appends ";All:*.json,*.ini".
  static void ReadFilters(DBusMessageIter& variant, std::string& out) {
    DBusMessageIter list;
    dbus_message_iter_recurse(&variant, &list);
    for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&list)) {
      DBusMessageIter filter, patterns, pattern;
      dbus_message_iter_recurse(&list, &filter);
      if (!out.empty()) out += ";";
      out += corvane::desktop::StringAt(filter).value_or("?") + ":";
      dbus_message_iter_next(&filter);
      dbus_message_iter_recurse(&filter, &patterns);
      bool first = true;
      for (; dbus_message_iter_get_arg_type(&patterns) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&patterns)) {
        dbus_message_iter_recurse(&patterns, &pattern);
        dbus_uint32_t kind = 9;
        dbus_message_iter_get_basic(&pattern, &kind);
        dbus_message_iter_next(&pattern);
        // A kind other than 0 is marked, so a MIME type cannot pass for a glob in a comparison.
        out += (first ? "" : ",") + std::string(kind == 0 ? "" : "mime=") +
               corvane::desktop::StringAt(pattern).value_or("?");
        first = false;
      }
    }
  }
  // The arguments are read in order: parent window, title, then a dictionary of options, where
  // keys not listed below are skipped. A parent or title that cannot be read becomes "?", so it
  // fails a comparison instead of looking empty.
  static Asked Read(DBusMessage& m) {
    Asked a;
    a.method = dbus_message_get_member(&m);
    DBusMessageIter it, dict;
    dbus_message_iter_init(&m, &it);
    a.parent = corvane::desktop::StringAt(it).value_or("?");
    dbus_message_iter_next(&it);
    a.title = corvane::desktop::StringAt(it).value_or("?");
    dbus_message_iter_next(&it);
    dbus_message_iter_recurse(&it, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
      DBusMessageIter entry, variant;
      dbus_message_iter_recurse(&dict, &entry);
      const std::string key = corvane::desktop::StringAt(entry).value_or("");
      dbus_message_iter_next(&entry);
      corvane::desktop::IntoVariant(entry, variant);
      if (key == "handle_token") a.token = corvane::desktop::StringAt(variant).value_or("");
      if (key == "current_name") a.currentName = corvane::desktop::StringAt(variant).value_or("");
      if (key == "modal") {
        dbus_bool_t b = FALSE;
        dbus_message_iter_get_basic(&variant, &b);
        a.modal = b != FALSE;
      }
      if (key == "filters") ReadFilters(variant, a.filters);
    }
    return a;
  }
  static corvane::desktop::Message ResponseSignal(const std::string& destination, const std::string& handle,
                                                  std::uint32_t code, const std::vector<std::string>& uris) {
    corvane::desktop::Message signal = corvane::desktop::NewSignal(handle, "org.freedesktop.portal.Request", "Response");
    dbus_message_set_destination(signal.get(), destination.c_str());
    DBusMessageIter it, dict, entry, variant, list;
    dbus_message_iter_init_append(signal.get(), &it);
    corvane::desktop::AppendUint32(it, code);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    corvane::desktop::AppendString(entry, "uris");
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &list);
    for (const std::string& uri : uris) corvane::desktop::AppendString(list, uri);
    // Closed in the reverse of the order they were opened, as libdbus requires of nested
    // containers.
    dbus_message_iter_close_container(&variant, &list);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&dict, &entry);
    dbus_message_iter_close_container(&it, &dict);
    return signal;
  }
  void Respond(DBusMessage& call, const std::string& handle, std::uint32_t code, const std::vector<std::string>& uris) {
    m_bus->Send(ResponseSignal(dbus_message_get_sender(&call), handle, code, uris));
  }
  bool Handle(DBusMessage& m) {
    if (dbus_message_is_method_call(&m, "org.freedesktop.portal.Request", "Close")) {
      m_bus->Send(corvane::desktop::Message(dbus_message_new_method_return(&m)));
      std::lock_guard lock(m_mutex);
      m_closed.push_back(dbus_message_get_path(&m));
      m_changed.notify_all();
      return true;
    }
    const bool open = dbus_message_is_method_call(&m, "org.freedesktop.portal.FileChooser", "OpenFile");
    const bool save = dbus_message_is_method_call(&m, "org.freedesktop.portal.FileChooser", "SaveFile");
    if (!open && !save) return false;
    Asked asked = Read(m);
    // Built from caller and token, so a client can work out the path before the reply arrives:
    // sender ":1.42" with token "t1" gives a path ending in /1_42/t1.
    asked.handle = "/org/freedesktop/portal/desktop/request/" + Sender(m) + "/" + asked.token;
    Mode mode;
    std::vector<std::string> uris;
    std::function<void()> hook;
    {
      // Copied under the lock and used after it: the hook may call Calls, which takes the same
      // mutex and would deadlock if it were still held.
      std::lock_guard lock(m_mutex);
      m_calls.push_back(asked);
      m_lastCaller = dbus_message_get_sender(&m);
      mode = m_mode;
      uris = m_uris;
      hook = m_onTaken;
    }
    if (mode == Mode::Silent) {
      if (hook) hook();
      return true;
    }
    // A refused call ends here and does not run the hook.
    if (mode == Mode::Refuse) {
      m_bus->Send(corvane::desktop::Message(
          dbus_message_new_error(&m, "org.freedesktop.portal.Error.Failed", "refused by the test")));
      return true;
    }
    corvane::desktop::Message reply(dbus_message_new_method_return(&m));
    DBusMessageIter it;
    dbus_message_iter_init_append(reply.get(), &it);
    corvane::desktop::AppendObjectPath(it, asked.handle);
    // The reply goes first so the caller has the handle before a Response on it, and the hook runs
    // last so anything it starts comes after both.
    m_bus->Send(std::move(reply));
    if (mode == Mode::Answer) Respond(m, asked.handle, 0, uris);
    if (mode == Mode::Cancel) Respond(m, asked.handle, 1, {});
    if (hook) hook();
    return true;
  }

  std::unique_ptr<corvane::desktop::SessionBus> m_bus;
  int m_handler = 0;
  bool m_up = false;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  Mode m_mode = Mode::Answer;
  std::vector<std::string> m_uris;
  std::function<void()> m_onTaken;
  std::vector<Asked> m_calls;
  std::string m_lastCaller;
  std::vector<std::string> m_closed;
};

}  // namespace desktoptest
