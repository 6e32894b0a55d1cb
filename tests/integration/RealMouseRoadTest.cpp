// The mouse end to end on a fake real machine, with the real skin and the real mouse filter: the
// mouse's event nodes, USB device and uinput are fakes, its HID interfaces the simulated mouse's.
// Remaps and macros come out of the virtual devices, sensor settings go out as control
// transfers, the filter's rate and speed change the motion, an unplug releases every key, and
// nothing stays held once the program ends.

#include "tests/integration/ProgramFixture.h"

#include "device/CLumoraMouseDevice.h"
#include "platform/input/VirtualDevices.h"
#include "platform/kernel/LinuxMouseStacks.h"
#include "platform/os/TextConvert.h"
#include "platform/peers/LinuxMousePeers.h"
#include "shell/MouseFilterEntry.h"
#include "sim/SimMouse.h"
#include "tests/platform/input/FakeInputSystem.h"

#include <gmock/gmock.h>
#include <json/json.h>

#include <fstream>

namespace integration {
namespace {

using corvane::input::test::FakeInputSystem;
using corvane::input::test::WrittenEvent;

constexpr std::uint8_t kAddress = 7;
constexpr unsigned kPointer = 4;
constexpr unsigned kKeys = 5;
constexpr unsigned kForeign = 6;
constexpr std::uint8_t kCurrentStageRegister = 0x02;  // bank 0

Json::Value ReadJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  (void)Json::parseFromStream(builder, in, &root, &errors);
  return root;
}

class RealMouseRoad : public ProgramTest {
protected:
  const char* MachineKinds() const override { return "mouse"; }
  void BeforeWindow() override {
    m_fake.AddUsbDevice(2, 0x320F, 0x2003, kAddress, {{kPointer, 0, true}, {kKeys, 1, false}});
    m_fake.AddUsbDevice(3, 0x046D, 0xC077, 9, {{kForeign, 0, true}});  // the user's own mouse
    // As the start-up does: the components exist before the mouse page binds the input library.
    ASSERT_TRUE(m_devices.Open(m_fake).IsOk());
    ASSERT_TRUE(m_stacks.Start(MouseFilterEntryPoint(), corvane::kernel::LinuxMouseStacks::RescanThread::No).IsOk());
    ASSERT_TRUE(m_peers.Start(corvane::peers::LinuxMousePeers::RescanThread::No).IsOk());
  }
  void TearDown() override {
    ProgramTest::TearDown();
    m_peers.Stop();
    EXPECT_TRUE(m_stacks.Stop().IsOk());
    m_devices.Close();
    // After the program ends nothing of the machine is held, and the user's mouse was never opened.
    EXPECT_TRUE(m_fake.Grabbed().empty());
    EXPECT_EQ(m_fake.OpenNodes(), 0u);
    EXPECT_EQ(m_fake.OpenUsbDevices(), 0u);
    EXPECT_EQ(m_fake.VirtualDeviceCount(), 0u);
    EXPECT_THAT(m_fake.Opened(), ::testing::Not(::testing::Contains("event6")));
  }
  corvane::sim::SimMouse& Sim() { return *m_machine->Mouse(); }
  CLumoraMouseDevice* Mouse() { return dynamic_cast<CLumoraMouseDevice*>(DeviceOf(kMouseItem)); }
  // Key 4 (back) as LCtrl + C or playing macro 0; macro 0 is A, the delay, A up.
  void WriteUserData(bool macroOnKey4, int macroDelayMs = 100) {
    const std::filesystem::path folder = corvane::os::WideToUtf8(Mouse()->GetUserDataFolder().Str());
    std::filesystem::create_directories(folder);
    Json::Value root = ReadJson(std::filesystem::path(CORVANE_SOURCE_DIR) / "DefaultData" / "mouse.Json");
    root["Device"][0]["KeyList"][4]["Assignment"] = macroOnKey4 ? (0x70 << 16) : (0x20 << 16) | (0x01 << 8) | 0x06;
    // The sensor is at the profile's stage, as the program left it: the page's reads of the
    // sensor's state then find nothing new, and never put the profile's report rate and speed
    // back over a test's own, however much time the test takes.
    m_fake.SetRegister(kAddress, 0, kCurrentStageRegister,
                       static_cast<std::uint8_t>(root["Device"][0]["DPIStages"]["StageActive"].asUInt()));
    Mouse()->BuildProfilePath();
    std::ofstream(corvane::os::WideToUtf8(Mouse()->GetProfilePath().Str())) << root;
    std::ofstream(folder / "macro.config") << R"({"MacroInfo":[{"Guid":"m0","Name":"A"}]})";
    std::ofstream(folder / "m0.mac") << R"({"Events":[{"Action":"down","Type":10,"Button":4,"Delay":")"
                                     << macroDelayMs << R"("},{"Action":"up","Type":10,"Button":4,"Delay":"10"}]})";
  }
  // The mouse arrives: its HID interfaces on the simulated bus, its nodes and USB device taken.
  void PlugAndOpen() {
    ASSERT_TRUE(Sim().Plug().IsOk());
    // The simulated mouse's plug put its own sensor behind the HID filter; starting the
    // components again, before the mouse opens, puts the fake USB device back.
    m_peers.Stop();
    ASSERT_TRUE(m_peers.Start(corvane::peers::LinuxMousePeers::RescanThread::No).IsOk());
    ASSERT_TRUE(RunUntil([&] { return Mouse() != nullptr && Mouse()->DriverTablesSent() && Mouse()->IsMacroThreadRunning(); },
                         2000));
  }
  // What a report makes passes through the node's reader, a thread of its own that the virtual
  // clock does not wait for: so the wait is bounded in real time, by a guard a healthy run never
  // reaches however slow the machine. Meanwhile the window's messages run and the clock moves a
  // millisecond a step, for the program's own polls on the way (the macro thread's).
  template <typename Cond>
  bool Arrives(Cond cond) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(corvane::input::test::kIoGuardMs);
    for (;;) {
      Pump();
      if (cond()) return true;
      if (std::chrono::steady_clock::now() > guard) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
  }
  bool KeyboardIs(const std::vector<WrittenEvent>& want) {
    return Arrives([&] { return m_fake.Keyboard() == want; });
  }
  std::vector<WrittenEvent> MouseEvents(std::uint16_t type) {
    std::vector<WrittenEvent> out;
    for (const WrittenEvent& e : m_fake.Mouse())
      if (e.type == type) out.push_back(e);
    return out;
  }
  bool MotionArrived(std::size_t n) {
    return Arrives([&] { return MouseEvents(EV_REL).size() >= n; });
  }
  // A left click after what was sent before it: the node's reports are handled in order, so
  // once the click is out of the virtual mouse, everything before it has been handled too.
  bool LeftClickFence() {
    if (!m_fake.Report(kPointer, {{EV_KEY, BTN_LEFT, 1}}) || !m_fake.Report(kPointer, {{EV_KEY, BTN_LEFT, 0}}))
      return false;
    return Arrives([&] {
      const std::vector<WrittenEvent> keys = MouseEvents(EV_KEY);
      return !keys.empty() && keys.back() == WrittenEvent{EV_KEY, BTN_LEFT, 0};
    });
  }

  FakeInputSystem m_fake;
  corvane::input::VirtualDevices m_devices;
  corvane::kernel::LinuxMouseStacks m_stacks{m_fake, m_devices, {{0x320F, 0x2003}}};
  corvane::peers::LinuxMousePeers m_peers{m_fake, m_devices, {{0x320F, 0x2003}}};
};

