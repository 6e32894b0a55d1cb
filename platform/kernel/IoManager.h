#pragma once
// The I/O manager's device side: device objects (named or not, with a security descriptor),
// the object namespace of "\Device\" names and "\DosDevices\" links, device stacks, and the
// properties of physical device objects. Device objects are reference counted: a device
// attached above another holds it, so a deleted device's memory lives until nothing refers to it.

#include "platform/kernel/SecurityDescriptor.h"
#include "platform/kernel/WdmTypes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

enum DEVICE_REGISTRY_PROPERTY { DevicePropertyDeviceDescription = 0, DevicePropertyHardwareID = 1 };

NTSTATUS IoCreateDevice(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING name, DEVICE_TYPE type,
                        ULONG characteristics, BOOLEAN exclusive, PDEVICE_OBJECT* device);
NTSTATUS IoCreateDeviceSecure(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING name, DEVICE_TYPE type,
                              ULONG characteristics, BOOLEAN exclusive, PCUNICODE_STRING sddl, LPCGUID classGuid,
                              PDEVICE_OBJECT* device);
void IoDeleteDevice(PDEVICE_OBJECT device);
NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING link, PUNICODE_STRING target);
NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING link);
PDEVICE_OBJECT IoAttachDeviceToDeviceStack(PDEVICE_OBJECT source, PDEVICE_OBJECT target);
void IoDetachDevice(PDEVICE_OBJECT target);
// The top of the stack that device belongs to, unreferenced.
PDEVICE_OBJECT IoGetAttachedDevice(PDEVICE_OBJECT device);
NTSTATUS IoGetDeviceProperty(PDEVICE_OBJECT device, DEVICE_REGISTRY_PROPERTY property, ULONG bufferLength,
                             PVOID buffer, PULONG resultLength);

namespace corvane::kernel {

struct DevicePrivate {
  std::wstring name;  // lower case; empty for unnamed devices
  std::optional<SecurityDescriptor> security;
  PDEVICE_OBJECT lower = nullptr;  // the device this one is attached to
  bool deleted = false;
  bool physical = false;
  std::vector<std::wstring> hardwareIds;
  NTSTATUS propertyStatus = STATUS_SUCCESS;
  unsigned char* extension = nullptr;
  std::size_t extensionSize = 0;
};

class IoManager {
public:
  // A physical device object of a bus driver with its hardware ids, first id first.
  static NTSTATUS CreatePhysicalDevice(PDRIVER_OBJECT busDriver, const std::vector<std::wstring>& hardwareIds,
                                       PDEVICE_OBJECT* device);
  // Makes IoGetDeviceProperty on that device fail with status.
  static void SetPropertyFault(PDEVICE_OBJECT physicalDevice, NTSTATUS status);

  // The device a "\DosDevices\" link or a "\Device\" name leads to, referenced; null if none.
  static PDEVICE_OBJECT ReferenceByName(const std::wstring& name);
  static void ReferenceDevice(PDEVICE_OBJECT device);
  static void ReleaseDevice(PDEVICE_OBJECT device);
  static const SecurityDescriptor* SecurityOf(PDEVICE_OBJECT device);

  // Fault injection: after `skip` further successful calls, the next call fails once with the
  // status (or a null attach).
  static void FailNextCreateDevice(NTSTATUS status, int skip = 0);
  static void FailNextSymbolicLink(NTSTATUS status);
  static void FailNextAttach(int skip = 0);
  static void ClearFaults();

  // Teardown checks.
  static std::size_t LiveDeviceObjects();
  static std::vector<std::wstring> SymbolicLinks();
};

}  // namespace corvane::kernel
