/*
 * Takes a hosted driver from Load through AddDevice to Unload and checks the rules at each step.
 * Calls into the driver run inside a ScopedDriverCode, and the lock count taken beforehand is
 * compared on return. The open-file counts are shared by all drivers under one mutex, which is not
 * held while driver code runs.
 */
#include "platform/kernel/DriverHost.h"

#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/DriverCode.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/Irp.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/ObjectManager.h"
#include "platform/kernel/Pool.h"
#include "platform/kernel/SpinLock.h"

#include <map>
#include <mutex>
#include <string>

namespace corvane::kernel {
namespace {

// The driver object lives inside this block, and its DriverName points into the name string, so
// all three parts must last until the block is deleted.
struct HostedDriver {
  DRIVER_OBJECT object{};
  DRIVER_EXTENSION extension{};
  std::wstring name;
};

std::mutex g_mutex;
std::map<PDRIVER_OBJECT, int> g_openFiles;

// Fills every dispatch slot before DriverEntry runs. A request the driver does not handle is thus
// still completed, with the same status in the IRP and the return value.
NTSTATUS InvalidDeviceRequest(PDEVICE_OBJECT, PIRP irp) {
  irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_INVALID_DEVICE_REQUEST;
}

// Steps back from the embedded object to its block, so it is valid only for drivers made by Load.
HostedDriver* HostOf(PDRIVER_OBJECT driver) {
  return reinterpret_cast<HostedDriver*>(reinterpret_cast<char*>(driver) - offsetof(HostedDriver, object));
}

}  // namespace

PDRIVER_OBJECT DriverHost::Load(const wchar_t* name, PDRIVER_INITIALIZE entry, NTSTATUS* status) {
  CheckIrqlAtMost(PASSIVE_LEVEL, "loading a driver");
  auto* host = new HostedDriver;
  host->name = name;
  PDRIVER_OBJECT driver = &host->object;
  driver->Type = IO_TYPE_DRIVER;
  driver->Size = sizeof(DRIVER_OBJECT);
  driver->DriverExtension = &host->extension;
  host->extension.DriverObject = driver;
  RtlInitUnicodeString(&driver->DriverName, host->name.c_str());
  for (auto& routine : driver->MajorFunction) routine = InvalidDeviceRequest;
  UNICODE_STRING registryPath;
  RtlInitUnicodeString(&registryPath, L"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Hosted");
  const int locks = SpinLocksHeldByThisThread();
  {
    ScopedDriverCode code(driver);
    *status = entry(driver, &registryPath);
  }
  CheckEntryPointExit(PASSIVE_LEVEL, locks, "DriverEntry");
  if (!NT_SUCCESS(*status)) {
    // The host is about to be deleted, so devices still on the list would outlive their driver
    // object.
    if (driver->DeviceObject != nullptr) Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "DriverEntry failed and left devices");
    delete host;
    return nullptr;
  }
  // Devices made in DriverEntry have the flag cleared here on the driver's behalf; those made in
  // AddDevice must have it cleared by the driver itself.
  for (PDEVICE_OBJECT d = driver->DeviceObject; d != nullptr; d = d->NextDevice) d->Flags &= ~DO_DEVICE_INITIALIZING;
  std::lock_guard lock(g_mutex);
  g_openFiles[driver] = 0;
  return driver;
}

NTSTATUS DriverHost::AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDevice) {
  CheckIrqlAtMost(PASSIVE_LEVEL, "AddDevice");
  const int locks = SpinLocksHeldByThisThread();
  NTSTATUS status;
  {
    ScopedDriverCode code(driver);
    status = driver->DriverExtension->AddDevice(driver, physicalDevice);
  }
  CheckEntryPointExit(PASSIVE_LEVEL, locks, "AddDevice");
  if (NT_SUCCESS(status)) {
    for (PDEVICE_OBJECT d = driver->DeviceObject; d != nullptr; d = d->NextDevice) {
      if ((d->Flags & DO_DEVICE_INITIALIZING) != 0) {
        Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "AddDevice returned with DO_DEVICE_INITIALIZING still set");
      }
    }
  }
  return status;
}

Status DriverHost::Unload(PDRIVER_OBJECT driver) {
  CheckIrqlAtMost(PASSIVE_LEVEL, "unloading a driver");
  {
    std::lock_guard lock(g_mutex);
    // Both refusals come before the unload routine is called, so a Busy result leaves the driver
    // loaded and Unload can be tried again.
    if (g_openFiles[driver] != 0) return MakeError(ErrorCode::Busy, "a file is still open on a device of the driver");
  }
  for (PDEVICE_OBJECT d = driver->DeviceObject; d != nullptr; d = d->NextDevice) {
    // A device is in a stack if another sits above it (AttachedDevice) or it sits on one (lower).
    if (d->AttachedDevice != nullptr || d->Private->lower != nullptr) {
      return MakeError(ErrorCode::Busy, "a device of the driver is still in a device stack");
    }
  }
  if (driver->DriverUnload != nullptr) {
    const int locks = SpinLocksHeldByThisThread();
    ScopedDriverCode code(driver);
    driver->DriverUnload(driver);
    CheckEntryPointExit(PASSIVE_LEVEL, locks, "DriverUnload");
  }
  // Read after the unload routine has had its chance to delete the devices; anything still listed
  // was left behind.
  const bool leftDevices = driver->DeviceObject != nullptr;
  {
    std::lock_guard lock(g_mutex);
    g_openFiles.erase(driver);
  }
  if (leftDevices) {
    Bugcheck(DRIVER_UNLOADED_WITHOUT_CANCELLING_PENDING_OPERATIONS, "driver unloaded with device objects left");
  }
  // What the driver took and did not give back is its fault, found here and not only at the
  // end of a test.
  PoolTracker::CheckAtUnload(driver);
  ObjectManager::CheckAtUnload(driver);
  // The block goes last, because the checks above still use the driver pointer.
  delete HostOf(driver);
  return Status::Ok();
}

void DriverHost::NoteFileOpened(PDRIVER_OBJECT driver) {
  std::lock_guard lock(g_mutex);
  ++g_openFiles[driver];
}

void DriverHost::NoteFileClosed(PDRIVER_OBJECT driver) {
  std::lock_guard lock(g_mutex);
  --g_openFiles[driver];
}

}  // namespace corvane::kernel
