// The chip library's Linux form against a card held in memory: its two endpoints, the mapping
// of the microphone and monitoring properties onto the "Mic" controls, every other property
// failing, and the card found again by its USB id after it went away, under another index or
// the same; the USB id rule itself, and the ALSA look-up on this machine for a headset that is
// not there.

#include "platform/peers/MixerConfLibrary.h"

#include "platform/os/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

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

// The start-up calls of the headset, through the library's own entry points.
void StartUpAsTheHeadsetDoes() {
  HMODULE module = LoadLibraryW(L"osConfLib.dll");
  ASSERT_NE(module, nullptr);
  using Call = std::int32_t (*)();
  auto init = reinterpret_cast<Call>(GetProcAddress(module, "ConfLibInit"));
  auto createList = reinterpret_cast<Call>(GetProcAddress(module, "CreateDeviceList"));
  ASSERT_TRUE(init != nullptr && createList != nullptr);
  EXPECT_EQ(init(), kConfLibOk);  // also without a card: no card is no failure of the library
  (void)createList();
  FreeLibrary(module);
}

TEST_F(MixerConfLibraryTest, ACardThatWentAwayIsNoDeviceAndIsFoundAgainUnderItsNewIndex) {
  const SoundCardInfo onboard{0, "HDA:10ec0257,17aa2233,00100002"};
  mixer->SetCards({onboard, {1, "USB0d8c:01da"}});
  StartUpAsTheHeadsetDoes();
  EXPECT_EQ(mixer->CardIndex(), 1);
  std::wstring text;
  ASSERT_EQ(Read(Capture(), L"VolumeScalarControl", &text), kConfLibOk);

  // Unplugged: no device, never the card that is gone.
  mixer->SetCards({onboard});
  EXPECT_EQ(Read(Capture(), L"VolumeScalarControl", &text), kConfLibNoDevice);
  EXPECT_EQ(Write(Capture(), L"MuteControl", std::int32_t{1}), kConfLibNoDevice);
  EXPECT_EQ(Read(Capture(), L"GetSupportFeature", &text), kConfLibNoDevice);
  std::int32_t count = -1;
  ASSERT_EQ(Lib().GetDeviceCount(kConfLibCapture, &count), kConfLibOk);
  EXPECT_EQ(count, 0);
  ConfLibDeviceInfo info{};
  EXPECT_EQ(Lib().GetDeviceById(kConfLibCapture, 0, &info), kConfLibNoDevice);

  // Plugged again under another index: the next call that fails finds it and is made there.
  mixer->SetCards({onboard, {2, "USB0D8C:01DA"}});
  ASSERT_EQ(Write(Capture(), L"MuteControl", std::int32_t{1}), kConfLibOk);
  EXPECT_EQ(mixer->CardIndex(), 2);
  EXPECT_EQ(mixer->Get(MixerControl::CaptureSwitch), 0);
  ASSERT_EQ(Lib().GetDeviceCount(kConfLibCapture, &count), kConfLibOk);
  EXPECT_EQ(count, 1);

  // Gone and back again before any call: the headset's next start-up finds it.
  mixer->SetCards({onboard});
  mixer->SetCards({onboard, {3, "USB0d8c:01da"}});
  StartUpAsTheHeadsetDoes();
  EXPECT_EQ(mixer->CardIndex(), 3);
  ASSERT_EQ(Lib().GetDeviceById(kConfLibCapture, 0, &info), kConfLibOk);
  EXPECT_EQ(Read(Capture(), L"MuteControl", &text), kConfLibOk);
  EXPECT_EQ(text, L"1");
}

TEST_F(MixerConfLibraryTest, ACardResetUnderTheSameIndexIsFoundAgainAndNeverReadStale) {
  // A reset on resume: the card goes and comes back under the same index with the same
  // components, while the headset itself stays plugged in; the handle held before is dead.
  const SoundCardInfo onboard{0, "HDA:10ec0257,17aa2233,00100002"};
  mixer->SetCards({onboard, {1, "USB0d8c:01da"}});
  StartUpAsTheHeadsetDoes();
  std::wstring text;
  ASSERT_EQ(Read(Capture(), L"MuteControl", &text), kConfLibOk);
  ASSERT_EQ(text, L"0");

  // A read gives what the card holds now, never the dead handle's cached value.
  mixer->ResetCard();
  mixer->SetSwitch(MixerControl::CaptureSwitch, 0);  // it came back muted
  ASSERT_EQ(Read(Capture(), L"MuteControl", &text), kConfLibOk);
  EXPECT_EQ(text, L"1");
  EXPECT_EQ(mixer->CardIndex(), 1);

  // A write is made on the card found again.
  mixer->ResetCard();
  ASSERT_EQ(Write(Capture(), L"VolumeScalarControl", 0.5f), kConfLibOk);
  EXPECT_EQ(mixer->Get(MixerControl::CaptureVolume), 64);
  std::int32_t count = -1;
  ASSERT_EQ(Lib().GetDeviceCount(kConfLibCapture, &count), kConfLibOk);
  EXPECT_EQ(count, 1);
}

TEST(MatchUsbCard, TakesTheFirstCardNamingTheUsbIdAsAWholeWordInAnyCase) {
  struct Row {
    const char* name;
    std::vector<SoundCardInfo> cards;
    std::optional<int> want;
  } rows[] = {
      {"no cards", {}, std::nullopt},
      {"the id alone", {{0, "USB0d8c:01da"}}, 0},
      {"upper case hex", {{4, "USB0D8C:01DA"}}, 4},
      {"among other words", {{0, "HDA:10ec0257"}, {2, "USB046d:0825 USB0d8c:01da"}}, 2},
      {"another product", {{0, "USB0d8c:01db"}}, std::nullopt},
      {"a longer word", {{0, "USB0d8c:01da0"}}, std::nullopt},
      {"without the USB word", {{0, "0d8c:01da"}}, std::nullopt},
      {"first of two", {{5, "USB0d8c:01da"}, {1, "USB0d8c:01da"}}, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MatchUsbCard(row.cards, kVid, kPid), row.want);
  }
}

// This machine's ALSA, asked for a USB id no card has: the mixer is there but has no card, and
// the library over it has no device.
TEST(MixerConfLibraryOnThisMachine, WithoutTheHeadsetsCardThereIsNoDevice) {
  constexpr std::uint16_t kNoVid = 0xFFFF;
  constexpr std::uint16_t kNoPid = 0xFFFE;
  std::unique_ptr<AudioMixer> card = OpenAlsaMixer(kNoVid, kNoPid);
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->Present());
  EXPECT_FALSE(card->Find(kNoVid, kNoPid));
  EXPECT_FALSE(card->Get(MixerControl::CaptureVolume).has_value());
  EXPECT_FALSE(card->Set(MixerControl::CaptureSwitch, 1));
  EXPECT_FALSE(card->RawRange(MixerControl::CaptureVolume).has_value());
  InstallMixerAudioConfigLibrary(std::move(card), kNoVid, kNoPid);
  std::int32_t count = -1;
  ASSERT_EQ(MixerConfLibrary::Instance().GetDeviceCount(kConfLibCapture, &count), kConfLibOk);
  EXPECT_EQ(count, 0);
  os::ModuleRegistry::Unregister(L"osConfLib.dll");
}

}  // namespace
}  // namespace corvane::peers
