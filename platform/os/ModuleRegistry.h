#pragma once
// Libraries loaded by name are in-process stand-ins here. A stand-in registers itself explicitly
// with its file name and a table of exported symbols; LoadLibraryW finds it by the final file
// name of the path it is given, compared case-blind. Unregistering makes it absent for later
// loads (handles already returned stay valid until freed). Safe from any thread.

#include "platform/os/Result.h"
#include "platform/os/Win32Handles.h"

#include <cstddef>
#include <string>
#include <vector>

namespace corvane::os {

struct ModuleExport {
  std::string name;  // case-sensitive, as GetProcAddress compares it
  FARPROC address;
};

class ModuleRegistry {
public:
  // fileName is a bare name such as "DrvInDll.dll". AlreadyExists when that name is registered.
  static Status Register(const std::wstring& fileName, std::vector<ModuleExport> exports);
  static void Unregister(const std::wstring& fileName);
  static bool IsRegistered(const std::wstring& fileName);
  // Loaded modules not yet freed (each LoadLibrary counts once).
  static std::size_t LoadCount(const std::wstring& fileName);

  // Casts any function pointer to the exported type.
  template <typename F>
  static FARPROC Export(F* function) {
    return reinterpret_cast<FARPROC>(function);
  }
};

}  // namespace corvane::os

inline constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;

// Null with ERROR_MOD_NOT_FOUND when no stand-in of that file name is registered.
HMODULE LoadLibraryW(LPCWSTR fileName);
// file must be null; the flags only steer where a real library's dependencies are searched.
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
// Null with ERROR_PROC_NOT_FOUND for unknown names (and for ordinals, which stand-ins lack).
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
