#pragma once
// Suspend and resume as logind announces them: PrepareForSleep on the system bus, taken only
// from the name's current owner. The sink runs on the connection's dispatch thread and may only
// post. Without a system bus or logind nothing is ever reported. Any thread may create and
// destroy it.

#include "platform/desktop/Forward.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct DBusMessage;

namespace corvane::desktop {

class SleepSignal {
public:
  static constexpr const char* kLogindName = "org.freedesktop.login1";
  static constexpr const char* kLogindPath = "/org/freedesktop/login1";
  static constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
  static constexpr const char* kSignalName = "PrepareForSleep";

  // true: the system is about to sleep; false: it woke up.
  using Sink = std::function<void(bool sleeping)>;

  // DBUS_SYSTEM_BUS_ADDRESS, else the system bus's standard socket when it exists; empty when
  // there is none.
  static std::string SystemBusAddress();
  // Null when there is no bus at address or it refuses the match rules.
  static std::unique_ptr<SleepSignal> Create(const std::string& address, Sink sink);
  ~SleepSignal();
  SleepSignal(const SleepSignal&) = delete;
  SleepSignal& operator=(const SleepSignal&) = delete;

  // This connection's name on the system bus.
  const std::string& UniqueName() const;

private:
  SleepSignal(std::unique_ptr<SessionBus> bus, Sink sink);
  bool Handle(DBusMessage& message);

  std::unique_ptr<SessionBus> m_bus;
  Sink m_sink;
  std::mutex m_ownerMutex;
  std::string m_owner;  // logind's unique name, empty while nobody owns it
  // Under m_ownerMutex: the daemon announced a change. The last one heard is current, so it wins
  // over the owner Create asked for.
  bool m_ownerHeard = false;
  int m_handlerId = 0;
};

}  // namespace corvane::desktop
