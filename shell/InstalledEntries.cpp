#include "shell/InstalledEntries.h"

#include "device/DebugOutput.h"
#include "platform/os/Registry.h"
#include "platform/os/TextConvert.h"
#include "shell/ProgramVersion.h"

#include <cwchar>
#include <string>
#include <vector>

namespace {

// The longest value text read back; a longer one counts as different from ours.
constexpr DWORD kValueChars = 64;

bool KeyExists(const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool EnsureKey(const wchar_t* path) {
  if (KeyExists(path)) return true;
  const corvane::Status made = corvane::os::Registry::CreateKey(path);
  if (made.IsOk()) return true;
  DebugOutput(L"registry: " + std::wstring(path) + L" not made: " + corvane::os::Utf8ToWide(made.GetError().context));
  return false;
}

enum class Stored { Missing, Present, Unreadable };

// A value's text; Present with an empty text for a value too long or not text.
Stored ReadValue(HKEY key, const wchar_t* name, std::wstring* text) {
  std::vector<wchar_t> buffer(kValueChars + 1, L'\0');
  DWORD type = REG_NONE;
  DWORD size = kValueChars * sizeof(wchar_t);
  const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size);
  if (result == ERROR_FILE_NOT_FOUND) return Stored::Missing;
  if (result == ERROR_MORE_DATA) return Stored::Present;
  if (result != ERROR_SUCCESS) return Stored::Unreadable;
  if (type == REG_SZ) *text = buffer.data();
  return Stored::Present;
}

bool WriteValue(HKEY key, const wchar_t* name, const wchar_t* text) {
  const DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) == ERROR_SUCCESS;
}

// Writes this build's version where none is, or where the program's own mark says it wrote the
// one there. The mark goes first, so a version written without it is never left behind.
bool EnsureVersion(HKEY key) {
  std::wstring version;
  const Stored stored = ReadValue(key, kDisplayVersionValue, &version);
  if (stored == Stored::Unreadable) return false;
  if (stored == Stored::Present) {
    std::wstring writer;
    const Stored marked = ReadValue(key, kVersionWriterValue, &writer);
    if (marked == Stored::Unreadable) return false;
    if (marked == Stored::Missing || writer != kVersionWriterName) return true;  // an installer's entry
    if (version == ProgramVersion()) return true;
  } else if (!WriteValue(key, kVersionWriterValue, kVersionWriterName)) {
    return false;
  }
  return WriteValue(key, kDisplayVersionValue, ProgramVersion());
}

bool EnsureUninstallEntry() {
  if (!EnsureKey(kUninstallKeyPath)) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKeyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  const bool written = EnsureVersion(key);
  RegCloseKey(key);
  if (!written) DebugOutput(L"registry: the program's version could not be recorded");
  return written;
}

}  // namespace

bool EnsureInstalledEntries() {
  const bool settings = EnsureKey(kSettingsKeyPath);
  const bool uninstall = EnsureUninstallEntry();
  return settings && uninstall;
}
