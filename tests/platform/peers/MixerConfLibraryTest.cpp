// The chip library's Linux form against a card held in memory: its two endpoints, the mapping
// of the microphone and monitoring properties onto the "Mic" controls, and every other
// property failing. A real headset card is used only where one is plugged.

#include "platform/peers/MixerConfLibrary.h"

#include "platform/os/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>

namespace corvane::peers {
namespace {

constexpr std::uint16_t kVid = 0x0D8C;
constexpr std::uint16_t kPid = 0x01DA;

class MixerConfLibraryTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto card = std::make_unique<InMemoryMixer>();
    mixer = card.get();
    // A USB microphone: capture 0..127 over -12..30 dB, monitoring 0..31 over -35..12 dB.
    mixer->SetVolume(MixerControl::CaptureVolume, {{0, 127}, {-1200, 3000}, 100});
    mixer->SetVolume(MixerControl::PlaybackVolume, {{0, 31}, {-3500, 1200}, 0});
    mixer->SetSwitch(MixerControl::CaptureSwitch, 1);
    mixer->SetSwitch(MixerControl::PlaybackSwitch, 0);
    InstallMixerAudioConfigLibrary(std::move(card), kVid, kPid);
  }
  void TearDown() override { os::ModuleRegistry::Unregister(L"osConfLib.dll"); }

  MixerConfLibrary& Lib() { return MixerConfLibrary::Instance(); }
  ConfLibDeviceInfo Capture() { return Lib().CaptureEndpoint(); }
  std::int32_t Read(const ConfLibDeviceInfo& device, const wchar_t* name, std::wstring* text) {
    std::memset(m_buffer, 0, sizeof(m_buffer));
    void* values[] = {m_buffer};
    const std::int32_t result = Lib().PropertyControl(device, name, values, nullptr, 0);
    *text = reinterpret_cast<const wchar_t*>(m_buffer);
    return result;
  }
  template <typename T>
  std::int32_t Write(const ConfLibDeviceInfo& device, const wchar_t* name, T value) {
    std::memset(m_buffer, 0, sizeof(m_buffer));
    std::memcpy(m_buffer, &value, sizeof(value));
    void* values[] = {m_buffer};
    return Lib().PropertyControl(device, name, values, nullptr, 1);
  }

  InMemoryMixer* mixer = nullptr;

private:
  alignas(wchar_t) unsigned char m_buffer[kConfLibValueBufferBytes];
};

TEST_F(MixerConfLibraryTest, OnePlaybackAndOneCaptureEndpointWithSevenZeroFeatures) {
  EXPECT_TRUE(os::ModuleRegistry::IsRegistered(L"osConfLib.dll"));
  for (std::int32_t flow : {kConfLibRender, kConfLibCapture}) {
    std::int32_t count = 0;
    ASSERT_EQ(Lib().GetDeviceCount(flow, &count), kConfLibOk);
    EXPECT_EQ(count, 1);
    ConfLibDeviceInfo info{};
    ASSERT_EQ(Lib().GetDeviceById(flow, 0, &info), kConfLibOk);
    EXPECT_EQ(info.type, flow == kConfLibRender ? 1 : 2);
    EXPECT_EQ(info.word3, 1);
    std::wstring features;
    ASSERT_EQ(Read(info, L"GetSupportFeature", &features), kConfLibOk);
    EXPECT_EQ(features, L"0,0,0,0,0,0,0");
  }
  ConfLibDeviceInfo info{};
  EXPECT_NE(Lib().GetDeviceById(kConfLibCapture, 1, &info), kConfLibOk);
}

