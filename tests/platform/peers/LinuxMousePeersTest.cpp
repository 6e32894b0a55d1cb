// The mouse's outside components on a fake real machine: the family's key node under the
// keyboard and HID filters' maps, the control transfers on its USB device, the input library's
// injections on the virtual devices, and everything let go at an unplug and at the end.

#include "platform/peers/LinuxMousePeers.h"

#include "platform/input/VirtualDevices.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/WaitableObject.h"
#include "platform/peers/FilterRecords.h"
#include "platform/peers/InputSimulationLibrary.h"
#include "tests/platform/input/FakeInputSystem.h"

#include <gmock/gmock.h>

#include <cstring>

namespace corvane::peers {
namespace {

using input::test::FakeInputSystem;
using input::test::WaitFor;
using input::test::WrittenEvent;
using ::testing::ElementsAre;

// The mouse's address on the fake bus. The fake's registers and transfer lists are looked up by
// it.
constexpr std::uint8_t kAddress = 7;

// Sign-extends the low 32 bits of a handle, the form in which a filter map carries its events. A
// small value such as 0x24 comes out unchanged.
std::uint64_t HandleValue(HANDLE h) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(h))));
}

class LinuxMousePeersTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Of the mouse's two nodes, event4 is the pointer and must be left alone, while event5 is the
    // key node the peers take.
    m_fake.AddUsbDevice(2, 0x320F, 0x2003, kAddress, {{4, 0, true}, {5, 1, false}});
    m_fake.AddUsbDevice(3, 0x046D, 0xC31C, 9, {{6, 0, false}});  // the user's own keyboard
    // Auto-reset, so a successful wait uses up the signal and the next wait needs a new one.
    for (HANDLE& e : m_events) e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  // The order follows who uses what. The peers stop while the virtual devices are still open,
  // because letting go may write key releases to them, and the events outlive the maps that refer
  // to them. Stop also runs here after a test that already called it or whose Start failed.
  void TearDown() override {
    for (HANDLE file : m_files) CloseHandle(file);
    m_peers.Stop();
    m_devices.Close();
    for (HANDLE e : m_events) CloseHandle(e);
  }
  // The virtual devices must be open first, or the peers refuse to start. Without a rescan thread,
  // the test itself decides when plugged and unplugged devices are looked at again.
  void Start() {
    ASSERT_TRUE(m_devices.Open(m_fake).IsOk());
    ASSERT_TRUE(m_peers.Start(LinuxMousePeers::RescanThread::No).IsOk());
  }
  HANDLE Open(const wchar_t* name) {
    HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) m_files.push_back(file);
    return file;
  }
  // Left Ctrl's press and release dropped with the first two events; left Windows kept.
  void SendKeyMap() {
    // Flags are 0 for a press and 1 for a release, plus 2 for the E0 prefix. The row number is not
    // the event number here: the Ctrl release in row 2 signals event 1.
    KEY_MAP_ENTRY map[4] = {{1, FILTR_ACTION_DROP, 0, 0x1D, 0, 0, HandleValue(m_events[0])},
                            {0, FILTR_ACTION_KEEP, 0, 0x5B, 2, 0, 0},
                            {1, FILTR_ACTION_DROP, 0, 0x1D, 1, 0, HandleValue(m_events[1])},
                            {0, FILTR_ACTION_KEEP, 0, 0x5B, 3, 0, 0}};
    HANDLE file = Open(L"\\\\.\\KbFiltr_Orv");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(file, IOCTL_KBFILTR_SET_KEY_MAP, map, sizeof map, nullptr, 0, &returned, nullptr));
  }
  void SendReportMap() {
    HID_MAP_ENTRY entry{};
    entry.HasEvent = 1;
    entry.Action = 1;
    entry.ReleaseFlag = 1;
    // Event1 is signalled when the mapped key goes down and Event2 when it goes up, which tests
    // see as events 2 and 3.
    entry.Event1 = HandleValue(m_events[2]);
    entry.Event2 = HandleValue(m_events[3]);
    const std::uint8_t patterns[4][8] = {{0x07, 0, 0, 0, 0x02, 0x23, 0x02, 0x00},
                                         {0x07, 0, 0, 0, 0x02, 0x00, 0x00, 0x00},
                                         {0x07, 0, 0, 0, 0x02, 0x01, 0xFF, 0x00},
                                         {0x07, 0, 0, 0, 0x02, 0x00, 0x00, 0x00}};
    for (int p = 0; p < 4; ++p) std::memcpy(entry.Pattern[p], patterns[p], 8);
    // Kept in a member because control transfers use the same handle later. Open has also listed
    // it for closing, so a test must not close it.
    m_hid = Open(L"\\\\.\\HidFiltr_Orv");
    ASSERT_NE(m_hid, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(m_hid, IOCTL_HIDFILTR_SET_REPORT_MAP, &entry, sizeof entry, nullptr, 0, &returned, nullptr));
  }
  // Waits instead of polling once, because the key node's reader handles a report after Report has
  // returned.
  bool Signalled(int e) { return WaitForSingleObject(m_events[e], input::test::kIoGuardMs) == WAIT_OBJECT_0; }
  // Compares everything written since the start, not just the newest events, so a key that slipped
  // through earlier keeps the lists from ever matching.
  bool KeyboardIs(const std::vector<WrittenEvent>& want) {
    return WaitFor([&] { return m_fake.Keyboard() == want; });
  }

  // The peers are built from the fake and the devices, so they come after both and are destroyed
  // before them.
  FakeInputSystem m_fake;
  input::VirtualDevices m_devices;
  // The vendor and product pair to look for. It matches the first device in SetUp and not the
  // user's keyboard.
  LinuxMousePeers m_peers{m_fake, m_devices, {{0x320F, 0x2003}}};
  HANDLE m_events[4]{};
  HANDLE m_hid = INVALID_HANDLE_VALUE;
  std::vector<HANDLE> m_files;
};

