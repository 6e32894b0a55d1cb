/*
 * Holds one private connection to the session bus and a thread that does its reading, writing and
 * dispatching. Connect says Hello, installs the hooks through which libdbus reports its watches
 * and timeouts, and starts the thread last; WaitOnce polls what the hooks collected, plus an
 * eventfd that other threads write to wake it. Incoming messages pass from DispatchLoop through
 * Filter and Dispatch to the handlers, in the order they were added. Call blocks another thread
 * until the dispatch thread has read the reply, while CallAsync has its callback run on the
 * dispatch thread. The locks on the watch and handler lists are released before a watch, timeout
 * or handler runs, because that code may come back for them.
 */
#include "platform/desktop/SessionBus.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
// How often the dispatch thread looks while a call waits for its reply.
constexpr int kReplyWaitPassMs = 20;

// Travels through libdbus as the user data of a pending call. The counter is shared, so it stays
// valid however late libdbus frees this.
struct AsyncDone {
  std::function<void(DBusMessage*)> done;
  std::shared_ptr<std::atomic<int>> waiting;  // counted down once, when the call ends or is dropped
  bool ended = false;
  void End() {
    // Both the notify and the free function call this; the flag keeps the second call from
    // lowering the count again.
    if (!ended) waiting->fetch_sub(1);
    ended = true;
  }
};

void AsyncNotify(DBusPendingCall* pending, void* data) {
  auto* async = static_cast<AsyncDone*>(data);
  async->End();
  DBusMessage* reply = dbus_pending_call_steal_reply(pending);
  async->done(reply);
  // The reply is dropped as soon as done returns, so a callback that wants to keep it must take a
  // reference with Retain.
  if (reply) dbus_message_unref(reply);
}

// Runs when libdbus lets go of the notify data, also for a call that ended without its notify; the
// count still comes down then.
void AsyncFree(void* data) {
  auto* async = static_cast<AsyncDone*>(data);
  async->End();
  delete async;
}

std::atomic<int> s_testTimeoutMs{0};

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

// The environment's address wins. Without one, the socket named bus in the runtime directory is
// tried: /run/user/1000 gives unix:path=/run/user/1000/bus. An empty result means no bus, which
// Connect turns into NotFound.
std::string SessionBus::DefaultAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  // A missing path or a plain file of that name counts as no bus, so no connection is attempted on
  // it.
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  return "unix:path=" + socket;
}

Result<std::unique_ptr<SessionBus>> SessionBus::Connect(const std::string& address, int timeoutMs) {
  if (address.empty()) return MakeError(ErrorCode::NotFound, "no session bus");
  // An autolaunch address would have libdbus look for or start a bus by itself. The search covers
  // the whole string, so one such entry in a list of addresses refuses them all.
  if (address.find("autolaunch:") != std::string::npos) {
    return MakeError(ErrorCode::Unsupported, "the session bus address asks for an autolaunch");
  }
  // Must come before the connection is used from several threads: it makes libdbus take its own
  // locks.
  dbus_threads_init_default();
  DBusError error;
  dbus_error_init(&error);
  // Private, so that it is this object's to close; libdbus forbids closing a connection it shares.
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
  if (!connection) {
    std::string text = error.message ? error.message : "cannot connect";
    dbus_error_free(&error);
    return MakeError(ErrorCode::Disconnected, "session bus: " + text);
  }
  // With this flag on, libdbus would end the whole process when the bus goes away.
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  // Hello by hand: libdbus's own registration waits up to its 25 s default.
  Message hello = NewMethodCall(kBusName, kBusPath, kBusInterface, "Hello");
  // Blocking is possible here because no dispatch thread exists yet to compete for the reply. An
  // error reply comes back as null with error filled in.
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, hello.get(), timeoutMs, &error);
  std::optional<std::string> name = reply ? FirstString(reply) : std::nullopt;
  if (reply) dbus_message_unref(reply);
  // The daemon's answer to Hello is our unique name. libdbus has to be told it, since its own
  // registration, which would have stored it, was skipped.
  if (!name || !dbus_bus_set_unique_name(connection, name->c_str())) {
    std::string text = error.message ? error.message : "no unique name";
    dbus_error_free(&error);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return MakeError(ErrorCode::Timeout, "session bus did not answer Hello: " + text);
  }
  // From here the object owns the connection, and a failed return below cleans up through the
  // destructor.
  std::unique_ptr<SessionBus> bus(new SessionBus(connection));
  bus->m_uniqueName = *name;
  // The filter and the hooks are in place before the thread starts, so the first message it
  // dispatches already finds them.
  dbus_connection_add_filter(connection, &SessionBus::Filter, bus.get(), nullptr);
  if (!bus->InstallLoopHooks()) return MakeError(ErrorCode::Internal, "session bus: no wake-up for the dispatch thread");
  // The thread holds a plain pointer; the destructor joins it before the members go.
  bus->m_thread = std::thread([raw = bus.get()] { raw->DispatchLoop(); });
  return bus;
}

