/*
 * Loads and unloads the filter driver, attaches a filter device on top of the mouse stack the
 * system offers, and routes that device's requests. DriverEntry prepares the shared state before
 * the control device exists; MouseFilterAddDevice then builds, identifies and counts a device, and
 * RemoveDevice undoes that. The connect and hook requests put the filter into the data path: it
 * keeps the upper driver's routine in the extension and sends its own down instead. Other requests
 * go on to LowerDevice. The control device has no lower device, so the dispatch routines here sort
 * it out first.
 */
#include "driver/MouseFilterDriver.h"

#include "driver/MouseFilterControl.h"
#include "driver/MouseFilterIdentity.h"
#include "driver/MouseFilterPackets.h"
#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/Irp.h"
#include "platform/kernel/NtStatusPending.h"
#include "platform/kernel/ObjectManager.h"

#include <cstring>

namespace {

// The system and administrators get everything, interactive users read and write, others nothing.
constexpr const WCHAR* kControlDeviceSddl = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGW;;;IU)";
constexpr const WCHAR* kControlDeviceName = L"\\Device\\MouFiltr_Orv";
constexpr const WCHAR* kControlLinkName = L"\\DosDevices\\MouFiltr_Orv";
// The hardware id list is read into 256 UTF-16 units (512 bytes on the original platform).
constexpr ULONG kHardwareIdChars = 256;

// The assignment wipes the locks and list heads along with everything else, so it must come before
// they are initialized, and nothing may use the globals earlier.
void ResetGlobals(PDRIVER_OBJECT driver) {
  g_MouseFilter = MOUSE_FILTER_GLOBALS{};
  g_MouseFilter.DriverObject = driver;
  KeInitializeSpinLock(&g_MouseFilter.GlobalMapLock);
  KeInitializeSpinLock(&g_MouseFilter.IdentityLock);
  KeInitializeSpinLock(&g_MouseFilter.MotionLock);
  InitializeListHead(&g_MouseFilter.IdentityList);
  InitializeListHead(&g_MouseFilter.AttachedList);
  g_MouseFilter.SpeedScale = 1.0;
  g_MouseFilter.ReportRate = 1.0;
  // Starting at 1.0 lets the first packet through once thinning is on: at a rate of 0.5 the sum
  // runs 1.5 (pass, 0.5 left), 1.0 (pass, 0 left), 0.5 (held back), 1.0 (pass).
  g_MouseFilter.RateAccumulator = 1.0;
}

// ControlDevice and LinkCreated are set only when both the device and its link exist, so unload
// finds either both to undo or neither.
void CreateControlDevice(PDRIVER_OBJECT driver) {
  UNICODE_STRING name;
  UNICODE_STRING sddl;
  RtlInitUnicodeString(&name, kControlDeviceName);
  RtlInitUnicodeString(&sddl, kControlDeviceSddl);
  PDEVICE_OBJECT control = nullptr;
  // The extension size is 0: this device has no MOUSE_FILTER_EXTENSION, so FilterExtension must
  // not be used on it.
  if (!NT_SUCCESS(IoCreateDeviceSecure(driver, 0, &name, FILE_DEVICE_UNKNOWN, FILE_DEVICE_SECURE_OPEN, FALSE, &sddl,
                                       nullptr, &control))) {
    return;  // the filter devices work without it
  }
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, kControlLinkName);
  if (!NT_SUCCESS(IoCreateSymbolicLink(&link, &name))) {
    IoDeleteDevice(control);
    return;
  }
  g_MouseFilter.ControlDevice = control;
  g_MouseFilter.LinkCreated = TRUE;
  control->Flags |= DO_BUFFERED_IO;
}

// Clearing the slot keeps a later call from dropping the same reference twice.
void DropEvent(PKEVENT* slot) {
  if (*slot != nullptr) ObDereferenceObject(*slot);
  *slot = nullptr;
}

