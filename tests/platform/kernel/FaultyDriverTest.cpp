// Each rule the layer enforces, broken on purpose by a small driver of its own: the driver's
// device-control routine (or the absence of a clean-up at unload) commits exactly one fault, and
// the layer must stop the machine naming it.

#include "KernelDeathTest.h"
#include "KernelLayerTest.h"

#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/DriverHost.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/Irp.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/ObjectManager.h"
#include "platform/kernel/Pool.h"
#include "platform/kernel/RemoveLock.h"
#include "platform/kernel/SpinLock.h"
#include "platform/kernel/UserBridge.h"
#include "platform/os/Clock.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using namespace corvane::kernel;

constexpr ULONG kTag = PoolTag("Flty");
// The low two bits of a control code choose the transfer method, and 0 means buffered, so the
// routines find their input in SystemBuffer.
constexpr DWORD kAnyCode = 0x222000;
constexpr DWORD kInLength = 16;
constexpr DWORD kOutLength = 8;

// Each routine that uses the lock initialises it again, so no acquire from an earlier run can
// reach it.
IO_REMOVE_LOCK g_lock;
KSPIN_LOCK g_spinLock;

// Fills in the status before completing, because the request no longer belongs to the driver after
// IoCompleteRequest.
NTSTATUS Complete(PIRP irp, ULONG_PTR information = 0) {
  irp->IoStatus.Status = STATUS_SUCCESS;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

// The faults, one driver each.

NTSTATUS ReleaseAndWaitWithoutAcquire(PDEVICE_OBJECT, PIRP irp) {
  IoInitializeRemoveLock(&g_lock, kTag, 0, 0);
  // The irp is the tag of the remove request itself, and no acquire was made with it.
  IoReleaseRemoveLockAndWait(&g_lock, irp);
  return Complete(irp);
}

NTSTATUS ReleaseWithoutAcquire(PDEVICE_OBJECT, PIRP irp) {
  IoInitializeRemoveLock(&g_lock, kTag, 0, 0);
  IoReleaseRemoveLock(&g_lock, irp);
  return Complete(irp);
}

NTSTATUS ReleaseTagTwice(PDEVICE_OBJECT, PIRP irp) {
  IoInitializeRemoveLock(&g_lock, kTag, 0, 0);
  (void)IoAcquireRemoveLock(&g_lock, irp);
  IoReleaseRemoveLock(&g_lock, irp);
  // The first release used up the only acquire made under this tag.
  IoReleaseRemoveLock(&g_lock, irp);
  return Complete(irp);
}

// A use that never ends: removal waits, and the layer's clock, not real time, runs out.
NTSTATUS RemoveWhileAUseNeverEnds(PDEVICE_OBJECT, PIRP irp) {
  // Only the address matters: it is a tag that is acquired and never released, so the removal wait
  // cannot end by itself.
  int forgotten = 0;
  IoInitializeRemoveLock(&g_lock, kTag, 0, 0);
  (void)IoAcquireRemoveLock(&g_lock, &forgotten);
  (void)IoAcquireRemoveLock(&g_lock, irp);
  // The removal wait blocks this thread, so another has to move the clock. It first yields until a
  // waiter shows up, since a clock moved before the wait began would not use up any of its limit.
  std::thread clockHand([] {
    for (int i = 0; i < 1000000 && RemoveLockWaiters(&g_lock) == 0; ++i) std::this_thread::yield();
    // One millisecond past the limit. The cast relies on RunFaultyDriver having installed a
    // virtual clock.
    static_cast<corvane::os::VirtualClock&>(corvane::os::CurrentClock()).Advance(kRemoveLockWaitLimitMs + 1);
  });
  // Detached because the expected stop comes inside the wait below, and destroying a joinable
  // std::thread would terminate the program.
  clockHand.detach();
  IoReleaseRemoveLockAndWait(&g_lock, irp);
  return Complete(irp);
}

NTSTATUS OverrunPoolBlock(PDEVICE_OBJECT, PIRP irp) {
  auto* block = static_cast<unsigned char*>(ExAllocatePoolWithTag(NonPagedPoolNx, 10, kTag));
  block[10] = 0;  // one past the end
  // The finding is expected from this free, not from the write before it.
  ExFreePoolWithTag(block, kTag);
  return Complete(irp);
}

NTSTATUS UnderrunPoolBlock(PDEVICE_OBJECT, PIRP irp) {
  auto* block = static_cast<unsigned char*>(ExAllocatePoolWithTag(NonPagedPoolNx, 10, kTag));
  block[-1] = 0;
  ExFreePoolWithTag(block, kTag);
  return Complete(irp);
}

// Holds a block past the end of the routine, for the faults that are found only at unload.
unsigned char* g_kept = nullptr;

NTSTATUS OverrunAndKeepPoolBlock(PDEVICE_OBJECT, PIRP irp) {
  g_kept = static_cast<unsigned char*>(ExAllocatePoolWithTag(NonPagedPoolNx, 32, kTag));
  // The block is also leaked, so the bounds check at unload has to come before the leak report for
  // the expected finding to appear.
  g_kept[40] = 0;  // inside the guard area past the 32 bytes
  return Complete(irp);
}

NTSTATUS FreePoolTwice(PDEVICE_OBJECT, PIRP irp) {
  void* block = ExAllocatePoolWithTag(NonPagedPoolNx, 10, kTag);
  ExFreePoolWithTag(block, kTag);
  ExFreePoolWithTag(block, kTag);
  return Complete(irp);
}

NTSTATUS FreePagedPoolAtDispatch(PDEVICE_OBJECT, PIRP irp) {
  void* block = ExAllocatePoolWithTag(PagedPool, 10, kTag);
  KIRQL old;
  // Raised only after the allocation, so the free is the one call made at the wrong IRQL.
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  ExFreePoolWithTag(block, kTag);
  KeLowerIrql(old);
  return Complete(irp);
}

NTSTATUS LeakPool(PDEVICE_OBJECT, PIRP irp) {
  g_kept = static_cast<unsigned char*>(ExAllocatePoolWithTag(NonPagedPoolNx, 10, kTag));
  return Complete(irp);
}

NTSTATUS LeakReference(PDEVICE_OBJECT, PIRP irp) {
  HANDLE handle;
  // RunFaultyDriver puts an event handle at the start of the input buffer.
  std::memcpy(&handle, irp->AssociatedIrp.SystemBuffer, sizeof handle);
  // The referenced pointer is dropped when the routine returns, so the one reference is still
  // counted at unload.
  PVOID object = nullptr;
  (void)ObReferenceObjectByHandle(handle, EVENT_ALL_ACCESS, *ExEventObjectType, UserMode, &object, nullptr);
  return Complete(irp);
}

// 8 + 1 = 9, the number the finding quotes against the output length of 8.
NTSTATUS InformationPastTheOutput(PDEVICE_OBJECT, PIRP irp) { return Complete(irp, kOutLength + 1); }

NTSTATUS RestoreAnotherIrql(PDEVICE_OBJECT, PIRP irp) {
  KIRQL old;
  KeAcquireSpinLock(&g_spinLock, &old);
  // The acquire saved PASSIVE_LEVEL, 0, in old, while this release names APC_LEVEL, 1.
  KeReleaseSpinLock(&g_spinLock, APC_LEVEL);
  KeLowerIrql(old);
  return Complete(irp);
}

NTSTATUS AssertAFalseInvariant(PDEVICE_OBJECT, PIRP irp) {
  const int devices = 0;
  // The finding quotes the expression's text, so renaming devices means changing the expected
  // message too.
  NT_ASSERT(devices > 0);
  return Complete(irp);
}

NTSTATUS LowerWithSpinLockHeld(PDEVICE_OBJECT, PIRP irp) {
  KIRQL old;
  KeAcquireSpinLock(&g_spinLock, &old);
  // The acquire raised the IRQL to DISPATCH_LEVEL, and it has to stay there until the lock is
  // released.
  KeLowerIrql(PASSIVE_LEVEL);
  return Complete(irp);
}

// The host of every faulty driver: one named device reached from user mode through
// "\\.\Faulty", whose device-control routine is the fault under test.

PDRIVER_DISPATCH g_fault = nullptr;
PDEVICE_OBJECT g_device = nullptr;

NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp) {
  // Create, cleanup and close requests simply succeed, so the fault runs once, for the single
  // device control.
  if (IoGetCurrentIrpStackLocation(irp)->MajorFunction == IRP_MJ_DEVICE_CONTROL) return g_fault(device, irp);
  return Complete(irp);
}