// One connection for the process, made on first use. tried stays set after a failure or a lost
// connection, so later calls return null at once instead of waiting for another connect;
// ResetShared clears it. The lock is held while connecting, so callers arriving together wait for
// the one attempt.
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

// Forgets the shared bus and lets the next Shared connect again, to the given address or, for
// nullopt, to DefaultAddress. Holders of the old bus keep it alive until they let go.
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
  // The flag is set before the wake-up, so the thread, once out of poll, sees it and leaves the
  // loop instead of sleeping again.
  m_stop.store(true);
  Wake();
  if (m_thread.joinable()) m_thread.join();
  dbus_connection_remove_filter(m_connection, &SessionBus::Filter, this);
  dbus_connection_close(m_connection);
  // The hooks go before the object: closing still calls them.
  dbus_connection_set_watch_functions(m_connection, nullptr, nullptr, nullptr, nullptr, nullptr);
  dbus_connection_set_timeout_functions(m_connection, nullptr, nullptr, nullptr, nullptr, nullptr);
  dbus_connection_set_wakeup_main_function(m_connection, nullptr, nullptr, nullptr);
  dbus_connection_set_dispatch_status_function(m_connection, nullptr, nullptr, nullptr);
  dbus_connection_unref(m_connection);
  // Closed last: until the hooks are gone, libdbus may still call Wake, which writes to this
  // descriptor.
  if (m_wakeFd >= 0) close(m_wakeFd);
}

bool SessionBus::InstallLoopHooks() {
  // Made before the hooks, because libdbus hands over its existing watches during installation and
  // AddWatch calls Wake. Non-blocking, so neither a wake nor the read that clears it can stall.
  m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wakeFd < 0) return false;
  // The first two setters can fail for lack of memory. The last two return nothing, hence the
  // comma expressions that end in true.
  return dbus_connection_set_watch_functions(m_connection, &AddWatch, &RemoveWatch, &ToggleWatch, this, nullptr) &&
         dbus_connection_set_timeout_functions(m_connection, &AddTimeout, &RemoveTimeout, &ToggleTimeout, this,
                                               nullptr) &&
         (dbus_connection_set_wakeup_main_function(m_connection, &SessionBus::Wake, this, nullptr),
          dbus_connection_set_dispatch_status_function(m_connection, &DispatchStatusChanged, this, nullptr), true);
}

// Adds one to the eventfd's counter, which makes poll return. Wakes before the next poll add up
// and are cleared by one read, and one sent while the thread is busy is kept for its next poll. A
// failed write is ignored: a full counter is readable anyway.
void SessionBus::Wake() {
  if (m_wakeFd < 0) return;
  const std::uint64_t one = 1;
  (void)!write(m_wakeFd, &one, sizeof one);
}

void SessionBus::Wake(void* self) { static_cast<SessionBus*>(self)->Wake(); }

// libdbus forbids dispatching from inside this callback, so it only wakes the loop, which drains
// the queue itself.
void SessionBus::DispatchStatusChanged(DBusConnection*, DBusDispatchStatus status, void* self) {
  if (status == DBUS_DISPATCH_DATA_REMAINS) static_cast<SessionBus*>(self)->Wake();
}

