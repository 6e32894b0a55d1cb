/*
 * Answers where the running program lies. File prefers the override and otherwise uses a path read
 * once from the system; Folder and GetModuleFileNameW both build on File, so an override reaches
 * them too.
 */
#include "platform/os/ProgramPath.h"

#include "platform/os/LastError.h"
#include "platform/os/TextConvert.h"

#include <climits>
#include <cwchar>
#include <mutex>
#include <unistd.h>

namespace corvane::os {
namespace {

struct Override {
  std::mutex mutex;
  std::string path;
};

Override& TheOverride() {
  static auto* instance = new Override();  // never destroyed: detached threads may outlive main
  return *instance;
}

std::string ReadSelfExe() {
  std::string buffer(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminator and cuts silently. A result that fills the buffer may be cut, so
  // it is treated as a failure and gives an empty path.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

}  // namespace

std::string ProgramPath::File() {
  {
    Override& o = TheOverride();
    std::lock_guard lock(o.mutex);
    if (!o.path.empty()) return o.path;
  }
  // Read on first need and kept for the life of the process, an empty result included.
  static const auto* self = new std::string(ReadSelfExe());  // never destroyed: threads may outlive main
  return *self;
}

std::string ProgramPath::Folder() {
  std::string file = File();
  std::size_t slash = file.rfind('/');
  // "/opt/app/tool" gives "/opt/app/"; an empty path has no slash and gives "./".
  return slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
}

void ProgramPath::SetFileForTesting(const std::string& path) {
  Override& o = TheOverride();
  std::lock_guard lock(o.mutex);
  // A relative path clears the override, just as an empty one does.
  o.path = (path.empty() || path[0] == '/') ? path : std::string();
}

}  // namespace corvane::os

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  if (module != nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (fileName == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wstring path = corvane::os::Utf8ToWide(corvane::os::ProgramPath::File());
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    fileName[0] = L'\0';
    return 0;
  }
  // The terminator needs room too: a path of 10 characters fits in size 11, while size 5 gets 4
  // characters and the terminator and returns 5.
  if (path.size() + 1 > size) {
    std::wmemcpy(fileName, path.c_str(), size - 1);
    fileName[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::wmemcpy(fileName, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}
