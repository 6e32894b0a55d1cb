#pragma once
// The process-wide handle table. Handles are small integers, multiples of 4, so they fit in the
// 32-bit and 64-bit handle fields of records that travel to drivers. Null, INVALID_HANDLE_VALUE
// and pseudo handles (negative values) never name an object.

#include "platform/os/Object.h"
#include "platform/os/Win32Types.h"

#include <cstddef>

namespace corvane::os {

class HandleTable {
public:
  static HandleTable& Instance();

  // Takes a new reference to the object.
  HANDLE Insert(const RefPtr<Object>& object, DWORD access = 0x1FFFFF);
  // Null when the handle names nothing (sets no error; callers do).
  RefPtr<Object> Lookup(HANDLE handle) const;
  template <typename T>
  RefPtr<T> LookupAs(HANDLE handle, ObjectType type) const {
    RefPtr<Object> object = Lookup(handle);
    if (!object || object->Type() != type) return nullptr;
    return StaticRefCast<T>(object);
  }
  DWORD GrantedAccess(HANDLE handle) const;
  bool Close(HANDLE handle);
  std::size_t Count() const;

  static constexpr std::size_t kMaxHandles = 1 << 20;

private:
  HandleTable() = default;
};

}  // namespace corvane::os

BOOL CloseHandle(HANDLE handle);
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD access, BOOL inherit, DWORD options);
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
inline constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;
