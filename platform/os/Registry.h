#pragma once
// The Win32 registry calls over the HKEY_CURRENT_USER store (RegistryStore). Keys are opened,
// never created by these calls, so opening a missing key fails with ERROR_FILE_NOT_FOUND; only
// REG_SZ values are kept. Each call reads the store afresh, so edits by another instance show.
// Safe from any thread; one lock serialises every read-modify-write of the store file.

#include "platform/os/Result.h"
#include "platform/os/Win32Handles.h"

#include <string_view>

namespace corvane::os {

class Registry {
public:
  // Creates an HKEY_CURRENT_USER key and its parents in the store (set-up code and tests).
  static Status CreateKey(std::wstring_view path);
  // Handles returned by RegOpenKeyExW and not yet closed.
  static std::size_t OpenKeyCount();
};

}  // namespace corvane::os

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_KEY_DELETED = 1018;

// Results are Win32 error codes (ERROR_SUCCESS on success), as LONG.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// REG_SZ data is wide text: *dataSize counts bytes, the terminator included.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
// dataSize counts bytes of wide characters (sizeof(wchar_t) each); the text ends at the first
// terminator or at dataSize, whichever comes first.
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegCloseKey(HKEY key);