dbus_bool_t SessionBus::AddWatch(DBusWatch* watch, void* self) {
  auto* bus = static_cast<SessionBus*>(self);
  {
    std::lock_guard lock(bus->m_loopMutex);
    bus->m_watches.push_back(watch);
  }
  // A poll already under way has the old descriptor set; waking it makes the next pass build one
  // with this watch.
  bus->Wake();
  return TRUE;
}

void SessionBus::RemoveWatch(DBusWatch* watch, void* self) {
  auto* bus = static_cast<SessionBus*>(self);
  std::lock_guard lock(bus->m_loopMutex);
  std::erase(bus->m_watches, watch);
}

// No state to update: WaitOnce asks each watch whether it is enabled and what it waits for on
// every pass.
void SessionBus::ToggleWatch(DBusWatch*, void* self) { static_cast<SessionBus*>(self)->Wake(); }

dbus_bool_t SessionBus::AddTimeout(DBusTimeout* timeout, void* self) {
  auto* bus = static_cast<SessionBus*>(self);
  {
    std::lock_guard lock(bus->m_loopMutex);
    // libdbus gives only an interval, so the moment it falls due is kept beside it, on a clock
    // that does not jump when the system time is set.
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(dbus_timeout_get_interval(timeout));
    bus->m_timeouts.push_back(TimeoutEntry{timeout, due});
  }
  bus->Wake();
  return TRUE;
}

void SessionBus::RemoveTimeout(DBusTimeout* timeout, void* self) {
  auto* bus = static_cast<SessionBus*>(self);
  std::lock_guard lock(bus->m_loopMutex);
  std::erase_if(bus->m_timeouts, [timeout](const TimeoutEntry& e) { return e.timeout == timeout; });
}

// A timer switched on again counts its interval from now.
void SessionBus::ToggleTimeout(DBusTimeout* timeout, void* self) {
  auto* bus = static_cast<SessionBus*>(self);
  {
    std::lock_guard lock(bus->m_loopMutex);
    for (TimeoutEntry& e : bus->m_timeouts) {
      if (e.timeout == timeout) {
        e.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(dbus_timeout_get_interval(timeout));
      }
    }
  }
  bus->Wake();
}

