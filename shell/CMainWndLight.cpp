// The lighting actions: what the user changes in a page's lighting editor goes into the
// current device's light state and profile and is written to the device.

#include "shell/CMainWnd.h"

#include "device/CLumoraUSBDevice.h"
#include "device/DeviceKind.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CDeviceProfileUI.h"
#include "editors/CLightControlUI.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "shell/NotifyNames.h"
#include "shell/PageValues.h"
#include "shell/SyncLightState.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

CDuiString Decimal(int value) {
  // Sixteen characters hold any 32-bit int: the longest, -2147483648, takes eleven and a
  // terminator.
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", value);
  return CDuiString(text);
}

// Packs the setting into the three words the device accepts. This replaces the device's light
// state only; saving the profile and writing to the hardware are separate steps for the caller.
void StoreLightSetting(CLumoraUSBDevice& device, const LightSetting& setting) {
  std::uint32_t word0 = 0;
  std::uint32_t word1 = 0;
  std::uint32_t word2 = 0;
  setting.ToWords(word0, word1, word2);
  device.SetLightSetting(word0, word1, word2);
}

// Each cast keeps the low eight bits after the shift, so 0xFF336699 gives red 0x33, green 0x66 and
// blue 0x99, and the alpha byte is dropped. Choosing one fixed colour also ends the multicolour
// setting.
void SetColorOf(LightSetting& setting, DWORD argb) {
  setting.red = static_cast<std::uint8_t>(argb >> 16);
  setting.green = static_cast<std::uint8_t>(argb >> 8);
  setting.blue = static_cast<std::uint8_t>(argb);
  setting.multiColor = 0;
}

// Fills the edits from the setting, not from the picked colour, so they show exactly what is
// stored.
void ShowColorTexts(CLightControlUI& editor, const LightSetting& setting) {
  editor.SetRedText(Decimal(setting.red));
  editor.SetGreenText(Decimal(setting.green));
  editor.SetBlueText(Decimal(setting.blue));
}

}  // namespace

// Fills in the device even when the result is null. A non-null editor implies a non-null device,
// which is why the handlers test only the editor before using both.
CLightControlUI* CMainWnd::CurrentLightEditor(CLumoraUSBDevice** device) {
  CLumoraUSBDevice* current = GetCurrentDevice();
  if (device != nullptr) *device = current;
  return current != nullptr ? current->GetLightControl() : nullptr;
}

// The common ending of the mode, brightness, speed and direction edits. The results of the last
// two calls are dropped, so a device that refuses the write still keeps the new setting in its
// state and profile.
void CMainWnd::WriteLight(CLumoraUSBDevice& device, const LightSetting& setting) {
  // An edit on one device takes it out of the shared effect.
  device.GetCommandChannel().syncLighting.store(FALSE);
  // Has to come first: the calls after it receive no setting and can only work from what the
  // device already holds.
  StoreLightSetting(device, setting);
  device.SaveProfile();
  (void)device.ApplyLightSettingsFromProfile();
  (void)device.WriteLightSettings(0, 0, 1, ScreenWidth, ScreenHeight);
}

void CMainWnd::OnLightModeSelected() {
  CLumoraUSBDevice* device = nullptr;
  CLightControlUI* editor = CurrentLightEditor(&device);
  if (editor == nullptr) return;
  const int mode = editor->GetModeIndex();
  // A negative index means no mode is chosen. Cast to eight bits, -1 would be stored as mode 255.
  if (mode < 0) return;
  device->GetCommandChannel().syncLighting.store(FALSE);
  editor->SelectMode(mode);
  // This is a copy, so nothing on the device changes until WriteLight stores it. The fields that
  // are not edited go back with their present values.
  LightSetting setting = device->GetLightState();
  setting.mode = static_cast<std::uint8_t>(mode);
  WriteLight(*device, setting);
  if (device->GetDeviceType() == DeviceKind::kMouse && (mode == 3 || mode == 4)) {
    // FIXME: the stage the sensor reports gets its colour index written back once the mouse's
    // filter channel exists (issue 19).
  }
}

void CMainWnd::OnCustomLightSelected() {
  CLumoraUSBDevice* device = nullptr;
  CLightControlUI* editor = CurrentLightEditor(&device);
  if (editor == nullptr || device->GetDeviceType() != DeviceKind::kKeyboard) return;
  // FIXME: the keyboard selects, saves and loads its custom colour group once it offers them (issue 18).
}

