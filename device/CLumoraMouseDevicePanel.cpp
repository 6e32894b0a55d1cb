// The mouse page: its picture buttons and editors, the DPI stage rows, the report-rate options,
// the system pointer controls and the settings tabs. A control the page lacks makes its
// operation do nothing (getters give 0). UI thread.

#include "device/CLumoraMouseDevice.h"

#include "device/DebugOutput.h"
#include "device/TextConversions.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CDeviceProfileUI.h"
#include "editors/CShootControlUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CSliderUI.h"
#include "platform/ui/CTabLayoutUI.h"

#include <cwchar>
#include <string>

namespace {

constexpr int kPollingOptions = 5;
constexpr DWORD kWhite = 0xFFFFFF;
constexpr int kWhiteLevel = 255;
constexpr int kKeyPageTab = 1;

// The whole head before the number has to equal the prefix, letter case aside, which keeps
// light_0_ and light_ apart. On failure *index keeps its value.
bool IndexedName(const CDuiString& text, const wchar_t* prefix, long* index) {
  std::wstring head;
  long n = -1;
  if (!SplitNameIndex(text.Str(), head, n) || CDuiString(head).CompareNoCase(prefix) != 0 || n < 0) return false;
  *index = n;
  return true;
}

std::wstring Indexed(const wchar_t* prefix, int n) { return prefix + std::to_wstring(n); }

void SetThumbImages(CSliderUI* slider, const wchar_t* image) {
  // The toolkit's slider draws one thumb image for every state.
  slider->SetThumbImage(image);
}

}  // namespace

// The search starts at this control, so an equal name elsewhere in the window is not what it looks
// for.
CControlUI* CLumoraMouseDevice::FindPageControl(const std::wstring& name) {
  return CPaintManagerUI::FindSubControlByName(this, name.c_str());
}

COptionUI* CLumoraMouseDevice::FindOption(const std::wstring& name) {
  CControlUI* found = FindPageControl(name);
  // A control of another class gives null here, so callers need a single check for a missing and
  // for a wrong control.
  return found ? static_cast<COptionUI*>(found->GetInterface(L"Option")) : nullptr;
}

CSliderUI* CLumoraMouseDevice::FindSlider(const std::wstring& name) {
  CControlUI* found = FindPageControl(name);
  return found ? static_cast<CSliderUI*>(found->GetInterface(L"Slider")) : nullptr;
}

// Looks at the panel's direct children and sorts them by name. keyControls and lightControls must
// have their size already, as numbers past it are dropped.
void CLumoraMouseDevice::CollectPanelButtons(CContainerUI& panel) {
  auto white = [](CDeviceKeyButtonUI* b) { b->SetColor(kWhite, kWhiteLevel, 1); };
  for (int i = 0; i < panel.GetCount(); ++i) {
    CControlUI* child = panel.GetItemAt(i);
    if (!child || std::wcscmp(child->GetClass(), L"DeviceKeyButton") != 0) continue;
    auto* button = static_cast<CDeviceKeyButtonUI*>(child->GetInterface(L"DeviceKeyButton"));
    if (!button) continue;
    long n = -1;
    const CDuiString name = child->GetName();
    if (IndexedName(name, L"key_", &n)) {
      if (static_cast<std::size_t>(n) < keyControls.size()) keyControls[static_cast<std::size_t>(n)] = button;
    } else if (IndexedName(name, L"light_0_", &n)) {
      // light0Buttons grows with the page. Buttons met in rising order from 0 land at their own
      // number; a number already held replaces its button.
      if (static_cast<std::size_t>(n) < light0Buttons.size()) {
        light0Buttons[static_cast<std::size_t>(n)] = button;
      } else {
        light0Buttons.push_back(button);
      }
      white(button);
      if (!light0Panel) light0Panel = &panel;
    } else if (IndexedName(name, L"light_", &n)) {
      if (static_cast<std::size_t>(n) < lightControls.size()) {
        lightControls[static_cast<std::size_t>(n)] = button;
        white(button);
      }
    }
    // User data can give a button a second role: one named key_2 with user data light_5 is both
    // keyControls[2] and lightControls[5].
    if (IndexedName(child->GetUserData(), L"light_", &n) && static_cast<std::size_t>(n) < lightControls.size()) {
      lightControls[static_cast<std::size_t>(n)] = button;
      white(button);
    }
    if (child->GetToolTip().CompareNoCase(L"logo") == 0) logoButton = button;
  }
}