TEST_F(LinuxMousePeersTest, TakesOnlyTheFamilysKeyNodeAndUsbDevice) {
  Start();
  EXPECT_THAT(m_peers.TakenNodes(), ElementsAre("event5"));
  EXPECT_THAT(m_fake.Opened(), ElementsAre("event5"));  // not the user's keyboard, not the pointer node
  EXPECT_THAT(m_fake.Grabbed(), ElementsAre("event5"));
  EXPECT_TRUE(m_peers.UsbDeviceOpen());
  // A successful Start also brings the input library and both filter devices into being, so
  // programs can find them by name.
  EXPECT_TRUE(InputSimulationLibrary::Instance().IsPresent());
  EXPECT_NE(Open(L"\\\\.\\KbFiltr_Orv"), INVALID_HANDLE_VALUE);
  EXPECT_NE(Open(L"\\\\.\\HidFiltr_Orv"), INVALID_HANDLE_VALUE);
}

TEST_F(LinuxMousePeersTest, TheKeyMapDropsAndSignalsOnTheNodeAndTheRestGoesOut) {
  Start();
  SendKeyMap();
  ASSERT_TRUE(m_fake.Report(5, {{EV_KEY, KEY_LEFTCTRL, 1}}));
  EXPECT_TRUE(Signalled(0));
  ASSERT_TRUE(m_fake.Report(5, {{EV_KEY, KEY_LEFTCTRL, 2}}));  // a repeat of a dropped key stays out
  ASSERT_TRUE(m_fake.Report(5, {{EV_KEY, KEY_LEFTCTRL, 0}}));
  EXPECT_TRUE(Signalled(1));
  // These follow the Ctrl reports on the same node, so once they are out, a Ctrl event let through
  // would stand before them in the list. Windows passes by its keep rows, and A because no row
  // names it.
  ASSERT_TRUE(m_fake.Report(5, {{EV_KEY, KEY_LEFTMETA, 1}, {EV_KEY, KEY_LEFTMETA, 0}, {EV_KEY, KEY_A, 1}}));
  EXPECT_TRUE(KeyboardIs({{EV_KEY, KEY_LEFTMETA, 1}, {EV_KEY, KEY_LEFTMETA, 0}, {EV_KEY, KEY_A, 1}}));
}

