#include "device/CLumoraMousePadDevice.h"

#include "device/DeviceNameLists.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kWaveHueStep = 7;
constexpr std::uint8_t kWaveCounterStep = 1;
constexpr std::uint8_t kWaveRampStep = 7;
constexpr std::uint8_t kChaseHueStep = 12;
constexpr std::uint8_t kChaseRingLength = kLightRingSize;
constexpr std::uint8_t kPairRingLength = 8;
// The ring moves on every second chase step.
constexpr std::uint8_t kChaseSubSteps = 2;

LedColor Lit(const WheelColour& c, std::uint8_t alpha) { return {c.red, c.green, c.blue, alpha}; }
std::uint8_t HueOf(std::uint8_t value) {
  return value >= kColourWheelPeriod ? static_cast<std::uint8_t>(value - kColourWheelPeriod) : value;
}

}  // namespace

CLumoraMousePadDevice::CLumoraMousePadDevice() {
  deviceType = kDeviceKind;
  ring[0] = 1;
  profileData.SetDefaultPath(GetDefaultProfilePath().Str());
}

CLumoraMousePadDevice::~CLumoraMousePadDevice() {
  StopLightThread();
  StopSyncThread();
}

void CLumoraMousePadDevice::BuildProfilePath() {
  const std::wstring folder = GetUserDataFolder().Str();
  profileData.SetPath(folder + profileStem.Str() + L".Json");
  profileData.SetConfigPath(folder + configStem.Str() + L".config");
  // The device folder is known only after construction.
  profileData.SetDefaultPath(GetDefaultProfilePath().Str());
}

CDuiString CLumoraMousePadDevice::GetProfilePath() { return CDuiString(profileData.GetPath()); }

int CLumoraMousePadDevice::LoadProfile() {
  BuildProfilePath();
  (void)profileData.Load(profileData.GetPath());
  (void)ApplyLightSettingsFromProfile();
  return 1;
}

void CLumoraMousePadDevice::RestoreDefaultProfile() {
  (void)profileData.Load(GetDefaultProfilePath().Str());
  (void)ApplyLightSettingsFromProfile();
  SaveProfile();
  ApplyProfileState();
}

void CLumoraMousePadDevice::SaveProfile() { (void)profileData.Save(); }

void CLumoraMousePadDevice::SetProfileIndex(int index) {
  CLumoraUSBDevice::SetProfileIndex(index);
  profileData.SetDeviceIndex(0);
}

void CLumoraMousePadDevice::LoadMacroAndLightLists() { LoadNameLists(kSharedMacroFileName); }

int CLumoraMousePadDevice::ApplyLightSettingsFromProfile() {
  (void)ApplyLightDataFromProfile(profileData);
  const LightSetting state = GetLightState();
  const LightRecord before = lightRecord.Get();
  lightRecord.Set(WithLightState(before, state));
  if (state.mode != before[light_record::kMode]) RequestLightLevelReset();
  return 1;
}

void CLumoraMousePadDevice::MarkRingKeys() {
  for (int i = 0; i < ledCount && i < kLightRingSize && i < kMaxEngineLeds; ++i) {
    if (ring[i] != 0) levels[i] = 255;
  }
}

int CLumoraMousePadDevice::ReadCurrentProfile(int* profile, int /*unused*/) {
  commandChannel.syncLighting.store(FALSE);
  (void)ReadStoredDeviceLightRecord(commandChannel, lightRecord, profile);
  return 1;
}

int CLumoraMousePadDevice::WriteLightSettings(int profile, int, int, int, int) {
  (void)WriteStoredDeviceLightRecord(commandChannel, lightRecord.Get(), profile);
  return 1;
}

CLumoraUSBDevice::LightLoopSelection CLumoraMousePadDevice::GetLightLoopSelection() {
  const LightRecord record = lightRecord.Get();
  return {record[light_record::kMode], record[light_record::kSpeed]};
}

bool CLumoraMousePadDevice::IsBuiltInLightMode(std::uint8_t mode) const {
  return mode <= kLastBuiltInMode && mode != kCustomGapMode;
}

