/*
 * Moves equaliser and microphone values between the panel's callers and its named child controls.
 * The option, slider and combo accessors find the child by name, ask it for its interface through
 * As, and do nothing or return a fallback when that gives null. Children with one fixed name go
 * through Child, which keeps the pointer; presets and bands carry a number in their names and are
 * searched for on each call. The custom names are held in the combo's rows, so a row index is what
 * callers pass back to read, select or remove one.
 */
#include "editors/CVoice6533ControlUI.h"

#include "platform/ui/CComboUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CListLabelElementUI.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CSliderUI.h"

#include <cwchar>
#include <new>
#include <string>

namespace {

// kind must name the interface that belongs to T: GetInterface returns an untyped pointer and the
// cast takes it as T without a check. A null control gives null, so a failed lookup can be passed
// straight in.
template <typename T>
T* As(CControlUI* control, const wchar_t* kind) {
  return control ? static_cast<T*>(control->GetInterface(kind)) : nullptr;
}

CSliderUI* AsSlider(CControlUI* control) { return As<CSliderUI>(control, L"Slider"); }
COptionUI* AsOption(CControlUI* control) { return As<COptionUI>(control, L"Option"); }

}  // namespace

CVoice6533ControlUI::~CVoice6533ControlUI() = default;

CControlUI* CVoice6533ControlUI::CreateControl() { return new (std::nothrow) CVoice6533ControlUI(); }

LPCTSTR CVoice6533ControlUI::GetClass() const { return L"Voice6533Control"; }

LPVOID CVoice6533ControlUI::GetInterface(LPCTSTR name) {
  // Null is tested first because wcscmp needs a real string. Other names go to the base, so the
  // panel still answers as a horizontal layout.
  if (name && std::wcscmp(name, L"Voice6533Control") == 0) return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

CControlUI* CVoice6533ControlUI::Child(CControlUI*& cache, const wchar_t* name) {
  // A miss is not remembered: the cache stays null and the next call searches again. A found
  // pointer is kept and not looked up anew, so the child must live as long as the panel uses it.
  if (!cache) cache = FindSubControl(name);
  return cache;
}

CComboUI* CVoice6533ControlUI::NameList() { return As<CComboUI>(Child(nameList, L"custom_eq_name_combo"), L"Combo"); }

void CVoice6533ControlUI::EnableCustomEqLayout(int enable) {
  if (CControlUI* layout = Child(customLayout, L"custom_eq_option_layout")) layout->SetEnabled(enable != 0);
}

void CVoice6533ControlUI::SelectEqPreset(int n) {
  // Every option is cleared first, so the chosen one ends up alone without relying on option
  // groups.
  for (int i = 1; i <= kEqPresets; ++i) {
    if (COptionUI* option = AsOption(FindSubControl((L"6533_eq_option_" + std::to_wstring(i)).c_str())))
      option->Selected(false, false);
  }
  // The number is stored even if its option control is missing. For example, 5 is kept as 5, while
  // 14 is stored as 0 and leaves all options cleared.
  eqPreset = n >= 1 && n <= kEqPresets ? n : 0;
  if (eqPreset == 0) return;
  if (COptionUI* option = AsOption(FindSubControl((L"6533_eq_option_" + std::to_wstring(n)).c_str())))
    option->Selected(true, false);
}

void CVoice6533ControlUI::SetEqBandValue(int band, int value) {
  // The member holds just the band looked up last, so it is overwritten here and not used as a
  // cache.
  bandSlider = FindSubControl((L"6533_eq_hz_slider_" + std::to_wstring(band)).c_str());
  if (CSliderUI* slider = AsSlider(bandSlider)) slider->SetValue(value);
}

int CVoice6533ControlUI::GetEqBandValue(int band) {
  bandSlider = FindSubControl((L"6533_eq_hz_slider_" + std::to_wstring(band)).c_str());
  CSliderUI* slider = AsSlider(bandSlider);
  return slider ? slider->GetValue() : -1;
}

void CVoice6533ControlUI::SetMicInEnabled(int on) {
  if (COptionUI* option = AsOption(Child(micOption, L"6533_MicIn_option"))) option->Selected(on != 0, false);
}

void CVoice6533ControlUI::SetMicMonitorEnabled(int on) {
  if (COptionUI* option = AsOption(Child(monitorOption, L"6533_MicMoniter_option"))) option->Selected(on != 0, false);
}

void CVoice6533ControlUI::SetMicInLevel(int value) {
  if (CSliderUI* slider = AsSlider(Child(micSlider, L"6533_MicIn_slider"))) slider->SetValue(value);
}

int CVoice6533ControlUI::GetMicInLevel() {
  CSliderUI* slider = AsSlider(Child(micSlider, L"6533_MicIn_slider"));
  return slider ? slider->GetValue() : -1;
}

void CVoice6533ControlUI::SetMicMonitorLevel(int value) {
  if (CSliderUI* slider = AsSlider(Child(monitorSlider, L"6533_MicMoniter_slider"))) slider->SetValue(value);
}

int CVoice6533ControlUI::GetMicMonitorLevel() {
  CSliderUI* slider = AsSlider(Child(monitorSlider, L"6533_MicMoniter_slider"));
  return slider ? slider->GetValue() : -1;
}

void CVoice6533ControlUI::SetCustomEqName(const CDuiString& text) {
  if (CControlUI* edit = Child(nameEdit, L"custom_eq_name_edit")) edit->SetText(text);
}

CDuiString CVoice6533ControlUI::GetCustomEqName() {
  CControlUI* edit = Child(nameEdit, L"custom_eq_name_edit");
  return edit ? edit->GetText() : CDuiString();
}

void CVoice6533ControlUI::AddCustomEqName(const CDuiString& name) {
  CComboUI* list = NameList();
  if (!list) return;
  auto* row = new (std::nothrow) CListLabelElementUI();
  if (!row) return;
  row->SetFixedHeight(kRowHeight);
  // A user's name is shown as typed, even when it matches a text id.
  row->SetResourceText(false);
  row->SetText(name);
  // The name is set twice: as text, which GetCustomEqNameAt returns, and as the row's user data.
  row->SetUserData(name);
  list->Add(row);
}

int CVoice6533ControlUI::GetSelectedCustomEq() {
  CComboUI* list = NameList();
  return list ? list->GetCurSel() : -1;
}

int CVoice6533ControlUI::GetCustomEqCount() {
  CComboUI* list = NameList();
  // The fallback is 0 and not -1, so a loop over the names simply does not run.
  return list ? list->GetCount() : 0;
}

void CVoice6533ControlUI::SelectCustomEq(int n) {
  if (CComboUI* list = NameList()) (void)list->SelectItem(n, false, false);
  // This runs even without a combo, so the edit is emptied on each call.
  SetCustomEqName(CDuiString());
}

void CVoice6533ControlUI::RemoveCustomEqAt(int n) {
  // Later rows move up by one: after removing row 2, the former row 3 is row 2, so stored indexes
  // must be adjusted.
  if (CComboUI* list = NameList()) (void)list->RemoveAt(n);
}

void CVoice6533ControlUI::RemoveAllCustomEq() {
  if (CComboUI* list = NameList()) list->RemoveAll();
}

CDuiString CVoice6533ControlUI::GetCustomEqNameAt(int n) {
  CComboUI* list = NameList();
  CControlUI* row = list ? list->GetItemAt(n) : nullptr;
  // Empty text stands both for a missing row and for a row with an empty name.
  return row ? row->GetText() : CDuiString();
}
