/*
 * Turns event handles into counted KEVENT references and checks that drivers give them back.
 * ObReferenceObjectByHandle validates the handle, wraps the event found in a new KEVENT and
 * records the current driver as its owner; ObReferenceObject and ObDereferenceObject then move
 * that KEVENT's own count, and the last dereference removes the record and deletes it. The owner
 * map, under its mutex, is what CheckAtUnload searches, while a separate atomic keeps the total.
 * Misuse of a reference ends in a bugcheck, whereas a bad handle gives the caller a status.
 */
#include "platform/kernel/ObjectManager.h"

#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/DriverCode.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/PacketPath.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// The address of this object is the type's identity: callers pass *ExEventObjectType, and the
// lookup compares pointers, not names.
OBJECT_TYPE g_eventType{"Event"};
POBJECT_TYPE g_eventTypePointer = &g_eventType;
std::atomic<std::size_t> g_references{0};

// Which driver took each reference, so its unload can tell what it left behind.
struct Owners {
  std::mutex mutex;
  std::unordered_map<const KEVENT*, DRIVER_OBJECT*> byObject;
};

Owners& TheOwners() {
  static Owners owners;
  return owners;
}

// Negative values are pseudo handles (-1 the process, -2 the thread) or kernel handles.
bool IsPseudoHandle(std::intptr_t value) { return value == -1 || value == -2; }

}  // namespace

POBJECT_TYPE* ExEventObjectType = &g_eventTypePointer;

NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK desiredAccess, POBJECT_TYPE objectType,
                                   KPROCESSOR_MODE accessMode, PVOID* object, POBJECT_HANDLE_INFORMATION info) {
  corvane::kernel::CheckIrqlAtMost(PASSIVE_LEVEL, "ObReferenceObjectByHandle");
  corvane::kernel::CheckNotOnPacketPath("ObReferenceObjectByHandle");
  *object = nullptr;
  const auto value = reinterpret_cast<std::intptr_t>(handle);
  if (value == 0) return STATUS_INVALID_HANDLE;
  if (IsPseudoHandle(value)) return STATUS_OBJECT_TYPE_MISMATCH;
  // Kernel handles (high bit set) are never valid for a user-mode caller; the layer keeps no
  // kernel handle table, so they are invalid for kernel callers too.
  if (value < 0) return STATUS_INVALID_HANDLE;
  auto& table = corvane::os::HandleTable::Instance();
  corvane::os::RefPtr<corvane::os::Object> found = table.Lookup(handle);
  if (!found) return STATUS_INVALID_HANDLE;
  // Both the type asked for and the type found must be event, so a null objectType is refused as a
  // mismatch as well.
  if (objectType != &g_eventType || found->Type() != corvane::os::ObjectType::Event) {
    return STATUS_OBJECT_TYPE_MISMATCH;
  }
  const ACCESS_MASK granted = table.GrantedAccess(handle);
  // Kernel-mode callers skip the access check; a user-mode caller needs every desired bit. Wanting
  // 0x3 with 0x1 granted is denied.
  if (accessMode == UserMode && (granted & desiredAccess) != desiredAccess) return STATUS_ACCESS_DENIED;
  // Each successful call makes its own KEVENT, so referencing one handle twice gives two pointers,
  // each needing its own dereference.
  auto* reference = new KEVENT;
  reference->Header = DISPATCHER_HEADER{kEventObjectType, 1, 0, 1};
  reference->Body = static_cast<corvane::os::Event*>(found.Leak());
  g_references.fetch_add(1, std::memory_order_relaxed);
  {
    Owners& owners = TheOwners();
    std::lock_guard lock(owners.mutex);
    // Charged to the driver whose code is running now, so a reference dropped later by other code
    // is still found by its address.
    owners.byObject[reference] = corvane::kernel::CurrentDriver();
  }
  if (info != nullptr) *info = OBJECT_HANDLE_INFORMATION{0, granted};
  *object = reference;
  return STATUS_SUCCESS;
}

void ObReferenceObject(PVOID object) {
  auto* event = static_cast<PKEVENT>(object);
  if (event == nullptr || event->Header.Type != kEventObjectType || event->Header.Referenced != 1) {
    corvane::kernel::Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "ObReferenceObject on an unknown object");
  }
  // Raises only this KEVENT's count; the total and the owner map count KEVENTs, so neither changes
  // here.
  InterlockedIncrement(&event->Header.ReferenceCount);
}

void ObDereferenceObject(PVOID object) {
  corvane::kernel::CheckIrqlAtMost(DISPATCH_LEVEL, "ObDereferenceObject");
  auto* event = static_cast<PKEVENT>(object);
  if (event == nullptr || event->Header.Type != kEventObjectType || event->Header.Referenced != 1) {
    corvane::kernel::Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "ObDereferenceObject on an unknown object");
  }
  // The decision uses the value returned by the atomic decrement, so of several threads dropping
  // references just one sees 0 and deletes.
  const LONG left = InterlockedDecrement(&event->Header.ReferenceCount);
  if (left < 0) corvane::kernel::Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "object dereferenced too often");
  if (left == 0) {
    g_references.fetch_sub(1, std::memory_order_relaxed);
    {
      Owners& owners = TheOwners();
      std::lock_guard lock(owners.mutex);
      // The record goes before the delete: once freed, the address could be given to a new KEVENT,
      // whose record this erase would then remove.
      owners.byObject.erase(event);
    }
    delete event;
  }
}

namespace corvane::kernel {

std::size_t ObjectManager::OutstandingReferences() { return g_references.load(std::memory_order_relaxed); }

void ObjectManager::CheckAtUnload(DRIVER_OBJECT* driver) {
  std::size_t left = 0;
  {
    Owners& owners = TheOwners();
    std::lock_guard lock(owners.mutex);
    // Counts KEVENTs, not their reference counts: one KEVENT referenced three times adds 1.
    for (const auto& [object, owner] : owners.byObject) left += owner == driver ? 1 : 0;
  }
  if (left == 0) return;
  const std::string text = "driver unloaded with " + std::to_string(left) + " object reference(s) not dereferenced";
  Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, text.c_str());
}

}  // namespace corvane::kernel
