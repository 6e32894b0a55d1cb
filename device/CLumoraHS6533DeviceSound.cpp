/*
 * Moves the headset's sound settings between the page's editors, the audio chip and the profile.
 * Calls to the chip go through ConfLibPropertyControl, with values and parameters in the shared
 * property buffers, so nothing is read or written until those exist. At start-up
 * ReadAudioProperties gives unreadable properties a default of 0, and ReadVolumeLevels takes the
 * chip's current values into the members. A change from the page then writes the chip, updates
 * systemSetStages or the equaliser lists, hands them to profileData and saves the profile. The
 * buffers, stages and band values are plain members without a lock.
 */
#include "device/CLumoraHS6533Device.h"

#include "device/AudioConfLib.h"
#include "editors/CMagicControlUI.h"
#include "editors/CVoice6533ControlUI.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Places in systemSetStages, which goes to the profile as a whole and comes from several methods
// here. Renumbering one changes which setting a slot carries.
constexpr std::size_t kMagicEnableStage = 0;
constexpr std::size_t kMagicTypeStage = 1;
constexpr std::size_t kEqTypeStage = 2;
constexpr std::size_t kCustomEqIndexStage = 3;
constexpr std::size_t kMicInSelectStage = 4;
constexpr std::size_t kMicInValueStage = 5;
constexpr std::size_t kMonitorSelectStage = 6;
constexpr std::size_t kMonitorValueStage = 7;
// One past the twelve built-in presets. It has no row in kEqPresetBands, so SetEqualizer must
// branch off for it before it looks up a row.
constexpr int kCustomEqType = 13;
constexpr int kBands = CHs6533Profiledata::kEqBands;
constexpr std::int32_t kAllChannels = -1;
constexpr std::int32_t kVoiceChangerFeature = 0x20000;
// Buffers by role: writes from B0, reads from B2, the start-up's plain reads from B4.
constexpr int kWriteBuffer = 0;
constexpr int kReadBuffer = 2;
// The last of the five buffers, with none after it to carry a channel. Read and WriteInteger drop
// a channel given together with it, so it suits only calls that need none; EnsureInteger passes
// none.
constexpr int kStartupBuffer = 4;
constexpr int kSurroundSlot = 4;
constexpr double kWholeLevelTolerance = 0.001;

// The chip's slider names count from 1 while bands here count from 0: band 0 is EQ_Slider1 and
// band 9 is EQ_Slider10.
std::wstring SliderName(int band) { return L"EQ_Slider" + std::to_wstring(band + 1); }

bool Ok(std::int32_t result) { return result == corvane::peers::kConfLibOk; }

}  // namespace

// The row is the preset number minus one, so preset 5 is the row of zeros. Reordering rows changes
// what a preset number already stored in a profile selects.
const std::array<std::array<int, 10>, 12> CLumoraHS6533Device::kEqPresetBands = {{
    {7, 11, 2, -3, -1, 4, 9, 12, 9, 5},
    {7, 11, 6, -3, -11, -1, 6, 13, 6, 13},
    {10, 4, 0, -3, -4, -3, -2, -1, 0, 0},
    {2, 1, -2, -3, -5, -7, 0, 4, 9, 8},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {7, 14, -13, -6, -1, 8, 13, 7, 2, 6},
    {14, 10, 4, 0, -4, -3, -1, 1, 2, 3},
    {2, 1, -2, -3, -5, -1, 7, 11, 15, 13},
    {8, 2, -4, -8, 1, 3, 8, 11, 14, 16},
    {-3, 4, 10, 0, -11, 3, 9, 13, 6, 0},
    {18, 14, 8, 2, -3, -6, -1, 2, 5, 6},
    {2, 1, -2, -4, -8, 4, 12, 16, 18, 15},
}};

// Gives null until the buffers are allocated, which callers must check. The index has to be 0 to
// 4.
void* CLumoraHS6533Device::Buffer(int index) {
  auto& buffer = propertyBuffers[static_cast<std::size_t>(index)];
  return buffer ? buffer->data() : nullptr;
}

