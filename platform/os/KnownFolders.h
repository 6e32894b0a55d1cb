#pragma once
// The user's known folders, from the XDG variables: local application data is $XDG_DATA_HOME
// (default ~/.local/share), the temporary folder $TMPDIR (default /tmp). Relative values of
// these variables are ignored, as the XDG rules say. Safe from any thread.

#include "platform/os/Result.h"
#include "platform/os/Win32Handles.h"

#include <string>

namespace corvane::os {

class KnownFolders {
public:
  // Paths without a trailing '/'. Fail only when no home folder can be found.
  static Result<std::string> Home();
  static Result<std::string> LocalAppData();
  static Result<std::string> ConfigHome();
  static std::string Temp();
};

}  // namespace corvane::os

inline constexpr int CSIDL_LOCAL_APPDATA = 0x001c;

// Writes the folder (at most MAX_PATH characters with the terminator) for CSIDL_LOCAL_APPDATA.
// The folder is created when missing, whatever create says: on the original platform it always
// exists, and callers create only their own subfolder below it.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);
// The temporary folder with a trailing '/'. Returns its length, or the size needed (with the
// terminator) when the buffer is too small, or 0 on failure.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
