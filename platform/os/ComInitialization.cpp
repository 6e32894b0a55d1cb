/*
 * Imitates COM start-up with one counter per thread, which the OLE functions share by calling the
 * COM ones.
 */
#include "platform/os/ComInitialization.h"

#include <atomic>

namespace corvane::os {
namespace {

std::atomic<HRESULT> g_failure{S_OK};
thread_local int t_count = 0;

}  // namespace

void ComInitialization::SetFailureForTesting(HRESULT failure) { g_failure.store(FAILED(failure) ? failure : S_OK); }

int ComInitialization::ThreadCount() { return t_count; }

}  // namespace corvane::os

HRESULT CoInitialize(LPVOID) {
  HRESULT failure = corvane::os::g_failure.load();
  // Returns before counting, so a failed call must not be paired with CoUninitialize.
  if (FAILED(failure)) return failure;
  return corvane::os::t_count++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  // An unmatched call leaves the count at zero.
  if (corvane::os::t_count > 0) --corvane::os::t_count;
}

HRESULT OleInitialize(LPVOID reserved) { return CoInitialize(reserved); }

void OleUninitialize() { CoUninitialize(); }
