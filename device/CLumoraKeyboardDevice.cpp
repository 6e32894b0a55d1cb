#include "device/CLumoraKeyboardDevice.h"

#include "device/DeviceNameLists.h"
#include "platform/os/Clock.h"

#include <algorithm>
#include <cstring>

namespace {

// The copy kept of a record read back has this byte cleared.
constexpr std::size_t kClearedStoredByte = 16;

}  // namespace

CLumoraKeyboardDevice::CLumoraKeyboardDevice() {
  deviceType = kDeviceKind;
  profileData.SetDefaultPath(GetDefaultProfilePath().Str());
}

CLumoraKeyboardDevice::~CLumoraKeyboardDevice() {
  StopLightThread();
  StopSyncThread();
}

int CLumoraKeyboardDevice::LoadProfile() {
  BuildProfilePath();
  (void)profileData.Load(profileData.GetPath());
  keyAssignments = profileData.GetKeyList();
  (void)ApplyLightSettingsFromProfile();
  systemStages = profileData.GetSystemStages();
  return 1;
}

void CLumoraKeyboardDevice::RestoreDefaultProfile() {
  (void)profileData.Load(GetDefaultProfilePath().Str());
  keyAssignments = profileData.GetKeyList();
  (void)ApplyLightSettingsFromProfile();
  systemStages = profileData.GetSystemStages();
  SaveProfile();
  ApplyProfileState();
}

void CLumoraKeyboardDevice::LoadMacroAndLightLists() { LoadNameLists(kKeyboardMacroFileName); }

void CLumoraKeyboardDevice::TakeLightState(const LightSetting& state) {
  const LightRecord before = lightRecord.Get();
  lightRecord.Set(WithLightState(before, state));
  if (state.mode != before[light_record::kMode]) RequestLightLevelReset();
}

int CLumoraKeyboardDevice::ApplyLightSettingsFromProfile() {
  (void)ApplyLightDataFromProfile(profileData);
  TakeLightState(GetLightState());
  return 1;
}

CLumoraUSBDevice::LightLoopSelection CLumoraKeyboardDevice::GetLightLoopSelection() {
  const LightRecord record = lightRecord.Get();
  return {record[light_record::kMode], record[light_record::kSpeed]};
}

bool CLumoraKeyboardDevice::IsBuiltInLightMode(std::uint8_t mode) const { return mode < kBuiltInModes; }

void CLumoraKeyboardDevice::RunLightMode(std::uint8_t mode) {
  // Modes 0, 4-16 and 18-21 are the keyboard's own effects, which add their cases here; until
  // then those modes leave the frame as it is.
  switch (mode) {
    case 1: EffectSpectrumCycle(); break;
    case 2: EffectSpectrumBreathing(); break;
    case 3: EffectStatic(); break;
    case 17: EffectBreathing(); break;
    case 22: EffectPresetBreathing(); break;
    case 23: EffectBlink(); break;
    case 24: EffectOff(); break;
    default: break;
  }
}

const wchar_t* CLumoraKeyboardDevice::LightThreadExitText() const { return L"KB灯光线程设定退出"; }

int CLumoraKeyboardDevice::ReadCurrentProfile(int* profile, int /*unused*/) {
  commandChannel.syncLighting.store(FALSE);
  *profile = lightRecord.Byte(light_record::kProfile);
  if (!commandChannel.IsOpen()) return 1;
  std::uint8_t current = 0;
  if (commandChannel.ReadAt(&current, 1, 0) != kHidResultOk) return 1;
  lightRecord.SetByte(light_record::kProfile, current);
  *profile = current;
  std::uint8_t bytes[kKeyboardLightRecordSize] = {};
  const auto offset = static_cast<std::uint16_t>(current * kKeyboardLightRecordSize);
  if (commandChannel.ReadAt(bytes, kKeyboardLightRecordSize, offset) != kHidResultOk) return 1;

  bytes[0] = current;
  bytes[kClearedStoredByte] = 0;
  KeyboardLightRecord record{};
  std::memcpy(&record, bytes, sizeof(record));
  storedLightRecord = record;

  LightSetting state = GetLightState();
  state.mode = record.mode;
  state.brightness = std::min(record.brightness, kMaxBrightnessIndex);
  state.speed = SpeedFromStored(record.speed);
  state.multiColor = record.multiColor;
  state.red = record.red;
  state.green = record.green;
  state.blue = record.blue;
  SetLightState(state);
  TakeLightState(state);

  systemStages = MergeStoredFlags(systemStages, record);
  profileData.SetSystemStages(systemStages);
  profileData.SetLightInfo(GetLightState());
  (void)profileData.Save();
  return 1;
}

int CLumoraKeyboardDevice::WriteLightSettings(int profile, int firstByte, int, int, int) {
  const KeyboardLightRecord record = PackKeyboardLightRecord(
      profileData.GetLightInfo(), profileData.GetSystemStages(), static_cast<std::uint8_t>(firstByte));
  const long offset = static_cast<long>(profile) * static_cast<long>(kKeyboardLightRecordSize);
  // 1 only when the record reached the device.
  if (!commandChannel.IsOpen() || profile < 0 || offset + static_cast<long>(sizeof(record)) > 0x10000) return 0;
  std::uint8_t bytes[kKeyboardLightRecordSize];
  std::memcpy(bytes, &record, sizeof(bytes));
  (void)commandChannel.BeginSession();
  const int written = commandChannel.WriteAt(bytes, kKeyboardLightRecordSize, static_cast<std::uint16_t>(offset));
  (void)commandChannel.EndSession();
  return written == kHidResultOk ? 1 : 0;
}

std::size_t CLumoraKeyboardDevice::BuildLightFrame(std::uint8_t (&buffer)[kLightFrameBytes]) const {
  std::memset(buffer, 0, kLightFrameBytes);
  for (int i = 0; i < ledFrame.Size(); ++i) {
    const auto entry = ledPositionMap.find(i);
    if (entry == ledPositionMap.end()) continue;
    const int position = entry->second;
    if (position < 0 || position >= kNoLed) continue;
    const std::size_t at = static_cast<std::size_t>(position) * 3;
    if (at + 2 >= kLightFrameBytes) continue;
    const LedColor led = LedColor::FromPacked(ledFrame.Get(i));
    buffer[at] = ScaleLevel(led.red, led.alpha);
    buffer[at + 1] = ScaleLevel(led.green, led.alpha);
    buffer[at + 2] = ScaleLevel(led.blue, led.alpha);
  }
  // Whole positions only, and never past the buffer.
  return std::min(ledPositionMap.size() * 3, kLightFrameBytes / 3 * 3);
}

void CLumoraKeyboardDevice::PresentLightFrame() {
  if (!IsLightControlEnabled()) return;
  CLumoraUSBDevice::PresentLightFrame();
  if (!commandChannel.IsOpen() || commandChannel.longTimeout.load()) return;
  std::uint8_t buffer[kLightFrameBytes];
  const std::size_t length = BuildLightFrame(buffer);
  if (commandChannel.WriteLightData(buffer, static_cast<std::uint16_t>(length)) != kHidResultOk) {
    Sleep(kRejectedFramePauseMs);
  }
}
