#pragma once
// The calling thread's last error, as Win32 keeps it.

#include "platform/os/Win32Types.h"

DWORD GetLastError();
void SetLastError(DWORD error);
