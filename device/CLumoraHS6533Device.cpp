#include "device/CLumoraHS6533Device.h"

#include "device/AudioConfLib.h"
#include "device/DeviceNameLists.h"
#include "device/DevicePanelSteps.h"
#include "editors/CMagicControlUI.h"
#include "editors/CVoice6533ControlUI.h"
#include "platform/hid/HidClass.h"
#include "platform/os/SentMessage.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CPaintManagerUI.h"

#include <new>

namespace {

constexpr std::uint8_t kWaveHueStep = 16;
constexpr std::uint8_t kWaveCounterStep = 3;
constexpr std::uint8_t kWaveRampStep = 10;
// "SystemSetStages" fields.
constexpr std::size_t kMagicEnableStage = 0;
constexpr std::size_t kMagicTypeStage = 1;
constexpr std::size_t kEqTypeStage = 2;
constexpr std::size_t kCustomEqIndexStage = 3;
constexpr std::size_t kMicInSelectStage = 4;
constexpr std::size_t kMicInValueStage = 5;
constexpr std::size_t kMonitorSelectStage = 6;
constexpr std::size_t kMonitorValueStage = 7;
constexpr int kCustomEqType = 13;

LedColor Lit(const WheelColour& c, std::uint8_t alpha) { return {c.red, c.green, c.blue, alpha}; }

// The bands a loaded profile selects, always ten. A custom index that names no listed custom
// equaliser selects none, so reading it adds no entry to the profile.
std::vector<int> LoadedBands(CHs6533Profiledata& profile, const CHs6533Profiledata::SystemSetStages& stages,
                             std::size_t customCount) {
  std::vector<int> bands;
  if (stages[kEqTypeStage] != kCustomEqType) {
    bands = profile.GetEqValues(stages[kEqTypeStage]);
  } else if (const int index = stages[kCustomEqIndexStage]; index >= 0 && static_cast<std::size_t>(index) < customCount) {
    bands = profile.GetCustomEqValues(index);
  }
  bands.resize(CHs6533Profiledata::kEqBands, 0);
  return bands;
}

}  // namespace

CLumoraHS6533Device::CLumoraHS6533Device() : eqBands(CHs6533Profiledata::kEqBands, 0) {
  deviceType = kDeviceKind;
  ring[0] = 1;
  profileData.SetDefaultPath(GetDefaultProfilePath().Str());
}

CLumoraHS6533Device::~CLumoraHS6533Device() {
  StopLightThread();
  StopSyncThread();
}

CControlUI* CLumoraHS6533Device::CreateControl() { return new (std::nothrow) CLumoraHS6533Device(); }

LPCTSTR CLumoraHS6533Device::GetClass() const { return L"LumoraHS6533Device"; }

void CLumoraHS6533Device::InitDeviceControls() {
  BuildDevicePanel();
  InitAudio();
}

void CLumoraHS6533Device::BuildDevicePanel() {
  // The buffers come first: every property call needs them, also on a page without a picture.
  AllocatePropertyBuffers();
  if (keyLayoutName.IsEmpty()) {
    keyCount = 0;
    ledCount = 0;
    ledFrame.Resize(0);
    lightControls.clear();
    keyControls.clear();
  } else if (CControlUI* found = CPaintManagerUI::FindSubControlByName(this, L"hs6533_device_key_light")) {
    if (auto* panel = static_cast<CContainerUI*>(found->GetInterface(L"Container"))) {
      CollectKeyAndLightButtons(*panel, keyControls, lightControls);
      if (!devicePanel) devicePanel = found;
      profileControl = BindProfileList(*this, deviceType, profileStem.Str());
      // FIXME: bind "LightControlItem" once the lighting editor exists, as the pad will.
      if (lightControl) LoadMacroAndLightLists();
    }
  }
  BindAudioEditors();
}

void CLumoraHS6533Device::BindAudioEditors() {
  CControlUI* found = CPaintManagerUI::FindSubControlByName(this, L"MagicControlItem");
  magicControl = found ? static_cast<CMagicControlUI*>(found->GetInterface(L"MagicControl")) : nullptr;
  if (magicControl) magicControl->SetDeviceKind(kDeviceKind);
  found = CPaintManagerUI::FindSubControlByName(this, L"Voice6533ControlItem");
  voiceControl = found ? static_cast<CVoice6533ControlUI*>(found->GetInterface(L"Voice6533Control")) : nullptr;
  if (voiceControl) voiceControl->SetDeviceKind(kDeviceKind);
}