void Unload(PDRIVER_OBJECT) {
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, L"\\DosDevices\\Faulty");
  // The link goes first, so it never names a device that has been deleted.
  IoDeleteSymbolicLink(&link);
  IoDeleteDevice(g_device);
}

NTSTATUS Entry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  for (auto& routine : driver->MajorFunction) routine = Dispatch;
  driver->DriverUnload = Unload;
  UNICODE_STRING name;
  UNICODE_STRING link;
  RtlInitUnicodeString(&name, L"\\Device\\Faulty");
  RtlInitUnicodeString(&link, L"\\DosDevices\\Faulty");
  // Each later step runs only if the one before it succeeded, and the first failing status is what
  // the load sees.
  NTSTATUS status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &g_device);
  if (NT_SUCCESS(status)) status = IoCreateSymbolicLink(&link, &name);
  // This flag governs reads and writes; a device control takes its method from the control code.
  if (NT_SUCCESS(status)) g_device->Flags |= DO_BUFFERED_IO;
  return status;
}

// Loads the driver, sends one device control from user mode, closes and unloads.
void RunFaultyDriver(PDRIVER_DISPATCH fault) {
  // Declared first so that it is destroyed last and covers the load, the request and the unload.
  corvane::os::ScopedVirtualClock clock;
  UserBridge bridge;
  // Set before the load, because Dispatch calls through it.
  g_fault = fault;
  NTSTATUS status;
  PDRIVER_OBJECT driver = DriverHost::Load(L"\\Driver\\Faulty", Entry, &status);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE file = CreateFileW(L"\\\\.\\Faulty", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  unsigned char in[kInLength] = {};
  // Only LeakReference reads the handle back. The event is closed after the unload, so it still
  // exists when references are counted.
  std::memcpy(in, &event, sizeof event);
  unsigned char out[kOutLength] = {};
  DWORD returned = 0;
  DeviceIoControl(file, kAnyCode, in, kInLength, out, kOutLength, &returned, nullptr);
  // Closed before the unload, so that no open file still refers to the device.
  CloseHandle(file);
  (void)DriverHost::Unload(driver);
  CloseHandle(event);
}

struct FaultRow {
  const char* name;
  PDRIVER_DISPATCH fault;
  // Matched as a pattern, with a dot in place of punctuation such as brackets, as in "block.s.".
  const char* finding;
};

using FaultyDriverDeathTest = corvane::test::KernelLayerTest;
using FaultyDriverTest = corvane::test::KernelLayerTest;

TEST_F(FaultyDriverDeathTest, EveryRuleStopsTheMachine) {
  const FaultRow rows[] = {
      {"release and wait without the remove request's acquire", ReleaseAndWaitWithoutAcquire,
       "IoReleaseRemoveLockAndWait without the remove request's own IoAcquireRemoveLock"},
      {"release without an acquire", ReleaseWithoutAcquire, "IoReleaseRemoveLock with a tag that holds no acquire"},
      {"a tag released twice", ReleaseTagTwice, "remove lock tag released twice"},
      {"a use that outlives the removal wait", RemoveWhileAUseNeverEnds, "remove lock still held 30 s after removal began"},
      {"a write past a pool block", OverrunPoolBlock, "written outside its bounds .seen at free"},
      {"a write before a pool block", UnderrunPoolBlock, "written outside its bounds .seen at free"},
      {"a kept overrun block", OverrunAndKeepPoolBlock, "written outside its bounds .seen at the driver's unload"},
      {"a double free", FreePoolTwice, "pool block freed twice"},
      {"paged pool freed at DISPATCH_LEVEL", FreePagedPoolAtDispatch, "paged pool freed at DISPATCH_LEVEL"},
      {"pool left at unload", LeakPool, "driver unloaded without freeing its pool: 1 block.s. under tag .Flty"},
      {"a reference left at unload", LeakReference, "driver unloaded with 1 object reference.s. not dereferenced"},
      {"Information above the output length", InformationPastTheOutput,
       "Information 9 above its output length 8"},
      {"a spin lock release restoring another IRQL", RestoreAnotherIrql,
       "KeReleaseSpinLock restores IRQL 1, the acquire saved 0"},
      {"lowering the IRQL with a spin lock held", LowerWithSpinLockHeld,
       "IRQL lowered below DISPATCH_LEVEL with a spin lock held"},
      {"an assertion that does not hold", AssertAFalseInvariant, "assertion failed: devices > 0"},
  };
  for (const FaultRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The whole run sits inside the check because some findings come only at unload, after the
    // routine has returned normally.
    EXPECT_BUGCHECK(RunFaultyDriver(row.fault), row.finding);
  }
}

#if defined(__SANITIZE_ADDRESS__)
NTSTATUS WritePastTheSystemBuffer(PDEVICE_OBJECT, PIRP irp) {
  // The input length of 16 is the longer of the two, so the 17th byte is the first one outside.
  std::memset(irp->AssociatedIrp.SystemBuffer, 0, kInLength + 1);
  return Complete(irp);
}

// The system buffer is exactly as long as the longer of the two lengths: one byte more is a
// heap overflow the address sanitizer reports.
TEST_F(FaultyDriverDeathTest, WritePastTheSystemBufferIsAHeapOverflow) {
  EXPECT_BUGCHECK(RunFaultyDriver(WritePastTheSystemBuffer), "heap-buffer-overflow");
}
#endif

// The same host with a driver that keeps every rule: nothing fires and nothing is left.
NTSTATUS g_lateAcquire = STATUS_SUCCESS;

// Goes through the same calls as the faulty drivers, correctly paired, to show that the checks do
// not fire on legal use.
NTSTATUS KeepEveryRule(PDEVICE_OBJECT, PIRP irp) {
  IoInitializeRemoveLock(&g_lock, kTag, 0, 0);
  int other = 0;
  (void)IoAcquireRemoveLock(&g_lock, &other);
  (void)IoAcquireRemoveLock(&g_lock, &other);  // one tag may hold several acquires
  IoReleaseRemoveLock(&g_lock, &other);
  IoReleaseRemoveLock(&g_lock, &other);
  (void)IoAcquireRemoveLock(&g_lock, irp);
  // Both acquires under the other tag are already released, so the wait ends at once, which it
  // must, as nothing here advances the virtual clock.
  IoReleaseRemoveLockAndWait(&g_lock, irp);
  // A refused acquire holds nothing and needs no release. The status is kept in a global so the
  // test can read it after the unload.
  g_lateAcquire = IoAcquireRemoveLock(&g_lock, &other);  // refused, not a fault
  auto* block = static_cast<unsigned char*>(ExAllocatePoolWithTag(PagedPool, 10, kTag));
  std::memset(block, 0, 10);  // every byte of the block is the driver's
  ExFreePoolWithTag(block, kTag);
  KIRQL old;
  KeAcquireSpinLock(&g_spinLock, &old);
  // Restores exactly the IRQL that the acquire saved.
  KeReleaseSpinLock(&g_spinLock, old);
  std::memset(irp->AssociatedIrp.SystemBuffer, 0x5A, kInLength);
  // Information equal to the output length, 8, is the largest value allowed.
  return Complete(irp, kOutLength);
}

TEST_F(FaultyDriverTest, ARuleKeepingDriverRunsClean) {
  RunFaultyDriver(KeepEveryRule);
  EXPECT_EQ(g_lateAcquire, STATUS_DELETE_PENDING);
}

}  // namespace