void CLumoraMouseDevice::BuildDevicePanel() {
  if (keyLayoutName.IsEmpty()) {
    // With no layout there are no keys or lights, so the counts, the frame and the control lists
    // are emptied together and stay in step.
    keyCount = 0;
    ledCount = 0;
    ledFrame.Resize(0);
    lightControls.clear();
    keyControls.clear();
    return;
  }
  CControlUI* found = FindPageControl(L"mouse_device_seting_layout");
  auto* layout = found ? static_cast<CContainerUI*>(found->GetInterface(L"Container")) : nullptr;
  if (!layout) return;
  bool anyPanel = false;
  for (int i = 0; i < layout->GetCount(); ++i) {
    CControlUI* child = layout->GetItemAt(i);
    if (!child || std::wcscmp(child->GetClass(), L"SelectPanel") != 0) continue;
    auto* panel = static_cast<CContainerUI*>(child->GetInterface(L"Container"));
    if (!panel) continue;
    CollectPanelButtons(*panel);
    anyPanel = true;
    if (!devicePanel) devicePanel = child;
  }
  // Without a select panel none of the editors below is bound.
  if (!anyPanel) return;
  BindLightControl();
  CControlUI* profile = FindPageControl(L"DeviceProfileItem");
  profileControl = profile ? static_cast<CDeviceProfileUI*>(profile->GetInterface(L"DeviceProfile")) : nullptr;
  if (profileControl) {
    // Kind and paths tell the profile control what to look for, so they are set before its list is
    // loaded.
    profileControl->SetDeviceKind(deviceType);
    profileControl->SetProfilePaths(GetUserDataFolder(), GetDefaultProfilePath());
    (void)profileControl->LoadProfileList();
    profileControl->SelectOpTab(kKeyPageTab);
    const CDuiString stem = profileControl->GetProfileDir();
    // The id becomes part of the path in ReadProfileRoot, so it has to be a plain file name;
    // otherwise the earlier stem stays in use.
    if (IsPlainFileStem(stem.Str())) {
      SetProfileFileStem(stem);
    } else {
      DebugOutput(L"mouse: profile id \"" + stem.Str() + L"\" is no file name of the profile folder");
    }
  }
  CControlUI* shoot = FindPageControl(L"ShootControlItem");
  if (auto* shootControl = shoot ? static_cast<CShootControlUI*>(shoot->GetInterface(L"ShootControl")) : nullptr) {
    shootControl->SetUserDataFolder(GetUserDataFolder());
    shootControl->SetDefaultDataFolder(GetDefaultDataFolder());
    shootControl->BindControls();
    shootControl->SelectGun(0);
    shootControl->SelectBullet(0);
  }
  BindKeySetControl();
  BindMacroControl();
  SelectSettingsPage(0);
}

void CLumoraMouseDevice::InitDpiSliders(int /*ignored*/) {
  if (!commandChannel.IsOpen()) return;
  // The mouse's DPI scale is fixed whatever its information block says.
  infoBlock.bytes[11] = kDpiStep;
  infoBlock.bytes[12] = kMaxDpiCode;
  infoBlock.bytes[13] = 0;
  // The base is split low byte first: 200 gives the bytes 200 and 0. GetDpiEdit puts the two
  // together again.
  infoBlock.bytes[14] = kDpiBase & 0xFF;
  infoBlock.bytes[15] = kDpiBase >> 8;
  for (int n = 0; n < static_cast<int>(kDpiStageCount); ++n) {
    if (CSliderUI* slider = FindSlider(Indexed(L"DPI_slider_", n))) {
      slider->SetMinValue(0);
      slider->SetMaxValue(kMaxDpiCode);
    }
    if (CControlUI* edit = FindPageControl(Indexed(L"DPI_edit_", n))) {
      edit->SetAttribute(L"minvalue", L"0");
      // Twenty steps of 200 above the base of 200 make 4200 the highest DPI.
      edit->SetAttribute(L"maxvalue", std::to_wstring(kMaxDpiCode * kDpiStep + kDpiBase).c_str());
    }
  }
}

void CLumoraMouseDevice::ShowDpiStageCount(int stage, int enabled) {
  // Calls for stages 0 to 2 change neither the rows nor the flags.
  if (stage < 3) return;
  for (int i = 0; i < static_cast<int>(kDpiStageCount); ++i) {
    CControlUI* row = FindPageControl(Indexed(L"DPI_layout_", i));
    COptionUI* check = FindOption(Indexed(L"DPI_enable_check_", i));
    if (!row || !check) return;
    // ShowDpiStageCount(3, 0) turns rows 0 to 2 on and row 3 off, and (3, 1) turns on all four.
    // The flag in dpiStages follows the row.
    const bool on = i < stage || (i == stage && enabled != 0);
    row->SetEnabled(on);
    check->Selected(on, false);
    if (static_cast<std::size_t>(i) < dpiStages.size()) dpiStages[static_cast<std::size_t>(i)].active = on ? 1 : 0;
  }
}

