/*
 * Blocks the calling thread until one or all of a set of objects are signalled, a deadline passes
 * or the thread is asked to end. WaitForObjects first tries to take the signals at once; failing
 * that, it links a WaitBlock on its own stack into each object and sleeps on that block's
 * condition variable. WakeWaiters tests and consumes signals on the sleeper's behalf, so the
 * sleeper just finds done set. The dispatcher lock guards the blocks and the lists that point to
 * them; it is not recursive, so code holding it must not call a function here that takes it.
 */
#include "platform/os/WaitableObject.h"

#include "platform/os/Clock.h"
#include "platform/os/HandleTable.h"
#include "platform/os/Event.h"
#include "platform/os/LastError.h"
#include "platform/os/Mutex.h"
#include "platform/os/Thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <list>

namespace corvane::os {

struct WaitBlock {
  std::span<WaitableObject* const> objects;
  WaitMode mode = WaitMode::Any;
  Thread* thread = nullptr;
  std::condition_variable wake;
  bool done = false;
  std::optional<std::uint64_t> deadline;
  DWORD result = WAIT_TIMEOUT;
  std::list<WaitBlock*>::iterator active;

  // Dispatcher lock held. Checks the wait condition and consumes the signals when it holds.
  bool TrySatisfy() {
    if (mode == WaitMode::Any) {
      for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignaledFor(thread)) {
          // Read before Acquire, since the flag describes the takeover that Acquire is about to
          // make. With objects 1 and 3 signalled the loop stops at 1, giving 1, or 0x81 if that
          // object was abandoned.
          const bool abandoned = objects[i]->IsAbandoned();
          objects[i]->Acquire(thread);
          result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
          return true;
        }
      }
      return false;
    }
    // An empty list would pass the loop below at once; it counts as unsatisfied instead, so such a
    // wait runs to its deadline.
    if (objects.empty()) return false;
    for (WaitableObject* o : objects) {
      if (!o->IsSignaledFor(thread)) return false;
    }
    result = WAIT_OBJECT_0;
    // Walks down so that the lowest abandoned index is written last: with 1 and 2 abandoned the
    // result is 0x81. Nothing is acquired until the whole set has passed the test above.
    for (std::size_t i = objects.size(); i-- > 0;) {
      if (objects[i]->IsAbandoned()) result = WAIT_ABANDONED_0 + static_cast<DWORD>(i);
    }
    for (WaitableObject* o : objects) o->Acquire(thread);
    return true;
  }

  void Link() {
    for (WaitableObject* o : objects) o->m_waitBlocks.push_back(this);
  }
  void Unlink() {
    for (WaitableObject* o : objects) {
      auto& blocks = o->m_waitBlocks;
      blocks.erase(std::remove(blocks.begin(), blocks.end(), this), blocks.end());
    }
  }
};

namespace {

std::list<WaitBlock*>& ActiveWaits() {
  static auto* waits = new std::list<WaitBlock*>();  // never destroyed: detached threads may outlive main
  return *waits;
}

}  // namespace

std::mutex& DispatcherLock() {
  static auto* lock = new std::mutex();  // never destroyed: detached threads may outlive main
  return *lock;
}

void WaitableObject::WakeWaiters() {
  if (m_waitBlocks.empty()) return;
  // Satisfying a block unlinks it from this object, so walk a copy in arrival order.
  std::vector<WaitBlock*> blocks = m_waitBlocks;
  for (WaitBlock* block : blocks) {
    // A wait-any list that names this object twice puts its block in the copy twice; the second
    // visit must not consume another signal.
    if (block->done) continue;
    if (!block->TrySatisfy()) continue;
    block->done = true;
    block->Unlink();
    // Notified under the lock because the condition variable sits on the waiter's stack and may be
    // gone once that thread can take the lock and see done.
    block->wake.notify_one();
  }
}

// A time-out of 250 at clock 5000 gives 5250. A time-out of 0 gives the current time, which turns
// WaitForObjects into a single try.
std::optional<std::uint64_t> DeadlineAfter(DWORD timeoutMs) {
  if (timeoutMs == INFINITE) return std::nullopt;
  return CurrentClock().NowMs() + timeoutMs;
}

void WakeThreadWait(Thread* thread) {
  std::lock_guard lock(DispatcherLock());
  if (thread->m_currentWait != nullptr) thread->m_currentWait->wake.notify_one();
}

