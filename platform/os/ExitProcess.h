#pragma once
// Ending the process: flushes the debugger output and the standard streams, then ends at once
// with the code, running no static destructors while other threads still use what they would
// destroy. Tests install a hook instead: ExitProcess calls it and then ends the calling layer
// thread (on a thread the layer did not start it returns after the hook). Safe from any thread.

#include "platform/os/Win32Types.h"

#include <functional>

namespace corvane::os {

using ExitProcessHook = std::function<void(UINT exitCode)>;
// Null restores the real end of the process.
void SetExitProcessHookForTesting(ExitProcessHook hook);

}  // namespace corvane::os

void ExitProcess(UINT exitCode);
