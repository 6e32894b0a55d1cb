/*
 * Runs the mouse filter driver on a simulated kernel and follows it through loading, attaching,
 * starting, connecting, interrupts, power, removal and unloading. A plug builds a stack of bus
 * device, port, filter and class; requests then enter at the top or go straight to one device, and
 * the checks read back statuses, device links and the driver's global state in g_MouseFilter. One
 * fixture supplies a driver that is already loaded, while the other leaves loading to the test,
 * because a fault has to be armed before the call it should hit. Stacks must be unplugged before
 * the driver can unload.
 */
#include "MouseFilterFixture.h"

#include "driver/MouseFilterState.h"
#include "platform/kernel/DriverHost.h"
#include "platform/kernel/Irp.h"
#include "platform/kernel/ObjectManager.h"
#include "platform/kernel/Pool.h"
#include "platform/kernel/SimulatedBus.h"

#include <atomic>
#include <thread>

namespace corvane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(MouseFilterTest, LoadsWithControlDeviceAndLink) {
  ASSERT_NE(m_control, INVALID_HANDLE_VALUE);
  EXPECT_THAT(kernel::IoManager::SymbolicLinks(), ElementsAre(L"\\dosdevices\\moufiltr_orv"));
  // A value of 1.0 is neutral for both settings: motion passes unscaled and no packet is thinned
  // out, so a freshly loaded filter leaves the mouse as it was.
  EXPECT_EQ(GetDouble(IOCTL_MOUFILTR_GET_SPEED), 1.0);
  EXPECT_EQ(GetDouble(IOCTL_MOUFILTR_GET_RATE), 1.0);
  EXPECT_TRUE(Control(IOCTL_MOUFILTR_NOP, {}).ok);
}

TEST_F(MouseFilterTest, MouseStackAttachesFilterBetweenPortAndClass) {
  auto stack = PlugMouse();
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->FilterDevice()->DriverObject, machine.Filter());
  // AttachedDevice points upwards, to the device sitting on top, so these two checks together
  // prove the order port, filter, class.
  EXPECT_EQ(stack->Port().Device()->AttachedDevice, stack->FilterDevice());
  EXPECT_EQ(stack->FilterDevice()->AttachedDevice, stack->Class().Device());
  auto* ext = FilterExtension(stack->FilterDevice());
  // The identity is parsed from the hardware id text with its digits read as hexadecimal: PID_0114
  // becomes 0x0114. Maps and settings for a single device are matched against these fields.
  EXPECT_EQ(ext->Identity.Bus, kBusHid);
  EXPECT_EQ(ext->Identity.VendorId, 0x1CBEu);
  EXPECT_EQ(ext->Identity.ProductId, 0x0114u);
  EXPECT_EQ(ext->Identity.ReleaseNumber, 0x0100);
  // The filter keeps the class driver's connect data for itself, since it needs that device to
  // hand packets on after it has processed them.
  EXPECT_EQ(ext->ClassConnection.ClassDeviceObject, stack->Class().Device());
  EXPECT_TRUE(stack->Port().IsConnected());
  // Windows reads these flags from the device a request is sent to, so a filter device has to
  // carry the buffering and power flags that suit the stack below it.
  EXPECT_NE(stack->FilterDevice()->Flags & DO_BUFFERED_IO, 0u);
  EXPECT_NE(stack->FilterDevice()->Flags & DO_POWER_PAGABLE, 0u);
  const auto got = Through(*stack, {Packet(MOUSE_LEFT_BUTTON_DOWN, 3, -2)});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].ButtonFlags, MOUSE_LEFT_BUTTON_DOWN);
  EXPECT_EQ(got[0].LastX, 3);
}

}  // namespace
}  // namespace corvane::test