TEST_F(LinuxMousePeersTest, TheConsumerKeyGoesThroughTheReportMap) {
  Start();
  SendReportMap();
  ASSERT_TRUE(m_fake.Report(5, {{EV_KEY, KEY_HOMEPAGE, 1}}));
  EXPECT_TRUE(Signalled(2));
  ASSERT_TRUE(m_fake.Report(5, {{EV_KEY, KEY_HOMEPAGE, 0}}));
  EXPECT_TRUE(Signalled(3));
  // Volume up matches nothing in the map and goes out. As it is the only key in the output, the
  // press and the release of the home page key were both held back.
  ASSERT_TRUE(m_fake.Report(5, {{EV_KEY, KEY_VOLUMEUP, 1}}));
  EXPECT_TRUE(KeyboardIs({{EV_KEY, KEY_VOLUMEUP, 1}}));
}

TEST_F(LinuxMousePeersTest, ControlTransfersReachTheMousesUsbDevice) {
  Start();
  SendReportMap();
  m_fake.SetRegister(kAddress, 0, 0x10, 0x42);
  // The eight bytes of a USB setup packet, low byte first, and one byte for data. Bytes 4 and 5
  // give index 0x0010, the register set above, and bytes 6 and 7 ask for one byte, hence returned
  // is 1.
  const std::uint8_t read[9] = {0xC0, 0x01, 0x00, 0x01, 0x10, 0x00, 0x01, 0x00, 0x00};
  std::uint8_t reply[248] = {};
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(m_hid, IOCTL_HIDFILTR_CONTROL_TRANSFER, const_cast<std::uint8_t*>(read), sizeof read,
                              reply, 1, &returned, nullptr));
  EXPECT_EQ(returned, 1u);
  EXPECT_EQ(reply[0], 0x42);
  // A request the device stalls fails the request.
  const std::uint8_t standard[8] = {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
  EXPECT_FALSE(DeviceIoControl(m_hid, IOCTL_HIDFILTR_CONTROL_TRANSFER, const_cast<std::uint8_t*>(standard), 8,
                               reply, 0, &returned, nullptr));
  // A stalled request means the device is still there, so the error differs from the
  // ERROR_DEVICE_NOT_CONNECTED of a lost or denied one.
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  // The failed request is counted as well: it did reach the device, and the device turned it down.
  ASSERT_EQ(m_fake.Transfers(kAddress).size(), 2u);
  EXPECT_EQ(m_fake.Transfers(kAddress)[0].index, 0x0010);
}

TEST_F(LinuxMousePeersTest, InjectedInputGoesOutThroughTheVirtualDevices) {
  Start();
  InputSimulationLibrary& library = InputSimulationLibrary::Instance();
  // The two flags that end the Scan, Key and Button calls are down and up. So this only presses
  // left Ctrl, the next call strokes C, and Key with 0xA2 releases the same Ctrl by its virtual
  // key code.
  EXPECT_EQ(library.Scan(0x1D, true, false), 1);
  EXPECT_EQ(library.Scan(0x2E, true, true), 1);
  EXPECT_EQ(library.Key(0xA2, 1, false, true), 1);
  EXPECT_EQ(library.Button(3, 1, true, true), 1);
  EXPECT_EQ(library.Move(4, -1, false), 1);
  EXPECT_EQ(library.Wheel(-240), 1);
  // Compared without waiting, since injected input is written before the library call returns.
  EXPECT_EQ(m_fake.Keyboard(), (std::vector<WrittenEvent>{{EV_KEY, KEY_LEFTCTRL, 1}, {EV_KEY, KEY_C, 1},
                                                          {EV_KEY, KEY_C, 0}, {EV_KEY, KEY_LEFTCTRL, 0}}));
  // Button 3 is the first side button, a move gives one event per axis, and at 120 units a notch
  // -240 turns into -2.
  EXPECT_EQ(m_fake.Mouse(), (std::vector<WrittenEvent>{{EV_KEY, BTN_SIDE, 1}, {EV_KEY, BTN_SIDE, 0},
                                                       {EV_REL, REL_X, 4}, {EV_REL, REL_Y, -1},
                                                       {EV_REL, REL_WHEEL, -2}}));
}

