/*
 * Builds a recursive lock from an owner, a depth and a condition variable. The inner mutex guards
 * only this bookkeeping and is not held while a thread owns the section. The owning Thread is told
 * of the first entry and the last leave, not of nested ones.
 */
#include "platform/os/CriticalSection.h"

#include "platform/os/Thread.h"

#include <chrono>
#include <exception>

using corvane::os::Thread;

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  std::lock_guard lock(section->mutex);
  section->owner = nullptr;
  section->recursion = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD) {
  InitializeCriticalSection(section);
  return TRUE;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  std::lock_guard lock(section->mutex);
  if (section->owner != nullptr) section->owner->NoteSectionLeft(section);
  section->owner = nullptr;
  section->recursion = 0;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
  Thread* self = Thread::Current();
  std::unique_lock lock(section->mutex);
  while (section->owner != nullptr && section->owner != self) {
    // Bounded slices so that a termination request reaches a thread blocked here.
    section->released.wait_for(lock, std::chrono::milliseconds(50));
    // Skipped while an exception is in flight. The mutex is released around CheckTerminate, and
    // the loop then tests the owner again because it may have changed meanwhile.
    if (self->MayUnwind() && std::uncaught_exceptions() == 0) {
      lock.unlock();
      self->CheckTerminate();
      lock.lock();
    }
  }
  // Only the step from 0 to 1 takes ownership; a nested entry just raises the depth and needs its
  // own leave.
  if (section->recursion++ == 0) {
    section->owner = self;
    lock.unlock();
    self->NoteSectionEntered(section);
  }
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
  Thread* self = Thread::Current();
  std::unique_lock lock(section->mutex);
  if (section->owner != nullptr && section->owner != self) return FALSE;
  if (section->recursion++ == 0) {
    section->owner = self;
    lock.unlock();
    self->NoteSectionEntered(section);
  }
  return TRUE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
  Thread* self = Thread::Current();
  std::unique_lock lock(section->mutex);
  if (section->owner != self || section->recursion == 0) return;  // not ours: ignore, as a release build would
  if (--section->recursion == 0) {
    section->owner = nullptr;
    section->released.notify_one();
    lock.unlock();
    self->NoteSectionLeft(section);
  }
}

namespace corvane::os {

void ReleaseCriticalSectionFully(CRITICAL_SECTION* section, Thread* owner) {
  std::unique_lock lock(section->mutex);
  // Does nothing if the section has passed to another thread or is free. Otherwise a depth of 3,
  // say, drops to 0 at once.
  if (section->owner != owner) return;
  section->owner = nullptr;
  section->recursion = 0;
  section->released.notify_all();
}

}  // namespace corvane::os
