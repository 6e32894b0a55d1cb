// The real machine's mouse stacks around the real mouse filter, on the fake input system: what
// a mouse leaves held when it goes, and what a rescan does with a node it cannot take.

#include "platform/input/VirtualDevices.h"
#include "platform/kernel/LinuxMouseStacks.h"
#include "platform/kernel/WdmTypes.h"
#include "platform/os/DebugOutputSink.h"
#include "shell/MouseFilterEntry.h"
#include "tests/platform/input/FakeInputSystem.h"

#include <gmock/gmock.h>

#include <atomic>

namespace integration {
namespace {

using corvane::input::test::FakeInputSystem;
using corvane::input::test::WaitFor;
using corvane::input::test::WrittenEvent;
using corvane::kernel::LinuxMouseStacks;

constexpr std::uint8_t kAddress = 7;
constexpr unsigned kPointer = 4;

// The virtual mouse's button events so far.
std::vector<WrittenEvent> Buttons(const FakeInputSystem& fake) {
  std::vector<WrittenEvent> out;
  for (const WrittenEvent& e : fake.Mouse())
    if (e.type == EV_KEY) out.push_back(e);
  return out;
}

// A drag cut short by the unplug: what its mouse pressed goes up with its stack, without the
// components' rescan that releases everything.
TEST(LinuxMouseStacks, AnUnplugReleasesTheButtonsAndKeysItsMouseHeld) {
  FakeInputSystem fake;
  fake.AddUsbDevice(2, 0x320F, 0x2003, kAddress, {{kPointer, 0, true}});
  corvane::input::VirtualDevices devices;
  ASSERT_TRUE(devices.Open(fake).IsOk());
  LinuxMouseStacks stacks(fake, devices, {{0x320F, 0x2003}});
  ASSERT_TRUE(stacks.Start(MouseFilterEntryPoint(), LinuxMouseStacks::RescanThread::No).IsOk());
  ASSERT_TRUE(fake.Report(kPointer, {{EV_KEY, BTN_LEFT, 1}, {EV_REL, REL_X, 2}, {EV_KEY, KEY_LEFTCTRL, 1}}));
  ASSERT_TRUE(WaitFor([&] { return !Buttons(fake).empty() && !fake.Keyboard().empty(); }));
  fake.Unplug(2, {kPointer}, kAddress);
  stacks.Rescan();
  EXPECT_TRUE(stacks.PluggedNodes().empty());
  EXPECT_EQ(Buttons(fake), (std::vector<WrittenEvent>{{EV_KEY, BTN_LEFT, 1}, {EV_KEY, BTN_LEFT, 0}}));
  // A key the pointer node sent went out through the virtual keyboard, and goes up too.
  EXPECT_EQ(fake.Keyboard(), (std::vector<WrittenEvent>{{EV_KEY, KEY_LEFTCTRL, 1}, {EV_KEY, KEY_LEFTCTRL, 0}}));
  EXPECT_TRUE(stacks.Stop().IsOk());
}

// The mouse filter with its AddDevice counted: each call is a stack being built.
std::atomic<int> g_addDevices{0};
std::atomic<bool> g_failAddDevice{false};
PDRIVER_ADD_DEVICE g_filterAddDevice = nullptr;

NTSTATUS CountedAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDevice) {
  g_addDevices.fetch_add(1);
  if (g_failAddDevice.load()) return STATUS_INSUFFICIENT_RESOURCES;
  return g_filterAddDevice(driver, physicalDevice);
}

std::int32_t CountedFilterEntry(DRIVER_OBJECT* driver, UNICODE_STRING* registryPath) {
  const NTSTATUS status = MouseFilterEntryPoint()(driver, registryPath);
  g_filterAddDevice = driver->DriverExtension->AddDevice;
  driver->DriverExtension->AddDevice = CountedAddDevice;
  return status;
}

std::size_t LinesWith(const std::wstring& fragment) {
  std::size_t n = 0;
  for (const std::wstring& line : corvane::os::DebugOutputSink::Lines()) n += line.find(fragment) != std::wstring::npos;
  return n;
}

// Without the udev rule the node cannot be opened, every second: no stack is built and torn
// down for it, and the log says so once.
TEST(LinuxMouseStacks, ANodeThatCannotBeOpenedGetsNoStackAndOneLogLine) {
  FakeInputSystem fake;
  fake.AddUsbDevice(2, 0x320F, 0x2003, kAddress, {{kPointer, 0, true}});
  fake.DenyEventNodes(true);
  corvane::input::VirtualDevices devices;
  ASSERT_TRUE(devices.Open(fake).IsOk());
  corvane::os::DebugOutputSink::Clear();
  g_addDevices.store(0);
  LinuxMouseStacks stacks(fake, devices, {{0x320F, 0x2003}});
  ASSERT_TRUE(stacks.Start(&CountedFilterEntry, LinuxMouseStacks::RescanThread::No).IsOk());
  for (int i = 0; i < 3; ++i) stacks.Rescan();
  EXPECT_EQ(fake.Opened().size(), 4u);  // tried at the start and at each rescan
  EXPECT_TRUE(stacks.PluggedNodes().empty());
  EXPECT_EQ(g_addDevices.load(), 0);
  EXPECT_EQ(LinesWith(L"mouse stacks: event4"), 1u);
  // Once the rule is in, the next rescan takes it.
  fake.DenyEventNodes(false);
  stacks.Rescan();
  EXPECT_THAT(stacks.PluggedNodes(), ::testing::ElementsAre("event4"));
  EXPECT_EQ(g_addDevices.load(), 1);
  EXPECT_TRUE(stacks.Stop().IsOk());
}

// A stack the filter refuses: the node is let go again, and the log says so once, not each second.
TEST(LinuxMouseStacks, AStackThatCannotBeBuiltLetsTheNodeGoAndLogsOnce) {
  FakeInputSystem fake;
  fake.AddUsbDevice(2, 0x320F, 0x2003, kAddress, {{kPointer, 0, true}});
  corvane::input::VirtualDevices devices;
  ASSERT_TRUE(devices.Open(fake).IsOk());
  corvane::os::DebugOutputSink::Clear();
  g_addDevices.store(0);
  g_failAddDevice.store(true);
  LinuxMouseStacks stacks(fake, devices, {{0x320F, 0x2003}});
  ASSERT_TRUE(stacks.Start(&CountedFilterEntry, LinuxMouseStacks::RescanThread::No).IsOk());
  for (int i = 0; i < 3; ++i) stacks.Rescan();
  g_failAddDevice.store(false);
  EXPECT_EQ(g_addDevices.load(), 4);
  EXPECT_TRUE(stacks.PluggedNodes().empty());
  EXPECT_TRUE(fake.Grabbed().empty());
  EXPECT_EQ(fake.OpenNodes(), 0u);
  EXPECT_EQ(LinesWith(L"mouse stacks: event4"), 1u);
  EXPECT_TRUE(stacks.Stop().IsOk());
}

}  // namespace
}  // namespace integration
