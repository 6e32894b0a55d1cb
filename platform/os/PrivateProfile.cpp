/*
 * Changes one entry of an INI file in a fixed order: check the texts, check the folder, then read,
 * edit and write back under a single lock. Refusals leave through Fail, which sets the last error,
 * and file errors through Report, which also writes a debug line. Success sets the last error to
 * ERROR_SUCCESS, so a caller never sees a stale code.
 */
#include "platform/os/PrivateProfile.h"

#include "platform/os/AtomicFile.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/IniFile.h"
#include "platform/os/LastError.h"
#include "platform/os/TextConvert.h"

#include <mutex>
#include <sys/stat.h>

namespace corvane::os {
namespace {

std::mutex& FileLock() {
  static auto* lock = new std::mutex();  // never destroyed: detached threads may outlive main
  return *lock;
}

DWORD ErrorOf(ErrorCode code) {
  switch (code) {
    case ErrorCode::NotFound: return ERROR_PATH_NOT_FOUND;
    case ErrorCode::AccessDenied: return ERROR_ACCESS_DENIED;
    case ErrorCode::LimitExceeded: return ERROR_NOT_ENOUGH_MEMORY;
    case ErrorCode::InvalidArgument: return ERROR_ACCESS_DENIED;
    default: return ERROR_GEN_FAILURE;
  }
}

// Returns FALSE so that a caller can set the error and leave in one statement.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL Report(const Error& error) {
  OutputDebugStringW(Utf8ToWide("profile not written: " + error.context).c_str());
  return Fail(ErrorOf(error.code));
}

}  // namespace
}  // namespace corvane::os

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
  using namespace corvane::os;
  if (section == nullptr || fileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::string path = WideToUtf8(fileName);
  std::string sectionText = WideToUtf8(section);
  std::string keyText = key ? WideToUtf8(key) : std::string();
  std::string valueText = value ? WideToUtf8(value) : std::string();
  if (!IniFile::IsValidSection(sectionText) || (key && !IniFile::IsValidKey(keyText)) ||
      (value && !IniFile::IsValidValue(valueText)))
    return Fail(ERROR_INVALID_PARAMETER);
  if (path.empty() || path[0] != '/') return Fail(ERROR_PATH_NOT_FOUND);
  struct stat folder {};
  if (::stat(AtomicFile::FolderOf(path).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
    return Fail(ERROR_PATH_NOT_FOUND);

  // Held from the read to the write. Two threads setting different keys would otherwise both start
  // from the old text, and the later write would drop the earlier change.
  std::lock_guard lock(FileLock());
  auto bytes = AtomicFile::Read(path, IniFile::kMaxFileBytes);
  // A missing file counts as empty. Other read errors must stop here, since going on would replace
  // the existing contents with just the new entry.
  if (!bytes && bytes.Code() != corvane::ErrorCode::NotFound) return Report(bytes.GetError());
  bool removing = key == nullptr || value == nullptr;
  if (!bytes && removing) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;  // nothing to remove, and no reason to create the file
  }
  IniFile ini = IniFile::Parse(bytes ? bytes.Value() : std::string());
  // The null key is tested first, so the whole section goes even when a value was passed.
  if (key == nullptr) ini.RemoveSection(sectionText);
  else if (value == nullptr) ini.RemoveKey(sectionText, keyText);
  else ini.Set(sectionText, keyText, valueText);
  corvane::Status written = AtomicFile::Write(path, ini.Serialize());
  if (!written) return Report(written.GetError());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