TEST_F(RealMouseRoad, ButtonFourGivenCtrlCComesOutOfTheVirtualKeyboardAndNotTheMouse) {
  ASSERT_NE(Mouse(), nullptr);
  WriteUserData(false);
  PlugAndOpen();
  EXPECT_THAT(m_stacks.PluggedNodes(), ::testing::ElementsAre("event4"));
  EXPECT_THAT(m_fake.Grabbed(), ::testing::UnorderedElementsAre("event4", "event5"));
  m_fake.ClearWritten();
  ASSERT_TRUE(m_fake.Report(kPointer, {{EV_KEY, BTN_SIDE, 1}}));
  ASSERT_TRUE(KeyboardIs({{EV_KEY, KEY_LEFTCTRL, 1}, {EV_KEY, KEY_C, 1}}));
  ASSERT_TRUE(m_fake.Report(kPointer, {{EV_KEY, BTN_SIDE, 0}}));
  ASSERT_TRUE(KeyboardIs({{EV_KEY, KEY_LEFTCTRL, 1}, {EV_KEY, KEY_C, 1}, {EV_KEY, KEY_C, 0}, {EV_KEY, KEY_LEFTCTRL, 0}}));
  // The left button still works as itself; nothing of button 4 reached the virtual mouse.
  ASSERT_TRUE(LeftClickFence());
  EXPECT_EQ(MouseEvents(EV_KEY), (std::vector<WrittenEvent>{{EV_KEY, BTN_LEFT, 1}, {EV_KEY, BTN_LEFT, 0}}));
}

