// The headset's audio start-up and state read against a chip library of the test's own: what
// it calls without a playback device, a failed initialisation, and replies it must not trust.

#include "device/CLumoraHS6533Device.h"

#include "platform/peers/MixerConfLibrary.h"
#include "platform/ui/AfxMessageBox.h"
#include "tests/device/DeviceClassTestSupport.h"
#include "tests/device/FakeConfLib.h"

#include <gtest/gtest.h>

namespace {

using conflib_test::FakeCall;
using conflib_test::FakeConfLib;
using corvane::ui::MessageBoxSeam;
using Headset = device_test::Open<CLumoraHS6533Device>;

class HeadsetAudioStartTest : public ::testing::Test {
protected:
  void SetUp() override {
    conflib_test::InstallFake();
    MessageBoxSeam::Clear();
    MessageBoxSeam::Answer(1);
  }
  void TearDown() override {
    MessageBoxSeam::StopAnswering();
    conflib_test::UninstallFake();
  }
  // A playback and a capture device whose replies come from the table.
  void WithDevices(const wchar_t* captureFeatures) {
    Fake().playback = {{1, 1, 0, 1}};
    Fake().capture = {{2, 2, 0, 1}};
    Fake().replies[L"GetSupportFeature"] = captureFeatures;
  }
  static FakeConfLib& Fake() { return FakeConfLib::Get(); }
  static bool Called(const std::wstring& property) {
    for (const FakeCall& call : Fake().calls)
      if (call.name == property) return true;
    return false;
  }
};

TEST_F(HeadsetAudioStartTest, NoPlaybackDeviceMeansOnlyTheListAndTheCount) {
  Fake().capture = {{2, 2, 0, 1}};
  Headset h(13);
  h.InitDeviceControls();
  EXPECT_EQ(Fake().calls, (std::vector<FakeCall>{{"ConfLibInit", L"", false},
                                                 {"CreateDeviceList", L"", false},
                                                 {"GetDeviceCount", L"0", false}}));
  EXPECT_TRUE(MessageBoxSeam::ShownTexts().empty());
}

TEST_F(HeadsetAudioStartTest, FailedInitialisationIsShownAndTheStartGoesOn) {
  WithDevices(L"0,0,0,0,0,0,0");
  Fake().initResult = 3;
  Headset h(13);
  h.InitDeviceControls();
  EXPECT_EQ(MessageBoxSeam::ShownTexts(), std::vector<std::wstring>{L"ConfLibInit called failed!"});
  EXPECT_TRUE(Called(L"MagicVoice_Selection"));
}

TEST_F(HeadsetAudioStartTest, StateReadTakesOnlyWhatTheChipMayTell) {
  WithDevices(L"0,0,0,0,0,0,0");  // no voice changer to read
  Fake().replies[L"MuteControl"] = L"1";
  Fake().replies[L"VolumeScalarControl"] = L"0.555";
  Fake().replies[L"Enable_MAGICVOICE"] = L"1";
  Fake().replies[L"MagicVoice_Selection"] = L"4";
  Headset h(13);
  h.InitDeviceControls();
  const auto stages = h.GetSystemSetStages();
  EXPECT_EQ(stages[5], 55);  // MicInValue
  EXPECT_EQ(stages[4], 0);   // MicInSelect: muted
  EXPECT_EQ(h.GetMicMute(), 1);
  EXPECT_EQ(stages[0], 0);  // MagicEnable kept: the feature bit is not set
  EXPECT_EQ(stages[1], 0);  // MagicType kept: 4 is no selection
  // Without "GetAAMaxVol" the monitor is not read at all.
  EXPECT_FALSE(Called(L"GetAAMinVol"));

  conflib_test::InstallFake();
  WithDevices(L"131072,0,0,0,0,0,0");
  Fake().replies[L"Enable_MAGICVOICE"] = L"1";
  Fake().replies[L"MagicVoice_Selection"] = L"3";
  Fake().replies[L"GetAAMaxVol"] = L"12";
  Fake().replies[L"AAMuteControl"] = L"0";
  Fake().replies[L"AAVolumeScalarControl"] = L"0.5";
  Headset withFeature(13);
  withFeature.InitDeviceControls();
  EXPECT_EQ(withFeature.GetSystemSetStages()[0], 1);
  EXPECT_EQ(withFeature.GetSystemSetStages()[1], 4);
  EXPECT_EQ(withFeature.GetSystemSetStages()[6], 1);
  EXPECT_EQ(withFeature.GetSystemSetStages()[7], 50);
}

TEST_F(HeadsetAudioStartTest, UnusableRepliesAreFailedReads) {
  struct Row {
    const wchar_t* reply;
    int level;  // -1: the read failed and the level is kept
  };
  const Row rows[] = {
      {L"", -1},     {L"abc", -1},    {L"nan", -1},  {L"1e30", -1}, {L"-0.01", -1}, {L"1.5", -1},
      {L"0.555", 55}, {L"0.29", 29},  {L"0.57", 57}, {L"0.58", 58}, {L"1", 100},    {L"0", 0},
      {FakeConfLib::kFill.c_str(), -1},  // fills its buffer without a terminator
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::wstring(row.reply));
    conflib_test::InstallFake();
    WithDevices(L"0,0,0,0,0,0,0");
    Fake().replies[L"VolumeScalarControl"] = row.reply;
    Fake().replies[L"MuteControl"] = row.reply;
    Headset h(13);
    h.InitDeviceControls();
    EXPECT_EQ(h.GetSystemSetStages()[5], row.level < 0 ? 0 : row.level);
    // Only the whole numbers "0" and "1" are a mute state.
    EXPECT_EQ(h.GetMicMute(), std::wstring(row.reply) == L"1" ? 1 : 0);
    EXPECT_EQ(h.GetSystemSetStages()[4], std::wstring(row.reply) == L"0" ? 1 : 0);
  }
}

TEST_F(HeadsetAudioStartTest, OnTheSoundCardTheMicrophoneStateComesFromItsMixer) {
  auto card = std::make_unique<corvane::peers::InMemoryMixer>();
  using corvane::peers::MixerControl;
  card->SetVolume(MixerControl::CaptureVolume, {{0, 127}, {-1200, 3000}, 47});
  card->SetVolume(MixerControl::PlaybackVolume, {{0, 31}, {-3500, 1200}, 16});
  card->SetSwitch(MixerControl::CaptureSwitch, 0);
  card->SetSwitch(MixerControl::PlaybackSwitch, 1);
  ResetConfLibBinding();
  corvane::peers::InstallMixerAudioConfigLibrary(std::move(card), 0x0D8C, 0x01DA);
  Headset h(13);
  h.InitDeviceControls();
  ASSERT_TRUE(IsConfLibLoaded());
  const auto stages = h.GetSystemSetStages();
  EXPECT_EQ(stages[5], 37);  // MicInValue: 47 of 127
  EXPECT_EQ(stages[4], 0);   // the capture switch is off: muted
  EXPECT_EQ(stages[7], 51);  // MicMoniterValue: 16 of 31
  EXPECT_EQ(stages[6], 1);
  EXPECT_TRUE(MessageBoxSeam::ShownTexts().empty());
}

}  // namespace
