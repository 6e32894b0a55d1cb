#pragma once
// The few file-system calls the program makes beside CreateFileW.

#include "platform/os/Win32Types.h"

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
BOOL PathFileExistsW(LPCWSTR path);
