#pragma once
// Kernel references to the layer's objects. ObReferenceObjectByHandle resolves a handle of the
// one process-wide handle table (the caller's handles) with type, access and mode checks, and
// gives a referenced KEVENT whose body is that very event.

#include "platform/kernel/KernelEvent.h"
#include "platform/kernel/NtTypes.h"

#include <cstddef>

struct DRIVER_OBJECT;

struct OBJECT_TYPE {
  const char* Name;
};
using POBJECT_TYPE = OBJECT_TYPE*;
struct OBJECT_HANDLE_INFORMATION {
  ULONG HandleAttributes;
  ACCESS_MASK GrantedAccess;
};
using POBJECT_HANDLE_INFORMATION = OBJECT_HANDLE_INFORMATION*;

extern POBJECT_TYPE* ExEventObjectType;

// Only events are handed out by handle here; other types give STATUS_OBJECT_TYPE_MISMATCH.
NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK desiredAccess, POBJECT_TYPE objectType,
                                   KPROCESSOR_MODE accessMode, PVOID* object, POBJECT_HANDLE_INFORMATION info);
void ObReferenceObject(PVOID object);
void ObDereferenceObject(PVOID object);
inline void ObfDereferenceObject(PVOID object) { ObDereferenceObject(object); }

namespace corvane::kernel {

class ObjectManager {
public:
  // References taken by ObReferenceObjectByHandle and not yet dropped (teardown check).
  static std::size_t OutstandingReferences();
  // Stops the machine when the driver unloads with references it took still held.
  static void CheckAtUnload(DRIVER_OBJECT* driver);
};

}  // namespace corvane::kernel
