/*
 * Waits for a worker thread to end, and asks it to unwind if it overruns its stop time. The caller
 * supplies the wait function, which is used for the first wait and the later ones alike.
 */
#include "device/WorkerThreadStop.h"

#include "device/DebugOutput.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"

#include <string>

namespace {

constexpr DWORD kOverrunReportMs = 1000;

}  // namespace

DWORD PlainWorkerWait(HANDLE thread, DWORD timeoutMs) { return WaitForSingleObject(thread, timeoutMs); }

DWORD StopWorkerAndWait(HANDLE thread, DWORD stopWaitMs, WorkerWaitFn wait, const wchar_t* name) {
  const DWORD first = wait(thread, stopWaitMs);
  // A failed wait also returns here, without asking the thread to unwind.
  if (first == WAIT_OBJECT_0 || first == WAIT_ABANDONED_0 || first == WAIT_FAILED) return first;
  // It still uses its owner's state: ask it to unwind, then wait until it really has.
  TerminateThread(thread, 0);
  for (unsigned seconds = 1;; ++seconds) {
    const DWORD result = wait(thread, kOverrunReportMs);
    if (result != WAIT_TIMEOUT) break;
    DebugOutput(std::wstring(name) + L": still ending after " + std::to_wstring(seconds) + L" s past its stop wait");
  }
  // Still the first result, so the caller learns of the overrun even when the thread has ended
  // since.
  return first;
}
