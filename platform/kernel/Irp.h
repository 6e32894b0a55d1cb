#pragma once
// IRPs: allocation, passing down the stack, completion with completion routines, pending.
// The layer checks what a real kernel punishes: an IRP completed twice, touched by a driver after
// it passed the IRP down or completed it, STATUS_PENDING without marking, a dispatch routine
// that neither completes, passes down nor pends, and entry points that change IRQL or leave a
// spin lock held.

#include "platform/kernel/WdmTypes.h"

#include <cstddef>

PIRP IoAllocateIrp(CCHAR stackSize, BOOLEAN chargeQuota);
void IoFreeIrp(PIRP irp);
NTSTATUS IofCallDriver(PDEVICE_OBJECT device, PIRP irp);
inline NTSTATUS IoCallDriver(PDEVICE_OBJECT device, PIRP irp) { return IofCallDriver(device, irp); }
void IofCompleteRequest(PIRP irp, CCHAR priorityBoost);
inline void IoCompleteRequest(PIRP irp, CCHAR priorityBoost) { IofCompleteRequest(irp, priorityBoost); }

PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP irp);
PIO_STACK_LOCATION IoGetNextIrpStackLocation(PIRP irp);
void IoSkipCurrentIrpStackLocation(PIRP irp);
void IoCopyCurrentIrpStackLocationToNext(PIRP irp);
void IoSetCompletionRoutine(PIRP irp, PIO_COMPLETION_ROUTINE routine, PVOID context, BOOLEAN onSuccess,
                            BOOLEAN onError, BOOLEAN onCancel);
void IoMarkIrpPending(PIRP irp);

void PoStartNextPowerIrp(PIRP irp);
NTSTATUS PoCallDriver(PDEVICE_OBJECT device, PIRP irp);

namespace corvane::kernel {

using IrpDoneCallback = void (*)(PIRP irp, void* context);

class IrpTracker {
public:
  // Called once the IRP's completion has passed its top stack location (its originator's hook).
  static void SetDoneCallback(PIRP irp, IrpDoneCallback callback, void* context);
  // Allocated and not yet freed (teardown check).
  static std::size_t Outstanding();
  static bool IsDone(PIRP irp);
  static std::size_t PowerIrpsStarted();
};

// Checks an entry point of a driver (AddDevice, unload, a service callback, an ISR hook) left the
// IRQL and the held spin locks as it found them.
void CheckEntryPointExit(KIRQL irqlAtEntry, int locksAtEntry, const char* entryPoint);

}  // namespace corvane::kernel