TEST_F(RealMouseRoad, AMacroWithItsDelayPlaysThroughTheVirtualKeyboard) {
  ASSERT_NE(Mouse(), nullptr);
  WriteUserData(true);
  PlugAndOpen();
  m_fake.ClearWritten();
  ASSERT_TRUE(m_fake.Report(kPointer, {{EV_KEY, BTN_SIDE, 1}}));
  ASSERT_TRUE(m_fake.Report(kPointer, {{EV_KEY, BTN_SIDE, 0}}));
  ASSERT_TRUE(KeyboardIs({{EV_KEY, KEY_A, 1}}));
  // The macro's own delay runs on the virtual clock, which moves while the test waits.
  const std::uint64_t down = Now();
  ASSERT_TRUE(KeyboardIs({{EV_KEY, KEY_A, 1}, {EV_KEY, KEY_A, 0}}));
  EXPECT_GE(Now() - down, 100u);
  ASSERT_TRUE(LeftClickFence());
  EXPECT_EQ(MouseEvents(EV_KEY), (std::vector<WrittenEvent>{{EV_KEY, BTN_LEFT, 1}, {EV_KEY, BTN_LEFT, 0}}));
}

TEST_F(RealMouseRoad, SensorSettingsGoOutAsControlTransfersOnTheUsbDevice) {
  ASSERT_NE(Mouse(), nullptr);
  WriteUserData(false);
  PlugAndOpen();
  // The profile's stage colours and stage-count bits reached the sensor at the open.
  EXPECT_EQ(m_fake.Register(kAddress, 1, 0x03) >> 4, 4);
  EXPECT_EQ(m_fake.Register(kAddress, 1, 0x08) >> 6, 1);
  // A DPI change: the register sequence, with the bits it does not own kept.
  m_fake.SetRegister(kAddress, 1, 0x04, 0x95);
  m_fake.SetRegister(kAddress, 1, 0x08, 0x41);
  const std::size_t before = m_fake.Transfers(kAddress).size();
  EXPECT_EQ(Mouse()->HidChannel().WriteStageDpi(2, 20), 1);
  const std::vector<corvane::input::UsbSetup> all = m_fake.Transfers(kAddress);
  std::vector<std::array<unsigned, 4>> got;  // request type, request, register, value
  for (std::size_t i = before; i < all.size(); ++i)
    got.push_back({all[i].requestType, all[i].request, all[i].index & 0xFFu, static_cast<unsigned>(all[i].index >> 8)});
  const std::vector<std::array<unsigned, 4>> want = {
      {0x40, 1, 0, 0},    {0x40, 1, 0x09, 0x5A}, {0xC0, 1, 0x10, 0}, {0xC0, 1, 0x11, 0},
      {0x40, 1, 0x7F, 1}, {0xC0, 1, 0x04, 0},    {0xC0, 1, 0x08, 0}, {0x40, 1, 0x04, 0x94},
      {0x40, 1, 0x08, 0x49}, {0x40, 1, 0x7F, 0}, {0x40, 1, 0x09, 0}, {0x40, 6, 0, 0}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(m_fake.Register(kAddress, 1, 0x04), 0x94);
  EXPECT_EQ(m_fake.Register(kAddress, 1, 0x08), 0x49);
}

TEST_F(RealMouseRoad, ReportRateThinningAndSpeedScalingChangeTheMotionOfTheVirtualMouse) {
  ASSERT_NE(Mouse(), nullptr);
  WriteUserData(false);
  PlugAndOpen();
  EXPECT_EQ(Mouse()->InputChannel().SetSpeedScale(1.0), 0);
  EXPECT_EQ(Mouse()->InputChannel().SetReportRate(2), 0);  // half the reports
  m_fake.ClearWritten();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(m_fake.Report(kPointer, {{EV_REL, REL_X, 3}}));
  ASSERT_TRUE(LeftClickFence());  // a click is never thinned and carries no motion
  EXPECT_EQ(MouseEvents(EV_REL), (std::vector<WrittenEvent>{{EV_REL, REL_X, 3}, {EV_REL, REL_X, 6}}));

  EXPECT_EQ(Mouse()->InputChannel().SetReportRate(3), 0);
  EXPECT_EQ(Mouse()->InputChannel().SetSpeedScale(1.5), 0);
  m_fake.ClearWritten();
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(m_fake.Report(kPointer, {{EV_REL, REL_X, 1}}));
  ASSERT_TRUE(MotionArrived(2));
  EXPECT_EQ(MouseEvents(EV_REL), (std::vector<WrittenEvent>{{EV_REL, REL_X, 1}, {EV_REL, REL_X, 2}}));
}

TEST_F(RealMouseRoad, AnUnplugMidMacroReleasesEveryKey) {
  ASSERT_NE(Mouse(), nullptr);
  WriteUserData(true, 5000);
  PlugAndOpen();
  m_fake.ClearWritten();
  ASSERT_TRUE(m_fake.Report(kPointer, {{EV_KEY, BTN_SIDE, 1}}));
  ASSERT_TRUE(m_fake.Report(kPointer, {{EV_KEY, BTN_SIDE, 0}}));
  ASSERT_TRUE(KeyboardIs({{EV_KEY, KEY_A, 1}}));
  m_fake.Unplug(2, {kPointer, kKeys}, kAddress);
  m_stacks.Rescan();
  m_peers.Rescan();
  EXPECT_TRUE(m_stacks.PluggedNodes().empty());
  EXPECT_TRUE(m_peers.TakenNodes().empty());
  EXPECT_EQ(m_fake.Keyboard(), (std::vector<WrittenEvent>{{EV_KEY, KEY_A, 1}, {EV_KEY, KEY_A, 0}}));
  EXPECT_TRUE(m_fake.Grabbed().empty());
  EXPECT_EQ(m_fake.OpenNodes(), 0u);
}

}  // namespace
}  // namespace integration