// The lower drivers must start the device first, so the request goes down, is caught on its way
// back and is completed here.
NTSTATUS StartDevice(MOUSE_FILTER_EXTENSION* ext, PIRP irp) {
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  IoCopyCurrentIrpStackLocationToNext(irp);
  // The three TRUE flags run the completion routine on success, error and cancel alike. The event
  // lives on this stack, so the function must not return before the routine has set it.
  IoSetCompletionRoutine(irp, MouseFilterSyncCompletion, &event, TRUE, TRUE, TRUE);
  if (IoCallDriver(ext->LowerDevice, irp) == STATUS_PENDING) {
    KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
  }
  // The request belongs to this function again. Its status is copied out because the IRP may be
  // gone once IoCompleteRequest returns.
  const NTSTATUS status = irp->IoStatus.Status;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS RemoveDevice(PDEVICE_OBJECT device, MOUSE_FILTER_EXTENSION* ext, PIRP irp) {
  // The remove request holds the lock itself, so the release-and-wait below really waits for
  // every injection that acquired it before removal began.
  const NTSTATUS held = IoAcquireRemoveLock(&ext->RemoveLock, irp);
  NT_ASSERT(NT_SUCCESS(held));
  // Leave the attached list and the counts first, then wait for injections still using the device.
  InterlockedDecrement(&g_MouseFilter.AttachedDeviceCount);
  // Injection finds devices through the attached list, so unlinking has to come before the wait;
  // otherwise a new injection could still pick this device.
  CountIdentityDevice(ext, false);
  IoReleaseRemoveLockAndWait(&ext->RemoveLock, irp);
  irp->IoStatus.Status = STATUS_SUCCESS;
  IoSkipCurrentIrpStackLocation(irp);
  const NTSTATUS status = IoCallDriver(ext->LowerDevice, irp);
  // Detaching follows the forwarded request and precedes the delete, since LowerDevice is read
  // from the extension that goes away with the device.
  IoDetachDevice(ext->LowerDevice);
  IoDeleteDevice(device);
  return status;
}

NTSTATUS ConnectClass(PDEVICE_OBJECT device, MOUSE_FILTER_EXTENSION* ext, PIRP irp, PIO_STACK_LOCATION stack) {
  // A device takes one class connection. A disconnect request does not clear it, so a second
  // connect is refused.
  if (ext->ClassConnection.ClassService != nullptr) return MouseFilterCompleteRequest(irp, STATUS_SHARING_VIOLATION, 0);
  if (stack->Parameters.DeviceIoControl.InputBufferLength < sizeof(CONNECT_DATA) ||
      stack->Parameters.DeviceIoControl.Type3InputBuffer == nullptr) {
    return MouseFilterCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  }
  auto* connect = static_cast<PCONNECT_DATA>(stack->Parameters.DeviceIoControl.Type3InputBuffer);
  KIRQL irql;
  KeAcquireSpinLock(&g_MouseFilter.IdentityLock, &irql);
  // The class driver's data must be saved before the two fields below are overwritten; in the
  // other order MouseFilterServiceCallback would find itself as the class service and call itself
  // without end.
  ext->ClassConnection = *connect;
  KeReleaseSpinLock(&g_MouseFilter.IdentityLock, irql);
  connect->ClassDeviceObject = device;
  connect->ClassService = reinterpret_cast<PVOID>(&MouseFilterServiceCallback);
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(ext->LowerDevice, irp);
}

// Same exchange as in ConnectClass, for the i8042 interrupt hook: the routine and context from
// above are kept for chaining, and the request goes down carrying this filter's own.
NTSTATUS HookIsr(PDEVICE_OBJECT device, MOUSE_FILTER_EXTENSION* ext, PIRP irp, PIO_STACK_LOCATION stack) {
  if (stack->Parameters.DeviceIoControl.InputBufferLength < sizeof(INTERNAL_I8042_HOOK_MOUSE) ||
      stack->Parameters.DeviceIoControl.Type3InputBuffer == nullptr) {
    return MouseFilterCompleteRequest(irp, STATUS_INVALID_PARAMETER, 0);
  }
  auto* hook = static_cast<PINTERNAL_I8042_HOOK_MOUSE>(stack->Parameters.DeviceIoControl.Type3InputBuffer);
  ext->ChainedIsrContext = hook->Context;
  // MouseFilterIsrHook gets this back as isrContext and reaches the extension through it.
  hook->Context = device;
  if (hook->IsrRoutine != nullptr) ext->ChainedIsrHook = hook->IsrRoutine;
  hook->IsrRoutine = MouseFilterIsrHook;
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(ext->LowerDevice, irp);
}

}  // namespace

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  ResetGlobals(driver);
  // The default goes into every slot first; run after the assignments below, this loop would
  // overwrite them.
  for (auto& routine : driver->MajorFunction) routine = MouseFilterForward;
  driver->MajorFunction[IRP_MJ_CREATE] = MouseFilterCreateClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = MouseFilterCreateClose;
  driver->MajorFunction[IRP_MJ_READ] = MouseFilterRead;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = MouseFilterControlIoctl;
  driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = MouseFilterInternalIoctl;
  driver->MajorFunction[IRP_MJ_POWER] = MouseFilterPower;
  driver->MajorFunction[IRP_MJ_PNP] = MouseFilterPnp;
  driver->DriverUnload = MouseFilterUnload;
  driver->DriverExtension->AddDevice = MouseFilterAddDevice;
  CreateControlDevice(driver);
  return STATUS_SUCCESS;
}