// Hands the library a run of buffer pointers beginning at first; the closing 0 makes the call a
// read, where WriteInteger passes 1. The reply stays in buffer first until the next call that uses
// that buffer, so it has to be parsed before then.
std::int32_t CLumoraHS6533Device::Read(const ConfLibDevice& device, const wchar_t* name, int first,
                                       std::optional<std::int32_t> channel) {
  void* pointers[kPropertyBuffers];
  for (int i = 0; i < kPropertyBuffers; ++i) {
    pointers[i] = Buffer(i);
    if (pointers[i] == nullptr) return -1;  // no page built yet: no buffers to call with
  }
  // Clears what an earlier call left, so that only this call's reply is there to be parsed.
  std::memset(pointers[first], 0, kPropertyBufferBytes);
  void** parameters = nullptr;
  // The channel takes the buffer right after the reply's. With first at 2 the reply lands in
  // buffer 2 and the channel in buffer 3, clear of the write pair 0 and 1.
  if (channel && first + 1 < kPropertyBuffers) {
    std::memset(pointers[first + 1], 0, kPropertyBufferBytes);
    std::memcpy(pointers[first + 1], &*channel, sizeof(std::int32_t));
    parameters = pointers + first + 1;
  }
  return ConfLibPropertyControl(device, name, pointers + first, parameters, 0);
}

std::optional<std::wstring> CLumoraHS6533Device::ReadText(const ConfLibDevice& device, const wchar_t* name, int first,
                                                          std::optional<std::int32_t> channel) {
  if (!Ok(Read(device, name, first, channel))) return std::nullopt;
  return ConfLibReplyText(Buffer(first), kPropertyBufferBytes);
}

// Empty both when the call fails and when its reply is not an integer, so callers can keep their
// old value in either case.
std::optional<std::int32_t> CLumoraHS6533Device::ReadInteger(const ConfLibDevice& device, const wchar_t* name,
                                                             std::optional<std::int32_t> channel) {
  const std::optional<std::wstring> text = ReadText(device, name, kReadBuffer, channel);
  return text ? ConfLibReplyInteger(*text) : std::nullopt;
}

// Turns the chip's 0.0 to 1.0 scalar into a whole percentage, and gives nothing for a reply
// outside that range.
std::optional<int> CLumoraHS6533Device::ReadLevel(const wchar_t* name, std::int32_t channel) {
  const std::optional<std::wstring> text = ReadText(CaptureDevice(), name, kReadBuffer, channel);
  const std::optional<double> value = text ? ConfLibReplyNumber(*text) : std::nullopt;
  if (!value || *value < 0.0 || *value > 1.0) return std::nullopt;
  // A level written as a 32-bit float reads back a hair below its whole number.
  const double percent = *value * 100.0;
  // Plain truncation would lose a step: a reply of 0.5699999 gives 56.99999, which lies within the
  // tolerance of 57 and becomes 57. A real fraction such as 0.567 gives 56.7, is too far from 57,
  // and is cut to 56.
  const double whole = std::round(percent);
  return static_cast<int>(std::fabs(percent - whole) < kWholeLevelTolerance ? whole : std::trunc(percent));
}

std::int32_t CLumoraHS6533Device::WriteInteger(const ConfLibDevice& device, const wchar_t* name, std::int32_t value,
                                               int first, std::optional<std::int32_t> channel) {
  void* pointers[kPropertyBuffers];
  for (int i = 0; i < kPropertyBuffers; ++i) {
    pointers[i] = Buffer(i);
    if (pointers[i] == nullptr) return -1;
  }
  std::memset(pointers[first], 0, kPropertyBufferBytes);
  std::memcpy(pointers[first], &value, sizeof(value));
  void** parameters = nullptr;
  if (channel && first + 1 < kPropertyBuffers) {
    std::memset(pointers[first + 1], 0, kPropertyBufferBytes);
    std::memcpy(pointers[first + 1], &*channel, sizeof(std::int32_t));
    parameters = pointers + first + 1;
  }
  return ConfLibPropertyControl(device, name, pointers + first, parameters, 1);
}

