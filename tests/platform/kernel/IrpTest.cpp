/*
 * Sends request packets through a two-device stack and checks both correct forwarding and the
 * bugchecks that rule-breaking dispatch routines cause. SetUp loads a driver whose Entry points
 * every major function at Dispatch, then attaches the upper device over the lower one. A test
 * stores a routine in g_upper and calls Send, which sends a PnP query to the upper device;
 * Dispatch hands it to that routine, while a packet passed down is completed by the lower device
 * with success. The devices and the routine are globals, so g_upper must be set before Send.
 */
#include "KernelDeathTest.h"

#include "platform/kernel/DriverHost.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/Irp.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/IrpRequests.h"
#include "platform/kernel/KernelMachine.h"

#include <gmock/gmock.h>

namespace {

using namespace corvane::kernel;

// A two-device stack of a test driver whose upper dispatch routine is chosen per test.
PDRIVER_DISPATCH g_upper = nullptr;
PDEVICE_OBJECT g_lowerDevice = nullptr;
PDEVICE_OBJECT g_upperDevice = nullptr;

// Both devices share the driver's one dispatch table, so the device pointer decides which role
// this call plays.
NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp) {
  if (device == g_upperDevice) return g_upper(device, irp);
  irp->IoStatus.Status = STATUS_SUCCESS;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

NTSTATUS Entry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  for (auto& r : driver->MajorFunction) r = Dispatch;
  return STATUS_SUCCESS;
}

class IrpTest : public ::testing::Test {
protected:
  void SetUp() override {
    NTSTATUS status;
    m_driver = DriverHost::Load(L"\\Driver\\IrpTest", Entry, &status);
    ASSERT_EQ(IoCreateDevice(m_driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &g_lowerDevice), STATUS_SUCCESS);
    ASSERT_EQ(IoCreateDevice(m_driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &g_upperDevice), STATUS_SUCCESS);
    ASSERT_EQ(IoAttachDeviceToDeviceStack(g_upperDevice, g_lowerDevice), g_lowerDevice);
  }
  void TearDown() override {
    // Unload refuses attached devices, so the stack is taken apart first.
    IoDetachDevice(g_lowerDevice);
    IoDeleteDevice(g_upperDevice);
    IoDeleteDevice(g_lowerDevice);
    EXPECT_TRUE(DriverHost::Unload(m_driver).IsOk());
    EXPECT_THAT(KernelMachine::TeardownProblems(), ::testing::IsEmpty());
  }
  NTSTATUS Send() { return SendPnp(g_upperDevice, IRP_MN_QUERY_CAPABILITIES).status; }
  PDRIVER_OBJECT m_driver = nullptr;
};

// Skipping lets the lower device reuse this stack location, so there is no place here for a
// completion routine.
NTSTATUS PassDown(PDEVICE_OBJECT, PIRP irp) {
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(g_lowerDevice, irp);
}

int g_completions = 0;
NTSTATUS CountCompletion(PDEVICE_OBJECT device, PIRP irp, PVOID) {
  EXPECT_EQ(device, g_upperDevice);
  ++g_completions;
  // A completion routine that lets completion go on must pass the pending mark up to its own stack
  // location, or the level above would not learn of it.
  if (irp->PendingReturned) IoMarkIrpPending(irp);
  return STATUS_SUCCESS;
}

NTSTATUS PassDownWithRoutine(PDEVICE_OBJECT, PIRP irp) {
  // Copying, unlike skipping, gives the lower device its own location, which is where the
  // completion routine is stored.
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, CountCompletion, nullptr, TRUE, TRUE, TRUE);
  return IoCallDriver(g_lowerDevice, irp);
}

NTSTATUS Reclaim(PDEVICE_OBJECT, PIRP, PVOID) { return STATUS_MORE_PROCESSING_REQUIRED; }

NTSTATUS ReclaimAndCompleteAgain(PDEVICE_OBJECT, PIRP irp) {
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, Reclaim, nullptr, TRUE, TRUE, TRUE);
  // The lower device completes synchronously, so Reclaim has run by the time this returns and no
  // event is needed to wait for it.
  IoCallDriver(g_lowerDevice, irp);
  irp->IoStatus.Status = STATUS_NOT_IMPLEMENTED;  // ours again after MORE_PROCESSING_REQUIRED
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_NOT_IMPLEMENTED;
}

TEST_F(IrpTest, PassingDownAndCompletionRoutinesWork) {
  g_upper = PassDown;
  EXPECT_EQ(Send(), STATUS_SUCCESS);
  g_upper = PassDownWithRoutine;
  g_completions = 0;
  EXPECT_EQ(Send(), STATUS_SUCCESS);
  EXPECT_EQ(g_completions, 1);
  g_upper = ReclaimAndCompleteAgain;
  EXPECT_EQ(Send(), STATUS_NOT_IMPLEMENTED);
}

NTSTATUS CompleteTwice(PDEVICE_OBJECT, PIRP irp) {
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

// The lower device has already completed the packet when IoCallDriver returns, so even reading its
// stack location breaks the rules.
NTSTATUS TouchAfterPassingDown(PDEVICE_OBJECT, PIRP irp) {
  IoSkipCurrentIrpStackLocation(irp);
  IoCallDriver(g_lowerDevice, irp);
  IoGetCurrentIrpStackLocation(irp);
  return STATUS_SUCCESS;
}

NTSTATUS PendWithoutMarking(PDEVICE_OBJECT, PIRP irp) {
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_PENDING_NT;
}

NTSTATUS Forget(PDEVICE_OBJECT, PIRP) { return STATUS_SUCCESS; }

// Completes the packet once but returns with the IRQL still raised to DISPATCH_LEVEL, the 2 in the
// expected message.
NTSTATUS LeaveLockHeld(PDEVICE_OBJECT, PIRP irp) {
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

// Assign g_upper before each check: a threadsafe death test runs this test again in the child up
// to its own statement, repeating SetUp and these assignments.
TEST_F(IrpTest, DriverMistakesBugcheck) {
  g_upper = CompleteTwice;
  EXPECT_BUGCHECK(Send(), "MULTIPLE_IRP_COMPLETE_REQUESTS");
  g_upper = TouchAfterPassingDown;
  EXPECT_BUGCHECK(Send(), "already passed down or completed");
  g_upper = PendWithoutMarking;
  EXPECT_BUGCHECK(Send(), "STATUS_PENDING without IoMarkIrpPending");
  g_upper = Forget;
  EXPECT_BUGCHECK(Send(), "without completing, passing down or pending");
  g_upper = LeaveLockHeld;
  EXPECT_BUGCHECK(Send(), "dispatch routine returned at IRQL 2");
}

}  // namespace
