// The keyboard's page: its key buttons, profile list and editors, the settings panel and the
// translation of text ids through the page. UI thread.

#include "device/CLumoraKeyboardDevice.h"

#include "device/DevicePanelSteps.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "platform/ui/CLabelUI.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CRichEditUI.h"
#include "platform/ui/CSliderUI.h"

#include <string>

namespace {

constexpr int kOptionCount = 4;
constexpr int kRepeatDelayStepMs = 250;
constexpr int kLightingPage = 1;
constexpr int kKeyAssignmentPage = 2;

// An index outside 0 to 3 becomes the first option: 7 turns into 0, while 3 stays 3.
int OptionIndex(int index) { return index < 0 || index >= kOptionCount ? 0 : index; }

}  // namespace

// Without a layout name both button lists are cleared, so no pointers to earlier buttons stay in
// them. With one, the buttons are collected before the editors are bound; if the key panel is
// missing or is no container, the lists stay as they were and nothing is bound.
void CLumoraKeyboardDevice::BuildDevicePanel() {
  if (keyLayoutName.IsEmpty()) {
    keyCount = 0;
    ledCount = 0;
    ledFrame.Resize(0);
    lightControls.clear();
    keyControls.clear();
    return;
  }
  CControlUI* found = CPaintManagerUI::FindSubControlByName(this, L"keyboard_device_key_light");
  auto* panel = found ? static_cast<CContainerUI*>(found->GetInterface(L"Container")) : nullptr;
  if (!panel) return;
  CollectKeyButtons(*panel);
  if (!devicePanel) devicePanel = found;
  BindProfileList();
  BindLightControl();
  BindKeySetControl();
  BindMacroControl();
}

void CLumoraKeyboardDevice::CollectKeyButtons(CContainerUI& panel) {
  CollectKeyAndLightButtons(panel, keyControls, lightControls);
}

// The leading :: picks the free function; without it the name would find this member, which takes
// no arguments, and the call would not compile.
void CLumoraKeyboardDevice::BindProfileList() {
  profileControl = ::BindProfileList(*this, deviceType, profileStem.Str());
}

void CLumoraKeyboardDevice::BindKeySetControl() { keySetControl = ::BindKeySetControl(*this, deviceType, hostWindow); }

// The base class switches the page first, then the FN button is adjusted: enabled on page 1,
// disabled on page 2 and left in its last state for other page types.
void CLumoraKeyboardDevice::ShowFunctionPage(int pageType) {
  CLumoraUSBDevice::ShowFunctionPage(pageType);
  // The size test must come before the index, as the list is empty after a build with no layout
  // name; a long enough list can still hold a null entry.
  if (keyControls.size() <= static_cast<std::size_t>(kFnKey) || !keyControls[kFnKey]) return;
  // The FN key takes no assignment.
  if (pageType == kLightingPage) keyControls[kFnKey]->SetEnabled(true);
  if (pageType == kKeyAssignmentPage) keyControls[kFnKey]->SetEnabled(false);
}

CControlUI* CLumoraKeyboardDevice::FindPageControl(const wchar_t* name) {
  return CPaintManagerUI::FindSubControlByName(this, name);
}

COptionUI* CLumoraKeyboardDevice::FindOption(const wchar_t* name) {
  CControlUI* found = FindPageControl(name);
  return found ? static_cast<COptionUI*>(found->GetInterface(L"Option")) : nullptr;
}

// Options are found by prefix and number, such as polling_rate_option_0 to polling_rate_option_3,
// and those absent from the page are skipped. An index outside 0 to 3 would deselect the whole
// group, so the callers pass it through OptionIndex first.
void CLumoraKeyboardDevice::SelectOptionGroup(const wchar_t* prefix, int index) {
  for (int k = 0; k < kOptionCount; ++k) {
    const std::wstring name = prefix + std::to_wstring(k);
    if (COptionUI* option = FindOption(name.c_str())) option->Selected(k == index, false);
  }
}

void CLumoraKeyboardDevice::SetPollingRateOption(int index) { SelectOptionGroup(L"polling_rate_option_", OptionIndex(index)); }

void CLumoraKeyboardDevice::SetRepeatDelayOption(int index) {
  SelectOptionGroup(L"repeat_delay_check_", OptionIndex(index));
  ShowRepeatDelayTime(index);
}

