/*
 * Checks how a request string becomes a set of simulated devices and what those devices show on
 * the bus. Create gives a machine or a BadData error, and FromEnvironment reads the same kind of
 * request from an environment variable. PlugAll then puts the interfaces on the bus, where the
 * last test opens them by path and compares ids, usages and report lengths with a table.
 * Environment and bus are shared by the whole process, so the tests clear them at the end.
 */
#include "sim/SimulatedMachine.h"

#include "platform/hid/HidBackend.h"
#include "sim/SimHeadset.h"
#include "sim/SimKeyboard.h"
#include "sim/SimMouse.h"
#include "sim/SimMousePad.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvane::sim {
namespace {

TEST(SimulatedMachine, BuildsTheKindsItIsGiven) {
  struct Row {
    const char* request;
    std::vector<SimDeviceKind> kinds;
  };
  // "1" stands for the four physical kinds, without the virtual device. Case and blanks around a
  // name do not matter, and a repeated name gives one device. An empty string and "0" give a valid
  // machine with no devices, not an error.
  const Row rows[] = {
      {"1", {SimDeviceKind::Keyboard, SimDeviceKind::Mouse, SimDeviceKind::MousePad, SimDeviceKind::Headset}},
      {"mousepad,keyboard", {SimDeviceKind::MousePad, SimDeviceKind::Keyboard}},
      {" MousePad , HEADSET ", {SimDeviceKind::MousePad, SimDeviceKind::Headset}},
      {"mouse,mouse", {SimDeviceKind::Mouse}},
      {"virtualhid,mouse", {SimDeviceKind::VirtualHid, SimDeviceKind::Mouse}},
      {"", {}},
      {"0", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    auto machine = SimulatedMachine::Create(row.request);
    ASSERT_TRUE(machine.IsOk());
    // The count together with the lookups below proves the exact set; the order of devices is not
    // checked.
    ASSERT_EQ(machine.Value()->DeviceCount(), row.kinds.size());
    for (SimDeviceKind kind : row.kinds) EXPECT_NE(machine.Value()->Device(kind), nullptr);
  }
}

TEST(SimulatedMachine, RefusesUnknownKinds) {
  // One unknown name refuses the whole request, even beside a valid one. The trailing comma leaves
  // an empty name, which is refused although an empty request is accepted.
  for (const char* request : {"mouse,trackball", "keyboard,", "2"}) {
    SCOPED_TRACE(request);
    auto machine = SimulatedMachine::Create(request);
    ASSERT_FALSE(machine.IsOk());
    EXPECT_EQ(machine.Code(), ErrorCode::BadData);
  }
}

TEST(SimulatedMachine, ReadsTheEnvironment) {
  ::setenv(SimulatedMachine::kEnvironmentVariable, "keyboard", 1);
  EXPECT_TRUE(SimulatedMachine::Requested());
  auto machine = SimulatedMachine::FromEnvironment();
  ASSERT_TRUE(machine.IsOk());
  EXPECT_NE(machine.Value()->Keyboard(), nullptr);
  EXPECT_EQ(machine.Value()->Mouse(), nullptr);
  ::setenv(SimulatedMachine::kEnvironmentVariable, "0", 1);
  // "0" counts as no request, just like the unset variable below; the answer follows each change,
  // so it is not cached.
  EXPECT_FALSE(SimulatedMachine::Requested());
  ::unsetenv(SimulatedMachine::kEnvironmentVariable);
  EXPECT_FALSE(SimulatedMachine::Requested());
}

// The interfaces the program's device table looks for, as the bus serves them.
TEST(SimulatedMachine, InterfacesMatchTheDeviceTable) {
  auto machine = MUST(SimulatedMachine::Create("1"));
  ASSERT_TRUE(machine->PlugAll().IsOk());
  struct Row {
    const char* name;
    // Borrowed from the machine, which must outlive the table.
    SimHidDevice* device;
    InterfaceRole role;
    const wchar_t* pathPart;
    USAGE usagePage;
    USAGE usage;
    // Counts the report id byte, so an event report of 3 has two bytes of payload.
    USHORT inputLength;
  };
  const Row rows[] = {
      {"keyboard command", machine->Keyboard(), InterfaceRole::Command, L"vid_3938&pid_1174&mi_01&col01", 0xFF00, 1, 64},
      {"keyboard event", machine->Keyboard(), InterfaceRole::Event, L"vid_3938&pid_1174&mi_01&col03", 0x000C, 1, 3},
      {"mouse command", machine->Mouse(), InterfaceRole::Command, L"vid_320f&pid_2003&mi_01&col01", 0xFF00, 1, 64},
      {"mouse event", machine->Mouse(), InterfaceRole::Event, L"vid_320f&pid_2003&mi_01&col03", 0x000C, 1, 3},
      {"pad command", machine->MousePad(), InterfaceRole::Command, L"vid_0000&pid_0000&mi_01&col01", 0xFF00, 1, 64},
      {"pad event", machine->MousePad(), InterfaceRole::Event, L"vid_0000&pid_0000&mi_01&col03", 0x000C, 1, 3},
      {"headset command", machine->Headset(), InterfaceRole::Command, L"vid_0d8c&pid_01da&mi_03#", 0x000C, 1, 64},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::wstring path = row.device->PathOf(row.role);
    EXPECT_NE(path.find(row.pathPart), std::wstring::npos);
    // Access 0 is enough here, since the handle is only queried and never read or written.
    test::RawHandle handle(path, 0);
    ASSERT_TRUE(handle.IsOpen());
    HIDD_ATTRIBUTES attributes{};
    // HidD_GetAttributes expects Size to be filled in before the call.
    attributes.Size = sizeof(attributes);
    ASSERT_TRUE(HidD_GetAttributes(handle.Get(), &attributes));
    EXPECT_EQ(attributes.VendorID, row.device->VendorId());
    EXPECT_EQ(attributes.ProductID, row.device->ProductId());
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    ASSERT_TRUE(HidD_GetPreparsedData(handle.Get(), &preparsed));
    HIDP_CAPS caps{};
    EXPECT_EQ(HidP_GetCaps(preparsed, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.UsagePage, row.usagePage);
    EXPECT_EQ(caps.Usage, row.usage);
    EXPECT_EQ(caps.InputReportByteLength, row.inputLength);
    HidD_FreePreparsedData(preparsed);
  }
  // Boot interfaces, system control collections and the headset: 4 + 4 + 3 + 1 paths.
  EXPECT_EQ(hid::HidBus::Instance().Paths().size(), 12u);
  machine->UnplugAll();
  EXPECT_TRUE(hid::HidBus::Instance().Paths().empty());
}

}  // namespace
}  // namespace corvane::sim
