#include "platform/desktop/SessionBus.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace corvane::desktop {

namespace {

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kBusInterface = "org.freedesktop.DBus";
constexpr dbus_uint32_t kNameDoNotQueue = 4;
constexpr dbus_uint32_t kNamePrimaryOwner = 1;

// A blocking call polls its pending reply rather than taking a notify: libdbus frees a notify's
// data under its own reference counts, which race with the dispatch thread's notify as far as
// anything outside libdbus can tell.
constexpr int kReplyPollMs = 2;

using AsyncDone = std::function<void(DBusMessage*)>;

void AsyncNotify(DBusPendingCall* pending, void* data) {
  DBusMessage* reply = dbus_pending_call_steal_reply(pending);
  (*static_cast<AsyncDone*>(data))(reply);
  if (reply) dbus_message_unref(reply);
}

void AsyncFree(void* data) { delete static_cast<AsyncDone*>(data); }

struct SharedState {
  std::mutex mutex;
  std::shared_ptr<SessionBus> bus;
  bool tried = false;
  std::optional<std::string> address;
};

SharedState& Shared() {
  static SharedState s;
  return s;
}

}  // namespace

std::string SessionBus::DefaultAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  return "unix:path=" + socket;
}

Result<std::unique_ptr<SessionBus>> SessionBus::Connect(const std::string& address, int timeoutMs) {
  if (address.empty()) return MakeError(ErrorCode::NotFound, "no session bus");
  if (address.find("autolaunch:") != std::string::npos) {
    return MakeError(ErrorCode::Unsupported, "the session bus address asks for an autolaunch");
  }
  dbus_threads_init_default();
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
  if (!connection) {
    std::string text = error.message ? error.message : "cannot connect";
    dbus_error_free(&error);
    return MakeError(ErrorCode::Disconnected, "session bus: " + text);
  }
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  // Hello by hand: libdbus's own registration waits up to its 25 s default.
  Message hello = NewMethodCall(kBusName, kBusPath, kBusInterface, "Hello");
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, hello.get(), timeoutMs, &error);
  std::optional<std::string> name = reply ? FirstString(reply) : std::nullopt;
  if (reply) dbus_message_unref(reply);
  if (!name || !dbus_bus_set_unique_name(connection, name->c_str())) {
    std::string text = error.message ? error.message : "no unique name";
    dbus_error_free(&error);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return MakeError(ErrorCode::Timeout, "session bus did not answer Hello: " + text);
  }
  std::unique_ptr<SessionBus> bus(new SessionBus(connection));
  bus->m_uniqueName = *name;
  dbus_connection_add_filter(connection, &SessionBus::Filter, bus.get(), nullptr);
  bus->m_thread = std::thread([raw = bus.get()] { raw->DispatchLoop(); });
  return bus;
}

std::shared_ptr<SessionBus> SessionBus::Shared() {
  SharedState& s = desktop::Shared();
  std::lock_guard lock(s.mutex);
  if (s.bus && !s.bus->IsConnected()) s.bus.reset();
  if (!s.bus && !s.tried) {
    s.tried = true;
    auto connected = Connect(s.address.value_or(DefaultAddress()));
    if (connected.IsOk()) s.bus = std::shared_ptr<SessionBus>(std::move(connected).Value());
  }
  return s.bus;
}

void SessionBus::ResetShared(std::optional<std::string> address) {
  std::shared_ptr<SessionBus> old;
  {
    SharedState& s = desktop::Shared();
    std::lock_guard lock(s.mutex);
    old = std::move(s.bus);
    s.tried = false;
    s.address = std::move(address);
  }
  // Closed outside the lock: the last holder may be another thread.
  old.reset();
}

SessionBus::SessionBus(DBusConnection* connection) : m_connection(connection) {}

SessionBus::~SessionBus() {
  m_stop.store(true);
  if (m_thread.joinable()) m_thread.join();
  dbus_connection_remove_filter(m_connection, &SessionBus::Filter, this);
  dbus_connection_close(m_connection);
  dbus_connection_unref(m_connection);
}

void SessionBus::DispatchLoop() {
  m_dispatchId.store(std::this_thread::get_id());
  while (!m_stop.load()) {
    if (!dbus_connection_read_write_dispatch(m_connection, kDispatchSliceMs)) break;
  }
  m_connected.store(false);
}

DBusHandlerResult SessionBus::Filter(DBusConnection*, DBusMessage* message, void* self) {
  return static_cast<SessionBus*>(self)->Dispatch(*message);
}

DBusHandlerResult SessionBus::Dispatch(DBusMessage& message) {
  if (dbus_message_is_signal(&message, DBUS_INTERFACE_LOCAL, "Disconnected")) m_connected.store(false);
  std::vector<HandlerEntry> handlers;
  {
    std::lock_guard lock(m_handlersMutex);
    handlers = m_handlers;
  }
  {
    std::lock_guard lock(m_runningMutex);
    m_running = true;
  }
  const DBusHandlerResult result = RunHandlers(handlers, message);
  {
    std::lock_guard lock(m_runningMutex);
    m_running = false;
  }
  m_runningEnded.notify_all();
  return result;
}

