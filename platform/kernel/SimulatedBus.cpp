/*
 * Stands at the bottom of a device stack and finishes each request that gets there, since no lower
 * device is left to pass it to. BusEntry points every major function at Dispatch when the driver
 * is loaded on first use, and CreatePdo makes devices for that driver.
 */
#include "platform/kernel/SimulatedBus.h"

#include "platform/kernel/DriverHost.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/Irp.h"

namespace corvane::kernel {
namespace {

NTSTATUS BusEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  for (auto& routine : driver->MajorFunction) routine = &SimulatedBus::Dispatch;
  return STATUS_SUCCESS;
}

PDRIVER_OBJECT LoadBusDriver() {
  NTSTATUS status;
  return DriverHost::Load(L"\\Driver\\SimBus", BusEntry, &status);
}

// Returns the argument instead of reading the status back, because the IRP may be gone once it is
// completed.
NTSTATUS Complete(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

}  // namespace

PDRIVER_OBJECT SimulatedBus::Driver() {
  static PDRIVER_OBJECT driver = LoadBusDriver();
  return driver;
}

PDEVICE_OBJECT SimulatedBus::CreatePdo(const std::vector<std::wstring>& hardwareIds) {
  PDEVICE_OBJECT pdo = nullptr;
  if (!NT_SUCCESS(IoManager::CreatePhysicalDevice(Driver(), hardwareIds, &pdo))) return nullptr;
  return pdo;
}

void SimulatedBus::DeletePdo(PDEVICE_OBJECT pdo) { IoDeleteDevice(pdo); }

NTSTATUS SimulatedBus::Dispatch(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  switch (stack->MajorFunction) {
    case IRP_MJ_PNP:
      switch (stack->MinorFunction) {
        case IRP_MN_START_DEVICE:
        case IRP_MN_REMOVE_DEVICE:
        case IRP_MN_SURPRISE_REMOVAL:
        case IRP_MN_QUERY_REMOVE_DEVICE:
        case IRP_MN_CANCEL_REMOVE_DEVICE:
        case IRP_MN_STOP_DEVICE:
        case IRP_MN_QUERY_CAPABILITIES: return Complete(irp, STATUS_SUCCESS);
        // A minor code the bus does not handle keeps the status already in the IRP, so an answer
        // set higher up survives.
        default: return Complete(irp, irp->IoStatus.Status);
      }
    case IRP_MJ_POWER:
      PoStartNextPowerIrp(irp);
      return Complete(irp, STATUS_SUCCESS);
    case IRP_MJ_CREATE:
    case IRP_MJ_CLOSE:
    case IRP_MJ_CLEANUP: return Complete(irp, STATUS_SUCCESS);
    default: return Complete(irp, irp->IoStatus.Status);
  }
}

}  // namespace corvane::kernel
