#pragma once
// Objects a thread can wait on, and the wait itself. One dispatcher lock guards every object's
// signal state and every wait, as in the original kernel, so wait-any/wait-all and auto-reset
// hand-off are exact: an auto-reset event releases exactly one waiter.

#include "platform/os/Object.h"
#include "platform/os/Win32Types.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace corvane::os {

class Thread;
struct WaitBlock;

std::mutex& DispatcherLock();

class WaitableObject : public Object {
public:
  // All of these run with the dispatcher lock held.
  virtual bool IsSignaledFor(const Thread* waiter) const = 0;
  // Consumes the signal for a satisfied waiter (auto-reset clears, a mutex is taken).
  virtual void Acquire(Thread* /*waiter*/) {}
  // True when the next Acquire takes over a mutex whose owner ended without releasing it.
  virtual bool IsAbandoned() const { return false; }

protected:
  // Call with the dispatcher lock held after the object became signalled.
  void WakeWaiters();

private:
  friend struct WaitBlock;
  friend class Dispatcher;
  std::vector<WaitBlock*> m_waitBlocks;
};

// Thrown by a wait inside the layer when the waiting thread was asked to terminate; caught only
// by the layer's thread entry. Derives from nothing so no handler of our code catches it.
struct ThreadUnwind {
  DWORD exitCode;
};

enum class WaitMode { Any, All };

// The wait behind WaitForSingleObject/WaitForMultipleObjects. Deadline in the current clock's
// milliseconds; nullopt waits without end (still ended by a termination request).
// Returns WAIT_OBJECT_0 + index (lowest signalled index for Any), WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForObjects(std::span<WaitableObject* const> objects, WaitMode mode, std::optional<std::uint64_t> deadlineMs);
// Deadline for a Win32 time-out in milliseconds (INFINITE gives nullopt).
std::optional<std::uint64_t> DeadlineAfter(DWORD timeoutMs);

// Wakes the wait thread is blocked in, if any, so it re-checks its termination flag.
void WakeThreadWait(Thread* thread);

// Wakes every wait so that it reads the clock again (called when a virtual clock advances).
void NotifyClockChanged();

// True while thread is blocked in a wait that nothing has ended yet: no signal taken and its
// deadline not reached on the current clock. Tests that move a virtual clock only while their
// threads are idle ask this, so a thread that was woken but has not run yet stops the clock.
bool IsBlockedInWait(const Thread* thread);

}  // namespace corvane::os

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs);
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD timeoutMs, BOOL alertable);
DWORD SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD timeoutMs, BOOL alertable);
