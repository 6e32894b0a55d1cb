#include "device/CLumoraMousePadDevice.h"

#include "device/DebugOutput.h"
#include "device/DeviceNameLists.h"
#include "device/DevicePanelSteps.h"
#include "device/TextConversions.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CDeviceProfileUI.h"
#include "platform/os/SentMessage.h"
#include "platform/ui/CPaintManagerUI.h"

#include <array>
#include <cwchar>
#include <new>

namespace {

constexpr std::uint8_t kWaveHueStep = 7;
constexpr std::uint8_t kWaveCounterStep = 1;
constexpr std::uint8_t kWaveRampStep = 7;

LedColor Lit(const WheelColour& c, std::uint8_t alpha) { return {c.red, c.green, c.blue, alpha}; }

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

CControlUI* CLumoraMousePadDevice::CreateControl() { return new (std::nothrow) CLumoraMousePadDevice(); }

LPCTSTR CLumoraMousePadDevice::GetClass() const { return L"LumoraMousePadDevice"; }

RecordLightEngine CLumoraMousePadDevice::Engine() {
  return RecordLightEngine(*this, ledFrame, levels, ring, stepCounter, subStep, lightRecord);
}

void CLumoraMousePadDevice::InitDeviceControls() { BuildDevicePanel(); }

void CLumoraMousePadDevice::BuildDevicePanel() {
  if (keyLayoutName.IsEmpty()) {
    keyCount = 0;
    ledCount = 0;
    ledFrame.Resize(0);
    lightControls.clear();
    keyControls.clear();
    return;
  }
  CControlUI* found = CPaintManagerUI::FindSubControlByName(this, L"mousepad_device_key_light");
  auto* panel = found ? static_cast<CContainerUI*>(found->GetInterface(L"Container")) : nullptr;
  if (!panel) return;
  CollectKeyAndLightButtons(*panel, keyControls, lightControls);
  if (!devicePanel) devicePanel = found;
  profileControl = BindProfileList(*this, deviceType, profileStem.Str());
  // FIXME: bind "LightControlItem" once the lighting editor exists; with it bound the device
  // kind, the mode names with their visible flags and the slider maxima go to it here.
  if (lightControl) LoadMacroAndLightLists();
}

void CLumoraMousePadDevice::ReadDeviceInfo() {
  if (!commandChannel.IsOpen()) return;
  (void)commandChannel.BeginSession();
  (void)commandChannel.ReadDeviceInfo(&infoBlock);
  (void)commandChannel.EndSession();
}

void CLumoraMousePadDevice::OpenDevice() {
  // Nothing is written at open: the pad keeps the light records it holds.
  ReadDeviceInfo();
  (void)LoadProfile();
  ApplyProfileState();
  StartLightThread();
}

void CLumoraMousePadDevice::ReadStateFromDevice() {
  int profile = 0;
  (void)ReadCurrentProfile(&profile, 0);
  if (hostWindow) SendMessageW(hostWindow, WM_DEVICE_PROFILE_CHANGED, static_cast<WPARAM>(profile), 0);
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

void CLumoraMousePadDevice::ApplyProfileState() {
  LoadMacroAndLightLists();
  if (lightControl) {
    // FIXME: show GetLightState().Params() in the lighting editor (its light data) once it exists.
  }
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

void CLumoraMousePadDevice::SetLightSetting(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2) {
  CLumoraUSBDevice::SetLightSetting(word0, word1, word2);
  profileData.SetLightInfo(LightSetting::FromWords(word0, word1, word2));
}

int CLumoraMousePadDevice::ApplyLightSettingsFromProfile() {
  (void)ApplyLightDataFromProfile(profileData);
  if (Engine().TakeLightState(GetLightState())) RequestLightLevelReset();
  return 1;
}

void CLumoraMousePadDevice::MarkRingKeys() { Engine().MarkRing(); }

int CLumoraMousePadDevice::ReadCurrentProfile(int* profile, int /*unused*/) {
  return Engine().ReadCurrentProfile(commandChannel, profile);
}

int CLumoraMousePadDevice::WriteLightSettings(int profile, int, int, int, int) {
  return Engine().WriteLightSettings(commandChannel, profile);
}

CLumoraUSBDevice::LightLoopSelection CLumoraMousePadDevice::GetLightLoopSelection() {
  const LightRecord record = lightRecord.Get();
  return {record[light_record::kMode], record[light_record::kSpeed]};
}

bool CLumoraMousePadDevice::IsBuiltInLightMode(std::uint8_t mode) const {
  return RecordLightEngine::IsBuiltInMode(mode);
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

void CLumoraMousePadDevice::EffectChase() { Engine().Chase(GetLightState()); }

void CLumoraMousePadDevice::EffectPairChase() { Engine().PairChase(GetLightState()); }
