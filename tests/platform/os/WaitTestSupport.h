#pragma once
// Lets a test hold off until another thread is really blocked in a wait of the layer, so that
// advancing a virtual clock or signalling never races with the other thread's start.

#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace corvane::os::test {

// Set by the waiting thread before it waits: RegisterWaiter(slot) then the wait.
inline void RegisterWaiter(std::atomic<Thread*>& slot) {
  Thread* self = Thread::Current();
  self->AddRef();  // the test releases it in WaitUntilBlocked's caller via ReleaseWaiter
  slot.store(self);
}

inline void ReleaseWaiter(std::atomic<Thread*>& slot) {
  if (Thread* t = slot.exchange(nullptr)) t->Release();
}

// True once the thread in slot sits in a wait; the real-time bound only turns a hang into a
// failure, nothing is asserted about speed.
inline bool WaitUntilBlocked(std::atomic<Thread*>& slot) {
  for (int i = 0; i < 20000; ++i) {
    if (Thread* t = slot.load()) {
      std::lock_guard lock(DispatcherLock());
      if (t->m_currentWait != nullptr) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "the other thread never reached its wait";
  return false;
}

}  // namespace corvane::os::test