// One pass of the loop: collect the enabled watches and the nearest timeout, sleep in poll, then
// run what became ready. Pointers are collected under m_loopMutex but run without it, since
// libdbus may call the add and remove hooks from inside, and those take the same mutex.
void SessionBus::WaitOnce() {
  using std::chrono::steady_clock;
  // Slot 0 is the wake-up descriptor, so the watch for fds[i] is watched[i - 1].
  std::vector<pollfd> fds{{m_wakeFd, POLLIN, 0}};
  std::vector<DBusWatch*> watched;
  // The upper bound of the sleep; a nearer timeout shortens it below.
  int waitMs = m_callsWaiting->load() > 0 ? kReplyWaitPassMs : kIdleWaitMs;
  {
    std::lock_guard lock(m_loopMutex);
    for (DBusWatch* watch : m_watches) {
      if (!dbus_watch_get_enabled(watch)) continue;
      const unsigned flags = dbus_watch_get_flags(watch);
      short events = 0;
      if (flags & DBUS_WATCH_READABLE) events |= POLLIN;
      if (flags & DBUS_WATCH_WRITABLE) events |= POLLOUT;
      fds.push_back(pollfd{dbus_watch_get_unix_fd(watch), events, 0});
      watched.push_back(watch);
    }
    const auto now = steady_clock::now();
    for (const TimeoutEntry& e : m_timeouts) {
      if (!dbus_timeout_get_enabled(e.timeout)) continue;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(e.due - now).count();
      // With a bound of 20 ms, 5 ms left gives 5, an overdue -3 gives 0 and 25000 gives 20. The
      // minimum is taken in long long, so a far due time can't overflow the int.
      waitMs = std::clamp<int>(static_cast<int>(std::min<long long>(left, waitMs)), 0, waitMs);
    }
  }
  if (poll(fds.data(), fds.size(), waitMs) < 0) return;  // a signal: look again
  // Reading sets the counter back to zero; otherwise poll would return at once on every later
  // pass.
  if (fds[0].revents & POLLIN) {
    std::uint64_t count = 0;
    (void)!read(m_wakeFd, &count, sizeof count);
  }
  for (std::size_t i = 1; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    {
      // Handling one watch may remove another (a lost connection drops both).
      std::lock_guard lock(m_loopMutex);
      if (std::find(m_watches.begin(), m_watches.end(), watched[i - 1]) == m_watches.end()) continue;
    }
    unsigned flags = 0;
    // poll reports errors and hang-ups even when not asked for, and libdbus has to hear of them to
    // notice a lost connection.
    if (fds[i].revents & POLLIN) flags |= DBUS_WATCH_READABLE;
    if (fds[i].revents & POLLOUT) flags |= DBUS_WATCH_WRITABLE;
    if (fds[i].revents & POLLERR) flags |= DBUS_WATCH_ERROR;
    if (fds[i].revents & POLLHUP) flags |= DBUS_WATCH_HANGUP;
    dbus_watch_handle(watched[i - 1], flags);
  }
  std::vector<DBusTimeout*> due;
  {
    std::lock_guard lock(m_loopMutex);
    const auto now = steady_clock::now();
    for (TimeoutEntry& e : m_timeouts) {
      if (!dbus_timeout_get_enabled(e.timeout) || e.due > now) continue;
      due.push_back(e.timeout);
      // Set again from now, not from the old due time, so a late pass doesn't fire several times
      // to catch up: with an interval of 100, due at 1000 and seen at 1030, the next is 1130.
      e.due = now + std::chrono::milliseconds(dbus_timeout_get_interval(e.timeout));
    }
  }
  for (DBusTimeout* timeout : due) {
    // An earlier timeout in this list may have removed this one, and its pointer must not be used
    // then.
    bool present = false;
    {
      std::lock_guard lock(m_loopMutex);
      for (const TimeoutEntry& e : m_timeouts) present = present || e.timeout == timeout;
    }
    if (present) dbus_timeout_handle(timeout);
  }
}

void SessionBus::DispatchLoop() {
  m_dispatchId.store(std::this_thread::get_id());
  while (!m_stop.load()) {
    {
      // Held while dispatching and released before the sleep: CallAsync takes it to keep a reply
      // from being dispatched before its notify is set, and would otherwise wait out the poll.
      std::lock_guard dispatching(m_dispatchMutex);
      // A message queued by another thread while this one held the connection's I/O may sit
      // unwritten with no watch asking for it: write what waits before sleeping again.
      if (dbus_connection_has_messages_to_send(m_connection)) (void)dbus_connection_read_write(m_connection, 0);
      // Drained completely, because messages already read from the socket no longer make it
      // readable and poll would sleep on them.
      while (dbus_connection_get_dispatch_status(m_connection) == DBUS_DISPATCH_DATA_REMAINS) {
        dbus_connection_dispatch(m_connection);
      }
    }
    // Tested after the queue is drained, so the last messages and libdbus's own Disconnected
    // signal still reach the handlers.
    if (!dbus_connection_get_is_connected(m_connection)) break;
    WaitOnce();
  }
  m_connected.store(false);
}

DBusHandlerResult SessionBus::Filter(DBusConnection*, DBusMessage* message, void* self) {
  return static_cast<SessionBus*>(self)->Dispatch(*message);
}