int CLumoraMouseDevice::IsDpiStageEnabled(int stage) {
  COptionUI* check = FindOption(Indexed(L"DPI_enable_check_", stage));
  return check && check->IsSelected() ? 1 : 0;
}

void CLumoraMouseDevice::SetDpiSlider(int stage, int code) {
  CSliderUI* slider = FindSlider(Indexed(L"DPI_slider_", stage));
  CControlUI* edit = FindPageControl(Indexed(L"DPI_edit_", stage));
  // With either control missing nothing is done, not even the speed scale.
  if (!slider || !edit) return;
  slider->SetValue(code);
  // Code 14 shows as 14 * 200 + 200 = 3000 DPI.
  const int dpi = code * kDpiStep + kDpiBase;
  edit->SetText(std::to_wstring(dpi).c_str());
  // The speed scale is one for the whole pointer, so just the active stage sets it; that stage
  // also gets its own slider images. 4200 is the DPI of code 20, so code 41, which is 8400 DPI,
  // gives a scale of 2.0.
  if (stage == profileData.GetActiveDpiStage()) {
    // The sensor stops at code 20; the rest of a larger stage is made up in the pointer speed.
    (void)inputChannel.SetSpeedScale(code > kMaxSensorDpiCode ? dpi / 4200.0 : 1.0);
    slider->SetForeImage(L"Control/SliderBar_BK3.png");
    SetThumbImages(slider, L"Control/SliderBar2_Thumb.png");
  } else {
    slider->SetForeImage(L"Control/SliderBar_BK1.png");
    SetThumbImages(slider, L"Control/SliderBar1_Thumb.png");
  }
}

int CLumoraMouseDevice::GetDpiSlider(int stage) {
  // This is the slider's code and not a DPI; SetDpiSlider shows how one becomes the other.
  CSliderUI* slider = FindSlider(Indexed(L"DPI_slider_", stage));
  return slider ? slider->GetValue() : 0;
}

int CLumoraMouseDevice::GetDpiEdit(int stage) {
  CControlUI* edit = FindPageControl(Indexed(L"DPI_edit_", stage));
  if (!edit) return 0;
  const int base = infoBlock.bytes[14] | (infoBlock.bytes[15] << 8);
  // The highest code bounds a typed DPI whatever limits the page gives its edit.
  const int top = kMaxDpiCode * infoBlock.bytes[11] + base;
  // Text that starts with no number reads as 0 and gives the base. With a base of 200 and a top of
  // 4200, 5000 gives 4200, while 1050 stays as typed and is not rounded to a step.
  const long dpi = std::wcstol(edit->GetText().Str().c_str(), nullptr, 10);
  if (dpi < base) return base;
  return dpi > top ? top : static_cast<int>(dpi);
}

void CLumoraMouseDevice::SetPollingRateOption(int index) {
  // An index outside the five options shows as option 0. This changes the page alone; the filter
  // gets its rate through SetReportRate.
  if (index < 0 || index >= kPollingOptions) index = 0;
  for (int i = 0; i < kPollingOptions; ++i)
    if (COptionUI* option = FindOption(Indexed(L"polling_rate_option_", i))) option->Selected(i == index, false);
}

