#pragma once
// The system version the program is told (GetVersionExW): 6.2, build 9200, what the original
// platform reports to programs that declare no newer version. Safe from any thread.

#include "platform/os/Win32Types.h"

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// dwOSVersionInfoSize must be sizeof(OSVERSIONINFOW).
BOOL GetVersionExW(LPOSVERSIONINFOW info);