NTSTATUS MouseFilterAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDevice) {
  PDEVICE_OBJECT device = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(MOUSE_FILTER_EXTENSION), nullptr, FILE_DEVICE_MOUSE, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  // Returns the device that was on top of the stack until now, which need not be physicalDevice.
  // Requests are forwarded to it.
  PDEVICE_OBJECT lower = IoAttachDeviceToDeviceStack(device, physicalDevice);
  if (lower == nullptr) {
    IoDeleteDevice(device);
    return STATUS_DEVICE_NOT_CONNECTED;
  }
  auto* ext = FilterExtension(device);
  ext->SelfDevice = device;
  ext->PhysicalDevice = physicalDevice;
  ext->LowerDevice = lower;
  IoInitializeRemoveLock(&ext->RemoveLock, kMouseFilterPoolTag, 0, 0);
  device->Flags |= DO_BUFFERED_IO | DO_POWER_PAGABLE;
  device->Flags &= ~DO_DEVICE_INITIALIZING;

  WCHAR hardwareIds[kHardwareIdChars] = {};
  ULONG resultLength = 0;
  status = IoGetDeviceProperty(physicalDevice, DevicePropertyHardwareID, sizeof(hardwareIds), hardwareIds, &resultLength);
  // The device is not counted or listed yet, so detaching and deleting it undoes everything.
  if (!NT_SUCCESS(status)) {
    IoDetachDevice(lower);
    IoDeleteDevice(device);
    return status;
  }
  // The first string of the list; never read past what the buffer holds.
  std::size_t length = 0;
  while (length < kHardwareIdChars && hardwareIds[length] != L'\0') ++length;
  ParseHardwareIdentity(hardwareIds, length, &ext->Identity);

  InterlockedIncrement(&g_MouseFilter.AttachedDeviceCount);
  // Needs the parsed identity, because the node to count on is looked up by it.
  CountIdentityDevice(ext, true);
  return STATUS_SUCCESS;
}

void MouseFilterUnload(PDRIVER_OBJECT) {
  if (g_MouseFilter.LinkCreated) {
    UNICODE_STRING link;
    RtlInitUnicodeString(&link, kControlLinkName);
    // The link goes before the device so that the name never points at a deleted one.
    IoDeleteSymbolicLink(&link);
    g_MouseFilter.LinkCreated = FALSE;
  }
  if (g_MouseFilter.ControlDevice != nullptr) {
    IoDeleteDevice(g_MouseFilter.ControlDevice);
    g_MouseFilter.ControlDevice = nullptr;
  }
  KIRQL irql;
  KeAcquireSpinLock(&g_MouseFilter.GlobalMapLock, &irql);
  ReleaseButtonMapTable(g_MouseFilter.GlobalMapTable, g_MouseFilter.GlobalMapCount);
  // Table pointer and count are cleared under the same hold of the lock as the free, so no other
  // holder sees a freed table.
  g_MouseFilter.GlobalMapTable = nullptr;
  g_MouseFilter.GlobalMapCount = 0;
  KeReleaseSpinLock(&g_MouseFilter.GlobalMapLock, irql);

  KeAcquireSpinLock(&g_MouseFilter.IdentityLock, &irql);
  DropEvent(&g_MouseFilter.GlobalEvent1);
  DropEvent(&g_MouseFilter.GlobalEvent2);
  while (!IsListEmpty(&g_MouseFilter.IdentityList)) {
    // The node is unlinked before it is freed, since the loop goes on reading the list head and
    // its neighbours.
    IDENTITY_NODE* node = CONTAINING_RECORD(RemoveHeadList(&g_MouseFilter.IdentityList), IDENTITY_NODE, Links);
    ReleaseButtonMapTable(node->MapTable, node->MapCount);
    DropEvent(&node->Event1);
    DropEvent(&node->Event2);
    ExFreePoolWithTag(node, kMouseFilterPoolTag);
  }
  g_MouseFilter.IdentityNodeCount = 0;
  KeReleaseSpinLock(&g_MouseFilter.IdentityLock, irql);
}

