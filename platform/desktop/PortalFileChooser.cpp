#include "platform/desktop/PortalFileChooser.h"

#include "platform/desktop/DbusMessage.h"
#include "platform/desktop/SessionBus.h"
#include "platform/os/Clock.h"
#include "platform/os/LastError.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ModalLoop.h"
#include "platform/os/Thread.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace corvane::desktop {

namespace {

constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr std::uint32_t kResponseSuccess = 0;

std::atomic<unsigned> s_tokenCount{0};
// The bus drops the pending call well after the worker's own bound has given up on it.
constexpr int kCallBoundMs = 2 * static_cast<int>(PortalFileChooser::kAnswerTimeoutMs);
constexpr int kWakeAttempts = 50;

// Shared by the owner, the worker and the bus thread's handler, which may outlive the run.
struct Exchange {
  std::mutex mutex;
  std::condition_variable changed;
  std::string portal;          // the portal's unique name
  std::string expectedHandle;
  std::string handle;          // from the call's reply
  bool replied = false;
  std::string callError;       // the call failed
  std::optional<std::uint32_t> response;
  std::vector<std::string> uris;
  std::atomic<bool> cancel{false};
  std::atomic<bool> portalGone{false};  // its name lost its owner
  std::atomic<bool> done{false};
  PortalResult result;
};

// The request object's path the portal will use for our token.
std::string ExpectedHandle(const std::string& uniqueName, const std::string& token) {
  std::string sender = uniqueName.substr(uniqueName.rfind(':', 0) == 0 ? 1 : 0);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

void AppendFilter(DBusMessageIter& it, const FileFilter& filter) {
  DBusMessageIter entry;
  DBusMessageIter patterns;
  dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &entry);
  AppendString(entry, filter.name);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_ARRAY, "(us)", &patterns);
  for (const std::string& glob : filter.patterns) {
    DBusMessageIter pattern;
    dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pattern);
    AppendUint32(pattern, 0);  // a glob, not a MIME type
    AppendString(pattern, glob);
    dbus_message_iter_close_container(&patterns, &pattern);
  }
  dbus_message_iter_close_container(&entry, &patterns);
  dbus_message_iter_close_container(&it, &entry);
}

Message BuildCall(const FileChooserRequest& request, const std::string& token) {
  Message call = NewMethodCall(PortalFileChooser::kPortalName, PortalFileChooser::kPortalPath,
                               PortalFileChooser::kInterface, request.save ? "SaveFile" : "OpenFile");
  DBusMessageIter it;
  DBusMessageIter dict;
  dbus_message_iter_init_append(call.get(), &it);
  AppendString(it, request.parentWindow);
  AppendString(it, request.title);
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
  AppendDictEntry(dict, "handle_token", "s", [&](DBusMessageIter& v) { AppendString(v, token); });
  AppendDictEntry(dict, "modal", "b", [](DBusMessageIter& v) { AppendBool(v, true); });
  if (!request.filters.empty()) {
    AppendDictEntry(dict, "filters", "a(sa(us))", [&](DBusMessageIter& v) {
      DBusMessageIter array;
      dbus_message_iter_open_container(&v, DBUS_TYPE_ARRAY, "(sa(us))", &array);
      for (const FileFilter& filter : request.filters) AppendFilter(array, filter);
      dbus_message_iter_close_container(&v, &array);
    });
    AppendDictEntry(dict, "current_filter", "(sa(us))",
                 [&](DBusMessageIter& v) { AppendFilter(v, request.filters.front()); });
  }
  if (request.save && !request.currentName.empty()) {
    AppendDictEntry(dict, "current_name", "s", [&](DBusMessageIter& v) { AppendString(v, request.currentName); });
  }
  dbus_message_iter_close_container(&it, &dict);
  return call;
}