// Reads the slider, hands the value back to the editor so that its display agrees, then stores it.
// The value must lie within 0 to 255, because the cast keeps only the low eight bits.
void CMainWnd::OnLightBrightnessChanged() {
  CLumoraUSBDevice* device = nullptr;
  CLightControlUI* editor = CurrentLightEditor(&device);
  if (editor == nullptr) return;
  const int value = editor->GetBrightness();
  device->GetCommandChannel().syncLighting.store(FALSE);
  editor->SetBrightness(value);
  LightSetting setting = device->GetLightState();
  setting.brightness = static_cast<std::uint8_t>(value);
  WriteLight(*device, setting);
}

// Follows the same path as the brightness, with the same limit of 0 to 255 on the value.
void CMainWnd::OnLightSpeedChanged() {
  CLumoraUSBDevice* device = nullptr;
  CLightControlUI* editor = CurrentLightEditor(&device);
  if (editor == nullptr) return;
  const int value = editor->GetSpeed();
  device->GetCommandChannel().syncLighting.store(FALSE);
  editor->SetSpeed(value);
  LightSetting setting = device->GetLightState();
  setting.speed = static_cast<std::uint8_t>(value);
  WriteLight(*device, setting);
}

// Repeats the steps of WriteLight instead of calling it, so that the editor's texts and button are
// brought up to date before the device is written.
void CMainWnd::OnLightColorChanged() {
  CLumoraUSBDevice* device = nullptr;
  CLightControlUI* editor = CurrentLightEditor(&device);
  if (editor == nullptr) return;
  const DWORD color = editor->GetColor();
  LightSetting setting = device->GetLightState();
  SetColorOf(setting, color);
  device->GetCommandChannel().syncLighting.store(FALSE);
  StoreLightSetting(*device, setting);
  device->SaveProfile();
  (void)device->ApplyLightSettingsFromProfile();
  ShowColorTexts(*editor, setting);
  // Keeps the editor's multicolour check in line with the multiColor field that SetColorOf has
  // just cleared.
  editor->SetSevenColor(0);
  editor->SetColorButton(color);
  (void)device->WriteLightSettings(0, 0, 1, ScreenWidth, ScreenHeight);
}

// Commits one typed component and leaves the other two as stored. With a state of 10, 20, 30 and
// green typed as 200, the device and the editor's colour both become 10, 200, 30.
void CMainWnd::OnColorEditKillFocus(ColorComponent component) {
  CLumoraUSBDevice* device = nullptr;
  CLightControlUI* editor = CurrentLightEditor(&device);
  if (editor == nullptr) return;
  LightSetting setting = device->GetLightState();
  // Points into the local copy, so the parsed value lands in the setting that is stored below. The
  // component must be one of the three cases, since the pointer is used straight after the switch.
  std::uint8_t* field = nullptr;
  CDuiString text;
  switch (component) {
    case ColorComponent::Red: field = &setting.red; text = editor->GetRedText(); break;
    case ColorComponent::Green: field = &setting.green; text = editor->GetGreenText(); break;
    case ColorComponent::Blue: field = &setting.blue; text = editor->GetBlueText(); break;
  }
  *field = ReadColorComponent(text.Str());
  // The edit shows what was stored, whatever was typed.
  const CDuiString shown = Decimal(*field);
  switch (component) {
    case ColorComponent::Red: editor->SetRedText(shown); break;
    case ColorComponent::Green: editor->SetGreenText(shown); break;
    case ColorComponent::Blue: editor->SetBlueText(shown); break;
  }
  // A typed component means a fixed colour, so the multicolour setting ends here just as it does
  // for a picked colour.
  setting.multiColor = 0;
  device->GetCommandChannel().syncLighting.store(FALSE);
  StoreLightSetting(*device, setting);
  device->SaveProfile();
  (void)device->ApplyLightSettingsFromProfile();
  editor->SetSevenColor(0);
  // Rebuilt from all three components, because the editor holds one combined colour while the user
  // changed only a part of it.
  editor->SetColor(CLightControlUI::ArgbOf(setting.red, setting.green, setting.blue));
  (void)device->WriteLightSettings(0, 0, 1, ScreenWidth, ScreenHeight);
}

