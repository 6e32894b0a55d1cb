#pragma once
// Ending a worker thread before anything it uses is freed. Any thread may call it for a thread
// it started.

#include "platform/os/Win32Types.h"

// How the caller waits for the thread: WaitForSingleObject, or a wait that also answers the
// messages sent to the caller's windows.
using WorkerWaitFn = DWORD (*)(HANDLE thread, DWORD timeoutMs);

// The WaitForSingleObject form, for a caller with no windows to answer.
DWORD PlainWorkerWait(HANDLE thread, DWORD timeoutMs);

// Waits up to stopWaitMs for thread to end (its stop event is already set). Past that the thread
// is asked to unwind at its next wait inside the layer and the wait goes on until it has ended,
// with one debugger line per second it lasts. Returns the first wait's result, so the caller can
// report an overrun. Every call a worker makes is bounded (the longest single wait is a report
// read on a long time-out interface, 5000 ms), so the wait ends.
DWORD StopWorkerAndWait(HANDLE thread, DWORD stopWaitMs, WorkerWaitFn wait, const wchar_t* name);
