// The device's side of its lighting editor.

#include "device/CLumoraUSBDevice.h"

#include "editors/CKeySetControlUI.h"
#include "editors/CLightControlUI.h"
#include "editors/CMacroControlUI.h"
#include "platform/ui/CPaintManagerUI.h"

namespace {
// Connects the lighting, macro and key-set editors of a device page to the device's data. Each
// editor is looked up by its control name and then asked for its interface, and a page that lacks
// one simply goes without it. The lighting editor's pointer is kept in lightControl, so binding
// has to come before ShowLightData can show anything.
constexpr std::int32_t kLightSliderMax = 4;
}  // namespace

void CLumoraUSBDevice::BindLightControl() {
  CControlUI* found = CPaintManagerUI::FindSubControlByName(this, L"LightControlItem");
  lightControl = found ? static_cast<CLightControlUI*>(found->GetInterface(L"LightControl")) : nullptr;
  if (!lightControl) return;
  lightControl->SetDeviceKind(deviceType);
  // Runs before the names are copied below, because a device class can fill the mode names and
  // their flags in this call.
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
  // A macro folder that is already set marks the editor as bound, so a second call leaves both the
  // macro list and the key-set choices as they are.
  if (editor == nullptr || !editor->GetMacroDir().IsEmpty()) return;
  editor->SetMacroDir(GetUserDataFolder());
  editor->LoadMacroList();
  // The key-set editor's macro choices follow the macro list.
  CControlUI* keySet = CPaintManagerUI::FindSubControlByName(this, L"KeySetControlItem");
  auto* keySetEditor = keySet ? static_cast<CKeySetControlUI*>(keySet->GetInterface(L"KeySetControl")) : nullptr;
  if (keySetEditor == nullptr) return;
  std::vector<std::wstring> names;
  for (const CDuiString& name : editor->GetMacroNames()) names.push_back(name.Str());
  keySetEditor->SetMacroNames(std::move(names));
}

void CLumoraUSBDevice::ShowLightData() {
  if (lightControl) lightControl->SetLightData(GetLightState().Params());
}

void CLumoraUSBDevice::ApplyProfileState() { ShowLightData(); }
