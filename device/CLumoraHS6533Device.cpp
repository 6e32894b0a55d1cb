#include "device/CLumoraHS6533Device.h"

#include "device/DeviceNameLists.h"
#include "platform/hid/HidClass.h"

namespace {

constexpr std::uint8_t kWaveHueStep = 16;
constexpr std::uint8_t kWaveCounterStep = 3;
constexpr std::uint8_t kWaveRampStep = 10;
// "SystemSetStages" fields that select the equaliser.
constexpr std::size_t kEqTypeStage = 2;
constexpr std::size_t kCustomEqIndexStage = 3;
constexpr int kCustomEqType = 13;

LedColor Lit(const WheelColour& c, std::uint8_t alpha) { return {c.red, c.green, c.blue, alpha}; }

}  // namespace

CLumoraHS6533Device::CLumoraHS6533Device() {
  deviceType = kDeviceKind;
  ring[0] = 1;
  profileData.SetDefaultPath(GetDefaultProfilePath().Str());
}

CLumoraHS6533Device::~CLumoraHS6533Device() {
  StopLightThread();
  StopSyncThread();
}

int CLumoraHS6533Device::LoadProfile() {
  if (CLumoraUSBDevice::LoadProfile() == 0) return 0;
  systemSetStages = profileData.GetSystemSetStages();
  eqBands = systemSetStages[kEqTypeStage] == kCustomEqType
                ? profileData.GetCustomEqValues(systemSetStages[kCustomEqIndexStage])
                : profileData.GetEqValues(systemSetStages[kEqTypeStage]);
  customEqNames = profileData.GetCustomEqNames();
  return 1;
}

void CLumoraHS6533Device::LoadMacroAndLightLists() { LoadNameLists(kSharedMacroFileName); }

int CLumoraHS6533Device::ApplyLightSettingsFromProfile() {
  (void)ApplyLightDataFromProfile(profileData);
  if (Engine().TakeLightState(GetLightState())) RequestLightLevelReset();
  return 1;
}

void CLumoraHS6533Device::MarkRingKeys() { Engine().MarkRing(); }

int CLumoraHS6533Device::ReadCurrentProfile(int* profile, int /*unused*/) {
  return Engine().ReadCurrentProfile(commandChannel, profile);
}

int CLumoraHS6533Device::WriteLightSettings(int profile, int, int, int, int) {
  return Engine().WriteLightSettings(commandChannel, profile);
}

CLumoraUSBDevice::LightLoopSelection CLumoraHS6533Device::GetLightLoopSelection() {
  const LightRecord record = lightRecord.Get();
  return {record[light_record::kMode], record[light_record::kSpeed]};
}

bool CLumoraHS6533Device::IsBuiltInLightMode(std::uint8_t mode) const { return RecordLightEngine::IsBuiltInMode(mode); }

void CLumoraHS6533Device::RunLightMode(std::uint8_t mode) {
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

const wchar_t* CLumoraHS6533Device::LightThreadExitText() const { return L"MS灯光线程设定退出"; }

RecordLightEngine CLumoraHS6533Device::Engine() {
  return RecordLightEngine(*this, ledFrame, levels, ring, stepCounter, subStep, lightRecord);
}

void CLumoraHS6533Device::EffectWave() {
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
  unsigned p = stepCounter % kBrightnessRampSize;
  for (int i = 0; i < ledFrame.Size(); ++i) {
    ledFrame.Set(i, Lit({s.red, s.green, s.blue}, ScaleLevel(alpha, BrightnessRamp[p])).Packed());
    p = (p + kWaveRampStep) % kBrightnessRampSize;
  }
}

void CLumoraHS6533Device::EffectChase() { Engine().Chase(GetLightState()); }

void CLumoraHS6533Device::EffectPairChase() { Engine().PairChase(GetLightState()); }

HeadsetFrameReports CLumoraHS6533Device::BuildLedReports() const {
  HeadsetFrame frame{};
  for (std::size_t i = 0; i < frame.size() && static_cast<int>(i) < ledFrame.Size(); ++i) {
    frame[i] = LedColor::FromPacked(ledFrame.Get(static_cast<int>(i)));
  }
  return BuildHeadsetLedReports(frame);
}

void CLumoraHS6533Device::PresentLightFrame() {
  if (!IsLightControlEnabled()) return;
  CLumoraUSBDevice::PresentLightFrame();
  if (!commandChannel.IsOpen()) return;
  // Output reports bypass the channel's locks; every other use of the interface is on this thread.
  HeadsetFrameReports reports = BuildLedReports();
  for (HeadsetLedReport& report : reports) {
    (void)HidD_SetOutputReport(commandChannel.context.handle, &report, sizeof(report));
  }
}
