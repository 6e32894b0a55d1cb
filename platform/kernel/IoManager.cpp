/*
 * Keeps device objects, their names, symbolic links and attachment stacks in one process-wide
 * state behind a single mutex. A device starts with one reference, which IoDeleteDevice gives up;
 * attachments and lookups add more, and the last release frees the memory. Deletion therefore
 * takes a device out of the namespace and its driver's list at once, while the object itself may
 * live on. Faults armed through IoManager are used up by the matching Io routine, and misuse by a
 * driver ends in Bugcheck.
 */
#include "platform/kernel/IoManager.h"

#include "platform/kernel/RemoveLock.h"

#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/Irql.h"

#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>

namespace corvane::kernel {
namespace {

struct State {
  std::recursive_mutex mutex;
  std::map<std::wstring, PDEVICE_OBJECT> names;  // lower-case "\device\..." names
  std::map<std::wstring, std::wstring> links;    // lower-case link -> lower-case target
  // Counts devices whose memory is still allocated, including deleted ones that something still
  // references.
  std::size_t live = 0;
  std::optional<NTSTATUS> createFault;
  int createSkip = 0;
  std::optional<NTSTATUS> linkFault;
  bool attachFault = false;
  int attachSkip = 0;
};

State& TheState() {
  static State state;
  return state;
}

std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// Length counts bytes, so it is divided down to characters and no terminator is needed. A null
// string or buffer gives an empty text, which callers treat as no name.
std::wstring TextOf(PCUNICODE_STRING s) {
  if (s == nullptr || s->Buffer == nullptr) return {};
  return std::wstring(s->Buffer, s->Length / sizeof(WCHAR));
}

void FreeDevice(PDEVICE_OBJECT device) {
  // Remove locks are looked up by the extension's address range, so they are forgotten before that
  // memory is freed.
  ForgetRemoveLocks(device->Private->extension, device->Private->extensionSize);
  delete[] device->Private->extension;
  delete device->Private;
  device->Type = 0;
  delete device;
  --TheState().live;
}

// Call with the state lock held.
void Release(PDEVICE_OBJECT device) {
  if (--device->ReferenceCount == 0) {
    // The creation reference is dropped by IoDeleteDevice alone, so reaching zero on a device not
    // marked deleted means one release too many.
    if (!device->Private->deleted) Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "device object released too often");
    FreeDevice(device);
  }
}

void CheckDevice(PDEVICE_OBJECT device, const char* routine) {
  if (device == nullptr || device->Type != IO_TYPE_DEVICE || device->Private == nullptr) {
    Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, routine);
  }
}

// Shared by the public create routines and CreatePhysicalDevice. On failure the output stays null
// and no device is linked anywhere.
NTSTATUS Create(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING name, DEVICE_TYPE type,
                ULONG characteristics, std::optional<SecurityDescriptor> security, bool physical,
                PDEVICE_OBJECT* out) {
  CheckIrqlAtMost(PASSIVE_LEVEL, "IoCreateDevice");
  *out = nullptr;
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  // The counter is tested before it drops: with a skip of 2, two calls see 2 and 1 and go on, and
  // the third sees 0 and fails. The fault then disarms itself.
  if (s.createFault && s.createSkip-- <= 0) {
    const NTSTATUS status = *s.createFault;
    s.createFault.reset();
    return status;
  }
  const std::wstring key = Lower(TextOf(name));
  // Unnamed devices have an empty key. They bypass this check and are not entered in the name map,
  // so there can be many of them.
  if (!key.empty() && s.names.count(key) != 0) return STATUS_OBJECT_NAME_COLLISION;
  auto* device = new DEVICE_OBJECT{};
  auto* p = new DevicePrivate;
  p->name = key;
  p->security = std::move(security);
  p->physical = physical;
  if (extensionSize > 0) {
    // The trailing parentheses zero the extension, so a driver finds it cleared.
    p->extension = new unsigned char[extensionSize]();
    p->extensionSize = extensionSize;
  }
  device->Type = IO_TYPE_DEVICE;
  device->Size = sizeof(DEVICE_OBJECT);
  device->ReferenceCount = 1;
  device->DriverObject = driver;
  device->Flags = DO_DEVICE_INITIALIZING;
  device->Characteristics = characteristics;
  device->DeviceExtension = p->extension;
  device->DeviceType = type;
  device->StackSize = 1;
  device->Private = p;
  // New devices go to the front of the driver's list, which IoDeleteDevice later walks to unlink
  // them.
  device->NextDevice = driver->DeviceObject;
  driver->DeviceObject = device;
  if (!key.empty()) s.names[key] = device;
  ++s.live;
  *out = device;
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS IoManager::CreatePhysicalDevice(PDRIVER_OBJECT busDriver, const std::vector<std::wstring>& hardwareIds,
                                         PDEVICE_OBJECT* device) {
  // A physical device has no name, extension or descriptor. Since no driver finishes its setup,
  // the initializing flag is cleared here on success.
  const NTSTATUS status = Create(busDriver, 0, nullptr, FILE_DEVICE_BUS_EXTENDER, 0, std::nullopt, true, device);
  if (NT_SUCCESS(status)) {
    (*device)->Private->hardwareIds = hardwareIds;
    (*device)->Flags &= ~DO_DEVICE_INITIALIZING;
  }
  return status;
}

// This fault stays on the device and fails each hardware id query until a success status is set;
// ClearFaults does not reach it.
void IoManager::SetPropertyFault(PDEVICE_OBJECT physicalDevice, NTSTATUS status) {
  std::lock_guard lock(TheState().mutex);
  physicalDevice->Private->propertyStatus = status;
}

PDEVICE_OBJECT IoManager::ReferenceByName(const std::wstring& name) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  std::wstring key = Lower(name);
  // A link is followed one step: its target is looked up as a device name, not as another link.
  if (auto link = s.links.find(key); link != s.links.end()) key = link->second;
  auto it = s.names.find(key);
  if (it == s.names.end() || it->second->Private->deleted) return nullptr;
  // The reference is taken under the same lock as the lookup, so the device cannot be freed in
  // between. The caller gives it back with ReleaseDevice.
  ++it->second->ReferenceCount;
  return it->second;
}