TEST_F(LinuxMousePeersTest, AnUnplugLetsTheMouseGoAndReleasesEveryKey) {
  Start();
  InputSimulationLibrary& library = InputSimulationLibrary::Instance();
  ASSERT_EQ(library.Scan(0x1D, true, false), 1);
  ASSERT_EQ(library.Button(0, 1, true, false), 1);
  m_fake.Unplug(2, {4, 5}, kAddress);
  // Nothing rescans in the background here, so the test has to ask before it can expect the mouse
  // to be let go.
  m_peers.Rescan();
  EXPECT_TRUE(m_peers.TakenNodes().empty());
  EXPECT_FALSE(m_peers.UsbDeviceOpen());
  // The fake's own counts show that the handles were really closed and not merely forgotten by the
  // peers.
  EXPECT_EQ(m_fake.OpenNodes(), 0u);
  EXPECT_EQ(m_fake.OpenUsbDevices(), 0u);
  EXPECT_EQ(m_fake.Keyboard().back(), (WrittenEvent{EV_KEY, KEY_LEFTCTRL, 0}));
  EXPECT_EQ(m_fake.Mouse().back(), (WrittenEvent{EV_KEY, BTN_LEFT, 0}));
  // It comes back.
  m_fake.AddUsbDevice(2, 0x320F, 0x2003, kAddress, {{4, 0, true}, {5, 1, false}});
  // Port, ids and address are those of the first mouse, and nothing remembered about it may keep
  // the new one from being taken.
  m_peers.Rescan();
  EXPECT_THAT(m_peers.TakenNodes(), ElementsAre("event5"));
  EXPECT_TRUE(m_peers.UsbDeviceOpen());
}

// What the mouse's key node and the library pressed goes up at its unplug, and nothing else:
// a button another mouse's stack holds stays down.
TEST_F(LinuxMousePeersTest, AnUnplugReleasesOnlyWhatTheMousesComponentsPressed) {
  Start();
  ASSERT_TRUE(m_fake.Report(5, {{EV_KEY, KEY_A, 1}}));
  // The next key takes another path, through the library, so waiting until A is out fixes the
  // order that the exact list below expects.
  ASSERT_TRUE(KeyboardIs({{EV_KEY, KEY_A, 1}}));
  ASSERT_EQ(InputSimulationLibrary::Instance().Scan(0x1D, true, false), 1);
  // Pressed on the devices directly, past the peers, so it is not theirs to release.
  ASSERT_TRUE(m_devices.Button(BTN_RIGHT, true).IsOk());  // another mouse's drag
  m_fake.Unplug(2, {4, 5}, kAddress);
  m_peers.Rescan();
  // Each key goes up exactly once, first the one from the key node and then the one from the
  // library. The right button below shows a press and no release.
  EXPECT_EQ(m_fake.Keyboard(), (std::vector<WrittenEvent>{{EV_KEY, KEY_A, 1}, {EV_KEY, KEY_LEFTCTRL, 1},
                                                          {EV_KEY, KEY_A, 0}, {EV_KEY, KEY_LEFTCTRL, 0}}));
  EXPECT_EQ(m_fake.Mouse(), (std::vector<WrittenEvent>{{EV_KEY, BTN_RIGHT, 1}}));
}

