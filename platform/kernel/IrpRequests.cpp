/*
 * Builds an IRP, sends it to the top of a device stack and blocks until it completes. SendIrp does
 * the whole round trip; the other senders choose the major code, the starting status and a setup
 * step that fills in the request. Completion sets an event on the sender's stack, and the result
 * is copied out before the IRP is freed.
 */
#include "platform/kernel/IrpRequests.h"

#include "platform/kernel/Irp.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/KernelEvent.h"

namespace corvane::kernel {
namespace {

void SignalDone(PIRP, void* context) { KeSetEvent(static_cast<PRKEVENT>(context), IO_NO_INCREMENT, FALSE); }

}  // namespace

IrpResult SendIrp(PDEVICE_OBJECT target, UCHAR major, UCHAR minor, NTSTATUS initialStatus, const IrpSetup& setup) {
  CheckIrqlAtMost(PASSIVE_LEVEL, "sending an IRP and waiting for it");
  PIRP irp = IoAllocateIrp(target->StackSize, FALSE);
  irp->IoStatus.Status = initialStatus;
  irp->IoStatus.Information = 0;
  irp->RequestorMode = KernelMode;
  // A fresh IRP has its current location one past the top, so the location the target will see is
  // the one below it.
  PIO_STACK_LOCATION first = irp->Tail.Overlay.CurrentStackLocation - 1;
  first->MajorFunction = major;
  first->MinorFunction = minor;
  if (setup) setup(irp, first);
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  // Hooked up before the IRP is sent, since it may complete inside IoCallDriver; the manual-reset
  // event then stays set and the wait returns at once.
  IrpTracker::SetDoneCallback(irp, SignalDone, &done);
  IoCallDriver(target, irp);
  KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  // Taken from the IRP, not from IoCallDriver's return value, which may be just STATUS_PENDING.
  // The copy must come before IoFreeIrp.
  const IrpResult result{irp->IoStatus.Status, irp->IoStatus.Information};
  IoFreeIrp(irp);
  return result;
}

IrpResult SendPnp(PDEVICE_OBJECT target, UCHAR minor) {
  // Starts as a failure, so a request for which no driver sets a status does not come back as a
  // success.
  return SendIrp(target, IRP_MJ_PNP, minor, STATUS_NOT_IMPLEMENTED, nullptr);
}

IrpResult SendPower(PDEVICE_OBJECT target, UCHAR minor) {
  return SendIrp(target, IRP_MJ_POWER, minor, STATUS_SUCCESS, [](PIRP, PIO_STACK_LOCATION first) {
    first->Parameters.Power.Type = DevicePowerState;
    first->Parameters.Power.State.DeviceState = 1;
  });
}

IrpResult SendInternalIoctl(PDEVICE_OBJECT target, ULONG code, void* input, ULONG inputLength) {
  // Capturing by reference works because SendIrp runs the setup before it returns.
  return SendIrp(target, IRP_MJ_INTERNAL_DEVICE_CONTROL, 0, STATUS_SUCCESS, [&](PIRP, PIO_STACK_LOCATION first) {
    first->Parameters.DeviceIoControl.IoControlCode = code;
    first->Parameters.DeviceIoControl.InputBufferLength = inputLength;
    first->Parameters.DeviceIoControl.Type3InputBuffer = input;
  });
}

IrpResult SendDeviceControl(PDEVICE_OBJECT target, ULONG code, void* systemBuffer, ULONG inputLength,
                            ULONG outputLength, KPROCESSOR_MODE mode) {
  return SendIrp(target, IRP_MJ_DEVICE_CONTROL, 0, STATUS_SUCCESS, [&](PIRP irp, PIO_STACK_LOCATION first) {
    irp->RequestorMode = mode;
    irp->AssociatedIrp.SystemBuffer = systemBuffer;
    first->Parameters.DeviceIoControl.IoControlCode = code;
    first->Parameters.DeviceIoControl.InputBufferLength = inputLength;
    first->Parameters.DeviceIoControl.OutputBufferLength = outputLength;
  });
}

IrpResult SendRead(PDEVICE_OBJECT target, void* systemBuffer, ULONG length) {
  return SendIrp(target, IRP_MJ_READ, 0, STATUS_SUCCESS, [&](PIRP irp, PIO_STACK_LOCATION first) {
    irp->AssociatedIrp.SystemBuffer = systemBuffer;
    first->Parameters.Read.Length = length;
  });
}

IrpResult SendSimple(PDEVICE_OBJECT target, UCHAR major, KPROCESSOR_MODE mode) {
  return SendIrp(target, major, 0, STATUS_SUCCESS, [&](PIRP irp, PIO_STACK_LOCATION) { irp->RequestorMode = mode; });
}

}  // namespace corvane::kernel
