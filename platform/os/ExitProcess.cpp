#include "platform/os/ExitProcess.h"

#include "platform/os/Thread.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace corvane::os {
namespace {

struct HookSlot {
  std::mutex mutex;
  ExitProcessHook hook;  // guarded by mutex
};

HookSlot& TheSlot() {
  static auto* slot = new HookSlot();  // never destroyed: any thread may end the process late
  return *slot;
}

}  // namespace

void SetExitProcessHookForTesting(ExitProcessHook hook) {
  HookSlot& slot = TheSlot();
  std::lock_guard lock(slot.mutex);
  slot.hook = std::move(hook);
}

}  // namespace corvane::os

void ExitProcess(UINT exitCode) {
  corvane::os::ExitProcessHook hook;
  {
    corvane::os::HookSlot& slot = corvane::os::TheSlot();
    std::lock_guard lock(slot.mutex);
    hook = slot.hook;
  }
  if (hook) {
    hook(exitCode);
    ExitThread(exitCode);  // unwinds a layer thread; returns on others
    return;
  }
  // The debugger output reaches stderr through stdio; nothing may be lost at the end.
  std::fflush(nullptr);
  std::_Exit(static_cast<int>(exitCode));
}