// A quick replug in the same port, with no rescan while the mouse was out: the port's name is
// the same, the handle on the old device is dead, and the address is new or, rarely, the same.
TEST_F(LinuxMousePeersTest, AReplugInTheSamePortGetsTheNewDevicesHandle) {
  Start();
  SendReportMap();
  // A request without data. It tells only whether the transfer worked and leaves GetLastError for
  // the caller to read.
  const auto transfer = [&] {
    const std::uint8_t start[8] = {0x40, 0x01, 0, 0, 0, 0, 0, 0};
    DWORD returned = 0;
    return DeviceIoControl(m_hid, IOCTL_HIDFILTR_CONTROL_TRANSFER, const_cast<std::uint8_t*>(start), 8, nullptr, 0,
                           &returned, nullptr) != FALSE;
  };
  const auto replug = [&](std::uint8_t from, std::uint8_t to) {
    // Taken before the unplug, so the wait ends on this disconnect and not on an earlier one.
    // Adding the new device sooner could let it appear before the old node's reader had finished.
    const std::size_t ended = m_fake.Disconnects();
    m_fake.Unplug(2, {4, 5}, from);
    ASSERT_TRUE(WaitFor([&] { return m_fake.Disconnects() > ended; }));  // the key node's reader saw it go
    m_fake.AddUsbDevice(2, 0x320F, 0x2003, to, {{4, 0, true}, {5, 1, false}});
  };
  {
    SCOPED_TRACE("a new address");
    replug(kAddress, 8);
    // The changed address is enough for the rescan to open the new device, so the very first
    // transfer works.
    m_peers.Rescan();
    EXPECT_TRUE(transfer());
    EXPECT_EQ(m_fake.Transfers(8).size(), 1u);
  }
  {
    SCOPED_TRACE("the same address again: the failed transfer tells");
    replug(8, 8);
    // Has to come before the rescan. Port, ids and address all look unchanged, and only this
    // failure on the dead handle makes the rescan open the device anew.
    EXPECT_FALSE(transfer());
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    m_peers.Rescan();
    EXPECT_TRUE(transfer());
    EXPECT_EQ(m_fake.Transfers(8).size(), 1u);  // the new device's own
  }
  // After two replugs a single handle is open, so both dead ones were closed.
  EXPECT_EQ(m_fake.OpenUsbDevices(), 1u);
}

TEST_F(LinuxMousePeersTest, StopLetsEverythingGoAndTheComponentsAreMissing) {
  Start();
  m_peers.Stop();
  // The grab matters as much as the open handle: while one program holds it, the node's events
  // reach nobody else.
  EXPECT_TRUE(m_fake.Grabbed().empty());
  EXPECT_EQ(m_fake.OpenNodes(), 0u);
  EXPECT_EQ(m_fake.OpenUsbDevices(), 0u);
  EXPECT_FALSE(InputSimulationLibrary::Instance().IsPresent());
  EXPECT_EQ(Open(L"\\\\.\\KbFiltr_Orv"), INVALID_HANDLE_VALUE);
}

TEST_F(LinuxMousePeersTest, WithoutVirtualDevicesNothingIsTakenAndTheComponentsAreMissing) {
  m_fake.DenyVirtualDevices(true);
  EXPECT_FALSE(m_devices.Open(m_fake).IsOk());
  EXPECT_FALSE(m_peers.Start(LinuxMousePeers::RescanThread::No).IsOk());
  // Start has to fail before it opens a node. A key node grabbed with no virtual keyboard to write
  // to would swallow its keys.
  EXPECT_TRUE(m_fake.Opened().empty());
  EXPECT_EQ(Open(L"\\\\.\\KbFiltr_Orv"), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(InputSimulationLibrary::Instance().IsPresent());
}

TEST_F(LinuxMousePeersTest, AMouseWhoseUsbDeviceIsDeniedStillHasItsKeysFiltered) {
  m_fake.DenyUsb(true);
  Start();
  // A denied USB device does not make Start fail. The key node is still taken, the HID filter
  // still accepts its map, and only control transfers fail.
  EXPECT_FALSE(m_peers.UsbDeviceOpen());
  EXPECT_THAT(m_peers.TakenNodes(), ElementsAre("event5"));
  SendReportMap();
  const std::uint8_t start[8] = {0x40, 0x01, 0, 0, 0, 0, 0, 0};
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(m_hid, IOCTL_HIDFILTR_CONTROL_TRANSFER, const_cast<std::uint8_t*>(start), 8, nullptr, 0,
                               &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
}

}  // namespace
}  // namespace corvane::peers