DBusHandlerResult SessionBus::Dispatch(DBusMessage& message) {
  // libdbus makes this signal itself when the connection drops. The flag falls before the handlers
  // run, so they already see a closed bus.
  if (dbus_message_is_signal(&message, DBUS_INTERFACE_LOCAL, "Disconnected")) m_connected.store(false);
  // Handlers run from a copy, so they may add or remove handlers without blocking on the list's
  // mutex. The copy shares ownership of each function, so one that removes itself isn't destroyed
  // while running.
  std::vector<HandlerEntry> handlers;
  {
    std::lock_guard lock(m_handlersMutex);
    handlers = m_handlers;
  }
  {
    // RemoveHandler waits for this flag to fall, so it covers the whole run over the copy, not one
    // handler.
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
    // The first handler to return true takes the message and later ones don't see it, so a mere
    // listener must return false.
    if ((*entry.handler)(message)) return DBUS_HANDLER_RESULT_HANDLED;
  }
  // Lets libdbus go on with its default, which answers an unclaimed method call with an
  // unknown-method error.
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// Sends and waits for the reply on the calling thread. A missing reply gives Timeout, an error
// reply BadData with its name and text.
Result<Message> SessionBus::Call(Message call, int timeoutMs) {
  if (!call) return MakeError(ErrorCode::InvalidArgument, "no message");
  // The dispatch thread is the one that reads replies; waiting on it here would block until the
  // timeout.
  if (OnDispatchThread()) return MakeError(ErrorCode::Internal, "blocking call on the bus's own thread");
  if (!IsConnected()) return MakeError(ErrorCode::Disconnected, "session bus closed");
  DBusPendingCall* pending = nullptr;
  // Raised before the wake-up, so the dispatch thread's next pass already uses the short sleep.
  // The guard below lowers it on every way out.
  m_callsWaiting->fetch_add(1);
  struct Waiting {
    std::atomic<int>& count;
    ~Waiting() { count.fetch_sub(1); }
  } waiting{*m_callsWaiting};
  Wake();
  // libdbus can report success and still leave pending null when the connection is closed, so both
  // are tested.
  if (!dbus_connection_send_with_reply(m_connection, call.get(), &pending, timeoutMs) || !pending) {
    return MakeError(ErrorCode::Disconnected, "call not sent");
  }
  // The dispatch thread reads the reply; this thread only looks for it, in short slices.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!dbus_pending_call_get_completed(pending) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kReplyPollMs));
  }
  // Looked at once more after the loop, so a reply that came in during the last slice is still
  // taken.
  Message reply(dbus_pending_call_get_completed(pending) ? dbus_pending_call_steal_reply(pending) : nullptr);
  // Without the cancel, libdbus would go on tracking a call nobody waits for.
  if (!reply) dbus_pending_call_cancel(pending);
  dbus_pending_call_unref(pending);
  if (!reply) return MakeError(ErrorCode::Timeout, "no reply in time");
  if (dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_ERROR) {
    // libdbus's own answer at the bound.
    if (dbus_message_is_error(reply.get(), DBUS_ERROR_NO_REPLY)) return MakeError(ErrorCode::Timeout, "no reply in time");
    return MakeError(ErrorCode::BadData, ErrorText(reply.get()));
  }
  return reply;
}

// Returns false when nothing was sent, and done is then not called. After true, done runs on the
// dispatch thread, so it must not make a blocking Call.
bool SessionBus::CallAsync(Message call, std::function<void(DBusMessage*)> done, int timeoutMs) {
  if (!call || !IsConnected()) return false;
  // Keeps the dispatch thread from completing the call between the send and the set_notify: a
  // notify set after completion would not run.
  std::lock_guard dispatching(m_dispatchMutex);
  DBusPendingCall* pending = nullptr;
  // libdbus ends the call with its NoReply error at the bound, on the dispatch thread's timers.
  if (!dbus_connection_send_with_reply(m_connection, call.get(), &pending, timeoutMs) || !pending) {
    return false;
  }
  // Raised before the notify data exists, since End may lower it from then on.
  m_callsWaiting->fetch_add(1);
  dbus_pending_call_set_notify(pending, &AsyncNotify, new AsyncDone{std::move(done), m_callsWaiting}, &AsyncFree);
  // Only our reference goes; libdbus keeps its own while the call is under way.
  dbus_pending_call_unref(pending);
  Wake();
  return true;
}

// True means queued, not delivered. libdbus takes its own reference, so ours may end with this
// scope.
bool SessionBus::Send(Message message) {
  if (!message || !IsConnected()) return false;
  return dbus_connection_send(m_connection, message.get(), nullptr) != FALSE;
}