// Sends the float's bit pattern through the integer path without converting the value: 0.5f goes
// out as 0x3F000000, not as 0 or 1.
std::int32_t CLumoraHS6533Device::WriteFloat(const ConfLibDevice& device, const wchar_t* name, float value,
                                             std::int32_t channel, int first) {
  std::int32_t raw = 0;
  std::memcpy(&raw, &value, sizeof(raw));
  return WriteInteger(device, name, raw, first, channel);
}

void CLumoraHS6533Device::EnsureInteger(const ConfLibDevice& device, const wchar_t* name, int first) {
  const std::optional<std::wstring> text = ReadText(device, name, first, std::nullopt);
  // A call that succeeds but replies with something other than a number also counts as failed and
  // leads to the default being written.
  if (text && ConfLibReplyNumber(*text)) return;
  (void)WriteInteger(device, name, 0, first == kStartupBuffer ? kStartupBuffer : kWriteBuffer);
}

// The read and write channels are separate because the AA levels are read with kAllChannels but
// given their default on channel 0.
void CLumoraHS6533Device::EnsureFloat(const wchar_t* name, std::int32_t readChannel, std::int32_t writeChannel) {
  const std::optional<std::wstring> text = ReadText(CaptureDevice(), name, kReadBuffer, readChannel);
  if (text && ConfLibReplyNumber(*text)) return;
  (void)WriteFloat(CaptureDevice(), name, 0.0f, writeChannel);
}

// Only makes sure that the properties hold readable values; what it reads is not kept.
// ReadVolumeLevels is the method that fills the members.
void CLumoraHS6533Device::ReadAudioProperties() {
  InitSurroundEffect(L"XearSurrHP_Enable");
  InitSurroundEffect(L"XearSurrHP_Room");
  InitSurroundEffect(L"XearSurrHP_Mode");
  ReadEncProperties(L"Enable_ENC_LFX");
  EnsureFloat(L"VolumeControl", kAllChannels, kAllChannels);
  EnsureInteger(PlaybackDevice(), L"Enable_EQ_GFX", kStartupBuffer);
  for (int band = 0; band < kBands; ++band) EnsureInteger(PlaybackDevice(), SliderName(band).c_str(), kStartupBuffer);
  for (const wchar_t* name : {L"Enable_RFX_GFX", L"RFX_ENVIRONMENT", L"RFX_ROOMSIZE"})
    EnsureInteger(PlaybackDevice(), name, kStartupBuffer);
  EnsureInteger(CaptureDevice(), L"MuteControl", kReadBuffer);
  EnsureFloat(L"VolumeScalarControl", kAllChannels, kAllChannels);
  EnsureFloat(L"AAVolumeControl", kAllChannels, 0);
  EnsureInteger(CaptureDevice(), L"AAMuteControl", kReadBuffer);
  EnsureFloat(L"AAVolumeScalarControl", kAllChannels, 0);
  EnsureInteger(CaptureDevice(), L"Enable_MAGICVOICE", kReadBuffer);
  EnsureInteger(CaptureDevice(), L"MagicVoice_Selection", kReadBuffer);
}

