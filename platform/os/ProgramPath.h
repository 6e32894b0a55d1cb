#pragma once
// The running program's own file and folder (GetModuleFileNameW of the program's module). Tests
// can put the program anywhere, so files it looks for beside itself come from a temporary folder.
// Safe from any thread.

#include "platform/os/Win32Handles.h"

#include <string>

namespace corvane::os {

class ProgramPath {
public:
  // Full path of the executable (from /proc/self/exe unless overridden).
  static std::string File();
  // Its folder with a trailing '/'.
  static std::string Folder();
  // An absolute path replaces the executable's; an empty one restores it.
  static void SetFileForTesting(const std::string& path);
};

}  // namespace corvane::os

// Only the program's own module (null) has a file name here. Copies at most size characters with
// the terminator; when the path is longer it is cut, terminated, and the result is size with
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