void IoManager::ReferenceDevice(PDEVICE_OBJECT device) {
  std::lock_guard lock(TheState().mutex);
  ++device->ReferenceCount;
}

void IoManager::ReleaseDevice(PDEVICE_OBJECT device) {
  std::lock_guard lock(TheState().mutex);
  Release(device);
}

// The pointer leads into the device's own data, so the caller must hold a reference for as long as
// it uses it. Null means the device was created without a descriptor.
const SecurityDescriptor* IoManager::SecurityOf(PDEVICE_OBJECT device) {
  return device->Private->security ? &*device->Private->security : nullptr;
}

void IoManager::FailNextCreateDevice(NTSTATUS status, int skip) {
  std::lock_guard lock(TheState().mutex);
  TheState().createFault = status;
  TheState().createSkip = skip;
}

void IoManager::FailNextSymbolicLink(NTSTATUS status) {
  std::lock_guard lock(TheState().mutex);
  TheState().linkFault = status;
}

void IoManager::FailNextAttach(int skip) {
  std::lock_guard lock(TheState().mutex);
  TheState().attachFault = true;
  TheState().attachSkip = skip;
}

// Leftover skip counts do no harm, because arming a fault sets its count anew.
void IoManager::ClearFaults() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.createFault.reset();
  s.linkFault.reset();
  s.attachFault = false;
}

std::size_t IoManager::LiveDeviceObjects() {
  std::lock_guard lock(TheState().mutex);
  return TheState().live;
}

std::vector<std::wstring> IoManager::SymbolicLinks() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  std::vector<std::wstring> out;
  for (const auto& [link, target] : s.links) out.push_back(link);
  return out;
}

}  // namespace corvane::kernel

using namespace corvane::kernel;

NTSTATUS IoCreateDevice(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING name, DEVICE_TYPE type,
                        ULONG characteristics, BOOLEAN, PDEVICE_OBJECT* device) {
  return Create(driver, extensionSize, name, type, characteristics, std::nullopt, false, device);
}

NTSTATUS IoCreateDeviceSecure(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING name, DEVICE_TYPE type,
                              ULONG characteristics, BOOLEAN, PCUNICODE_STRING sddl, LPCGUID, PDEVICE_OBJECT* device) {
  // The descriptor is parsed first, so a malformed string is rejected before a device exists or an
  // armed creation fault is used up.
  auto security = SecurityDescriptor::FromSddl(TextOf(sddl));
  if (!security) return STATUS_INVALID_PARAMETER;
  return Create(driver, extensionSize, name, type, characteristics, std::move(security), false, device);
}

void IoDeleteDevice(PDEVICE_OBJECT device) {
  CheckIrqlAtMost(PASSIVE_LEVEL, "IoDeleteDevice");
  CheckDevice(device, "IoDeleteDevice on something that is not a device object");
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  DevicePrivate* p = device->Private;
  if (p->deleted) Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "device object deleted twice");
  // A device must be detached from the one below before deletion. One attached above is allowed,
  // since its reference keeps this memory alive.
  if (p->lower != nullptr) Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "device object deleted while still attached");
  p->deleted = true;
  // The name is free for a new device from here on, even if references keep the old object alive.
  if (!p->name.empty()) s.names.erase(p->name);
  // The walk holds the address of the pointer that leads to each device, so unlinking the head of
  // the list needs no special case.
  for (PDEVICE_OBJECT* link = &device->DriverObject->DeviceObject; *link != nullptr; link = &(*link)->NextDevice) {
    if (*link == device) {
      *link = device->NextDevice;
      break;
    }
  }
  device->NextDevice = nullptr;
  // This drops the creation reference and may free the device, so nothing may touch it afterwards.
  Release(device);
}

NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING link, PUNICODE_STRING target) {
  CheckIrqlAtMost(PASSIVE_LEVEL, "IoCreateSymbolicLink");
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  if (s.linkFault) {
    const NTSTATUS status = *s.linkFault;
    s.linkFault.reset();
    return status;
  }
  const std::wstring key = Lower(TextOf(link));
  if (key.empty()) return STATUS_INVALID_PARAMETER;
  if (s.links.count(key) != 0) return STATUS_OBJECT_NAME_COLLISION;
  // The target need not exist yet; it is looked up when the link is used.
  s.links[key] = Lower(TextOf(target));
  return STATUS_SUCCESS;
}

NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING link) {
  CheckIrqlAtMost(PASSIVE_LEVEL, "IoDeleteSymbolicLink");
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  return s.links.erase(Lower(TextOf(link))) != 0 ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

PDEVICE_OBJECT IoAttachDeviceToDeviceStack(PDEVICE_OBJECT source, PDEVICE_OBJECT target) {
  CheckIrqlAtMost(DISPATCH_LEVEL, "IoAttachDeviceToDeviceStack");
  CheckDevice(source, "IoAttachDeviceToDeviceStack: source is not a device object");
  CheckDevice(target, "IoAttachDeviceToDeviceStack: target is not a device object");
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  if (s.attachFault && s.attachSkip-- <= 0) {
    s.attachFault = false;
    return nullptr;
  }
  PDEVICE_OBJECT top = target;
  while (top->AttachedDevice != nullptr) top = top->AttachedDevice;
  // Nothing may be stacked on a deleted device, and a source can sit on one lower device at a
  // time. The caller sees null in both cases.
  if (top->Private->deleted || source->Private->lower != nullptr) return nullptr;
  top->AttachedDevice = source;
  source->Private->lower = top;
  // A request needs one stack location for each device it passes. On a bottom device with size 1,
  // the next gets 2 and the one above it 3.
  source->StackSize = static_cast<CCHAR>(top->StackSize + 1);
  // The reference is on the device directly below the source, which may be higher than the target
  // asked for. The returned pointer is the one to hand to IoDetachDevice.
  ++top->ReferenceCount;
  return top;
}

// Takes the lower device, not the one being removed from the stack. If the lower one was already
// deleted, this can release its last reference and free it.
void IoDetachDevice(PDEVICE_OBJECT target) {
  CheckIrqlAtMost(PASSIVE_LEVEL, "IoDetachDevice");
  CheckDevice(target, "IoDetachDevice on something that is not a device object");
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  PDEVICE_OBJECT above = target->AttachedDevice;
  if (above == nullptr) Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "IoDetachDevice on a device nothing is attached to");
  above->Private->lower = nullptr;
  target->AttachedDevice = nullptr;
  Release(target);
}

PDEVICE_OBJECT IoGetAttachedDevice(PDEVICE_OBJECT device) {
  std::lock_guard lock(TheState().mutex);
  while (device->AttachedDevice != nullptr) device = device->AttachedDevice;
  return device;
}

NTSTATUS IoGetDeviceProperty(PDEVICE_OBJECT device, DEVICE_REGISTRY_PROPERTY property, ULONG bufferLength,
                             PVOID buffer, PULONG resultLength) {
  CheckIrqlAtMost(PASSIVE_LEVEL, "IoGetDeviceProperty");
  CheckDevice(device, "IoGetDeviceProperty on something that is not a device object");
  std::lock_guard lock(TheState().mutex);
  DevicePrivate* p = device->Private;
  if (!p->physical) Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "IoGetDeviceProperty on a device that is not a PDO");
  if (property != DevicePropertyHardwareID) return STATUS_INVALID_PARAMETER;
  if (!NT_SUCCESS(p->propertyStatus)) return p->propertyStatus;
  // Builds a list of terminated strings closed by one more terminator: ids "A" and "B" become A,
  // 0, B, 0, 0, five characters. With no ids, one terminator remains.
  std::wstring multi;
  for (const auto& id : p->hardwareIds) {
    multi += id;
    multi.push_back(L'\0');
  }
  multi.push_back(L'\0');
  const ULONG needed = static_cast<ULONG>(multi.size() * sizeof(WCHAR));
  // The size is reported before the length check, so a caller can ask with an empty buffer,
  // allocate and call again.
  if (resultLength != nullptr) *resultLength = needed;
  if (bufferLength < needed) return STATUS_BUFFER_TOO_SMALL;
  std::memcpy(buffer, multi.data(), needed);
  return STATUS_SUCCESS;
}
