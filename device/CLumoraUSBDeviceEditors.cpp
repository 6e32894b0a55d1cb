// The device's side of its lighting editor.

#include "device/CLumoraUSBDevice.h"

#include "editors/CLightControlUI.h"
#include "editors/CMacroControlUI.h"
#include "platform/ui/CPaintManagerUI.h"

namespace {
constexpr std::int32_t kLightSliderMax = 4;
}  // namespace

void CLumoraUSBDevice::BindLightControl() {
  CControlUI* found = CPaintManagerUI::FindSubControlByName(this, L"LightControlItem");
  lightControl = found ? static_cast<CLightControlUI*>(found->GetInterface(L"LightControl")) : nullptr;
  if (!lightControl) return;
  lightControl->SetDeviceKind(deviceType);
  LoadMacroAndLightLists();
  LightModeList modes;
  modes.names = defaultLightNames;
  modes.showFlags.assign(defaultLightVisible.begin(), defaultLightVisible.end());
  modes.maxBrightness = kLightSliderMax;
  modes.maxSpeed = kLightSliderMax;
  lightControl->SetModes(std::move(modes));
}

void CLumoraUSBDevice::BindMacroControl() {
  CControlUI* found = CPaintManagerUI::FindSubControlByName(this, L"MacroControlItem");
  auto* editor = found ? static_cast<CMacroControlUI*>(found->GetInterface(L"MacroControl")) : nullptr;
  if (editor == nullptr || !editor->GetMacroDir().IsEmpty()) return;
  editor->SetMacroDir(GetUserDataFolder());
  editor->LoadMacroList();
  // FIXME: the key-set editor takes editor->GetMacroNames() once it exists.
}

void CLumoraUSBDevice::ShowLightData() {
  if (lightControl) lightControl->SetLightData(GetLightState().Params());
}

void CLumoraUSBDevice::ApplyProfileState() { ShowLightData(); }
