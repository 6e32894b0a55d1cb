#pragma once
// Helpers for the mouse tests: a virtual clock that moves one millisecond whenever every watched
// thread sits in a wait of the layer (so pauses and sleeps take the virtual time they say,
// however slow the machine), and waits on that clock.

#include "platform/os/Clock.h"
#include "platform/os/HandleTable.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace mouse_test {

class TickingClock {
public:
  TickingClock() : m_test(corvane::os::Thread::Current()) {
    m_ticker = std::thread([this] {
      while (!m_stop.load()) {
        if (AllWaiting()) m_clock->Advance(1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    });
  }
  ~TickingClock() {
    m_stop.store(true);
    m_ticker.join();
  }
  TickingClock(const TickingClock&) = delete;
  TickingClock& operator=(const TickingClock&) = delete;

  corvane::os::VirtualClock& Clock() { return *m_clock; }
  std::uint64_t Now() { return m_clock->NowMs(); }
  // Also waits for this thread before moving the clock.
  void Watch(HANDLE thread) {
    auto record = corvane::os::HandleTable::Instance().LookupAs<corvane::os::Thread>(thread,
                                                                                     corvane::os::ObjectType::Thread);
    std::lock_guard lock(m_mutex);
    if (record) m_watched.push_back(record);
  }
  void Unwatch() {
    std::lock_guard lock(m_mutex);
    m_watched.clear();
  }
  // Waits on the virtual clock until cond holds; false after maxMs of virtual time.
  template <typename Cond>
  bool RunUntil(Cond cond, std::uint64_t maxMs = 5000) {
    const std::uint64_t end = Now() + maxMs;
    for (;;) {
      if (cond()) return true;
      if (Now() >= end) return false;
      Sleep(1);
    }
  }
  void RunFor(std::uint64_t ms) {
    RunUntil([] { return false; }, ms);
  }

private:
  static bool Waiting(const corvane::os::Thread* t) {
    return t == nullptr || t->HasExited() || corvane::os::IsBlockedInWait(t);
  }
  bool AllWaiting() {
    if (!Waiting(m_test)) return false;
    std::lock_guard lock(m_mutex);
    for (const auto& t : m_watched)
      if (!Waiting(t.Get())) return false;
    return true;
  }

  corvane::os::ScopedVirtualClock m_clock;
  corvane::os::Thread* m_test;
  std::mutex m_mutex;
  std::vector<corvane::os::RefPtr<corvane::os::Thread>> m_watched;
  std::atomic<bool> m_stop{false};
  std::thread m_ticker;
};

}  // namespace mouse_test
