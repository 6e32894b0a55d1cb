/*
 * Finds per-user folders from environment variables with fixed fallbacks, and offers two of them
 * through Win32 calls. The XDG folders use their own variable first and need the home folder only
 * when it gives no usable path. The Win32 calls convert the UTF-8 result to wide text and check
 * its length before they copy it.
 */
#include "platform/os/KnownFolders.h"

#include "platform/os/AtomicFile.h"
#include "platform/os/LastError.h"
#include "platform/os/TextConvert.h"

#include <cstdlib>
#include <cwchar>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace corvane::os {
namespace {

// An absolute, non-empty value of the variable, without trailing '/'.
std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  // Unset, empty and relative values all give an empty string, which callers take as the sign to
  // use their fallback.
  if (value == nullptr || value[0] != '/') return {};
  std::string path = value;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

Result<std::string> UnderHome(const char* variable, const char* fallback) {
  std::string path = AbsoluteEnv(variable);
  if (!path.empty()) return path;
  // TRY passes a failure to find the home folder on to the caller.
  std::string home = TRY(KnownFolders::Home());
  return home + fallback;
}

}  // namespace

Result<std::string> KnownFolders::Home() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  // getpwuid_r puts the strings of entry into this buffer, so the folder is copied into a string
  // before the buffer goes away.
  std::vector<char> buffer(16384);
  passwd entry {};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return std::string(found->pw_dir);
  return MakeError(ErrorCode::NotFound, "no home folder: HOME is unset and the user has none");
}

Result<std::string> KnownFolders::LocalAppData() { return UnderHome("XDG_DATA_HOME", "/.local/share"); }

Result<std::string> KnownFolders::ConfigHome() { return UnderHome("XDG_CONFIG_HOME", "/.config"); }

std::string KnownFolders::Temp() {
  std::string path = AbsoluteEnv("TMPDIR");
  return path.empty() ? std::string("/tmp") : path;
}

}  // namespace corvane::os

using corvane::os::KnownFolders;

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL) {
  if (path == nullptr || csidl != CSIDL_LOCAL_APPDATA) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto folder = KnownFolders::LocalAppData();
  if (!folder) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::wstring wide = corvane::os::Utf8ToWide(folder.Value());
  // The terminator counts, so the longest path that fits has MAX_PATH - 1 characters. Testing
  // before CreateFolders means a refused call creates nothing.
  if (wide.size() + 1 > MAX_PATH) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (!corvane::os::AtomicFile::CreateFolders(folder.Value())) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::wmemcpy(path, wide.c_str(), wide.size() + 1);
  return TRUE;
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  std::wstring wide = corvane::os::Utf8ToWide(KnownFolders::Temp()) + L'/';
  // Temp keeps its slash only for the root folder, where the added one would make two.
  if (wide == L"//") wide = L"/";
  // For "/tmp/" needed is 6: a buffer of 6 succeeds and returns 5, while a buffer of 5 returns 6.
  DWORD needed = static_cast<DWORD>(wide.size() + 1);
  if (buffer == nullptr || bufferLength < needed) {
    // Leaves an empty string, not old contents, in a buffer that is too small.
    if (buffer != nullptr && bufferLength > 0) buffer[0] = L'\0';
    return needed;
  }
  std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
  return needed - 1;
}