TEST_F(MixerConfLibraryTest, MicrophoneAndMonitoringAreTheMicControls) {
  std::wstring text;
  // Reads of what the card holds.
  struct Row {
    const wchar_t* name;
    double value;
  };
  const Row reads[] = {
      {L"VolumeScalarControl", 100.0 / 127.0}, {L"MuteControl", 0},       {L"AAMuteControl", 1},  // switch off: muted
      {L"VolumeControl", 21.07},               {L"GetMaxVol", 30},        {L"GetMinVol", -12},
      {L"AAVolumeScalarControl", 0},           {L"AAVolumeControl", -35}, {L"GetAAMaxVol", 12},
      {L"GetAAMinVol", -35},
  };
  for (const Row& row : reads) {
    SCOPED_TRACE(std::wstring(row.name));
    ASSERT_EQ(Read(Capture(), row.name, &text), kConfLibOk);
    EXPECT_NEAR(std::wcstod(text.c_str(), nullptr), row.value, 0.001);
  }
  // A scalar is a raw step and reads back as written while the card holds that step.
  ASSERT_EQ(Write(Capture(), L"VolumeScalarControl", 0.37f), kConfLibOk);
  EXPECT_EQ(mixer->Get(MixerControl::CaptureVolume), 47);  // 0.37 x 127
  ASSERT_EQ(Read(Capture(), L"VolumeScalarControl", &text), kConfLibOk);
  EXPECT_EQ(text, L"0.37");
  ASSERT_TRUE(mixer->Set(MixerControl::CaptureVolume, 127));  // someone else moved it
  ASSERT_EQ(Read(Capture(), L"VolumeScalarControl", &text), kConfLibOk);
  EXPECT_EQ(text, L"1");
  ASSERT_EQ(Write(Capture(), L"AAVolumeScalarControl", 0.5f), kConfLibOk);
  EXPECT_EQ(mixer->Get(MixerControl::PlaybackVolume), 16);  // 15.5 rounds up
  // Muting turns the switch off.
  ASSERT_EQ(Write(Capture(), L"MuteControl", std::int32_t{1}), kConfLibOk);
  EXPECT_EQ(mixer->Get(MixerControl::CaptureSwitch), 0);
  ASSERT_EQ(Write(Capture(), L"AAMuteControl", std::int32_t{0}), kConfLibOk);
  EXPECT_EQ(mixer->Get(MixerControl::PlaybackSwitch), 1);
}

TEST_F(MixerConfLibraryTest, EverythingElseFails) {
  std::wstring text;
  const ConfLibDeviceInfo playback = Lib().PlaybackEndpoint();
  EXPECT_NE(Write(playback, L"EQ_Slider1", std::int32_t{3}), kConfLibOk);
  EXPECT_NE(Read(playback, L"Enable_EQ_GFX", &text), kConfLibOk);
  EXPECT_NE(Read(playback, L"VolumeScalarControl", &text), kConfLibOk);  // the microphone is the capture side
  for (const wchar_t* name : {L"Enable_MAGICVOICE", L"MagicVoice_Selection", L"Enable_ENC_LFX", L"GetVolStep"})
    EXPECT_NE(Read(Capture(), name, &text), kConfLibOk) << std::wstring(name);
  EXPECT_NE(Write(Capture(), L"VolumeControl", 0.0f), kConfLibOk);
  EXPECT_NE(Write(Capture(), L"VolumeScalarControl", 1.5f), kConfLibOk);
  EXPECT_NE(Write(Capture(), L"VolumeScalarControl", std::nanf("")), kConfLibOk);
  EXPECT_NE(Write(Capture(), L"MuteControl", std::int32_t{2}), kConfLibOk);
  EXPECT_NE(Read(ConfLibDeviceInfo{1, 2, 3, 1}, L"MuteControl", &text), kConfLibOk);
  mixer->SetFailing(true);
  EXPECT_NE(Read(Capture(), L"VolumeScalarControl", &text), kConfLibOk);
  EXPECT_NE(Write(Capture(), L"MuteControl", std::int32_t{0}), kConfLibOk);
}

TEST(MixerConfLibraryOnThisMachine, HeadsetCardIsUsedOnlyWhereOneIsPlugged) {
  std::unique_ptr<AudioMixer> card = OpenAlsaMixer(kVid, kPid);
  if (!card) {
    // No headset card here: the library is not there either.
    InstallMixerAudioConfigLibrary(nullptr, kVid, kPid);
    EXPECT_FALSE(os::ModuleRegistry::IsRegistered(L"osConfLib.dll"));
    return;
  }
  const std::optional<long> level = card->Get(MixerControl::CaptureVolume);
  ASSERT_TRUE(level.has_value());
  ASSERT_TRUE(card->RawRange(MixerControl::CaptureVolume).has_value());
  EXPECT_TRUE(card->Set(MixerControl::CaptureVolume, *level));  // written back unchanged
  EXPECT_EQ(card->Get(MixerControl::CaptureVolume), level);
}

}  // namespace
}  // namespace corvane::peers