void NotifyClockChanged() {
  std::lock_guard lock(DispatcherLock());
  for (WaitBlock* block : ActiveWaits()) block->wake.notify_one();
}

DWORD WaitForObjects(std::span<WaitableObject* const> objects, WaitMode mode, std::optional<std::uint64_t> deadlineMs) {
  Thread* self = Thread::Current();
  std::unique_lock lock(DispatcherLock());
  WaitBlock block;
  block.objects = objects;
  block.mode = mode;
  block.thread = self;
  block.deadline = deadlineMs;
  if (block.TrySatisfy()) return block.result;

  // A thread that is unwinding already must not throw again from a destructor's wait.
  auto mayUnwind = [self] { return self->MayUnwind() && std::uncaught_exceptions() == 0; };
  if (mayUnwind()) {
    lock.unlock();
    self->CheckTerminate();
    lock.lock();
  }

  block.Link();
  auto& active = ActiveWaits();
  block.active = active.insert(active.end(), &block);
  self->m_currentWait = &block;
  auto finish = [&] {
    if (!block.done) block.Unlink();
    active.erase(block.active);
    self->m_currentWait = nullptr;
  };

  using namespace std::chrono_literals;
  // done is tested first, so a signal taken just as the deadline passes is reported as a success
  // and not lost to a time-out.
  while (!block.done) {
    if (mayUnwind()) {
      // Must come before CheckTerminate throws, or the objects and the active list would keep
      // pointers into a dead stack frame.
      finish();
      lock.unlock();
      self->CheckTerminate();
      lock.lock();
      return WAIT_FAILED;  // not reached on layer threads
    }
    Clock& clock = CurrentClock();
    if (deadlineMs) {
      const std::uint64_t now = clock.NowMs();
      if (now >= *deadlineMs) {
        finish();
        return WAIT_TIMEOUT;
      }
      if (clock.IsVirtual()) {
        // Woken by VirtualClock::Advance; the short real bound only guards against a lost wake.
        block.wake.wait_for(lock, 50ms);
      } else {
        // Sleeps at most a second, then loops: 250 ms left sleeps 250, 90000 left sleeps 1000 and
        // reads the clock again.
        const auto left = std::chrono::milliseconds(std::min<std::uint64_t>(*deadlineMs - now, 1000));
        block.wake.wait_for(lock, left);
      }
    } else {
      block.wake.wait_for(lock, 1000ms);
    }
  }
  finish();
  return block.result;
}

bool IsBlockedInWait(const Thread* thread) {
  std::lock_guard lock(DispatcherLock());
  const WaitBlock* block = thread != nullptr ? thread->m_currentWait : nullptr;
  if (block == nullptr || block->done) return false;
  return !block->deadline || CurrentClock().NowMs() < *block->deadline;
}

}  // namespace corvane::os

using namespace corvane::os;

namespace {

RefPtr<WaitableObject> LookupWaitable(HANDLE handle) {
  RefPtr<Object> object = HandleTable::Instance().Lookup(handle);
  auto* waitable = dynamic_cast<WaitableObject*>(object.Get());
  return RefPtr<WaitableObject>::Retain(waitable);
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Holds a reference to each object until the wait returns, so closing a handle meanwhile cannot
  // free what the block points to.
  std::vector<RefPtr<WaitableObject>> held;
  std::vector<WaitableObject*> objects;
  held.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    RefPtr<WaitableObject> object = LookupWaitable(handles[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(object.Get());
    held.push_back(std::move(object));
  }
  if (waitAll) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      for (std::size_t j = i + 1; j < objects.size(); ++j) {
        // Under wait-all a repeated object would be acquired twice for one signal. Wait-any takes
        // a single object, so repeats are allowed there.
        if (objects[i] == objects[j]) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
      }
    }
  }
  return WaitForObjects(objects, waitAll ? WaitMode::All : WaitMode::Any, DeadlineAfter(timeoutMs));
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs) { return WaitForMultipleObjects(1, &handle, FALSE, timeoutMs); }

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD timeoutMs, BOOL /*alertable*/) {
  return WaitForSingleObject(handle, timeoutMs);
}

DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD timeoutMs, BOOL /*alertable*/) {
  RefPtr<Object> object = HandleTable::Instance().Lookup(toSignal);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (object->Type() == ObjectType::Event) {
    SetEvent(toSignal);
  } else if (object->Type() == ObjectType::Mutex) {
    ReleaseMutex(toSignal);
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return WaitForSingleObject(toWaitOn, timeoutMs);
}
