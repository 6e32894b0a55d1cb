/*
 * Imitates the loading of shared libraries with tables kept in memory; no file is opened.
 * Registering stores a library under its case-folded name, loading turns that name into an
 * invented handle value, and symbol lookup and freeing use the handle as a key. Both tables share
 * one mutex, which each operation holds while it uses them.
 */
#include "platform/os/ModuleRegistry.h"

#include "platform/os/CaseFold.h"
#include "platform/os/LastError.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace corvane::os {
namespace {

struct Library {
  std::wstring fileName;
  std::vector<ModuleExport> exports;
};

// One entry per handle; references counts the loads not yet freed, and the entry goes when it
// reaches zero.
struct Loaded {
  std::shared_ptr<const Library> library;  // shared: stays valid for the handle after unregistering
  std::size_t references = 0;
};

struct Modules {
  std::mutex mutex;
  std::map<std::wstring, std::shared_ptr<const Library>> registered;  // by folded file name
  std::map<std::uintptr_t, Loaded> loaded;                            // by handle value
  std::uintptr_t next = 0x10000;
};

Modules& TheModules() {
  static auto* modules = new Modules();  // never destroyed: detached threads may outlive main
  return *modules;
}

// Handles look like load addresses: 64 KiB apart, never null, never reused.
constexpr std::uintptr_t kHandleStep = 0x10000;

// Both separators count, so "a/b\C.dll" gives "C.dll". A path ending in a separator gives an empty
// name, which cannot be registered, so loading it fails as not found.
std::wstring FinalName(const wchar_t* path) {
  std::wstring_view text(path);
  std::size_t slash = text.find_last_of(L"/\\");
  return std::wstring(slash == std::wstring_view::npos ? text : text.substr(slash + 1));
}

HMODULE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

}  // namespace

Status ModuleRegistry::Register(const std::wstring& fileName, std::vector<ModuleExport> exports) {
  // Loading strips the folder from its path, so a name registered with a separator could never be
  // found.
  if (fileName.empty() || fileName.find_first_of(L"/\\") != std::wstring::npos)
    return MakeError(ErrorCode::InvalidArgument, "module name must be a bare file name");
  Modules& modules = TheModules();
  std::lock_guard lock(modules.mutex);
  // Inserting a null first detects a duplicate in a single lookup; the lock is held until the real
  // library replaces it, so no other thread sees the null.
  auto [it, added] = modules.registered.emplace(FoldCase(fileName), nullptr);
  if (!added) return MakeError(ErrorCode::AlreadyExists, "module already registered");
  it->second = std::make_shared<const Library>(Library{fileName, std::move(exports)});
  return Status::Ok();
}

void ModuleRegistry::Unregister(const std::wstring& fileName) {
  Modules& modules = TheModules();
  std::lock_guard lock(modules.mutex);
  modules.registered.erase(FoldCase(fileName));
}

bool ModuleRegistry::IsRegistered(const std::wstring& fileName) {
  Modules& modules = TheModules();
  std::lock_guard lock(modules.mutex);
  return modules.registered.count(FoldCase(fileName)) != 0;
}

std::size_t ModuleRegistry::LoadCount(const std::wstring& fileName) {
  Modules& modules = TheModules();
  std::lock_guard lock(modules.mutex);
  std::size_t count = 0;
  for (const auto& [handle, loaded] : modules.loaded) {
    // Matched by name, not by library: if a name was unregistered and registered anew, two loads
    // of the old library and one of the new count as 3.
    if (EqualsCaseBlind(loaded.library->fileName, fileName)) count += loaded.references;
  }
  return count;
}

}  // namespace corvane::os

using namespace corvane::os;

HMODULE LoadLibraryW(LPCWSTR fileName) { return LoadLibraryExW(fileName, nullptr, 0); }

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD) {
  if (fileName == nullptr || fileName[0] == L'\0' || file != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::wstring name = FoldCase(FinalName(fileName));
  Modules& modules = TheModules();
  std::lock_guard lock(modules.mutex);
  auto found = modules.registered.find(name);
  if (found == modules.registered.end()) return Fail(ERROR_MOD_NOT_FOUND);
  // A library loaded again returns the same handle, as on the original platform.
  for (auto& [handle, loaded] : modules.loaded) {
    // Compared by pointer, so a library registered anew under the same name gets its own handle
    // while older handles keep the library they were loaded with.
    if (loaded.library == found->second) {
      ++loaded.references;
      return reinterpret_cast<HMODULE>(handle);
    }
  }
  std::uintptr_t handle = modules.next;
  // The counter only moves forward, giving 0x10000, 0x20000, 0x30000, so a freed handle cannot
  // come to mean another library.
  modules.next += kHandleStep;
  modules.loaded.emplace(handle, Loaded{found->second, 1});
  return reinterpret_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  Modules& modules = TheModules();
  std::lock_guard lock(modules.mutex);
  auto loaded = modules.loaded.find(reinterpret_cast<std::uintptr_t>(module));
  if (loaded == modules.loaded.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Names below 64 K are ordinals.
  if (reinterpret_cast<std::uintptr_t>(procName) >= 0x10000) {
    std::string_view wanted(procName);
    for (const ModuleExport& entry : loaded->second.library->exports) {
      // The first match in table order wins if a name is listed twice.
      if (entry.name == wanted) return entry.address;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  Modules& modules = TheModules();
  std::lock_guard lock(modules.mutex);
  auto loaded = modules.loaded.find(reinterpret_cast<std::uintptr_t>(module));
  if (loaded == modules.loaded.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Two loads need two calls: the first takes the count from 2 to 1 and the handle still works,
  // the second removes it, and later uses fail with ERROR_INVALID_HANDLE.
  if (--loaded->second.references == 0) modules.loaded.erase(loaded);
  return TRUE;
}
