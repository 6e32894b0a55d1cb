// The headset on the simulated machine through the real skin: its sound settings changed from
// its page reach the chip library's stand-in, its profile and its page alike, a replug keeps
// them, and its LED reports still reach it.

#include "tests/integration/ProgramFixture.h"

#include "device/AudioConfLib.h"
#include "device/CLumoraHS6533Device.h"
#include "editors/CVoice6533ControlUI.h"
#include "platform/os/TextConvert.h"
#include "platform/peers/AudioConfigLibrary.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CSliderUI.h"
#include "sim/SimHeadset.h"

#include <json/json.h>

#include <fstream>
#include <sstream>

namespace integration {
namespace {

using corvane::peers::AudioConfigLibrary;
using corvane::sim::SimHeadset;

class HeadsetRoad : public ProgramTest {
protected:
  const char* MachineKinds() const override { return "headset"; }
  void BeforeWindow() override {
    corvane::peers::InstallAudioConfigLibrary();
    ResetConfLibBinding();
    corvane::ui::MessageBoxSeam::Clear();
    // The sound card is there when the page starts the audio side.
    ASSERT_TRUE(m_machine->Headset()->Plug().IsOk());
  }
  void TearDown() override {
    ProgramTest::TearDown();
    ResetConfLibBinding();
    corvane::peers::UninstallAudioConfigLibrary();
  }
  CSliderUI* Slider(const wchar_t* name) { return static_cast<CSliderUI*>(Find(name)->GetInterface(L"Slider")); }
  COptionUI* Option(const wchar_t* name) { return static_cast<COptionUI*>(Find(name)->GetInterface(L"Option")); }
  std::optional<double> Chip(const corvane::peers::ConfLibDeviceInfo& device, const wchar_t* name, int channel = -1) {
    return AudioConfigLibrary::Instance().Property(device, name, channel);
  }
  Json::Value Profile(CLumoraHS6533Device& hs) {
    std::ifstream in(corvane::os::WideToUtf8(hs.GetProfilePath().Str()));
    std::stringstream text;
    text << in.rdbuf();
    Json::Value root;
    EXPECT_TRUE(Json::Reader().parse(text.str(), root));
    return root["Device"][0]["SystemSetStages"];
  }
};

TEST_F(HeadsetRoad, SoundSettingsReachTheChipTheProfileAndThePageAndSurviveAReplug) {
  ASSERT_TRUE(RunUntil([&] { return Shown(kHeadsetItem); }, 500));
  auto* hs = dynamic_cast<CLumoraHS6533Device*>(DeviceOf(kHeadsetItem));
  ASSERT_NE(nullptr, hs);
  ASSERT_TRUE(RunUntil([&] { return hs->IsLightThreadRunning(); }, 800)) << "opened";
  EXPECT_TRUE(RunUntil([&] { return m_machine->Headset()->LedReports() > 0; }, 500)) << "the item's ticks show frames";
  ASSERT_TRUE(IsConfLibLoaded());
  EXPECT_EQ(PlaybackDevice().info, SimHeadset::kPlaybackEndpoint);
  EXPECT_EQ(CaptureDevice().info, SimHeadset::kCaptureEndpoint);
  EXPECT_TRUE(corvane::ui::MessageBoxSeam::ShownTexts().empty());

  // What each of the page's actions calls, after the user set the control.
  Option(L"6533_eq_option_5")->Selected(true, false);
  hs->SetEqualizer(5);
  Slider(L"6533_MicIn_slider")->SetValue(37);
  hs->SetVolume();
  Option(L"6533_MicIn_option")->Selected(false, false);
  hs->SetMute();
  for (int k = 0; k < 10; ++k) Slider((L"6533_eq_hz_slider_" + std::to_wstring(k)).c_str())->SetValue(k - 4);
  hs->GetVoiceControl()->SetCustomEqName(L"Mine");
  EXPECT_EQ(hs->SaveCustomEq(), 1);
  Option(L"magic_option_3")->Selected(true, false);
  hs->SetMagicVoiceSelection(3);

  // The chip.
  const auto& capture = SimHeadset::kCaptureEndpoint;
  EXPECT_EQ(Chip(SimHeadset::kPlaybackEndpoint, L"Enable_EQ_GFX"), 1.0);
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(Chip(SimHeadset::kPlaybackEndpoint, (L"EQ_Slider" + std::to_wstring(k)).c_str()), 0.0);
  EXPECT_EQ(Chip(capture, L"VolumeScalarControl"), double{0.37f});
  EXPECT_EQ(Chip(capture, L"MuteControl"), 1.0);
  EXPECT_EQ(Chip(capture, L"MagicVoice_Selection"), 2.0);
  // The profile.
  const Json::Value stages = Profile(*hs);
  EXPECT_EQ(stages["EqType"].asInt(), 5);
  EXPECT_EQ(stages["MicInValue"].asInt(), 37);
  EXPECT_EQ(stages["MicInSelect"].asInt(), 0);
  EXPECT_EQ(stages["MagicType"].asInt(), 3);
  EXPECT_EQ(stages["CustomEqSeletIndex"].asInt(), 0);
  // The page.
  EXPECT_EQ(hs->GetVoiceControl()->GetCustomEqNameAt(0), L"Mine");
  EXPECT_EQ(hs->GetVoiceControl()->GetSelectedCustomEq(), 0);
  EXPECT_FALSE(Option(L"6533_MicIn_option")->IsSelected());

  // The audio page as a picture.
  static_cast<CTabLayoutUI*>(Find(L"device_key_function_switch")->GetInterface(L"TabLayout"))->SelectItem(1);
  RunFor(50);
  const std::filesystem::path picture = std::filesystem::path(CORVANE_BINARY_DIR) / "main-window-headset.png";
  EXPECT_TRUE(m_window->GetPaintManager().SaveSnapshot(picture.string()).IsOk());
  EXPECT_GT(std::filesystem::file_size(picture), 1000u);

  // A replug builds the page anew and opens the headset again: the chip still has its level,
  // and the new page shows it.
  SimHeadset& sim = *m_machine->Headset();
  sim.Unplug();
  ASSERT_TRUE(RunUntil([&] { return !Shown(kHeadsetItem); }, 300));
  ASSERT_TRUE(sim.Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Shown(kHeadsetItem); }, 300));
  hs = dynamic_cast<CLumoraHS6533Device*>(DeviceOf(kHeadsetItem));
  ASSERT_NE(nullptr, hs);
  ASSERT_TRUE(RunUntil([&] { return hs->IsLightThreadRunning(); }, 800));
  EXPECT_EQ(hs->GetSystemSetStages()[5], 37);
  EXPECT_EQ(Slider(L"6533_MicIn_slider")->GetValue(), 37);
  EXPECT_EQ(Profile(*hs)["MicInValue"].asInt(), 37);
  // And its lights still reach it: the entry opens the headset 500 ms after it showed again,
  // then its ticks present frames; one frame is twelve reports.
  std::size_t reports = sim.LedReports();
  EXPECT_TRUE(RunUntil([&] { return sim.LedReports() >= reports + 24; }, 600)) << "the item's ticks after the replug";
  reports = sim.LedReports();
  hs->PresentLightFrame();
  EXPECT_EQ(sim.LedReports(), reports + 12);
  EXPECT_EQ(sim.RefusedLedReports(), 0u);
}


