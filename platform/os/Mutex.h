#pragma once
// Recursive, thread-owned mutex objects. A named mutex is also held across processes through a
// lock file in the user's runtime folder, so a second instance of the program finds the name
// taken (ERROR_ALREADY_EXISTS) while the first runs.

#include "platform/os/WaitableObject.h"

#include <string>

namespace corvane::os {

class Mutex final : public WaitableObject {
public:
  Mutex() = default;
  ~Mutex() override;

  ObjectType Type() const override { return ObjectType::Mutex; }
  bool IsSignaledFor(const Thread* waiter) const override { return m_owner == nullptr || m_owner == waiter; }
  void Acquire(Thread* waiter) override;
  bool IsAbandoned() const override { return m_abandoned; }
  bool ReleaseBy(Thread* caller);
  // Dispatcher lock held: the owner ended still holding it; the next waiter takes it over.
  void Abandon();
  // Takes the cross-process lock file for this name; false when another process holds it.
  bool LockAcrossProcesses(const std::wstring& name);

private:
  Thread* m_owner = nullptr;  // guarded by the dispatcher lock
  int m_recursion = 0;
  bool m_abandoned = false;  // guarded by the dispatcher lock
  int m_lockFd = -1;
};

}  // namespace corvane::os

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
HANDLE OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);
