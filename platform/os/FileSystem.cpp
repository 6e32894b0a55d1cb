/*
 * Answers two Win32 file-system calls with mkdir and stat on the path's UTF-8 form. Creating a
 * folder reports failure through the thread's last error, while the existence test gives only its
 * result.
 */
#include "platform/os/FileSystem.h"

#include "platform/os/LastError.h"
#include "platform/os/TextConvert.h"

#include <cerrno>
#include <sys/stat.h>

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  if (path == nullptr || *path == L'\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const std::string narrow = corvane::os::WideToUtf8(path);
  if (mkdir(narrow.c_str(), 0755) == 0) return TRUE;
  // Several errno values share one Win32 code: a missing parent and a parent that is not a folder
  // both become path not found.
  switch (errno) {
    case EEXIST: SetLastError(ERROR_ALREADY_EXISTS); break;
    case ENOENT:
    case ENOTDIR: SetLastError(ERROR_PATH_NOT_FOUND); break;
    case EACCES:
    case EPERM:
    case EROFS: SetLastError(ERROR_ACCESS_DENIED); break;
    default: SetLastError(ERROR_GEN_FAILURE); break;
  }
  return FALSE;
}

BOOL PathFileExistsW(LPCWSTR path) {
  if (path == nullptr || *path == L'\0') return FALSE;
  struct stat info{};
  const std::string narrow = corvane::os::WideToUtf8(path);
  // stat follows symbolic links, so a link whose target is gone counts as missing.
  return stat(narrow.c_str(), &info) == 0 ? TRUE : FALSE;
}