void CLumoraHS6533Device::InitSurroundEffect(const std::wstring& name) {
  // Only the enable name leads to a call. The room and mode names return here, with nothing read
  // or written.
  if (name != L"XearSurrHP_Enable") return;
  AudioPropertyParam block{};
  block.Init();
  block.slot = kSurroundSlot;
  // This property takes a parameter block instead of an int32 channel, so the call is built here
  // and does not go through Read and WriteInteger.
  void* parameters[] = {&block};
  void* read[] = {Buffer(kReadBuffer), Buffer(kReadBuffer + 1), Buffer(kStartupBuffer)};
  void* write[] = {Buffer(kWriteBuffer), Buffer(kWriteBuffer + 1)};
  if (read[0] == nullptr || write[0] == nullptr) return;
  std::memset(read[0], 0, kPropertyBufferBytes);
  const std::int32_t result = ConfLibPropertyControl(PlaybackDevice(), L"VirtualSurroundEffectControl", read, parameters, 0);
  const std::optional<std::wstring> text = Ok(result) ? ConfLibReplyText(read[0], kPropertyBufferBytes) : std::nullopt;
  if (text && ConfLibReplyInteger(*text)) return;
  // The cleared buffer is itself the default: the library is handed an integer 0.
  std::memset(write[0], 0, kPropertyBufferBytes);
  (void)ConfLibPropertyControl(PlaybackDevice(), L"VirtualSurroundEffectControl", write, parameters, 1);
}

void CLumoraHS6533Device::ReadEncProperties(const std::wstring& name) {
  const std::optional<std::wstring> text = ReadText(CaptureDevice(), name.c_str(), kReadBuffer, 0);
  if (text && ConfLibReplyInteger(*text)) return;
  (void)WriteInteger(CaptureDevice(), name.c_str(), 0);
}

// A value that cannot be read, or is out of range, leaves its member and stage as they were. The
// range, step and slider replies are dropped. Only members change here; the profile is neither
// updated nor saved.
void CLumoraHS6533Device::ReadVolumeLevels(int /*unused*/) {
  for (const wchar_t* name : {L"GetMaxVol", L"GetMinVol", L"GetVolStep"})
    (void)ReadText(CaptureDevice(), name, kReadBuffer, std::nullopt);
  (void)ReadText(CaptureDevice(), L"VolumeControl", kReadBuffer, kAllChannels);
  if (const auto mute = ReadInteger(CaptureDevice(), L"MuteControl")) {
    micMute = *mute;
    // The stage says whether the microphone is on, the reverse of the chip's mute: mute 0 is
    // stored as 1, and a set mute as 0.
    systemSetStages[kMicInSelectStage] = micMute == 0 ? 1 : 0;
  }
  if (const auto level = ReadLevel(L"VolumeScalarControl", kAllChannels)) systemSetStages[kMicInValueStage] = *level;
  // This read decides for the whole monitor group: if it fails, the monitor's mute and level reads
  // and the slider reads are skipped, and the monitor stages keep their values.
  if (ReadText(CaptureDevice(), L"GetAAMaxVol", kReadBuffer, std::nullopt)) {
    for (const wchar_t* name : {L"GetAAMinVol", L"GetAAVolStep"})
      (void)ReadText(CaptureDevice(), name, kReadBuffer, std::nullopt);
    (void)ReadText(CaptureDevice(), L"AAVolumeControl", kReadBuffer, 0);
    if (const auto mute = ReadInteger(CaptureDevice(), L"AAMuteControl")) {
      monitorMute = *mute;
      systemSetStages[kMonitorSelectStage] = monitorMute == 0 ? 1 : 0;
    }
    if (const auto level = ReadLevel(L"AAVolumeScalarControl", 0)) systemSetStages[kMonitorValueStage] = *level;
    for (int band = 0; band < kBands; ++band)
      (void)ReadText(PlaybackDevice(), SliderName(band).c_str(), kReadBuffer, std::nullopt);
  }
  const auto magic = ReadInteger(CaptureDevice(), L"Enable_MAGICVOICE");
  if (magic && (CaptureDevice().feature0 & kVoiceChangerFeature) != 0) systemSetStages[kMagicEnableStage] = *magic;
  const auto selection = ReadInteger(CaptureDevice(), L"MagicVoice_Selection");
  // The chip counts voices from 0 and the stage from 1, so a reply of 2 is stored as 3.
  // SetMagicVoiceSelection does the reverse when it writes.
  if (selection && *selection >= 0 && *selection <= 3) systemSetStages[kMagicTypeStage] = *selection + 1;
}