void CMainWnd::OnRedEditKillFocus() { OnColorEditKillFocus(ColorComponent::Red); }
void CMainWnd::OnGreenEditKillFocus() { OnColorEditKillFocus(ColorComponent::Green); }
void CMainWnd::OnBlueEditKillFocus() { OnColorEditKillFocus(ColorComponent::Blue); }

void CMainWnd::OnColorOptionClick(int index) {
  CLumoraUSBDevice* device = nullptr;
  CLightControlUI* editor = CurrentLightEditor(&device);
  if (editor == nullptr) return;
  // The colour comes from the option's button in the editor; the index itself is not stored in the
  // light setting.
  const DWORD color = editor->GetColorOptionColor(index);
  LightSetting setting = device->GetLightState();
  SetColorOf(setting, color);
  StoreLightSetting(*device, setting);
  (void)device->ApplyLightSettingsFromProfile();
  ShowColorTexts(*editor, setting);
  editor->SetSevenColor(0);
  editor->SetColor(color);
  if (device->GetDeviceType() == DeviceKind::kMouse && index >= 0 && index <= kMaxColorIndex) {
    // FIXME: the stage the sensor reports takes the preset as its colour index, button colour and
    // stage record once the mouse's filter channel exists (issue 19).
  }
  // Saves the profile of each device in the four lists, not just that of the device whose colour
  // changed. Null entries are skipped.
  for (const std::vector<CLumoraUSBDevice*>* list : {&m_keyboards, &m_mice, &m_mousePads, &m_headsets}) {
    for (CLumoraUSBDevice* each : *list) {
      if (each != nullptr) each->SaveProfile();
    }
  }
}

// The direction arrives as an argument, so the editor is told first and then the state. WriteLight
// takes the device out of the shared effect.
void CMainWnd::OnLightDirectionCheck(int direction) {
  CLumoraUSBDevice* device = nullptr;
  CLightControlUI* editor = CurrentLightEditor(&device);
  if (editor == nullptr) return;
  editor->SetDirection(direction);
  LightSetting setting = device->GetLightState();
  setting.direction = static_cast<std::uint8_t>(direction);
  WriteLight(*device, setting);
}

void CMainWnd::OnCustomColorButton(int) {
  CLumoraUSBDevice* device = GetCurrentDevice();
  if (device == nullptr || device->GetDeviceType() != DeviceKind::kKeyboard) return;
  // FIXME: the keyboard fills its frame with the editor's colour or black once it offers it (issue 18).
}

void CMainWnd::OnSevenColorCheck() {}

// Spreads the current device's lighting to the others in two steps: its mode becomes a shared
// effect, and the effect becomes the matching mode of each device's kind. The detour is needed
// because the mode number depends on the kind of device.
void CMainWnd::OnSameModeClick() {
  CLumoraUSBDevice* current = GetCurrentDevice();
  if (current == nullptr) return;
  // Copied once before the loop, so every device receives the same values even after the current
  // one has been rewritten.
  const LightSetting source = current->GetLightState();
  const std::optional<std::uint8_t> effect = SyncEffectForMode(current->GetDeviceType(), source.mode);
  // A mode with no shared effect stops here, before the shared state or a device has been touched.
  if (!effect) return;
  // Stored before a device's syncLighting is raised, so code that sees the flag finds this effect
  // and not the previous one. The values are matched by position, with multiColor ahead of the
  // three colours.
  SyncLightState::Store({*effect, source.brightness, source.speed, source.direction, source.multiColor, source.red,
                         source.green, source.blue});
  for (const std::vector<CLumoraUSBDevice*>* list : {&m_keyboards, &m_mice, &m_mousePads, &m_headsets}) {
    for (CLumoraUSBDevice* device : *list) {
      // A device whose channel is closed is left out completely; its state, profile and editor
      // stay as they are.
      if (device == nullptr || !device->IsCommandChannelOpen()) continue;
      const std::optional<std::uint8_t> mode = ModeForSyncEffect(device->GetDeviceType(), *effect);
      // A kind that lacks this effect keeps its own lighting and its own sync flag.
      if (!mode) continue;
      // Raised here, whereas WriteLight clears it. That is why this loop spells out the store,
      // save and write steps: calling WriteLight would take the device out of the shared effect
      // again.
      device->GetCommandChannel().syncLighting.store(TRUE);
      LightSetting setting = source;
      setting.mode = *mode;
      // The editor is optional here. A device without one is still stored, saved and written.
      if (CLightControlUI* editor = device->GetLightControl()) editor->SetLightData(setting.Params());
      StoreLightSetting(*device, setting);
      device->SaveProfile();
      (void)device->ApplyLightSettingsFromProfile();
      (void)device->WriteLightSettings(0, 0, 1, ScreenWidth, ScreenHeight);
    }
  }
}

