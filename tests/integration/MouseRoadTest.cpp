// The mouse end to end on the simulated machine with the real skin and the real mouse filter:
// a profile's assignments reach the three drivers, a button press comes out as key strokes, a
// macro plays with its delays, the DPI button moves the page and the profile, and replugs and
// the exit leave the kernel clean.

#include "tests/integration/ProgramFixture.h"

#include "device/CLumoraMouseDevice.h"
#include "platform/os/TextConvert.h"
#include "platform/peers/InputSimulationLibrary.h"
#include "platform/peers/ProgramPeers.h"
#include "platform/ui/CSliderUI.h"
#include "shell/MouseFilterEntry.h"
#include "sim/SimMouse.h"

#include <gmock/gmock.h>
#include <json/json.h>

#include <fstream>
#include <set>
#include <sstream>

namespace integration {
namespace {

using corvane::peers::InputEvent;
using corvane::peers::InputSimulationLibrary;
using Kind = corvane::peers::InputEvent::Kind;

Json::Value ReadJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  (void)Json::parseFromStream(builder, in, &root, &errors);
  return root;
}

class MouseRoad : public ProgramTest {
protected:
  const char* MachineKinds() const override { return "mouse"; }
  void BeforeWindow() override {
    corvane::peers::InstallProgramPeers();
    ASSERT_TRUE(m_machine->HostMouseFilter(MouseFilterEntryPoint()).IsOk());
    InputSimulationLibrary::Instance().ClearEvents();
  }
  void TearDown() override {
    ProgramTest::TearDown();
    corvane::peers::UninstallProgramPeers();
  }
  corvane::sim::SimMouse& Sim() { return *m_machine->Mouse(); }
  CLumoraMouseDevice* Mouse() { return dynamic_cast<CLumoraMouseDevice*>(DeviceOf(kMouseItem)); }
  std::filesystem::path UserFolder() { return corvane::os::WideToUtf8(Mouse()->GetUserDataFolder().Str()); }
  std::filesystem::path ProfilePath() { return corvane::os::WideToUtf8(Mouse()->GetProfilePath().Str()); }
  // The user's profile: the default one with key 4 (back, filter button 3) as LCtrl + C (or
  // playing macro 0) and the right button playing macro 0 once.
  void WriteUserData(bool macroOnKey4 = false) {
    const std::filesystem::path folder = UserFolder();
    std::filesystem::create_directories(folder);
    Json::Value root = ReadJson(std::filesystem::path(CORVANE_SOURCE_DIR) / "DefaultData" / "mouse.Json");
    root["Device"][0]["KeyList"][4]["Assignment"] = macroOnKey4 ? (0x70 << 16) : (0x20 << 16) | (0x01 << 8) | 0x06;
    root["Device"][0]["KeyList"][1]["Assignment"] = (0x70 << 16);
    root["Device"][0]["KeyList"][10]["Assignment"] = (0x30 << 16) | (0xE9 << 8);  // Ctrl stroke: volume up
    root["Device"][0]["KeyList"][12]["Assignment"] = (0xA0 << 16);                // consumer key: disabled
    Mouse()->BuildProfilePath();
    std::ofstream(ProfilePath()) << root;
    std::ofstream(folder / "macro.config") << R"({"MacroInfo":[{"Guid":"m0","Name":"A"}]})";
    std::ofstream(folder / "m0.mac") << R"({"Events":[{"Action":"down","Type":10,"Button":4,"Delay":"100"},)"
                                        R"({"Action":"up","Type":10,"Button":4,"Delay":"10"}]})";
  }
  bool Opened() {
    CLumoraMouseDevice* mouse = Mouse();
    return mouse != nullptr && mouse->DriverTablesSent() && mouse->IsMacroThreadRunning();
  }
  std::vector<InputEvent> Injected() { return InputSimulationLibrary::Instance().Events(); }
  bool HasInjected(const std::vector<InputEvent>& want) {
    std::vector<InputEvent> got;
    for (const InputEvent& e : Injected())
      if (e.kind == Kind::ScanDown || e.kind == Kind::ScanUp) got.push_back({e.kind, e.code, 0, 0, 0});
    return got == want;
  }
};

TEST_F(MouseRoad, AssignmentsMacrosAndTheDpiButtonOnTheRealFilter) {
  ASSERT_NE(Mouse(), nullptr);
  WriteUserData();
  ASSERT_TRUE(Sim().Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Opened(); }, 2000));
  // The sensor holds the stages' colours and the stage-count bits.
  EXPECT_EQ(Sim().Register(1, 0x03) >> 4, 4);
  EXPECT_EQ(Sim().Register(1, 0x04) >> 4, 8);
  EXPECT_EQ(Sim().Register(1, 0x08) >> 6, 1);

  // Button 4 comes out as LCtrl + C; the class driver never sees it.
  InputSimulationLibrary::Instance().ClearEvents();
  ASSERT_TRUE(Sim().PressButton(3, true));
  ASSERT_TRUE(RunUntil([&] { return HasInjected({{Kind::ScanDown, 0x1D, 0, 0, 0}, {Kind::ScanDown, 0x2E, 0, 0, 0}}); },
                       500));
  ASSERT_TRUE(Sim().PressButton(3, false));
  ASSERT_TRUE(RunUntil([&] {
    return HasInjected({{Kind::ScanDown, 0x1D, 0, 0, 0}, {Kind::ScanDown, 0x2E, 0, 0, 0}, {Kind::ScanUp, 0x2E, 0, 0, 0},
                        {Kind::ScanUp, 0x1D, 0, 0, 0}});
  }, 500));
  EXPECT_EQ(Sim().ButtonPacketsWithFlags(0x00C0), 0u);
  // The left button still works as itself.
  ASSERT_TRUE(Sim().PressButton(0, true));
  ASSERT_TRUE(Sim().PressButton(0, false));
  EXPECT_EQ(Sim().ButtonPacketsWithFlags(0x0003), 2u);

  // The mouse's left-Ctrl stroke becomes volume up; its left-Windows stroke passes; its consumer
  // key is taken out.
  InputSimulationLibrary::Instance().ClearEvents();
  ASSERT_TRUE(Sim().StrokeKey(0, true));
  ASSERT_TRUE(Sim().StrokeKey(0, false));
  ASSERT_TRUE(RunUntil([&] { return HasInjected({{Kind::ScanDown, 0x130, 0, 0, 0}, {Kind::ScanUp, 0x130, 0, 0, 0}}); },
                       500));
  ASSERT_TRUE(Sim().StrokeKey(1, true));
  ASSERT_TRUE(Sim().StrokeKey(1, false));
  EXPECT_EQ(Sim().PassedKeys(),
            (std::vector<corvane::sim::SimMouse::PassedKey>{{0x5B, 2}, {0x5B, 3}}));
  ASSERT_TRUE(Sim().SendConsumerKey(true));
  ASSERT_TRUE(Sim().SendConsumerKey(false));
  EXPECT_TRUE(Sim().PassedConsumerReports().empty());

  // The right button plays macro 0: A, 100 ms, A up.
  InputSimulationLibrary::Instance().ClearEvents();
  ASSERT_TRUE(Sim().PressButton(1, true));
  ASSERT_TRUE(Sim().PressButton(1, false));
  ASSERT_TRUE(RunUntil([&] { return HasInjected({{Kind::ScanDown, 0x1E, 0, 0, 0}}); }, 500));
  const std::uint64_t down = Now();
  ASSERT_TRUE(RunUntil([&] { return HasInjected({{Kind::ScanDown, 0x1E, 0, 0, 0}, {Kind::ScanUp, 0x1E, 0, 0, 0}}); },
                       500));
  EXPECT_GE(Now() - down, 100u);  // at least the macro's delay (seven steps of 15 ms)

  // The DPI button while button 4 is held: the page follows, the profile is rewritten once, and
  // the tables the stage change rewrites leave the held stroke down until the button comes up.
  InputSimulationLibrary::Instance().ClearEvents();
  ASSERT_TRUE(Sim().PressButton(3, true));
  ASSERT_TRUE(RunUntil([&] { return HasInjected({{Kind::ScanDown, 0x1D, 0, 0, 0}, {Kind::ScanDown, 0x2E, 0, 0, 0}}); },
                       500));
  const std::filesystem::path profile = ProfilePath();
  const int before = ReadJson(profile)["Device"][0]["DPIStages"]["StageActive"].asInt();
  Sim().SetRegister(0, 0x02, static_cast<std::uint8_t>(before));
  Sim().PressDpiButton();
  ASSERT_TRUE(RunUntil([&] { return Mouse()->GetActiveDpiStage() == (before + 1) % 4; }, 3000));
  EXPECT_EQ(ReadJson(profile)["Device"][0]["DPIStages"]["StageActive"].asInt(), (before + 1) % 4);
  RunFor(100);
  EXPECT_TRUE(HasInjected({{Kind::ScanDown, 0x1D, 0, 0, 0}, {Kind::ScanDown, 0x2E, 0, 0, 0}}));
  EXPECT_EQ(InputSimulationLibrary::Instance().HeldScans(), (std::set<std::int32_t>{0x1D, 0x2E}));
  ASSERT_TRUE(Sim().PressButton(3, false));
  ASSERT_TRUE(RunUntil([&] {
    return HasInjected({{Kind::ScanDown, 0x1D, 0, 0, 0}, {Kind::ScanDown, 0x2E, 0, 0, 0}, {Kind::ScanUp, 0x2E, 0, 0, 0},
                        {Kind::ScanUp, 0x1D, 0, 0, 0}});
  }, 500));
  // Once: the re-reads that follow find the stage already taken over and write nothing.
  const auto written = std::filesystem::last_write_time(profile);
  RunFor(1500);
  EXPECT_EQ(std::filesystem::last_write_time(profile), written);
  auto* slider = static_cast<CSliderUI*>(Find((L"DPI_slider_" + std::to_wstring((before + 1) % 4)).c_str()));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetForeImage(), L"Control/SliderBar_BK3.png");
}

