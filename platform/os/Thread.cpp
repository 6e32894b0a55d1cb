#include "platform/os/Thread.h"

#include "platform/os/CriticalSection.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/Mutex.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace corvane::os {
namespace {

std::atomic<DWORD> g_nextThreadId{4};
std::atomic<int> g_failingStarts{0};

// Takes one of the starts a test asked to fail.
bool TakeFailingStart() {
  int left = g_failingStarts.load();
  while (left > 0 && !g_failingStarts.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

thread_local Thread* t_current = nullptr;

// Threads the layer did not start (the main thread, test threads) get a record on first use,
// released when the thread ends.
struct ForeignThreadRecord {
  RefPtr<Thread> thread;
  ~ForeignThreadRecord();
};
thread_local ForeignThreadRecord t_foreign;
// Set once t_foreign is destroyed; thread-locals destroyed later may still ask for the record.
thread_local bool t_foreignGone = false;

ForeignThreadRecord::~ForeignThreadRecord() {
  RefPtr<Thread> ending = std::move(thread);  // leaves nothing for a late caller to release twice
  t_foreignGone = true;
  if (ending) {
    t_current = nullptr;
    ending->Finish(0);
  }
}

// Records for callers that come after their thread's record was destroyed (from another
// thread-local's destructor). Rare; they stay for good, so the pointer handed out stays valid.
Thread* LateRecord() {
  static auto* late = new std::vector<RefPtr<Thread>>();  // never destroyed, like the records
  static auto* lock = new std::mutex();
  std::lock_guard guard(*lock);
  late->push_back(RefPtr<Thread>::Make());
  return late->back().Get();
}

}  // namespace

Thread::Thread() : m_id(g_nextThreadId.fetch_add(4)) {}

Thread::~Thread() = default;

Thread* Thread::Current() {
  if (t_current == nullptr) {
    if (t_foreignGone) {
      t_current = LateRecord();
    } else {
      t_foreign.thread = RefPtr<Thread>::Make();
      t_current = t_foreign.thread.Get();
    }
  }
  return t_current;
}

bool Thread::HasExited() const {
  std::lock_guard lock(DispatcherLock());
  return m_exited;
}

DWORD Thread::ExitCode() const {
  std::lock_guard lock(DispatcherLock());
  return m_exitCode;
}

void Thread::RequestTerminate(DWORD exitCode) {
  m_terminateCode.store(exitCode, std::memory_order_relaxed);
  m_terminate.store(true, std::memory_order_release);
  // Wake whatever wait the thread is in; it sees the flag and unwinds.
  WakeThreadWait(this);
  // A layer thread still suspended never runs: it ends here.
  if (m_layerThread && !m_started.exchange(true)) {
    m_bodyEnded.store(true, std::memory_order_relaxed);
    m_body = nullptr;
    Finish(exitCode);
  }
}

bool Thread::MayUnwind() const {
  return m_layerThread && TerminateRequested() && !BodyEnded();
}

void Thread::CheckTerminate() {
  if (MayUnwind()) throw ThreadUnwind{m_terminateCode.load(std::memory_order_relaxed)};
}

void Thread::SetStopEvent(RefPtr<Event> stopEvent) {
  std::lock_guard lock(m_mutex);
  m_stopEvent = std::move(stopEvent);
}

RefPtr<Event> Thread::StopEvent() const {
  std::lock_guard lock(m_mutex);
  return m_stopEvent;
}

void Thread::NoteMutexOwned(Mutex* mutex) { m_ownedMutexes.push_back(mutex); }

void Thread::NoteMutexReleased(Mutex* mutex) {
  auto it = std::find(m_ownedMutexes.begin(), m_ownedMutexes.end(), mutex);
  if (it != m_ownedMutexes.end()) m_ownedMutexes.erase(it);
}

void Thread::NoteSectionEntered(CRITICAL_SECTION* section) {
  std::lock_guard lock(m_mutex);
  m_sections.push_back(section);
}

void Thread::NoteSectionLeft(CRITICAL_SECTION* section) {
  std::lock_guard lock(m_mutex);
  auto it = std::find(m_sections.rbegin(), m_sections.rend(), section);
  if (it != m_sections.rend()) m_sections.erase(std::next(it).base());
}

RefPtr<Thread> Thread::Start(std::function<DWORD()> body, bool suspended) {
  auto thread = RefPtr<Thread>::Make();
  thread->m_layerThread = true;
  thread->m_body = std::move(body);
  if (!suspended) thread->Resume();
  return thread;
}

void Thread::FailNextStartsForTesting(int count) { g_failingStarts.store(count < 0 ? 0 : count); }

bool Thread::Resume() {
  if (m_started.exchange(true)) return false;
  AddRef();  // the running thread's own reference
  bool started = false;
  if (!TakeFailingStart()) {
    try {
      std::thread([this] {
        Run();
        Release();
      }).detach();
      started = true;
    } catch (const std::system_error&) {
    }
  }
  if (!started) {
    // No thread could be made: end it at once so that nobody waits for it forever.
    m_startFailed.store(true, std::memory_order_release);
    m_bodyEnded.store(true, std::memory_order_relaxed);
    m_body = nullptr;
    Finish(ERROR_NOT_ENOUGH_MEMORY);
    Release();
    OutputDebugStringW((L"thread " + std::to_wstring(m_id) + L" could not be started").c_str());
  }
  return true;
}

void Thread::Run() {
  t_current = this;
  DWORD exitCode = 0;
  try {
    exitCode = m_body();
  } catch (const ThreadUnwind& unwind) {
    exitCode = unwind.exitCode;
  }
  // From here on nothing unwinds: what the body captured may wait while it is destroyed.
  m_bodyEnded.store(true, std::memory_order_relaxed);
  m_body = nullptr;  // destroy captured state on this thread
  Finish(exitCode);
  t_current = nullptr;
}

void Thread::Finish(DWORD exitCode) {
  std::vector<CRITICAL_SECTION*> held;
  {
    std::lock_guard lock(m_mutex);
    held.swap(m_sections);
  }
  if (!held.empty()) {
    OutputDebugStringW((L"thread " + std::to_wstring(m_id) + L" ended holding " + std::to_wstring(held.size()) +
                        L" critical section(s); released")
                           .c_str());
    for (CRITICAL_SECTION* section : held) ReleaseCriticalSectionFully(section, this);
  }
  std::vector<Mutex*> owned;
  {
    std::lock_guard lock(DispatcherLock());
    owned.swap(m_ownedMutexes);
    for (Mutex* mutex : owned) mutex->Abandon();
    m_exitCode = exitCode;
    m_exited = true;
    WakeWaiters();
  }
  if (!owned.empty()) {
    OutputDebugStringW((L"thread " + std::to_wstring(m_id) + L" ended owning " + std::to_wstring(owned.size()) +
                        L" mutex(es); abandoned")
                           .c_str());
  }
  for (Mutex* mutex : owned) mutex->Release();
}

}  // namespace corvane::os

using namespace corvane::os;

namespace {

RefPtr<Thread> LookupThread(HANDLE handle) {
  if (handle == GetCurrentThread()) return RefPtr<Thread>::Retain(Thread::Current());
  return HandleTable::Instance().LookupAs<Thread>(handle, ObjectType::Thread);
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    DWORD* threadId) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = Thread::Start([start, parameter] { return start(parameter); }, (flags & CREATE_SUSPENDED) != 0);
  if (thread->StartFailed()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = thread->Id();
  return HandleTable::Instance().Insert(thread);
}

std::uintptr_t _beginthreadex(void*, unsigned, BEGINTHREADEX_PROC start, void* arg, unsigned flags, unsigned* threadId) {
  if (start == nullptr) return 0;
  auto thread = Thread::Start([start, arg] { return static_cast<DWORD>(start(arg)); }, (flags & CREATE_SUSPENDED) != 0);
  // The caller still owns arg: its thread never ran.
  if (thread->StartFailed()) return 0;
  if (threadId) *threadId = thread->Id();
  return reinterpret_cast<std::uintptr_t>(HandleTable::Instance().Insert(thread));
}

BOOL TerminateThread(HANDLE handle, DWORD exitCode) {
  RefPtr<Thread> thread = LookupThread(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (thread->HasExited()) return TRUE;
  thread->RequestTerminate(exitCode);
  if (!thread->HasExited()) {
    OutputDebugStringW((L"thread " + std::to_wstring(thread->Id()) + L" asked to terminate; it ends at its next wait")
                           .c_str());
  }
  return TRUE;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
  RefPtr<Thread> thread = LookupThread(handle);
  if (!thread || exitCode == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = thread->ExitCode();
  return TRUE;
}

DWORD ResumeThread(HANDLE handle) {
  RefPtr<Thread> thread = LookupThread(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  return thread->Resume() ? 1 : 0;
}

DWORD GetCurrentThreadId() { return Thread::Current()->Id(); }

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2)); }

void ExitThread(DWORD exitCode) {
  Thread* self = Thread::Current();
  if (self->IsLayerThread() && !self->BodyEnded()) throw ThreadUnwind{exitCode};
}
