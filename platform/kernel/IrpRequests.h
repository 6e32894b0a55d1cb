#pragma once
// The originator's side of IRPs, for the PnP manager, the simulated neighbours and the user-mode
// bridge: build an IRP for a stack, send it to the top, wait for its completion, free it.
// PASSIVE_LEVEL only.

#include "platform/kernel/WdmTypes.h"

#include <functional>

namespace corvane::kernel {

struct IrpResult {
  NTSTATUS status;
  ULONG_PTR information;
};

using IrpSetup = std::function<void(PIRP irp, PIO_STACK_LOCATION first)>;

IrpResult SendIrp(PDEVICE_OBJECT target, UCHAR major, UCHAR minor, NTSTATUS initialStatus, const IrpSetup& setup);
IrpResult SendPnp(PDEVICE_OBJECT target, UCHAR minor);
IrpResult SendPower(PDEVICE_OBJECT target, UCHAR minor);
// Internal device control with METHOD_NEITHER: the input goes by pointer in Type3InputBuffer.
IrpResult SendInternalIoctl(PDEVICE_OBJECT target, ULONG code, void* input, ULONG inputLength);
// Device control with a caller-owned system buffer of max(inputLength, outputLength) bytes.
IrpResult SendDeviceControl(PDEVICE_OBJECT target, ULONG code, void* systemBuffer, ULONG inputLength,
                            ULONG outputLength, KPROCESSOR_MODE mode);
IrpResult SendRead(PDEVICE_OBJECT target, void* systemBuffer, ULONG length);
IrpResult SendSimple(PDEVICE_OBJECT target, UCHAR major, KPROCESSOR_MODE mode);

}  // namespace corvane::kernel
