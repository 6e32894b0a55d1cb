#include "shell/InstalledEntries.h"

#include "device/DebugOutput.h"
#include "platform/os/Registry.h"
#include "platform/os/TextConvert.h"
#include "shell/ProgramVersion.h"

#include <cwchar>
#include <string>

namespace {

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

// Writes text as the value only when the key has no value of that name.
bool EnsureValue(const wchar_t* path, const wchar_t* name, const wchar_t* text) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  DWORD type = REG_NONE;
  DWORD size = 0;
  LONG result = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (result != ERROR_FILE_NOT_FOUND) {
    RegCloseKey(key);
    return result == ERROR_SUCCESS || result == ERROR_MORE_DATA;
  }
  const DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
  result = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

}  // namespace

bool EnsureInstalledEntries() {
  const bool settings = EnsureKey(kSettingsKeyPath);
  const bool uninstall = EnsureKey(kUninstallKeyPath) && EnsureValue(kUninstallKeyPath, kDisplayVersionValue, ProgramVersion());
  return settings && uninstall;
}