void CLumoraMousePadDevice::RunLightMode(std::uint8_t mode) {
  switch (mode) {
    case 0: EffectWave(); break;
    case 1: EffectSpectrumCycle(); break;
    case 2: EffectSpectrumBreathing(); break;
    case 3: EffectStatic(); break;
    case 4: EffectBreathing(); break;
    case 6: EffectChase(); break;
    case 7: EffectPairChase(); break;
    case 8: EffectOff(); break;
    default: break;  // 5 and the custom lights play the custom steps
  }
}

const wchar_t* CLumoraMousePadDevice::LightThreadExitText() const { return L"MS灯光线程设定退出"; }

LedColor CLumoraMousePadDevice::FrameColour(int led, std::uint8_t alpha) const {
  LedColor c = LedColor::FromPacked(ledFrame.Get(led));
  c.alpha = alpha;
  return c;
}

void CLumoraMousePadDevice::EffectWave() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  if (s.multiColor) {
    stepCounter = StepWrapped(s.direction, kColourWheelPeriod, stepCounter, 1);
    unsigned p = (stepCounter + 1u) % kColourWheelPeriod;
    for (int i = 0; i < ledFrame.Size(); ++i) {
      ledFrame.Set(i, Lit(ColourWheel[p], alpha).Packed());
      p = (p + kWaveHueStep) % kColourWheelPeriod;
    }
    return;
  }
  stepCounter = StepWrapped(s.direction, kBrightnessRampSize, stepCounter, kWaveCounterStep);
  unsigned p = (stepCounter + 1u) % kBrightnessRampSize;
  for (int i = 0; i < ledFrame.Size(); ++i) {
    ledFrame.Set(i, Lit({s.red, s.green, s.blue}, ScaleLevel(alpha, BrightnessRamp[p])).Packed());
    p = (p + kWaveRampStep) % kBrightnessRampSize;
  }
}

void CLumoraMousePadDevice::EffectChase() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  stepCounter = StepWrapped(s.direction, kColourWheelPeriod, stepCounter, 1);
  if (subStep >= kChaseSubSteps) {
    subStep = 0;
    MarkRingKeys();
    ShiftLightRing(kChaseRingLength, s.direction != 0 ? 1 : 0);
  }
  ++subStep;
  const int count = std::min(ledFrame.Size(), kMaxEngineLeds);
  for (int i = 0; i < count; ++i) {
    FadeKeyLevel(static_cast<std::uint8_t>(i), s.mode);
    const std::uint8_t level = ScaleLevel(alpha, levels[i]);
    if (!s.multiColor) {
      ledFrame.Set(i, Lit({s.red, s.green, s.blue}, level).Packed());
      continue;
    }
    stepCounter = static_cast<std::uint8_t>(stepCounter + kChaseHueStep);
    const bool keep = levels[s.direction != 0 ? 0 : count - 1] != 0;
    ledFrame.Set(i, (keep ? FrameColour(i, level) : Lit(ColourWheel[HueOf(stepCounter)], level)).Packed());
  }
}

void CLumoraMousePadDevice::EffectPairChase() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  stepCounter = StepWrapped(s.direction, kColourWheelPeriod, stepCounter, 1);
  if (subStep >= kChaseSubSteps) {
    subStep = 0;
    MarkRingKeys();
    ShiftLightRing(kPairRingLength, s.direction == 0 ? 1 : 0);
  }
  ++subStep;
  const int count = std::min(ledFrame.Size(), kMaxEngineLeds);
  for (std::size_t j = 0; j < kPairChaseCount; ++j) {
    FadeKeyLevel(static_cast<std::uint8_t>(j), s.mode);
    const std::uint8_t level = ScaleLevel(alpha, levels[j]);
    LedColor colour = Lit({s.red, s.green, s.blue}, level);
    if (s.multiColor) {
      stepCounter = static_cast<std::uint8_t>(stepCounter + kChaseHueStep);
      const bool keep = count > 0 && levels[s.direction != 0 ? 0 : count - 1] != 0;
      const int first = PairChaseTable[j][0];
      colour = keep && first < count ? FrameColour(first, level) : Lit(ColourWheel[HueOf(stepCounter)], level);
    }
    for (const std::uint8_t led : PairChaseTable[j]) {
      if (led < count) ledFrame.Set(led, colour.Packed());
    }
  }
}