// Response(u response, a{sv} results): the code and the "uris" of the results.
bool ReadResponse(DBusMessage& message, std::uint32_t& code, std::vector<std::string>& uris) {
  DBusMessageIter it;
  if (!dbus_message_iter_init(&message, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) return false;
  dbus_message_iter_get_basic(&it, &code);
  if (!dbus_message_iter_next(&it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return true;
  DBusMessageIter dict;
  dbus_message_iter_recurse(&it, &dict);
  for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
    DBusMessageIter entry;
    DBusMessageIter variant;
    dbus_message_iter_recurse(&dict, &entry);
    if (StringAt(entry) != std::optional<std::string>("uris") || !dbus_message_iter_next(&entry) ||
        !IntoVariant(entry, variant) || dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) {
      continue;
    }
    DBusMessageIter list;
    dbus_message_iter_recurse(&variant, &list);
    for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRING; dbus_message_iter_next(&list)) {
      uris.push_back(StringAt(list).value_or(""));
    }
  }
  return true;
}

// The portal's name lost the owner the request went to: no answer will come. Other listeners
// may want the signal too, so it is never taken.
void HandlePortalOwner(Exchange& x, DBusMessage& message) {
  std::optional<NameOwnerChange> change = DaemonNameOwnerChanged(message, PortalFileChooser::kPortalName);
  if (!change) return;
  std::lock_guard lock(x.mutex);
  if (change->newOwner != x.portal) {
    x.portalGone.store(true);
    x.changed.notify_all();
  }
}

bool HandleResponse(Exchange& x, DBusMessage& message) {
  HandlePortalOwner(x, message);
  if (!dbus_message_is_signal(&message, kRequestInterface, "Response")) return false;
  const char* path = dbus_message_get_path(&message);
  const char* sender = dbus_message_get_sender(&message);
  std::lock_guard lock(x.mutex);
  if (!path || (path != x.expectedHandle && path != x.handle)) return false;
  if (!sender || sender != x.portal) return false;
  std::uint32_t code = 2;
  std::vector<std::string> uris;
  if (!ReadResponse(message, code, uris)) code = 2;
  x.response = code;
  x.uris = std::move(uris);
  x.changed.notify_all();
  return true;
}

PortalResult Finish(Exchange& x) {
  std::lock_guard lock(x.mutex);
  if (*x.response != kResponseSuccess) return PortalResult{PortalAnswer::Cancelled, {}, {}};
  if (x.uris.empty()) return PortalResult{PortalAnswer::Cancelled, {}, "the portal chose no file"};
  std::optional<std::string> path = PortalFileChooser::LocalPathOfUri(x.uris.front());
  if (!path) return PortalResult{PortalAnswer::Cancelled, {}, "the portal chose no local file: " + x.uris.front()};
  return PortalResult{PortalAnswer::Chosen, *path, {}};
}

// Worker: waits for the call's reply (bounded on the layer's clock), then for the user's answer
// until it comes, the owner gives up, or the portal or the bus goes away (once the request was
// taken a cancel: the user's choice is lost with it).
PortalResult Await(SessionBus& bus, Exchange& x) {
  const std::uint64_t deadline = os::CurrentClock().NowMs() + PortalFileChooser::kAnswerTimeoutMs;
  std::unique_lock lock(x.mutex);
  for (;;) {
    if (x.response) {
      lock.unlock();
      return Finish(x);
    }
    if (!x.callError.empty()) return PortalResult{PortalAnswer::Unavailable, {}, x.callError};
    if (x.cancel.load()) break;
    // Gone before it took the request, the portal showed nothing: the caller may offer its own.
    const PortalAnswer gone = x.replied ? PortalAnswer::Cancelled : PortalAnswer::Unavailable;
    if (x.portalGone.load()) return PortalResult{gone, {}, "the desktop portal went away"};
    if (!bus.IsConnected()) return PortalResult{gone, {}, "the session bus closed"};
    if (!x.replied && os::CurrentClock().NowMs() >= deadline) {
      return PortalResult{PortalAnswer::Unavailable, {}, "the portal did not answer in time"};
    }
    x.changed.wait_for(lock, std::chrono::milliseconds(PortalFileChooser::kSliceMs));
  }
  const std::string handle = x.handle.empty() ? x.expectedHandle : x.handle;
  lock.unlock();
  bus.Send(NewMethodCall(PortalFileChooser::kPortalName, handle, kRequestInterface, "Close"));
  return PortalResult{PortalAnswer::Cancelled, {}, "the owner window went away"};
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> PortalFileChooser::LocalPathOfUri(const std::string& uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.compare(0, kScheme.size(), kScheme) != 0) return std::nullopt;
  std::string rest = uri.substr(kScheme.size());
  if (rest.compare(0, 9, "localhost") == 0) rest = rest.substr(9);
  if (rest.empty() || rest.front() != '/') return std::nullopt;  // another host, or no path
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    if (i + 2 >= rest.size()) return std::nullopt;
    const int hi = HexValue(rest[i + 1]);
    const int lo = HexValue(rest[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    path += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return path;
}

PortalResult PortalFileChooser::Run(std::shared_ptr<SessionBus> bus, const FileChooserRequest& request, HWND owner) {
  if (!bus || !bus->IsConnected()) return PortalResult{PortalAnswer::Unavailable, {}, "no session bus"};
  // Only the portal's own answer counts: its unique name is checked on every signal.
  auto portal = bus->NameOwner(kPortalName);
  if (!portal.IsOk()) return PortalResult{PortalAnswer::Unavailable, {}, portal.GetError().context};
  if (portal.Value().empty()) return PortalResult{PortalAnswer::Unavailable, {}, "no desktop portal on the session bus"};

  auto x = std::make_shared<Exchange>();
  x->portal = portal.Value();
  const std::string token = "corvane" + std::to_string(getpid()) + "_" + std::to_string(++s_tokenCount);
  x->expectedHandle = ExpectedHandle(bus->UniqueName(), token);
  const std::string match = "type='signal',interface='org.freedesktop.portal.Request',member='Response'";
  const std::string ownerMatch = NameOwnerMatch(kPortalName);
  (void)bus->AddMatch(match);
  (void)bus->AddMatch(ownerMatch);
  const int handler = bus->AddHandler([x](DBusMessage& m) { return HandleResponse(*x, m); });
  // Modal as a dialog of our own is, from before the portal can show it: nothing under it
  // takes input meanwhile.
  const bool disabledOwner = owner && IsWindow(owner) && IsWindowEnabled(owner);
  if (disabledOwner) EnableWindow(owner, FALSE);
  const bool sent = bus->CallAsync(BuildCall(request, token), [x](DBusMessage* reply) {
    std::lock_guard lock(x->mutex);
    if (!reply) {
      x->callError = "the session bus closed";
    } else if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) {
      x->callError = "the portal refused the request: " + ErrorText(reply);
    } else {
      x->handle = FirstString(reply).value_or("");
      x->replied = true;
    }
    x->changed.notify_all();
  }, kCallBoundMs);
  if (!sent) {
    if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
    bus->RemoveHandler(handler);
    (void)bus->RemoveMatch(match);
    (void)bus->RemoveMatch(ownerMatch);
    return PortalResult{PortalAnswer::Unavailable, {}, "the request could not be sent"};
  }

  const DWORD ownerThread = GetCurrentThreadId();
  // The owner's queue must exist before the worker can post its wake-up into it.
  MSG peek{};
  PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE);
  std::thread worker([x, bus, ownerThread] {
    PortalResult result = Await(*bus, *x);
    {
      std::lock_guard lock(x->mutex);
      x->result = std::move(result);
    }
    x->done.store(true);
    // Wakes the owner's loop; a full queue gets a few more tries, a gone one none.
    for (int attempt = 0; attempt < kWakeAttempts && !PostThreadMessageW(ownerThread, WM_NULL, 0, 0); ++attempt) {
      if (GetLastError() == ERROR_INVALID_THREAD_ID) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(PortalFileChooser::kSliceMs));
    }
  });
  const bool looped = os::RunModalLoop([&] {
    if (owner && !IsWindow(owner)) x->cancel.store(true);
    return x->done.load();
  });
  if (!looped) x->cancel.store(true);  // a quit ends the dialog too
  worker.join();  // ends within a slice once cancelled
  if (disabledOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  bus->RemoveHandler(handler);
  (void)bus->RemoveMatch(match);
  (void)bus->RemoveMatch(ownerMatch);
  std::lock_guard lock(x->mutex);
  return x->result;
}

}  // namespace corvane::desktop