// The profile must receive the stages before it is saved, or the file would be written with the
// previous ones.
void CLumoraHS6533Device::StoreAndSave() {
  profileData.SetSystemSetStages(systemSetStages);
  SaveProfile();
}

void CLumoraHS6533Device::WriteBands(const std::vector<int>& bands) {
  for (int band = 0; band < kBands && static_cast<std::size_t>(band) < bands.size(); ++band)
    (void)WriteInteger(PlaybackDevice(), SliderName(band).c_str(), bands[static_cast<std::size_t>(band)]);
}

void CLumoraHS6533Device::ShowBands() {
  if (!voiceControl) return;
  for (int band = 0; band < kBands && static_cast<std::size_t>(band) < eqBands.size(); ++band)
    voiceControl->SetEqBandValue(band, eqBands[static_cast<std::size_t>(band)]);
}

// Takes 1 to 12 for the built-in presets and 13 for the custom equaliser; other values are
// ignored. A preset goes to the chip, the page and the profile in one pass, while 13 leaves the
// band values to ApplySelectedCustomEq.
void CLumoraHS6533Device::SetEqualizer(int eqType) {
  if (eqType < 1 || eqType > kCustomEqType) return;
  if (eqType == kCustomEqType) {
    systemSetStages[kEqTypeStage] = kCustomEqType;
    if (voiceControl) {
      voiceControl->SelectEqPreset(kCustomEqType);
      voiceControl->EnableCustomEqLayout(1);
    }
    ApplySelectedCustomEq();
    SaveProfile();
    return;
  }
  // Preset 3, for example, reads row 2, whose bands start 10, 4, 0.
  const auto& preset = kEqPresetBands[static_cast<std::size_t>(eqType - 1)];
  (void)WriteInteger(PlaybackDevice(), L"Enable_EQ_GFX", 1);
  eqBands.assign(preset.begin(), preset.end());
  for (int band = 0; band < kBands; ++band) {
    if (voiceControl) voiceControl->SetEqBandValue(band, preset[static_cast<std::size_t>(band)]);
    (void)WriteInteger(PlaybackDevice(), SliderName(band).c_str(), preset[static_cast<std::size_t>(band)]);
  }
  systemSetStages[kEqTypeStage] = eqType;
  if (voiceControl) {
    voiceControl->SelectEqPreset(eqType);
    voiceControl->EnableCustomEqLayout(0);
  }
  profileData.SetSystemSetStages(systemSetStages);
  profileData.SetEqValues(eqType, eqBands);
  SaveProfile();
}

// Writes just the one moved band to the chip. SaveCustomEq is what later takes the page's bands
// into eqBands and the profile.
void CLumoraHS6533Device::SetEqSlider(int band) {
  if (!voiceControl || band < 0 || band >= kBands) return;
  // Moving a slider while a preset is active turns the page to the custom equaliser with no saved
  // entry selected, so the preset's own values stay untouched.
  if (systemSetStages[kEqTypeStage] != kCustomEqType) {
    systemSetStages[kEqTypeStage] = kCustomEqType;
    voiceControl->SelectEqPreset(kCustomEqType);
    voiceControl->SelectCustomEq(-1);
    voiceControl->EnableCustomEqLayout(1);
  }
  (void)WriteInteger(PlaybackDevice(), SliderName(band).c_str(), voiceControl->GetEqBandValue(band));
}

void CLumoraHS6533Device::ApplySelectedCustomEq() {
  const int index = voiceControl ? voiceControl->GetSelectedCustomEq() : -1;
  if (index < 0) return;
  eqBands = profileData.GetCustomEqValues(index);
  // A saved list of another length is cut or filled with zeros to exactly kBands, which keeps the
  // chip and the page on the same set of bands.
  eqBands.resize(kBands, 0);
  (void)WriteInteger(PlaybackDevice(), L"Enable_EQ_GFX", 1);
  ShowBands();
  WriteBands(eqBands);
  systemSetStages[kCustomEqIndexStage] = index;
  StoreAndSave();
}

