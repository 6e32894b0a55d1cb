#pragma once
// One connection to a message bus (the user's session bus, or the system bus). Calls are
// bounded; a dispatch thread of its own waits on the connection's socket and its timers (and a
// wake-up of its own for a stop or a send from another thread), reads the bus and runs the
// handlers, which may only reply and post to the UI thread. libdbus starts no thread or main
// loop of its own, so this thread is the only one reading. Any thread may call; Call never
// runs on the dispatch thread (it would wait for itself).

#include "platform/desktop/DbusMessage.h"
#include "platform/os/Result.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane::desktop {

class SessionBus {
public:
  static constexpr int kConnectTimeoutMs = 2000;
  static constexpr int kCallTimeoutMs = 2000;
  // The longest the dispatch thread sleeps with nothing to do; a stop wakes it at once.
  static constexpr int kIdleWaitMs = 10000;
  // The bounds a connect and a call take when the caller names none. Tests beside others on a
  // loaded machine (a sanitizer build) lengthen them; a test of a bound names its own.
  static int DefaultConnectTimeoutMs();
  static int DefaultCallTimeoutMs();
  static void SetDefaultTimeoutsForTesting(int timeoutMs);  // 0: the built-in bounds again

  // DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus when that socket exists; empty when
  // there is no bus. Never an autolaunch: a missing bus is not started behind the user's back.
  static std::string DefaultAddress();
  static Result<std::unique_ptr<SessionBus>> Connect(const std::string& address, int timeoutMs = DefaultConnectTimeoutMs());

  // The process's connection, made on first use; null when there is no bus. Shared because the
  // tray's handlers and the file chooser's worker hold it on threads of their own.
  static std::shared_ptr<SessionBus> Shared();
  // Drops the shared connection; the next Shared() connects to address (empty: no bus).
  // nullopt goes back to DefaultAddress().
  static void ResetShared(std::optional<std::string> address);

  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& UniqueName() const { return m_uniqueName; }
  bool IsConnected() const { return m_connected.load(); }
  bool OnDispatchThread() const { return std::this_thread::get_id() == m_dispatchId.load(); }

  // Waits up to timeoutMs for the reply; an error reply is an error.
  Result<Message> Call(Message call, int timeoutMs = DefaultCallTimeoutMs());
  // The reply (an error reply included; libdbus's NoReply error once timeoutMs has passed), or
  // null when the bus went away, reaches done on the dispatch thread; done is then dropped.
  // False when the call could not be sent.
  bool CallAsync(Message call, std::function<void(DBusMessage* reply)> done,
                 int timeoutMs = DefaultCallTimeoutMs());
  bool Send(Message message);

  // Handlers see every incoming message on the dispatch thread; true when one took it.
  using Handler = std::function<bool(DBusMessage& message)>;
  int AddHandler(Handler handler);
  // Once it returns, the handler is not running and never runs again (except when called
  // from a handler, which may remove itself).
  void RemoveHandler(int id);

  // The bus daemon's own calls.
  Status AddMatch(const std::string& rule);
  Status RemoveMatch(const std::string& rule);
  // True when the name became ours.
  Result<bool> RequestName(const std::string& name);
  Status ReleaseName(const std::string& name);
  Result<bool> NameHasOwner(const std::string& name);
  // The unique name that owns name; empty when nobody does.
  Result<std::string> NameOwner(const std::string& name);

private:
  struct HandlerEntry {
    int id;
    std::shared_ptr<Handler> handler;
  };

  explicit SessionBus(DBusConnection* connection);
  static DBusHandlerResult Filter(DBusConnection*, DBusMessage* message, void* self);
  // libdbus's main-loop hooks; called with the connection's lock held, from any thread.
  static dbus_bool_t AddWatch(DBusWatch* watch, void* self);
  static void RemoveWatch(DBusWatch* watch, void* self);
  static void ToggleWatch(DBusWatch* watch, void* self);
  static dbus_bool_t AddTimeout(DBusTimeout* timeout, void* self);
  static void RemoveTimeout(DBusTimeout* timeout, void* self);
  static void ToggleTimeout(DBusTimeout* timeout, void* self);
  static void Wake(void* self);
  static void DispatchStatusChanged(DBusConnection*, DBusDispatchStatus status, void* self);
  bool InstallLoopHooks();
  void Wake();
  // One wait on the socket and the timers, and what it found handled.
  void WaitOnce();
  DBusHandlerResult Dispatch(DBusMessage& message);
  DBusHandlerResult RunHandlers(const std::vector<HandlerEntry>& handlers, DBusMessage& message);
  void DispatchLoop();
  Result<Message> BusCall(const std::string& method, const std::vector<std::string>& args);

  DBusConnection* m_connection;
  std::string m_uniqueName;
  std::atomic<bool> m_connected{true};
  std::atomic<bool> m_stop{false};
  std::atomic<std::thread::id> m_dispatchId{};
  std::mutex m_handlersMutex;
  std::vector<HandlerEntry> m_handlers;
  int m_nextHandlerId = 1;
  // Set while handlers run, so RemoveHandler can wait for a running one.
  std::mutex m_runningMutex;
  std::condition_variable m_runningEnded;
  bool m_running = false;
  // What libdbus asked to be watched; guarded by m_loopMutex, which nothing holds while calling
  // into libdbus.
  struct TimeoutEntry {
    DBusTimeout* timeout;
    std::chrono::steady_clock::time_point due;
  };
  std::mutex m_loopMutex;
  // Held while messages are dispatched, and while an async call is sent and given its notify:
  // a reply dispatched in between would complete the call with nobody to tell. Recursive: a
  // handler may start a call.
  std::recursive_mutex m_dispatchMutex;
  std::vector<DBusWatch*> m_watches;
  std::vector<TimeoutEntry> m_timeouts;
  int m_wakeFd = -1;
  // Calls waiting for their reply: while there are any the dispatch thread also looks every few
  // milliseconds, so a reply whose wake-up went astray is taken all the same.
  std::shared_ptr<std::atomic<int>> m_callsWaiting = std::make_shared<std::atomic<int>>(0);
  std::thread m_thread;
};

}  // namespace corvane::desktop