namespace integration {
namespace {

// A mouse grabbed with nowhere to send its input would be lost to the user.
TEST(LinuxMouseStacks, WithoutAVirtualMouseNoNodeIsTaken) {
  FakeInputSystem fake;
  fake.AddUsbDevice(2, 0x320F, 0x2003, kAddress, {{kPointer, 0, true}});
  fake.DenyVirtualDevices(true);
  corvane::input::VirtualDevices devices;
  EXPECT_FALSE(devices.Open(fake).IsOk());
  corvane::kernel::LinuxMouseStacks stacks(fake, devices, {{0x320F, 0x2003}});
  EXPECT_FALSE(stacks.Start(MouseFilterEntryPoint(), corvane::kernel::LinuxMouseStacks::RescanThread::No).IsOk());
  EXPECT_TRUE(fake.Opened().empty());
  EXPECT_EQ(stacks.Kernel(), nullptr);
}

// The stacks follow the machine: a mouse that arrives gets one, a vanished one loses it.
TEST(LinuxMouseStacks, ARescanPlugsArrivalsAndUnplugsWhatVanished) {
  FakeInputSystem fake;
  corvane::input::VirtualDevices devices;
  ASSERT_TRUE(devices.Open(fake).IsOk());
  corvane::kernel::LinuxMouseStacks stacks(fake, devices, {{0x320F, 0x2003}});
  ASSERT_TRUE(stacks.Start(MouseFilterEntryPoint(), corvane::kernel::LinuxMouseStacks::RescanThread::No).IsOk());
  EXPECT_TRUE(stacks.PluggedNodes().empty());
  fake.AddUsbDevice(2, 0x320F, 0x2003, kAddress, {{kPointer, 0, true}});
  stacks.Rescan();
  EXPECT_THAT(stacks.PluggedNodes(), ::testing::ElementsAre("event4"));
  EXPECT_THAT(fake.Grabbed(), ::testing::ElementsAre("event4"));
  fake.Unplug(2, {kPointer}, kAddress);
  stacks.Rescan();
  EXPECT_TRUE(stacks.PluggedNodes().empty());
  EXPECT_TRUE(fake.Grabbed().empty());
  EXPECT_TRUE(stacks.Stop().IsOk());
  EXPECT_THAT(corvane::sim::SimulatedMachine::KernelTeardownProblems(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace integration