void CLumoraKeyboardDevice::ShowRepeatDelayTime(int index) {
  // The lookup is repeated until it succeeds once, then the pointer is reused; the options, slider
  // and edit below work likewise. None of these methods resets its pointer, so it holds only as
  // long as the page keeps the same control.
  if (!repeatDelayLabel) {
    CControlUI* found = FindPageControl(L"repeat_delay_time_label1");
    repeatDelayLabel = found ? static_cast<CLabelUI*>(found->GetInterface(L"Label")) : nullptr;
  }
  if (!repeatDelayLabel) return;
  // Index 0 gives 250 ms and index 3 gives 1000 ms; an index of 5 falls back to 0 and also shows
  // 250 ms.
  const int ms = (OptionIndex(index) + 1) * kRepeatDelayStepMs;
  repeatDelayLabel->SetText((Translate(L"Repeat_Delay_Time") + std::to_wstring(ms) + L"ms").c_str());
}

namespace {

void SetFlagOption(COptionUI* option, std::uint8_t flag) {
  if (option) option->Selected(flag != 0, false);
}

// A missing option reads as 0, the same as one that is not selected.
std::uint8_t FlagOption(const COptionUI* option) { return option && option->IsSelected() ? 1 : 0; }

}  // namespace

void CLumoraKeyboardDevice::SetWinLock(std::uint8_t flag) {
  if (!winLockOption) winLockOption = FindOption(L"winlockflag_option");
  SetFlagOption(winLockOption, flag);
}

void CLumoraKeyboardDevice::SetWFlag(std::uint8_t flag) {
  if (!wFlagOption) wFlagOption = FindOption(L"wflag_option");
  SetFlagOption(wFlagOption, flag);
}

void CLumoraKeyboardDevice::Set6Flag(std::uint8_t flag) {
  if (!sixKeyOption) sixKeyOption = FindOption(L"6flag_option");
  SetFlagOption(sixKeyOption, flag);
}

std::uint8_t CLumoraKeyboardDevice::IsWinLock() {
  if (!winLockOption) winLockOption = FindOption(L"winlockflag_option");
  return FlagOption(winLockOption);
}

std::uint8_t CLumoraKeyboardDevice::IsWFlag() {
  if (!wFlagOption) wFlagOption = FindOption(L"wflag_option");
  return FlagOption(wFlagOption);
}

std::uint8_t CLumoraKeyboardDevice::Is6Flag() {
  if (!sixKeyOption) sixKeyOption = FindOption(L"6flag_option");
  return FlagOption(sixKeyOption);
}

void CLumoraKeyboardDevice::SetRepeatRate(int value) {
  if (!repeatRateSlider) {
    CControlUI* found = FindPageControl(L"repeat_rate_slider");
    repeatRateSlider = found ? static_cast<CSliderUI*>(found->GetInterface(L"Slider")) : nullptr;
  }
  if (repeatRateSlider) repeatRateSlider->SetValue(value);
}

int CLumoraKeyboardDevice::GetRepeatRate() {
  if (!repeatRateSlider) {
    CControlUI* found = FindPageControl(L"repeat_rate_slider");
    repeatRateSlider = found ? static_cast<CSliderUI*>(found->GetInterface(L"Slider")) : nullptr;
  }
  return repeatRateSlider ? repeatRateSlider->GetValue() : 0;
}

void CLumoraKeyboardDevice::ClearRepeatTest() {
  if (!repeatTestEdit) {
    CControlUI* found = FindPageControl(L"repeat_input_richedit");
    repeatTestEdit = found ? static_cast<CRichEditUI*>(found->GetInterface(L"RichEdit")) : nullptr;
  }
  if (repeatTestEdit) repeatTestEdit->SetText(L"");
}

void CLumoraKeyboardDevice::SetRepeatTestTip() {
  if (!repeatTestEdit) {
    CControlUI* found = FindPageControl(L"repeat_input_richedit");
    repeatTestEdit = found ? static_cast<CRichEditUI*>(found->GetInterface(L"RichEdit")) : nullptr;
  }
  if (repeatTestEdit) repeatTestEdit->SetTipValue(Translate(L"Repeat_input_text").c_str());
}

// A label serves as the translator: the id is set as its text, and the text read back is the
// result. Each call overwrites the label, so it can't hold text of its own. Without the label the
// id itself is returned, and a null id gives an empty string.
std::wstring CLumoraKeyboardDevice::Translate(const wchar_t* id) {
  // Found once: a rebuild of the key texts translates a few hundred ids.
  if (!textLabel) textLabel = FindPageControl(L"text_test");
  CControlUI* label = textLabel;
  if (!label || !id) return id ? id : L"";
  label->SetText(id);
  return label->GetText().Str();
}