void CLumoraHS6533Device::AllocatePropertyBuffers() {
  for (auto& buffer : propertyBuffers) {
    if (!buffer) buffer.reset(new (std::nothrow) std::array<std::uint8_t, kPropertyBufferBytes>());
  }
}

void CLumoraHS6533Device::InitAudio() {
  // The mixer and device notifications of systems up to 5.2 are not kept: nothing acts on them.
  if (!LoadConfLib()) return;
  if (ConfLibEntries().init() != 0) (void)AfxMessageBox(L"ConfLibInit called failed!", MB_OK);
  (void)ConfLibEntries().createDeviceList();
  if (ConfLibDeviceCount(kConfLibPlayback) == 0) return;
  FindAudioDevices();
  ReadAudioProperties();
  ReadVolumeLevels(0);
}

void CLumoraHS6533Device::OpenDevice() {
  (void)LoadProfile();
  // The chip's microphone and voice-changer state replace the profile's; nothing is written.
  ReadVolumeLevels(0);
  ApplyProfileState();
  StartLightThread();
}

void CLumoraHS6533Device::ReadStateFromDevice() {
  int profile = 0;
  (void)ReadCurrentProfile(&profile, 0);
  if (hostWindow) SendMessageW(hostWindow, WM_DEVICE_PROFILE_CHANGED, static_cast<WPARAM>(profile), 0);
}

void CLumoraHS6533Device::ApplyProfileState() {
  LoadMacroAndLightLists();
  // FIXME: show the light state in the lighting editor once it exists.
  const CHs6533Profiledata::SystemSetStages& s = systemSetStages;
  if (magicControl) {
    magicControl->SetMagicEnabled(s[kMagicEnableStage]);
    magicControl->SelectMagicPreset(s[kMagicTypeStage]);
  }
  if (!voiceControl) return;
  voiceControl->SetMicInEnabled(s[kMicInSelectStage]);
  voiceControl->SetMicInLevel(s[kMicInValueStage]);
  voiceControl->SetMicMonitorEnabled(s[kMonitorSelectStage]);
  voiceControl->SetMicMonitorLevel(s[kMonitorValueStage]);
  voiceControl->SelectEqPreset(s[kEqTypeStage]);
  voiceControl->RemoveAllCustomEq();
  for (const std::wstring& name : customEqNames) voiceControl->AddCustomEqName(CDuiString(name));
  voiceControl->SelectCustomEq(s[kCustomEqIndexStage]);
  voiceControl->EnableCustomEqLayout(s[kEqTypeStage] == kCustomEqType ? 1 : 0);
  ShowBands();
}

void CLumoraHS6533Device::BuildProfilePath() {
  const std::wstring folder = GetUserDataFolder().Str();
  profileData.SetPath(folder + profileStem.Str() + L".Json");
  profileData.SetConfigPath(folder + configStem.Str() + L".config");
  // The device folder is known only after construction.
  profileData.SetDefaultPath(GetDefaultProfilePath().Str());
}

CDuiString CLumoraHS6533Device::GetProfilePath() { return CDuiString(profileData.GetPath()); }

int CLumoraHS6533Device::LoadProfile() {
  BuildProfilePath();
  (void)profileData.Load(profileData.GetPath());
  (void)ApplyLightSettingsFromProfile();
  systemSetStages = profileData.GetSystemSetStages();
  customEqNames = profileData.GetCustomEqNames();
  eqBands = LoadedBands(profileData, systemSetStages, customEqNames.size());
  return 1;
}

void CLumoraHS6533Device::RestoreDefaultProfile() {
  (void)profileData.Load(GetDefaultProfilePath().Str());
  (void)ApplyLightSettingsFromProfile();
  SaveProfile();
  ApplyProfileState();
}

void CLumoraHS6533Device::SaveProfile() { (void)profileData.Save(); }

void CLumoraHS6533Device::SetProfileIndex(int index) {
  CLumoraUSBDevice::SetProfileIndex(index);
  profileData.SetDeviceIndex(0);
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