// Reloads the profile and rewrites the lighting once the whole device is picked. It gathers one
// mark per LED from the panel's buttons and acts only if each LED is marked and at least one
// button is really selected.
void CMainWnd::ApplyLightButtonSelection(CControlUI* panel) {
  CLumoraUSBDevice* device = GetCurrentDevice();
  auto* container = panel != nullptr ? static_cast<CContainerUI*>(panel->GetInterface(L"Container")) : nullptr;
  if (device == nullptr || container == nullptr) return;
  const int leds = device->GetLedCount();
  // A count of zero or less gives an empty list, which has no unmarked entry, so then only
  // anySelected decides.
  std::vector<bool> marked(static_cast<std::size_t>(leds > 0 ? leds : 0), false);
  bool anySelected = false;
  for (int i = 0; i < container->GetCount(); ++i) {
    CControlUI* child = container->GetItemAt(i);
    // Other controls may sit in the same container, so the class name is compared before the child
    // is treated as a key button.
    if (child == nullptr || std::wcscmp(child->GetClass(), L"DeviceKeyButton") != 0) continue;
    const auto* button = static_cast<CDeviceKeyButtonUI*>(child->GetInterface(L"DeviceKeyButton"));
    if (button == nullptr) continue;
    // Either the name or the user data may carry the light_ prefix with an LED number. Both are
    // tried, so one button can mark two LEDs; if two buttons name the same LED, the later one
    // decides.
    for (const CDuiString& text : {child->GetName(), child->GetUserData()}) {
      std::wstring prefix;
      long n = -1;
      if (!SplitControlName(text, prefix, n) || !PrefixIs(prefix, L"light_")) continue;
      // Tracked apart from the marks because hidden buttons count as marked: a panel with all its
      // buttons hidden would otherwise pass with nothing selected.
      if (button->IsSelected()) anySelected = true;
      // A hidden LED button cannot be picked, so it counts as picked.
      if (n >= 0 && n < leds) marked[static_cast<std::size_t>(n)] = button->IsSelected() || !child->IsVisible();
    }
  }
  // With three LEDs, 0 and 1 selected and 2 hidden, all are marked and the reload runs. If 2 is
  // visible and unselected, or has no button at all, its mark stays false and nothing happens.
  if (!anySelected || std::find(marked.begin(), marked.end(), false) != marked.end()) return;
  // The per-user file without a stem; only a document that parses lets the reload run.
  const CJsonFile json;
  const std::wstring folder = GetUserDataPath();
  // The empty test comes first, since without a folder the path would be a bare .json looked up in
  // the working directory.
  if (folder.empty() || json.ReadJsonValue(folder + L".json").isNull()) return;
  (void)device->LoadProfile();
  // Must follow LoadProfile, so that the state applied is the reloaded one, and precede the write
  // that sends it out.
  device->ApplyProfileState();
  (void)device->WriteLightSettings(0, 0, 1, ScreenWidth, ScreenHeight);
  (void)device->ApplyLightSettingsFromProfile();
}

// Shows the page first, then looks for the profile item inside the current device only, so another
// device's item of the same name is not found. If there is no such item, the page has still
// changed and just the inner tab stays as it was.
void CMainWnd::SelectProfileOpTab(int tab) {
  CLumoraUSBDevice* device = GetCurrentDevice();
  if (device == nullptr) return;
  device->ShowFunctionPage(tab);
  CControlUI* found = CPaintManagerUI::FindSubControlByName(device, L"DeviceProfileItem");
  auto* profile = found != nullptr ? static_cast<CDeviceProfileUI*>(found->GetInterface(L"DeviceProfile")) : nullptr;
  if (profile != nullptr) profile->SelectOpTab(tab);
}

void CMainWnd::SelectMouseSettingsPage(int) {
  if (CurrentMouse() == nullptr) return;
  // FIXME: the mouse's settings panel shows the page once the mouse offers it (issue 19).
}