// An empty name field means overwriting the selected custom equaliser; a filled one means adding a
// new entry. Both take the band values from the page's sliders.
int CLumoraHS6533Device::SaveCustomEq() {
  if (!voiceControl) return -1;
  const CDuiString name = voiceControl->GetCustomEqName();
  auto takeBands = [this] {
    for (int band = 0; band < kBands; ++band) eqBands[static_cast<std::size_t>(band)] = voiceControl->GetEqBandValue(band);
  };
  // Has to run before takeBands, which assigns by index and needs all kBands elements to exist.
  eqBands.resize(kBands, 0);
  if (name.IsEmpty()) {
    const int index = voiceControl->GetSelectedCustomEq();
    if (index < 0) return -1;
    takeBands();
    systemSetStages[kCustomEqIndexStage] = index;
    profileData.SetSystemSetStages(systemSetStages);
    profileData.SetCustomEqValues(index, eqBands);
    SaveProfile();
    return 1;
  }
  const int count = voiceControl->GetCustomEqCount();
  // Only new entries are limited: with 19 in the list a twentieth is added, with 20 the save is
  // refused. Overwriting returned earlier and still works on a full list.
  if (count >= kMaxCustomEqualisers) return -1;
  for (int i = 0; i < count; ++i) {
    // The comparison ignores case, so "Rock" and "rock" are the same name. Nothing has been added
    // to the lists yet at this point.
    if (voiceControl->GetCustomEqNameAt(i).CompareNoCase(name.Str().c_str()) == 0) return 0;
  }
  voiceControl->AddCustomEqName(name);
  customEqNames.push_back(name.Str());
  takeBands();
  // The new entry is the last name, so with three names before it the index is 3. The page's list,
  // customEqNames and the stored band values are matched by this index alone and must keep the
  // same order.
  const int index = static_cast<int>(customEqNames.size()) - 1;
  systemSetStages[kCustomEqIndexStage] = index;
  voiceControl->SelectCustomEq(index);
  profileData.SetSystemSetStages(systemSetStages);
  profileData.SetCustomEqValues(index, eqBands);
  profileData.SetCustomEqNames(customEqNames);
  SaveProfile();
  return 1;
}

void CLumoraHS6533Device::DeleteCustomEq() {
  const int index = voiceControl ? voiceControl->GetSelectedCustomEq() : -1;
  if (index < 0) return;
  voiceControl->RemoveCustomEqAt(index);
  // Counted after the removal, so 0 means that the last custom equaliser has just gone and a
  // built-in preset must take over.
  const int count = voiceControl->GetCustomEqCount();
  // Names and band values stay paired by their place in the lists.
  profileData.RemoveCustomEqValues(index);
  if (count == 0) {
    customEqNames.clear();
    profileData.SetCustomEqNames(customEqNames);
    voiceControl->SelectEqPreset(1);
    systemSetStages[kEqTypeStage] = 1;
    profileData.SetSystemSetStages(systemSetStages);
    eqBands = profileData.GetEqValues(1);
    eqBands.resize(kBands, 0);
    ShowBands();
    voiceControl->EnableCustomEqLayout(0);
  } else {
    customEqNames.clear();
    // Rebuilt from the page's list, which has already lost the entry, so the names keep the order
    // the user sees.
    for (int i = 0; i < count; ++i) customEqNames.push_back(voiceControl->GetCustomEqNameAt(i).Str());
    systemSetStages[kCustomEqIndexStage] = 0;
    voiceControl->SelectCustomEq(0);
    profileData.SetSystemSetStages(systemSetStages);
    // Read after RemoveCustomEqValues, because the first place may now belong to a different
    // equaliser than before.
    eqBands = profileData.GetCustomEqValues(0);
    eqBands.resize(kBands, 0);
    ShowBands();
    profileData.SetCustomEqNames(customEqNames);
  }
  SaveProfile();
}

