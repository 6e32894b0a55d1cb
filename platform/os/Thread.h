#pragma once
// Threads of the layer. A thread is a waitable object signalled when it ends. Termination is
// cooperative: TerminateThread asks, and the thread unwinds from its next wait inside the layer
// (destructors run, critical sections it still holds are released); nothing is killed
// mid-instruction.

#include "platform/os/Event.h"
#include "platform/os/WaitableObject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#ifndef WINAPI
#define WINAPI
#endif
#ifndef __stdcall
#define __stdcall
#endif
#ifndef CALLBACK
#define CALLBACK
#endif

struct CRITICAL_SECTION;

namespace corvane::os {

class Mutex;

class Thread final : public WaitableObject {
public:
  Thread();
  ~Thread() override;

  ObjectType Type() const override { return ObjectType::Thread; }
  bool IsSignaledFor(const Thread*) const override { return m_exited; }

  // The calling thread's record; threads the layer did not start get one on first use.
  static Thread* Current();

  DWORD Id() const { return m_id; }
  bool HasExited() const;
  DWORD ExitCode() const;
  bool IsLayerThread() const { return m_layerThread; }
  bool TerminateRequested() const { return m_terminate.load(std::memory_order_acquire); }
  // True when a wait of this thread must unwind it: a layer thread asked to terminate whose
  // body has not ended yet (state destroyed after the body may still wait).
  bool MayUnwind() const;
  bool BodyEnded() const { return m_bodyEnded.load(std::memory_order_relaxed); }
  void RequestTerminate(DWORD exitCode);
  // Throws ThreadUnwind when MayUnwind() holds.
  void CheckTerminate();

  // The stop event a worker was started with; waits of the layer that must give up when the
  // worker is told to stop (a cross-thread send, a run-on-UI-thread call) watch it.
  void SetStopEvent(RefPtr<Event> stopEvent);
  RefPtr<Event> StopEvent() const;

  // Critical sections this thread owns, released if it unwinds.
  void NoteSectionEntered(CRITICAL_SECTION* section);
  void NoteSectionLeft(CRITICAL_SECTION* section);

  // Mutexes this thread owns (dispatcher lock held); abandoned if it ends owning them.
  void NoteMutexOwned(Mutex* mutex);
  void NoteMutexReleased(Mutex* mutex);

  // Starts body on a new thread. Suspended threads start on Resume(). A thread the system could
  // not make has ended at once with StartFailed() set; its body never runs.
  static RefPtr<Thread> Start(std::function<DWORD()> body, bool suspended);
  bool Resume();
  bool StartFailed() const { return m_startFailed.load(std::memory_order_acquire); }
  // The next count thread starts fail as if the system had no thread to give (tests).
  static void FailNextStartsForTesting(int count);

  // Marks the thread ended and releases what it still holds (layer threads do this themselves).
  void Finish(DWORD exitCode);

  // Set by the wait in progress; guarded by the dispatcher lock.
  WaitBlock* m_currentWait = nullptr;

private:
  void Run();

  std::function<DWORD()> m_body;
  DWORD m_id;
  bool m_exited = false;       // guarded by the dispatcher lock
  DWORD m_exitCode = STILL_ACTIVE;  // guarded by the dispatcher lock
  bool m_layerThread = false;
  std::atomic<bool> m_terminate{false};
  std::atomic<DWORD> m_terminateCode{0};
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_bodyEnded{false};
  std::atomic<bool> m_startFailed{false};
  std::vector<Mutex*> m_ownedMutexes;  // guarded by the dispatcher lock; each holds a reference
  mutable std::mutex m_mutex;  // guards m_stopEvent and m_sections
  RefPtr<Event> m_stopEvent;
  std::vector<CRITICAL_SECTION*> m_sections;
};

}  // namespace corvane::os

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
using BEGINTHREADEX_PROC = unsigned (*)(void*);

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, DWORD* threadId);
std::uintptr_t _beginthreadex(void* security, unsigned stackSize, BEGINTHREADEX_PROC start, void* arg,
                              unsigned flags, unsigned* threadId);
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
DWORD ResumeThread(HANDLE thread);
DWORD GetCurrentThreadId();
HANDLE GetCurrentThread();
void ExitThread(DWORD exitCode);
