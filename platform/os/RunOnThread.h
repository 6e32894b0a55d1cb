#pragma once
// Runs a call on a window's thread (or a thread with a message queue) and waits for it, the
// way a worker hands work to the UI thread. A call on the caller's own thread runs at once.
// The wait gives up when the stop event is set or the caller is asked to terminate: the call
// is then discarded if it has not started; if it has, it finishes on its own, so it must own
// everything it uses (capture by value).

#include "platform/os/Event.h"
#include "platform/os/WinUserTypes.h"

#include <functional>

namespace corvane::os {

// False when the call was not made: no such window or thread, the window was destroyed first,
// or the wait gave up. The stop event defaults to the calling thread's own.
bool RunOnThread(HWND window, std::function<void()> call, Event* stopEvent);
bool RunOnThread(HWND window, std::function<void()> call);
bool RunOnThread(DWORD threadId, std::function<void()> call, Event* stopEvent);
bool RunOnThread(DWORD threadId, std::function<void()> call);

}  // namespace corvane::os