void CLumoraHS6533Device::WriteLevel(int level, const wchar_t* name, std::int32_t channel, const wchar_t* readBack,
                                     std::int32_t readBackChannel, std::size_t valueStage) {
  // No slider on the page: there is no level to write.
  if (level < 0) return;
  // A slider level of 75 goes out as 0.75. When the chip refuses it, the stage and the profile
  // keep the last level that was accepted.
  if (!Ok(WriteFloat(CaptureDevice(), name, static_cast<float>(level) / 100.0f, channel))) return;
  (void)ReadText(CaptureDevice(), readBack, kReadBuffer, readBackChannel);
  systemSetStages[valueStage] = level;
  StoreAndSave();
}

void CLumoraHS6533Device::SetVolume() {
  // Without the editor the level is -1, which makes WriteLevel return before it touches the chip
  // or the profile.
  WriteLevel(voiceControl ? voiceControl->GetMicInLevel() : -1, L"VolumeScalarControl", kAllChannels, L"VolumeControl",
             kAllChannels, kMicInValueStage);
}

void CLumoraHS6533Device::SetAAVolume() {
  WriteLevel(voiceControl ? voiceControl->GetMicMonitorLevel() : -1, L"AAVolumeScalarControl", 0, L"AAVolumeControl",
             1, kMonitorValueStage);
}

// Flips the caller's own member through the reference, and the show method receives the opposite
// value, because the page displays "on" where the chip holds "muted".
void CLumoraHS6533Device::ToggleMute(int& mute, const wchar_t* name, std::size_t selectStage,
                                     void (CVoice6533ControlUI::*show)(int)) {
  // Kept for the way back: the member and the page change before the chip has answered.
  const int before = mute;
  mute = mute == 0 ? 1 : 0;
  if (voiceControl) (voiceControl->*show)(mute == 0 ? 1 : 0);
  if (!Ok(WriteInteger(CaptureDevice(), name, mute))) {
    // The chip kept its state: so do the page and the device.
    mute = before;
    if (voiceControl) (voiceControl->*show)(mute == 0 ? 1 : 0);
    return;
  }
  systemSetStages[selectStage] = mute == 0 ? 1 : 0;
  StoreAndSave();
}

void CLumoraHS6533Device::SetMute() {
  ToggleMute(micMute, L"MuteControl", kMicInSelectStage, &CVoice6533ControlUI::SetMicInEnabled);
}

void CLumoraHS6533Device::SetAAMute() {
  ToggleMute(monitorMute, L"AAMuteControl", kMonitorSelectStage, &CVoice6533ControlUI::SetMicMonitorEnabled);
}

void CLumoraHS6533Device::SetMagicVoice() {
  if (!magicControl) return;
  // The page's switch decides the new state here, unlike the mutes, which flip a member.
  const bool on = magicControl->IsMagicEnabled();
  magicControl->EnableMagicOptions(on ? 1 : 0);
  (void)WriteInteger(CaptureDevice(), L"Enable_MAGICVOICE", on ? 1 : 0);
  // The chip's microphone echo goes off with the voice changer.
  if (on) (void)WriteInteger(CaptureDevice(), L"Enable_MICECHO", 0);
  systemSetStages[kMagicEnableStage] = on ? 1 : 0;
  StoreAndSave();
}

void CLumoraHS6533Device::SetMagicVoiceSelection(int preset) {
  // Presets count from 1 on the page, so 0 is refused; it would otherwise reach the chip as -1.
  if (preset < 1 || preset > CMagicControlUI::kPresets) return;
  (void)WriteInteger(CaptureDevice(), L"MagicVoice_Selection", preset - 1);
  systemSetStages[kMagicTypeStage] = preset;
  if (magicControl) magicControl->SelectMagicPreset(preset);
  StoreAndSave();
}