// Returns its own copy of the status, as the IRP must not be read after IoCompleteRequest.
NTSTATUS MouseFilterCompleteRequest(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS MouseFilterCreateClose(PDEVICE_OBJECT device, PIRP irp) {
  if (IsControlDevice(device)) return MouseFilterCompleteRequest(irp, STATUS_SUCCESS, 0);
  auto* ext = FilterExtension(device);
  if (IoGetCurrentIrpStackLocation(irp)->MajorFunction == IRP_MJ_CREATE && ext->ClassConnection.ClassService == nullptr) {
    // The lower driver sets its own status; this is only the default it starts from.
    irp->IoStatus.Status = STATUS_INVALID_DEVICE_STATE;
  }
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(ext->LowerDevice, irp);
}

NTSTATUS MouseFilterForward(PDEVICE_OBJECT device, PIRP irp) {
  if (IsControlDevice(device)) return MouseFilterCompleteRequest(irp, STATUS_SUCCESS, 0);
  // Skipping reuses this driver's stack location for the lower driver, which works only because no
  // completion routine is set; StartDevice, which needs one, copies the location instead.
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(FilterExtension(device)->LowerDevice, irp);
}

NTSTATUS MouseFilterInternalIoctl(PDEVICE_OBJECT device, PIRP irp) {
  if (IsControlDevice(device)) return MouseFilterCompleteRequest(irp, STATUS_SUCCESS, 0);
  auto* ext = FilterExtension(device);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  irp->IoStatus.Information = 0;
  switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case IOCTL_INTERNAL_MOUSE_CONNECT: return ConnectClass(device, ext, irp, stack);
    case IOCTL_INTERNAL_MOUSE_DISCONNECT: return MouseFilterCompleteRequest(irp, STATUS_NOT_IMPLEMENTED, 0);
    case IOCTL_INTERNAL_I8042_HOOK_MOUSE: return HookIsr(device, ext, irp, stack);
    default:
      IoSkipCurrentIrpStackLocation(irp);
      return IoCallDriver(ext->LowerDevice, irp);
  }
}

NTSTATUS MouseFilterPower(PDEVICE_OBJECT device, PIRP irp) {
  if (IsControlDevice(device)) return MouseFilterCompleteRequest(irp, STATUS_SUCCESS, 0);
  // Must be called while the current stack location is still this driver's, so before the skip.
  PoStartNextPowerIrp(irp);
  IoSkipCurrentIrpStackLocation(irp);
  return PoCallDriver(FilterExtension(device)->LowerDevice, irp);
}

NTSTATUS MouseFilterPnp(PDEVICE_OBJECT device, PIRP irp) {
  if (IsControlDevice(device)) return MouseFilterCompleteRequest(irp, STATUS_SUCCESS, 0);
  auto* ext = FilterExtension(device);
  switch (IoGetCurrentIrpStackLocation(irp)->MinorFunction) {
    case IRP_MN_START_DEVICE: return StartDevice(ext, irp);
    case IRP_MN_REMOVE_DEVICE: return RemoveDevice(device, ext, irp);
    default:
      IoSkipCurrentIrpStackLocation(irp);
      return IoCallDriver(ext->LowerDevice, irp);
  }
}

// Stops completion at this driver, which gives the IRP back to StartDevice. Once the event is set
// the waiter may run on, so neither the event nor the IRP is touched afterwards.
NTSTATUS MouseFilterSyncCompletion(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

BOOLEAN MouseFilterIsrHook(PVOID isrContext, PMOUSE_INPUT_DATA currentInput, POUTPUT_PACKET currentOutput,
                           UCHAR statusByte, PUCHAR byte, PBOOLEAN continueProcessing, PMOUSE_STATE mouseState,
                           PMOUSE_RESET_SUBSTATE resetSubState) {
  auto* ext = FilterExtension(static_cast<PDEVICE_OBJECT>(isrContext));
  if (ext->ChainedIsrHook != nullptr) {
    const BOOLEAN result = ext->ChainedIsrHook(ext->ChainedIsrContext, currentInput, currentOutput, statusByte, byte,
                                               continueProcessing, mouseState, resetSubState);
    // A chained hook that returns FALSE or clears continueProcessing has the last word; otherwise
    // processing goes on.
    if (!result || !*continueProcessing) return result;
  }
  *continueProcessing = TRUE;
  return TRUE;
}
