#pragma once
// Recursive critical sections, as on the original platform, plus the MFC-style wrapper the
// program's classes hold. A thread that unwinds releases the sections it still owns.

#include "platform/os/Win32Types.h"

#include <condition_variable>
#include <mutex>

namespace corvane::os {
class Thread;
}

struct CRITICAL_SECTION {
  std::mutex mutex;
  std::condition_variable released;
  corvane::os::Thread* owner = nullptr;  // guarded by mutex
  int recursion = 0;                     // guarded by mutex
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(CRITICAL_SECTION* section);
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spinCount);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

namespace corvane::os {
// Leaves a section the thread owns completely (every recursion level); used by unwinding.
void ReleaseCriticalSectionFully(CRITICAL_SECTION* section, Thread* owner);
}  // namespace corvane::os

// The MFC shape the device classes use for their locks.
class CCriticalSection {
public:
  CCriticalSection() { InitializeCriticalSection(&m_section); }
  ~CCriticalSection() { DeleteCriticalSection(&m_section); }
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  BOOL Lock() {
    EnterCriticalSection(&m_section);
    return TRUE;
  }
  BOOL Lock(DWORD /*timeout*/) { return Lock(); }
  BOOL Unlock() {
    LeaveCriticalSection(&m_section);
    return TRUE;
  }
  CRITICAL_SECTION* Native() { return &m_section; }

private:
  CRITICAL_SECTION m_section;
};

// Scoped lock over a CCriticalSection.
class CSingleLock {
public:
  explicit CSingleLock(CCriticalSection* section, BOOL initialLock = FALSE) : m_section(section) {
    if (initialLock) Lock();
  }
  ~CSingleLock() { Unlock(); }
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;
  BOOL Lock() {
    if (!m_locked && m_section) {
      m_section->Lock();
      m_locked = true;
    }
    return TRUE;
  }
  BOOL Unlock() {
    if (m_locked) {
      m_section->Unlock();
      m_locked = false;
    }
    return TRUE;
  }
  BOOL IsLocked() const { return m_locked; }

private:
  CCriticalSection* m_section;
  bool m_locked = false;
};