// Replugs at every moment of the entry's life: before its open, right after it, while it ticks.
// Each time the entry opens the headset 500 ms after it showed and its ticks present frames.
TEST_F(HeadsetRoad, EveryReplugStartsTheTicksAgain) {
  SimHeadset& sim = *m_machine->Headset();
  constexpr std::uint64_t kOpenDelayMs = 500;
  constexpr std::uint64_t kUnplugAfterMs[] = {0, 10, 250, 495, 500, 505, 520, 777};
  ASSERT_TRUE(RunUntil([&] { return Shown(kHeadsetItem); }, 500));
  for (const std::uint64_t unplugAfter : kUnplugAfterMs) {
    SCOPED_TRACE(unplugAfter);
    RunFor(unplugAfter);
    sim.Unplug();
    ASSERT_TRUE(RunUntil([&] { return !Shown(kHeadsetItem); }, 300));
    ASSERT_TRUE(sim.Plug().IsOk());
    ASSERT_TRUE(RunUntil([&] { return Shown(kHeadsetItem); }, 300));
    const std::uint64_t shown = Now();
    const std::size_t reports = sim.LedReports();
    // No frame before the open; then frames every tick (ten ticks in 100 ms, some slack).
    RunFor(kOpenDelayMs - 20);
    EXPECT_EQ(sim.LedReports(), reports) << "nothing before the open";
    ASSERT_TRUE(RunUntil([&] { return sim.LedReports() > reports; }, 60)) << "opened " << Now() - shown << " ms after";
    const std::size_t opened = sim.LedReports();
    RunFor(100);
    EXPECT_GE(sim.LedReports(), opened + 8 * 12) << "the entry ticks";
  }
}

}  // namespace
}  // namespace integration
