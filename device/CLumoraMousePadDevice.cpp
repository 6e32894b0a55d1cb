#include "device/CLumoraMousePadDevice.h"

#include "device/DebugOutput.h"
#include "device/DeviceNameLists.h"
#include "device/TextConversions.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CDeviceProfileUI.h"
#include "editors/CMpDevicePowerUI.h"
#include "platform/os/SentMessage.h"
#include "platform/ui/CPaintManagerUI.h"

#include <array>
#include <cwchar>
#include <new>

namespace {

constexpr std::uint8_t kWaveHueStep = 7;
constexpr std::uint8_t kWaveCounterStep = 1;
constexpr std::uint8_t kWaveRampStep = 7;
constexpr int kLightOperationTab = 1;
// Command 0x1A: the power status block at offset 0.
constexpr std::uint8_t kPowerStatusBytes = 6;
constexpr std::size_t kPowerWirelessByte = 3;
constexpr std::size_t kPowerHostByte = 4;
constexpr DWORD kLightButtonWhite = 0xFFFFFF;
constexpr int kLightButtonLevel = 255;

LedColor Lit(const WheelColour& c, std::uint8_t alpha) { return {c.red, c.green, c.blue, alpha}; }

// The index of a skin name such as "light_7" when its prefix matches (ignoring case) and the
// index names an entry of a list of count; skin files may carry any text.
bool IndexedName(const CDuiString& text, const wchar_t* prefix, std::size_t count, std::size_t* index) {
  std::wstring head;
  long n = -1;
  if (!SplitNameIndex(text.Str(), head, n) || CDuiString(head).CompareNoCase(prefix) != 0) return false;
  if (n < 0 || static_cast<std::size_t>(n) >= count) return false;
  *index = static_cast<std::size_t>(n);
  return true;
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
  CollectLightButtons(*panel);
  if (!devicePanel) devicePanel = found;
  BindProfileList();
  // FIXME: bind "LightControlItem" once the lighting editor exists; with it bound the device
  // kind, the mode names with their visible flags and the slider maxima go to it here.
  if (lightControl) LoadMacroAndLightLists();
}

void CLumoraMousePadDevice::CollectLightButtons(CContainerUI& panel) {
  auto makeLight = [this](std::size_t index, CDeviceKeyButtonUI* button) {
    lightControls[index] = button;
    button->SetColor(kLightButtonWhite, kLightButtonLevel, 1);
  };
  for (int i = 0; i < panel.GetCount(); ++i) {
    CControlUI* child = panel.GetItemAt(i);
    if (!child || std::wcscmp(child->GetClass(), L"DeviceKeyButton") != 0) continue;
    auto* button = static_cast<CDeviceKeyButtonUI*>(child->GetInterface(L"DeviceKeyButton"));
    if (!button) continue;
    std::size_t index = 0;
    if (IndexedName(child->GetName(), L"key_", keyControls.size(), &index)) {
      keyControls[index] = button;
    } else if (IndexedName(child->GetName(), L"light_", lightControls.size(), &index)) {
      makeLight(index, button);
    }
    if (IndexedName(child->GetUserData(), L"light_", lightControls.size(), &index)) makeLight(index, button);
  }
}

void CLumoraMousePadDevice::BindProfileList() {
  CControlUI* found = CPaintManagerUI::FindSubControlByName(this, L"DeviceProfileItem");
  profileControl = found ? static_cast<CDeviceProfileUI*>(found->GetInterface(L"DeviceProfile")) : nullptr;
  if (!profileControl) return;
  profileControl->SetDeviceKind(deviceType);
  profileControl->SetProfilePaths(GetUserDataFolder(), GetDefaultProfilePath());
  (void)profileControl->LoadProfileList();
  profileControl->SelectOpTab(kLightOperationTab);
  const CDuiString stem = profileControl->GetProfileDir();
  if (IsPlainFileStem(stem.Str())) {
    SetProfileFileStem(stem);
  } else {
    // The list gave no usable profile: the pad keeps the stem it was given.
    DebugOutput(L"mouse pad: profile id \"" + stem.Str() + L"\" is no file name of the profile folder; kept \"" +
                profileStem.Str() + L"\"");
  }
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

void CLumoraMousePadDevice::QueryPowerStatus() {
  if (!commandChannel.IsOpen()) return;
  std::array<std::uint8_t, kPowerStatusBytes> status{};
  if (commandChannel.ReadSmall(status.data(), kPowerStatusBytes, 0) != kHidResultOk) return;
  status[kPowerWirelessByte] = commandChannel.longTimeout.load() ? 1 : 0;
  if (powerControl) powerControl->UpdatePowerStatus(status.data(), kPowerStatusBytes);
  if (hostWindow) SendMessageW(hostWindow, WM_DEVICE_POWER_STATUS, status[kPowerHostByte], 0);
}

void CLumoraMousePadDevice::ApplyProfileState() {
  LoadMacroAndLightLists();
  if (lightControl) {
    // FIXME: show GetLightState().Params() in the lighting editor (its light data) once it exists.
  }
}

void CLumoraMousePadDevice::LoadMacroAndLightLists() { LoadNameLists(kSharedMacroFileName); }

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