namespace corvane::test {
namespace {

using ::testing::IsEmpty;

// Loads the driver itself, so a test can fault the load.
class MouseFilterLoadTest : public ::testing::Test {
protected:
  // The order matters. Unload is refused as busy while a stack still holds the filter, so
  // everything is unplugged first; the leak check comes last, when whatever is still alive has
  // really been left behind. Clearing the faults keeps an unused one from hitting the next test.
  void TearDown() override {
    machine.UnplugAll();
    EXPECT_TRUE(machine.UnloadFilter().IsOk());
    kernel::IoManager::ClearFaults();
    EXPECT_THAT(KernelMachine::TeardownProblems(), IsEmpty());
  }
  os::ScopedVirtualClock clock;
  KernelMachine machine;
};

struct LoadFaultRow {
  const char* name;
  // A plain function pointer is enough because the lambdas in the rows capture nothing.
  void (*arrange)();
};

// The control device is a convenience for user mode, not a condition for filtering: DriverEntry
// still succeeds without it, user mode finds nothing to open, and a mouse plugged in afterwards
// delivers its packets.
TEST_F(MouseFilterLoadTest, LoadsWithoutControlDeviceWhenItCannotBeMade) {
  const LoadFaultRow rows[] = {
      {"device creation fails", [] { kernel::IoManager::FailNextCreateDevice(STATUS_INSUFFICIENT_RESOURCES); }},
      {"link creation fails", [] { kernel::IoManager::FailNextSymbolicLink(STATUS_OBJECT_NAME_COLLISION); }},
  };
  for (const LoadFaultRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The fault has to be armed before the load, because DriverEntry is where the device and its
    // link are made.
    row.arrange();
    ASSERT_EQ(machine.LoadFilter(DriverEntry), STATUS_SUCCESS);
    EXPECT_EQ(CreateFileW(kMouseFilterUserPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_THAT(kernel::IoManager::SymbolicLinks(), IsEmpty());
    auto stack = machine.Plug().stack;
    ASSERT_TRUE(stack);
    // Emptied first so that the count of one below covers this delivery alone.
    stack->Class().ClearPackets();
    ASSERT_TRUE(stack->Port().Deliver(std::vector<MOUSE_INPUT_DATA>{Packet(MOUSE_LEFT_BUTTON_DOWN, 1, 1)}));
    ASSERT_EQ(stack->Class().Packets().size(), 1u);
    EXPECT_EQ(stack->Class().Packets()[0].ButtonFlags, MOUSE_LEFT_BUTTON_DOWN);
    machine.Unplug(stack);
    ASSERT_TRUE(machine.UnloadFilter().IsOk());
  }
  // TearDown unloads the filter and expects that to succeed, but the last pass of the loop has
  // already unloaded it, so it is loaded once more.
  ASSERT_EQ(machine.LoadFilter(DriverEntry), STATUS_SUCCESS);
}

// Serves as the entry point of a second driver, which takes the name before the filter can. The
// device pointer may be dropped, because IoCreateDevice also links the new device into the
// driver's own list, where the unload routine finds it.
NTSTATUS TakeControlName(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, L"\\Device\\MouFiltr_Orv");
  PDEVICE_OBJECT device;
  return IoCreateDevice(driver, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
}

// IoDeleteDevice takes the device off the driver's list, so reading the head again on each pass
// moves on to the next device without touching the deleted one, and the loop ends when the list is
// empty.
void DeleteAllDevices(PDRIVER_OBJECT driver) {
  while (driver->DeviceObject != nullptr) IoDeleteDevice(driver->DeviceObject);
}

TEST_F(MouseFilterLoadTest, LoadsWhenTheControlNameIsTaken) {
  NTSTATUS status;
  PDRIVER_OBJECT squatter = kernel::DriverHost::Load(L"\\Driver\\Squatter", TakeControlName, &status);
  ASSERT_EQ(status, STATUS_SUCCESS);
  // Set by hand because the entry point above installs no unload routine; without it the device
  // holding the name would outlive its driver.
  squatter->DriverUnload = DeleteAllDevices;
  ASSERT_EQ(machine.LoadFilter(DriverEntry), STATUS_SUCCESS);
  // A null pointer here is how the driver records that it runs without a control device.
  EXPECT_EQ(g_MouseFilter.ControlDevice, nullptr);
  auto stack = machine.Plug().stack;
  ASSERT_TRUE(stack);
  machine.Unplug(stack);
  // TearDown unloads just the filter, so the second driver has to be taken down here.
  EXPECT_TRUE(kernel::DriverHost::Unload(squatter).IsOk());
}

struct AddFaultRow {
  const char* name;
  void (*arrange)();
  // Part of the row because the last case fails through its data, with no fault armed.
  std::vector<std::wstring> hardwareIds;
  NTSTATUS status;
};

// The number given to a fault is how many calls pass before it strikes. With 2, the devices of the
// bus and the port are made and the filter's creation fails; with 1, the port attaches and the
// filter's attach fails. The last row uses 300 characters, which cannot fit into the 256 units the
// driver reads.
TEST_F(MouseFilterLoadTest, AddDeviceFailuresLeaveNothingBehind) {
  ASSERT_EQ(machine.LoadFilter(DriverEntry), STATUS_SUCCESS);
  // The PDO and the port's device come first, then the filter's.
  const AddFaultRow rows[] = {
      {"device creation fails", [] { kernel::IoManager::FailNextCreateDevice(STATUS_INSUFFICIENT_RESOURCES, 2); },
       kernel::HidMouseHardwareIds(), STATUS_INSUFFICIENT_RESOURCES},
      {"attach fails", [] { kernel::IoManager::FailNextAttach(1); }, kernel::HidMouseHardwareIds(),
       STATUS_DEVICE_NOT_CONNECTED},
      {"hardware id list longer than the buffer", [] {}, {std::wstring(300, L'H')}, STATUS_BUFFER_TOO_SMALL},
  };
  for (const AddFaultRow& row : rows) {
    SCOPED_TRACE(row.name);
    row.arrange();
    MouseStackOptions options;
    options.hardwareIds = row.hardwareIds;
    const kernel::PlugResult r = machine.Plug(options);
    EXPECT_EQ(r.status, row.status);
    EXPECT_FALSE(r.stack);
    // A device that was not added gets no removal later, so a count raised on a failing path would
    // stay too high.
    EXPECT_EQ(g_MouseFilter.AttachedDeviceCount, 0);
    EXPECT_EQ(kernel::IoManager::LiveDeviceObjects(), 1u);  // the control device
  }
}

// Builds the stack by hand instead of plugging it, so that the fault can be put on this one PDO
// between its creation and the filter's AddDevice, which is where the property is read.
TEST_F(MouseFilterTest, UnreadableHardwareIdFailsAddDevice) {
  PDEVICE_OBJECT pdo = kernel::SimulatedBus::CreatePdo(kernel::HidMouseHardwareIds());
  kernel::IoManager::SetPropertyFault(pdo, STATUS_INVALID_DEVICE_STATE);
  kernel::SimulatedMousePort port(kernel::PortMode::Hid);
  ASSERT_EQ(port.Attach(pdo), STATUS_SUCCESS);
  EXPECT_EQ(kernel::DriverHost::AddDevice(machine.Filter(), pdo), STATUS_INVALID_DEVICE_STATE);
  // Nothing may be left on top of the port, or later requests would still run through a filter
  // device whose setup failed.
  EXPECT_EQ(port.Device()->AttachedDevice, nullptr);
  // The machine does not know this stack, so the test takes it down itself, from the top: first
  // the port that sits on the PDO, then the PDO.
  EXPECT_EQ(kernel::SendPnp(port.Device(), IRP_MN_REMOVE_DEVICE).status, STATUS_SUCCESS);
  kernel::SimulatedBus::DeletePdo(pdo);
}

// The driver reads the hardware id list into 256 UTF-16 units (512 bytes): a list that fills
// them exactly is read, one unit more fails AddDevice with the read's status.
TEST_F(MouseFilterTest, HardwareIdListUpToItsBufferIsRead) {
  const std::wstring first = L"HID\\VID_1CBE&PID_0114&REV_0100&Col03";
  // The first id has 36 characters and takes 37 units with its terminator, so fill is 217. That
  // string takes 218 units, the list's closing null takes one, and 37 + 218 + 1 gives exactly 256.
  const std::size_t fill = 256 - (first.size() + 1) - 1 - 1;  // both terminators and the list's end
  MouseStackOptions exact;
  exact.hardwareIds = {first, std::wstring(fill, L'X')};
  auto stack = PlugMouse(exact);
  ASSERT_TRUE(stack);
  EXPECT_EQ(FilterExtension(stack->FilterDevice())->Identity.ProductId, 0x0114u);
  MouseStackOptions over;
  // One more character makes 257 units, the smallest list that no longer fits.
  over.hardwareIds = {first, std::wstring(fill + 1, L'X')};
  const kernel::PlugResult r = machine.Plug(over);
  EXPECT_EQ(r.status, STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(r.stack, nullptr);
  // The first mouse is still plugged in, so a count of one shows that the failed plug added
  // nothing and took nothing away.
  EXPECT_EQ(g_MouseFilter.AttachedDeviceCount, 1);
}

struct StartRow {
  const char* name;
  kernel::Completion completion;
  NTSTATUS status;
};

// In the pending rows the lower driver finishes the start later, so the filter has to wait for
// that result and return it, not the pending status. A failed start also has to undo the attach,
// which is why the count is expected back at zero.
TEST_F(MouseFilterTest, StartCompletesWithTheLowerDriversStatus) {
  const StartRow rows[] = {
      {"synchronous success", kernel::Completion::Synchronous, STATUS_SUCCESS},
      {"pending success", kernel::Completion::Pending, STATUS_SUCCESS},
      {"synchronous failure", kernel::Completion::Synchronous, STATUS_DEVICE_NOT_CONNECTED},
      {"pending failure", kernel::Completion::Pending, STATUS_INSUFFICIENT_RESOURCES},
  };
  for (const StartRow& row : rows) {
    SCOPED_TRACE(row.name);
    MouseStackOptions options;
    options.startCompletion = row.completion;
    options.startStatus = row.status;
    const kernel::PlugResult r = machine.Plug(options);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.stack != nullptr, NT_SUCCESS(row.status));
    EXPECT_EQ(g_MouseFilter.AttachedDeviceCount, NT_SUCCESS(row.status) ? 1 : 0);
    // Each row expects a count of at most one, so a started stack has to go before the next row
    // begins.
    if (r.stack) machine.Unplug(r.stack);
  }
}

TEST_F(MouseFilterTest, ConnectRules) {
  MouseStackOptions options;
  options.connect = false;
  auto stack = machine.Plug(options).stack;
  ASSERT_TRUE(stack);
  // Create before the class connected: passed down, the port answers for itself.
  EXPECT_EQ(kernel::SendSimple(stack->Top(), IRP_MJ_CREATE, KernelMode).status, STATUS_SUCCESS);
  // The refused call must leave no trace: the port stays unconnected, and the plain connect that
  // follows is accepted as the first one.
  EXPECT_EQ(stack->Class().Connect(15), STATUS_INVALID_PARAMETER);
  EXPECT_FALSE(stack->Port().IsConnected());
  EXPECT_EQ(stack->Class().Connect(), STATUS_SUCCESS);
  EXPECT_TRUE(stack->Port().IsConnected());
  // The filter has room for one class connection. Accepting a second would overwrite the first, so
  // it is refused.
  EXPECT_EQ(stack->Class().Connect(), STATUS_SHARING_VIOLATION);
  EXPECT_EQ(kernel::SendInternalIoctl(stack->Top(), IOCTL_INTERNAL_MOUSE_DISCONNECT, nullptr, 0).status,
            STATUS_NOT_IMPLEMENTED);
  EXPECT_EQ(kernel::SendInternalIoctl(stack->Top(), 0x000F0FFF, nullptr, 0).status, STATUS_SUCCESS);
  // Of the three connect attempts, just the valid one got as far as the port, and the disconnect
  // did not arrive at all, so the filter answered those itself. The internal code it does not know
  // was passed down.
  EXPECT_EQ(stack->Port().InternalCodesSeen(),
            (std::vector<ULONG>{IOCTL_INTERNAL_MOUSE_CONNECT, 0x000F0FFF}));
}

struct IsrRow {
  const char* name;
  bool upper;
  // The two values beginning with upper are what the hook above answers; the last two are what the
  // port must see once the filter has passed that answer on.
  BOOLEAN upperResult;
  BOOLEAN upperContinue;
  BOOLEAN result;
  BOOLEAN continueProcessing;
};

TEST_F(MouseFilterTest, IsrHookChainsToTheHookAboveIt) {
  const IsrRow rows[] = {
      {"no hook above", false, TRUE, TRUE, TRUE, TRUE},
      {"hook above goes on", true, TRUE, TRUE, TRUE, TRUE},
      {"hook above refuses", true, FALSE, TRUE, FALSE, TRUE},
      {"hook above stops processing", true, TRUE, FALSE, TRUE, FALSE},
  };
  for (const IsrRow& row : rows) {
    SCOPED_TRACE(row.name);
    MouseStackOptions options;
    // The interrupt hook belongs to the PS/2 port driver, so this mode is needed for it to be
    // installed at all.
    options.mode = kernel::PortMode::I8042;
    options.upperHook = row.upper;
    options.upperResult = row.upperResult;
    options.upperContinue = row.upperContinue;
    auto stack = PlugMouse(options);
    const auto isr = stack->Port().RaiseIsr(0x08);
    // Holds in the first row too: the filter's own hook is installed even when nothing above it
    // asked for one, and it then answers TRUE and lets processing go on.
    EXPECT_TRUE(isr.called);
    EXPECT_EQ(isr.result, row.result);
    EXPECT_EQ(isr.continueProcessing, row.continueProcessing);
    EXPECT_EQ(stack->Class().UpperIsrCalls(), row.upper ? 1 : 0);
    EXPECT_EQ(stack->Class().Hook(false, TRUE, TRUE, 39), STATUS_INVALID_PARAMETER);
    machine.Unplug(stack);
  }
}

TEST_F(MouseFilterTest, PowerAndOtherRequestsTravelDown) {
  auto stack = PlugMouse();
  // Plugging may already have moved this counter, so the test measures the difference. A layer
  // that did not start its power request would make it three instead of four.
  const std::size_t started = kernel::IrpTracker::PowerIrpsStarted();
  EXPECT_EQ(kernel::SendPower(stack->Top(), IRP_MN_SET_POWER).status, STATUS_SUCCESS);
  EXPECT_EQ(kernel::IrpTracker::PowerIrpsStarted(), started + 4);  // class, filter, port and the bus's PDO
  EXPECT_EQ(kernel::SendPnp(stack->Top(), IRP_MN_QUERY_CAPABILITIES).status, STATUS_SUCCESS);
  // This refusal shows that the flush travelled down: the filter's control device answers the same
  // request with success.
  EXPECT_EQ(kernel::SendSimple(stack->Top(), IRP_MJ_FLUSH_BUFFERS, KernelMode).status, STATUS_INVALID_DEVICE_REQUEST);
}

// All devices of a driver share one dispatch table, so each routine has to tell the control device
// from a mouse. There is no device below it to forward to, so the request is completed on the
// spot.
TEST_F(MouseFilterTest, ControlDeviceCompletesEverythingButDeviceControl) {
  PDEVICE_OBJECT control = g_MouseFilter.ControlDevice;
  EXPECT_EQ(kernel::SendSimple(control, IRP_MJ_FLUSH_BUFFERS, KernelMode).status, STATUS_SUCCESS);
  EXPECT_EQ(kernel::SendPnp(control, IRP_MN_START_DEVICE).status, STATUS_SUCCESS);
  EXPECT_EQ(kernel::SendPower(control, IRP_MN_SET_POWER).status, STATUS_SUCCESS);
  // The buffer is null here, so this request must be completed before any connect data is looked
  // at.
  EXPECT_EQ(kernel::SendInternalIoctl(control, IOCTL_INTERNAL_MOUSE_CONNECT, nullptr, 0).status, STATUS_SUCCESS);
  unsigned char buffer[24];
  const kernel::IrpResult read = kernel::SendRead(control, buffer, sizeof buffer);
  EXPECT_EQ(read.status, STATUS_SUCCESS);
  // Success with zero bytes tells the caller that the buffer holds no packets.
  EXPECT_EQ(read.information, 0u);
}

void NoteDone(PIRP, void* context) { *static_cast<bool*>(context) = true; }

// A packet with a single stack location has no room for a driver below the filter. The filter must
// notice this and complete the read itself, because forwarding it would run past the end of the
// locations.
TEST_F(MouseFilterTest, ReadAtTheLastStackLocationIsRefused) {
  auto stack = PlugMouse();
  PIRP irp = IoAllocateIrp(1, FALSE);
  // A new packet starts one past its last location and IoCallDriver steps down by one, so this is
  // the entry the filter will find as its current one.
  PIO_STACK_LOCATION first = irp->Tail.Overlay.CurrentStackLocation - 1;
  first->MajorFunction = IRP_MJ_READ;
  bool done = false;
  kernel::IrpTracker::SetDoneCallback(irp, NoteDone, &done);
  EXPECT_EQ(IoCallDriver(stack->FilterDevice(), irp), STATUS_INVALID_DEVICE_REQUEST);
  EXPECT_TRUE(done);
  EXPECT_EQ(irp->IoStatus.Information, 0u);
  // The test allocated the packet, so it also frees it once completion has been seen.
  IoFreeIrp(irp);
}

TEST_F(MouseFilterTest, RemovalUpdatesTheCountAndStopsDelivery) {
  auto first = PlugMouse();
  auto second = PlugMouse();
  EXPECT_EQ(g_MouseFilter.AttachedDeviceCount, 2);
  machine.Unplug(first);
  EXPECT_EQ(g_MouseFilter.AttachedDeviceCount, 1);
  // The shared pointer keeps the unplugged stack's objects alive, so the port can still be asked
  // to deliver and has to refuse.
  EXPECT_FALSE(first->Port().Deliver(std::vector<MOUSE_INPUT_DATA>{Packet(0, 1, 1)}));
  EXPECT_EQ(machine.UnloadFilter().Code(), ErrorCode::Busy);  // a stack still holds the filter
}

// Removal of an i8042 stack waits for an interrupt in flight: the hooks above and the filter's
// own hook still run on the devices being removed.
TEST_F(MouseFilterTest, RemovalWaitsForAnInterruptInFlight) {
  MouseStackOptions options;
  options.mode = kernel::PortMode::I8042;
  options.upperHook = true;
  auto stack = PlugMouse(options);
  std::thread unplugger;
  std::atomic<bool> removedMidInterrupt{false};
  stack->Class().SetIsrHook([&] {
    stack->Class().SetIsrHook(nullptr);
    // Removal waits for the interrupt to end, so it has to run on a thread of its own; called from
    // inside the interrupt it would wait for itself.
    unplugger = std::thread([&] { machine.Unplug(stack); });
    // Bounded: long enough for an unwaited removal to get through on any machine that runs it.
    for (int i = 0; i < 200000 && !stack->Removed(); ++i) std::this_thread::yield();
    removedMidInterrupt.store(stack->Removed());
  });
  EXPECT_TRUE(stack->Port().RaiseIsr(0x08).called);
  // The join comes after RaiseIsr has returned, because that return is what lets the waiting
  // removal finish.
  unplugger.join();
  EXPECT_FALSE(removedMidInterrupt.load());
  EXPECT_TRUE(stack->Removed());
  EXPECT_FALSE(stack->Port().RaiseIsr(0x08).called);
}

using MouseFilterDeathTest = MouseFilterTest;

// Kept as one function so that both the damage and the removal happen inside the death test's
// child process. It takes the first node of the list, so a device identity must have been selected
// before.
void UnplugAMiscountedMouse(KernelMachine& machine, const std::shared_ptr<kernel::MouseStack>& stack) {
  IDENTITY_NODE* node = CONTAINING_RECORD(g_MouseFilter.IdentityList.Flink, IDENTITY_NODE, Links);
  node->DeviceCount = 0;  // a miscount: the plugged mouse is not on it
  machine.Unplug(stack);
}

TEST_F(MouseFilterDeathTest, AMiscountedNodeStopsTheMachineAtRemoval) {
  auto stack = PlugMouse();
  ASSERT_TRUE(Select({kBusHid, 0x1CBE, 0x0114, 0x0100, 0}));
  // In this style the child runs the test binary afresh instead of going on from a fork, which
  // matters when other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The wrong count exists in the child alone; the parent's list stays correct and its own
  // teardown can remove the mouse as usual.
  EXPECT_DEATH(UnplugAMiscountedMouse(machine, stack), "assertion failed: node->DeviceCount > 0");
}

// Settings made before Select go to the global set and later ones to the selected identity, which
// gets a node although no such mouse is plugged in.
TEST_F(MouseFilterTest, UnloadReleasesEveryTableNodeAndEvent) {
  HANDLE global = NewEvent();
  SetEventSlot(1, global);
  ASSERT_TRUE(SetMap({Entry(kButtonActionKeep, MOUSE_LEFT_BUTTON_DOWN, 0, 0, NewEvent())}));
  ASSERT_TRUE(Select({kBusHid, 0x1CBE, 0x0114, 0x0100, 0}));
  SetEventSlot(2, NewEvent());
  ASSERT_TRUE(SetMap({Entry(kButtonActionKeep, MOUSE_LEFT_BUTTON_DOWN, 0, 0, NewEvent())}));
  // One reference each for the global slot, the global map entry, the device slot and the device
  // map entry.
  EXPECT_EQ(kernel::ObjectManager::OutstandingReferences(), 4u);
  // Two button maps and one identity node.
  EXPECT_EQ(kernel::PoolTracker::Outstanding(kMouseFilterPoolTag), 3u);
  // The teardown check verifies that unload gave all of it back.
}

}  // namespace
}  // namespace corvane::test