void CLumoraMouseDevice::SetPointerSpeed(int value) {
  // The control is searched for once and its pointer kept; while it is missing, each call searches
  // again. The precision, scroll and double click methods work the same way, so these controls
  // must outlive the kept pointers.
  if (!pointerSpeedSlider) pointerSpeedSlider = FindSlider(L"pointer_speed_slider");
  if (pointerSpeedSlider) pointerSpeedSlider->SetValue(value);
}
int CLumoraMouseDevice::GetPointerSpeed() {
  if (!pointerSpeedSlider) pointerSpeedSlider = FindSlider(L"pointer_speed_slider");
  return pointerSpeedSlider ? pointerSpeedSlider->GetValue() : 0;
}
void CLumoraMouseDevice::SetPointerPrecision(int flag) {
  if (!pointerPrecisionCheck) pointerPrecisionCheck = FindOption(L"pointer_precision_check");
  if (pointerPrecisionCheck) pointerPrecisionCheck->Selected(flag != 0, false);
}
int CLumoraMouseDevice::IsPointerPrecision() {
  if (!pointerPrecisionCheck) pointerPrecisionCheck = FindOption(L"pointer_precision_check");
  return pointerPrecisionCheck && pointerPrecisionCheck->IsSelected() ? 1 : 0;
}
void CLumoraMouseDevice::SetScrollOptions(int byPage, int lines) {
  if (!scrollPageCheck) scrollPageCheck = FindOption(L"scrolls_page_check");
  if (!scrollSpeedSlider) scrollSpeedSlider = FindSlider(L"scroll_speed_slider");
  // The two settings are shown together: with one control missing, neither changes.
  if (!scrollPageCheck || !scrollSpeedSlider) return;
  scrollPageCheck->Selected(byPage != 0, false);
  scrollSpeedSlider->SetValue(lines);
}
int CLumoraMouseDevice::IsScrollByPage() {
  if (!scrollPageCheck) scrollPageCheck = FindOption(L"scrolls_page_check");
  return scrollPageCheck && scrollPageCheck->IsSelected() ? 1 : 0;
}
int CLumoraMouseDevice::GetScrollSpeed() {
  if (!scrollSpeedSlider) scrollSpeedSlider = FindSlider(L"scroll_speed_slider");
  return scrollSpeedSlider ? scrollSpeedSlider->GetValue() : 0;
}
void CLumoraMouseDevice::SetDoubleClickSpeed(int value) {
  if (!doubleClickSlider) doubleClickSlider = FindSlider(L"double_click_slider");
  if (doubleClickSlider) doubleClickSlider->SetValue(value);
}
int CLumoraMouseDevice::GetDoubleClickSpeed() {
  if (!doubleClickSlider) doubleClickSlider = FindSlider(L"double_click_slider");
  return doubleClickSlider ? doubleClickSlider->GetValue() : 0;
}
// Reads the limit from the slider itself, so a page that changes the slider's range needs no
// change here.
int CLumoraMouseDevice::GetDoubleClickMax() {
  if (!doubleClickSlider) doubleClickSlider = FindSlider(L"double_click_slider");
  return doubleClickSlider ? doubleClickSlider->GetMaxValue() : 0;
}

void CLumoraMouseDevice::SetButtonColor(int stage, DWORD argb) {
  if (CControlUI* button = FindPageControl(Indexed(L"btn_color_", stage))) button->SetBkColor(argb);
}

void CLumoraMouseDevice::SelectSettingsPage(int page) {
  CControlUI* found = FindPageControl(L"mouse_device_seting_layout");
  auto* tabs = found ? static_cast<CTabLayoutUI*>(found->GetInterface(L"TabLayout")) : nullptr;
  if (!tabs) return;
  // A page number outside the tabs falls back to the first, and the option marked below is then
  // that of page 0 as well.
  if (page < 0 || page >= tabs->GetCount()) page = 0;
  tabs->SelectItem(page);
  CControlUI* options = FindPageControl(L"mouse_option_layout");
  auto* container = options ? static_cast<CContainerUI*>(options->GetInterface(L"Container")) : nullptr;
  if (!container) return;
  const CDuiString wanted(Indexed(L"mouse_device_seting_option_", page).c_str());
  for (int i = 0; i < container->GetCount(); ++i) {
    CControlUI* child = container->GetItemAt(i);
    auto* option = child ? static_cast<COptionUI*>(child->GetInterface(L"Option")) : nullptr;
    // The option whose name ends in the open page's number is marked and the others are cleared,
    // so the options follow the tab.
    if (option) option->Selected(child->GetName().CompareNoCase(wanted.Str().c_str()) == 0, false);
  }
}

void CLumoraMouseDevice::ShowFunctionPage(int pageType) {
  CLumoraUSBDevice::ShowFunctionPage(pageType);
  if (!hintControl) hintControl = FindPageControl(L"device_tishi_info");
  // The hint is hidden after the base call, so it ends up hidden whatever the base did to it.
  if (hintControl) hintControl->SetVisible(false);
}

void CLumoraMouseDevice::UpdateLightPanelTexts() {
  if (!logoButton) return;
  logoButton->SetUserToolTitle(L"Logo");
  std::wstring text = Translate(L"Light_Set") + L"\n" + Translate(L"Overall_Light_Set");
  const std::uint8_t mode = lightRecord.Get()[light_record::kMode];
  // Modes below 9 are built in; the rest count into customLightNames, so mode 11 takes entry 2. A
  // mode with no name leaves the text at its two fixed parts.
  if (mode < kBuiltInModes) {
    if (mode < defaultLightNames.size()) text += Translate(defaultLightNames[mode].Str().c_str());
  } else if (static_cast<std::size_t>(mode - kBuiltInModes) < customLightNames.size()) {
    text += customLightNames[mode - kBuiltInModes].Str();
  }
  logoButton->SetUserToolText(text.c_str());
}

std::wstring CLumoraMouseDevice::Translate(const wchar_t* id) {
  // The label text_test does the translation: it is given the id and its text is read back, which
  // overwrites what the label held. Without the label the id itself is returned, and a null id
  // gives an empty string.
  CControlUI* label = FindPageControl(L"text_test");
  if (!label || !id) return id ? id : L"";
  label->SetText(id);
  return label->GetText().Str();
}
