#pragma once
// COM and OLE initialisation. Nothing here uses COM, so these only keep the per-thread count the
// callers expect (S_OK on a thread's first call, S_FALSE after) and let tests make the first
// call fail. Per thread; the failure switch is process-wide.

#include "platform/os/Win32Handles.h"

namespace corvane::os {

class ComInitialization {
public:
  // A failure code makes every later CoInitialize fail with it; S_OK restores success.
  static void SetFailureForTesting(HRESULT failure);
  // Initialisations of the calling thread not yet undone.
  static int ThreadCount();
};

}  // namespace corvane::os

HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
// Initialises COM on the thread as well; fails when CoInitialize would.
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();