TEST_F(MouseRoad, MouseButtonFourPlaysItsMacroWithItsDelays) {
  ASSERT_NE(Mouse(), nullptr);
  WriteUserData(true);
  ASSERT_TRUE(Sim().Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Opened(); }, 2000));
  InputSimulationLibrary::Instance().ClearEvents();
  ASSERT_TRUE(Sim().PressButton(3, true));
  ASSERT_TRUE(Sim().PressButton(3, false));
  ASSERT_TRUE(RunUntil([&] { return HasInjected({{Kind::ScanDown, 0x1E, 0, 0, 0}}); }, 500));
  const std::uint64_t down = Now();
  ASSERT_TRUE(RunUntil([&] { return HasInjected({{Kind::ScanDown, 0x1E, 0, 0, 0}, {Kind::ScanUp, 0x1E, 0, 0, 0}}); },
                       500));
  EXPECT_GE(Now() - down, 100u);  // the macro's delay
  EXPECT_EQ(Sim().ButtonPacketsWithFlags(0x00C0), 0u);  // the class driver never sees the button
}

TEST_F(MouseRoad, HundredReplugsThenTheExitLeavesTheKernelClean) {
  ASSERT_NE(Mouse(), nullptr);
  WriteUserData();
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(Sim().Plug().IsOk());
    if (i % 25 == 0) {
      ASSERT_TRUE(RunUntil([&] { return Opened(); }, 2000)) << i;
    }
    RunFor(i % 7);
    Sim().Unplug();
  }
  ASSERT_TRUE(Sim().Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Opened(); }, 2000));
  // Inside a register sequence: the mouse goes away; nothing hangs.
  Sim().SetTransferHook(3, [this] { Sim().Unplug(); });
  Mouse()->WriteLightSettings(0, 0, 0, 0, 0);
  EXPECT_FALSE(Sim().IsPlugged());
  ASSERT_TRUE(Sim().Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Opened(); }, 2000));
  // Unplugged in the middle of a macro that outlasts the unplug: it plays on holding A, and the
  // next arrival, which restarts the playback thread, ends it; the program itself lets go of A.
  std::ofstream(UserFolder() / "m0.mac") << R"({"Events":[{"Action":"down","Type":10,"Button":4,"Delay":"60000"},)"
                                            R"({"Action":"up","Type":10,"Button":4,"Delay":"10"}]})";
  InputSimulationLibrary::Instance().SetClearReleasesKeys(false);
  InputSimulationLibrary::Instance().ClearEvents();
  ASSERT_TRUE(Sim().PressButton(1, true));
  ASSERT_TRUE(Sim().PressButton(1, false));
  ASSERT_TRUE(RunUntil([&] { return HasInjected({{Kind::ScanDown, 0x1E, 0, 0, 0}}); }, 500));
  Sim().Unplug();
  RunFor(500);
  EXPECT_EQ(InputSimulationLibrary::Instance().HeldScans(), std::set<std::int32_t>{0x1E});
  ASSERT_TRUE(Sim().Plug().IsOk());
  // The open follows the arrival by 500 ms.
  EXPECT_TRUE(RunUntil([&] { return InputSimulationLibrary::Instance().HeldScans().empty(); }, 2000));
  EXPECT_TRUE(HasInjected({{Kind::ScanDown, 0x1E, 0, 0, 0}, {Kind::ScanUp, 0x1E, 0, 0, 0}}));
  CLumoraMouseDevice* mouse = Mouse();
  DestroyWindow(m_window->GetHWND());
  Pump();
  EXPECT_FALSE(mouse->DriverTablesSent());  // the exit reset ran
  m_window.reset();
  EXPECT_TRUE(m_machine->ShutDownKernel().IsOk());
  EXPECT_THAT(corvane::sim::SimulatedMachine::KernelTeardownProblems(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace integration