DBusHandlerResult SessionBus::RunHandlers(const std::vector<HandlerEntry>& handlers, DBusMessage& message) {
  for (const HandlerEntry& entry : handlers) {
    {
      // Skips one removed since the copy.
      std::lock_guard lock(m_handlersMutex);
      bool present = false;
      for (const HandlerEntry& e : m_handlers) present = present || e.id == entry.id;
      if (!present) continue;
    }
    if ((*entry.handler)(message)) return DBUS_HANDLER_RESULT_HANDLED;
  }
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

Result<Message> SessionBus::Call(Message call, int timeoutMs) {
  if (!call) return MakeError(ErrorCode::InvalidArgument, "no message");
  if (OnDispatchThread()) return MakeError(ErrorCode::Internal, "blocking call on the bus's own thread");
  if (!IsConnected()) return MakeError(ErrorCode::Disconnected, "session bus closed");
  DBusPendingCall* pending = nullptr;
  if (!dbus_connection_send_with_reply(m_connection, call.get(), &pending, DBUS_TIMEOUT_INFINITE) || !pending) {
    return MakeError(ErrorCode::Disconnected, "call not sent");
  }
  // The dispatch thread reads the reply; this thread only looks for it, in short slices.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!dbus_pending_call_get_completed(pending) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kReplyPollMs));
  }
  Message reply(dbus_pending_call_get_completed(pending) ? dbus_pending_call_steal_reply(pending) : nullptr);
  if (!reply) dbus_pending_call_cancel(pending);
  dbus_pending_call_unref(pending);
  if (!reply) return MakeError(ErrorCode::Timeout, "no reply in time");
  if (dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_ERROR) {
    return MakeError(ErrorCode::BadData, ErrorText(reply.get()));
  }
  return reply;
}

bool SessionBus::CallAsync(Message call, std::function<void(DBusMessage*)> done) {
  if (!call || !IsConnected()) return false;
  DBusPendingCall* pending = nullptr;
  if (!dbus_connection_send_with_reply(m_connection, call.get(), &pending, DBUS_TIMEOUT_INFINITE) || !pending) {
    return false;
  }
  dbus_pending_call_set_notify(pending, &AsyncNotify, new AsyncDone(std::move(done)), &AsyncFree);
  dbus_pending_call_unref(pending);
  return true;
}

bool SessionBus::Send(Message message) {
  if (!message || !IsConnected()) return false;
  return dbus_connection_send(m_connection, message.get(), nullptr) != FALSE;
}

int SessionBus::AddHandler(Handler handler) {
  std::lock_guard lock(m_handlersMutex);
  const int id = m_nextHandlerId++;
  m_handlers.push_back(HandlerEntry{id, std::make_shared<Handler>(std::move(handler))});
  return id;
}

void SessionBus::RemoveHandler(int id) {
  {
    std::lock_guard lock(m_handlersMutex);
    std::erase_if(m_handlers, [id](const HandlerEntry& e) { return e.id == id; });
  }
  if (OnDispatchThread()) return;
  // Waits out a dispatch that may still be inside it; handlers only reply and post.
  std::unique_lock lock(m_runningMutex);
  m_runningEnded.wait_for(lock, std::chrono::milliseconds(kCallTimeoutMs), [this] { return !m_running; });
}

Result<Message> SessionBus::BusCall(const std::string& method, const std::vector<std::string>& args) {
  Message call = NewMethodCall(kBusName, kBusPath, kBusInterface, method);
  AppendStrings(call.get(), args);
  return Call(std::move(call));
}

Status SessionBus::AddMatch(const std::string& rule) { return BusCall("AddMatch", {rule}).ToStatus(); }

Status SessionBus::RemoveMatch(const std::string& rule) { return BusCall("RemoveMatch", {rule}).ToStatus(); }

Result<bool> SessionBus::RequestName(const std::string& name) {
  Message call = NewMethodCall(kBusName, kBusPath, kBusInterface, "RequestName");
  DBusMessageIter it;
  dbus_message_iter_init_append(call.get(), &it);
  AppendString(it, name);
  AppendUint32(it, kNameDoNotQueue);
  auto reply = Call(std::move(call));
  if (!reply.IsOk()) return reply.GetError();
  return FirstUint32(reply.Value().get()) == kNamePrimaryOwner;
}

Status SessionBus::ReleaseName(const std::string& name) { return BusCall("ReleaseName", {name}).ToStatus(); }

Result<bool> SessionBus::NameHasOwner(const std::string& name) {
  auto reply = BusCall("NameHasOwner", {name});
  if (!reply.IsOk()) return reply.GetError();
  return FirstBool(reply.Value().get(), false);
}

Result<std::string> SessionBus::NameOwner(const std::string& name) {
  auto owned = NameHasOwner(name);
  if (!owned.IsOk()) return owned.GetError();
  if (!owned.Value()) return std::string();
  auto reply = BusCall("GetNameOwner", {name});
  if (!reply.IsOk()) return std::string();  // it went away in between
  return FirstString(reply.Value().get()).value_or("");
}

}  // namespace corvane::desktop