int SessionBus::AddHandler(Handler handler) {
  std::lock_guard lock(m_handlersMutex);
  // Ids only count up, so an old id can't remove a newer handler.
  const int id = m_nextHandlerId++;
  m_handlers.push_back(HandlerEntry{id, std::make_shared<Handler>(std::move(handler))});
  return id;
}

// Erases first, then waits: a dispatch that starts later copies a list without the handler, and
// one under way is waited for. The wait is bounded, so a handler that runs longer than
// kCallTimeoutMs may still be inside when this returns.
void SessionBus::RemoveHandler(int id) {
  {
    std::lock_guard lock(m_handlersMutex);
    std::erase_if(m_handlers, [id](const HandlerEntry& e) { return e.id == id; });
  }
  // Called from a handler, m_running is true because of the caller itself, and the wait would last
  // its full bound.
  if (OnDispatchThread()) return;
  // Waits out a dispatch that may still be inside it; handlers only reply and post.
  std::unique_lock lock(m_runningMutex);
  m_runningEnded.wait_for(lock, std::chrono::milliseconds(kCallTimeoutMs), [this] { return !m_running; });
}

int SessionBus::DefaultConnectTimeoutMs() {
  const int test = s_testTimeoutMs.load();
  return test > 0 ? test : kConnectTimeoutMs;
}

int SessionBus::DefaultCallTimeoutMs() {
  const int test = s_testTimeoutMs.load();
  return test > 0 ? test : kCallTimeoutMs;
}

// One value replaces both the connect and the call default; zero or less brings the built-in ones
// back.
void SessionBus::SetDefaultTimeoutsForTesting(int timeoutMs) { s_testTimeoutMs.store(timeoutMs > 0 ? timeoutMs : 0); }

Result<Message> SessionBus::BusCall(const std::string& method, const std::vector<std::string>& args) {
  Message call = NewMethodCall(kBusName, kBusPath, kBusInterface, method);
  AppendStrings(call.get(), args);
  return Call(std::move(call));
}

// Waits for the daemon's answer, so on success the rule is in force before the caller goes on.
// Like any Call, it fails on the dispatch thread.
Status SessionBus::AddMatch(const std::string& rule) { return BusCall("AddMatch", {rule}).ToStatus(); }

Status SessionBus::RemoveMatch(const std::string& rule) { return BusCall("RemoveMatch", {rule}).ToStatus(); }

Result<bool> SessionBus::RequestName(const std::string& name) {
  Message call = NewMethodCall(kBusName, kBusPath, kBusInterface, "RequestName");
  DBusMessageIter it;
  dbus_message_iter_init_append(call.get(), &it);
  AppendString(it, name);
  // With this flag the daemon refuses a name that is taken instead of putting us in line for it.
  AppendUint32(it, kNameDoNotQueue);
  auto reply = Call(std::move(call));
  if (!reply.IsOk()) return reply.GetError();
  // A reply without a UINT32 gives nullopt, which equals no code, so it counts as not owned.
  return FirstUint32(reply.Value().get()) == kNamePrimaryOwner;
}

Status SessionBus::ReleaseName(const std::string& name) { return BusCall("ReleaseName", {name}).ToStatus(); }

Result<bool> SessionBus::NameHasOwner(const std::string& name) {
  auto reply = BusCall("NameHasOwner", {name});
  if (!reply.IsOk()) return reply.GetError();
  return FirstBool(reply.Value().get(), false);
}

// Asks NameHasOwner first because GetNameOwner answers an unowned name with an error. That keeps
// the two cases apart: an empty string for a name nobody owns, an error when the bus could not be
// asked.
Result<std::string> SessionBus::NameOwner(const std::string& name) {
  auto owned = NameHasOwner(name);
  if (!owned.IsOk()) return owned.GetError();
  if (!owned.Value()) return std::string();
  auto reply = BusCall("GetNameOwner", {name});
  if (!reply.IsOk()) return std::string();  // it went away in between
  return FirstString(reply.Value().get()).value_or("");
}

}  // namespace corvane::desktop
