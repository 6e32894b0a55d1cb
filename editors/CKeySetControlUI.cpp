/*
 * Finds the editor's child controls by name, keeps pointers to them and wraps each access in a
 * null check, so a skin may lack some of them. InitControls has to run before the cached controls
 * can be used; until then selections read as -1, texts as empty and setters do nothing. Function
 * ids come from the user data of the function combo's items and link a combo row to its tab and
 * its kind of record. Selections are made without notification, except in SelectFunction, so that
 * filling the editor does not look like a user's edit.
 */
#include "editors/CKeySetControlUI.h"

#include "device/DeviceKind.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CListLabelElementUI.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CTabLayoutUI.h"

#include <climits>
#include <cwchar>
#include <cwctype>
#include <new>

namespace {

// These match the ids that ShowFunctionFields returns for DPI and gun records; the combo's items
// carry them as user data.
constexpr int kDpiFunctionId = 4;
constexpr int kGunKeyFunctionId = 10;

// The cast from the untyped interface pointer is unchecked, so the interface name must belong to
// T.
template <typename T>
T* As(CControlUI* control, const wchar_t* iface) {
  return control ? static_cast<T*>(control->GetInterface(iface)) : nullptr;
}

std::wstring OptionName(int n) { return L"key_ComBox_check_" + std::to_wstring(n); }

}  // namespace

CKeySetControlUI::~CKeySetControlUI() = default;

CControlUI* CKeySetControlUI::CreateControl() { return new (std::nothrow) CKeySetControlUI(); }

LPCTSTR CKeySetControlUI::GetClass() const { return L"CKeySetControlUI"; }

// Both names lead to this class; a null or other name goes to the base layout.
LPVOID CKeySetControlUI::GetInterface(LPCTSTR name) {
  if (name && (std::wcscmp(name, L"CKeySetControlUI") == 0 || std::wcscmp(name, L"KeySetControl") == 0)) return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

CComboUI* CKeySetControlUI::FindCombo(const wchar_t* name) { return As<CComboUI>(FindSubControl(name), L"Combo"); }

CEditUI* CKeySetControlUI::FindEdit(const wchar_t* name) { return As<CEditUI>(FindSubControl(name), L"Edit"); }

// Call this once the child controls exist, since each lookup happens only here. A control that is
// not found, or is of another kind, leaves its pointer null.
void CKeySetControlUI::InitControls() {
  keySetLayout = FindSubControl(L"keyset_layout");
  functionCombo = FindCombo(L"keyset_function_combo");
  functionCombo1 = FindCombo(L"keyset_function_combo1");
  functionTabs = As<CTabLayoutUI>(FindSubControl(L"function_switch_tablayout"), L"TabLayout");
  defaultButton = FindSubControl(L"key_butt_keydefalut");
  saveButton = FindSubControl(L"key_butt_keysave");
  cancelButton = FindSubControl(L"key_butt_keycancel");
  profileSaveButton = FindSubControl(L"key_butt_prosave");
  mouseKeyCombo = FindCombo(L"keyset_mousekey_combo");
  swingCombo = FindCombo(L"keyset_mouseswing_combo");
  swingCountEdit = FindEdit(L"keyset_mouseswing_num_edit");
  swingDelayEdit = FindEdit(L"keyset_mouseswing_delay_edit");
  swingSpeedEdit = FindEdit(L"keyset_mouseswing_speed_edit");
  wheelCombo = FindCombo(L"keyset_mousewheel_combo");
  wheelCountEdit = FindEdit(L"keyset_mousewheel_num_edit");
  wheelDelayEdit = FindEdit(L"keyset_mousewheel_delay_edit");
  wheelSpeedEdit = FindEdit(L"keyset_mousewheel_speed_edit");
  dpiCombo = FindCombo(L"keyset_mousedpi_combo");
  fireIntervalEdit = FindEdit(L"keyset_mousefire_interval_edit");
  fireCountEdit = FindEdit(L"keyset_mousefire_num_edit");
  keyboardTextEdit = FindEdit(L"keyset_keyboard_text_edit");
  mediaCombo = FindCombo(L"keyset_media_combo");
  systemCombo = FindCombo(L"keyset_system_combo");
  macroCombo = FindCombo(L"keyset_macro_combo");
  macroOverCombo = FindCombo(L"keyset_macro_over_combo");
  macroCycleLayout = FindSubControl(L"keyset_macro_cycle_layout");
  macroCycleEdit = FindEdit(L"keyset_macro_cycle_edit");
  gunKeyCombo = FindCombo(L"keyset_gunkey_combo");
  comboKeyCombo = FindCombo(L"keyset_combokey_combo");
}

// Needs InitControls first, or there is no combo to filter. Rows are hidden, not removed, so the
// indexes of the other functions do not shift.
void CKeySetControlUI::SetDeviceKind(int kind) {
  deviceKind = kind;
  if (kind != DeviceKind::kKeyboard || !functionCombo) return;
  // The keyboard has no DPI stages and no gun keys.
  for (int i = 0; i < functionCombo->GetCount(); ++i) {
    const int id = GetFunctionId(i);
    // An id of 4 or 10 can only come from an item that exists, so GetItemAt needs no null check
    // here.
    if (id == kDpiFunctionId || id == kGunKeyFunctionId) functionCombo->GetItemAt(i)->SetVisible(false);
  }
}

void CKeySetControlUI::ShowKeySetLayout(bool show) {
  if (keySetLayout) keySetLayout->SetVisible(show);
}

void CKeySetControlUI::SetMacroNames(std::vector<std::wstring> names) {
  if (!macroCombo) return;
  for (const std::wstring& name : names) AddMacroName(name);
  // Leaves no macro chosen until a record is shown, and does not notify the window.
  macroCombo->SelectItem(-1, false, false);
}

void CKeySetControlUI::AddMacroName(const std::wstring& name) {
  if (!macroCombo) return;
  auto* row = new (std::nothrow) CListLabelElementUI();
  if (!row) return;
  row->SetFixedHeight(kMacroRowHeight);
  row->SetText(name.c_str());
  // The combo owns the row once Add succeeds; only a refused row is deleted here.
  if (!macroCombo->Add(row)) delete row;
}

void CKeySetControlUI::RemoveMacroName(int row) {
  if (!macroCombo || row < 0) return;
  (void)macroCombo->RemoveAt(row);
}

// The row keeps its position, which matters because macro records store the row number. An empty
// name keeps the old text.
void CKeySetControlUI::RenameMacroName(int row, const std::wstring& name) {
  if (!macroCombo || row < 0 || name.empty()) return;
  if (CControlUI* item = macroCombo->GetItemAt(row)) item->SetText(name.c_str());
}

int CKeySetControlUI::GetMacroCount() const { return macroCombo ? macroCombo->GetCount() : 0; }

// Both records must be stored before the display call, because a record equal to the default is
// shown as function 0.
void CKeySetControlUI::SetKeyRecords(KeyAssignment records) {
  currentRecord = records.current;
  defaultRecord = records.defaultAction;
  ShowKeyRecord(currentRecord);
}

// The default compared with itself gives function 0, so the fields and the current record stay as
// they were and only the function selection changes.
void CKeySetControlUI::ShowDefaultRecord() { ShowKeyRecord(defaultRecord); }

void CKeySetControlUI::ShowCurrentRecord() { ShowKeyRecord(currentRecord); }

int CKeySetControlUI::GetFunctionComboIndex() { return SelectedIndex(functionCombo); }

void CKeySetControlUI::SelectFunctionComboItem(int index) { SelectSilently(functionCombo, index); }

// Turns a combo row into its function id, for example user data "4" into 4. Returns -1 for no
// selection, a missing item or an item without user data.
int CKeySetControlUI::GetFunctionId(int index) {
  if (!functionCombo || index < 0) return -1;
  CControlUI* item = functionCombo->GetItemAt(index);
  if (!item) return -1;
  const CDuiString data = item->GetUserData();
  if (data.IsEmpty()) return -1;
  return ReadNumber(data.Str());
}

// The reverse of GetFunctionId. An id of -1 finds nothing, though rows without user data also read
// as -1.
int CKeySetControlUI::FindFunctionIndex(int functionId) {
  if (!functionCombo) return -1;
  for (int i = 0; i < functionCombo->GetCount(); ++i)
    if (GetFunctionId(i) == functionId && functionId != -1) return i;
  return -1;
}

// The function id serves directly as the tab index, so the tab pages have to stand in the order of
// the ids.
void CKeySetControlUI::SelectFunctionTab(int functionId) {
  if (functionTabs) (void)functionTabs->SelectItem(functionId);
}

// Looks both combos up afresh, so they can be switched even before InitControls. The tabs are
// shown with the main combo but not hidden without it.
void CKeySetControlUI::ShowFunctionCombos(bool main, bool alternate) {
  if (CControlUI* combo = FindSubControl(L"keyset_function_combo")) combo->SetVisible(main);
  if (CControlUI* combo = FindSubControl(L"keyset_function_combo1")) combo->SetVisible(alternate);
  if (main && functionTabs) functionTabs->SetVisible(true);
}

void CKeySetControlUI::SelectFunction(int index) {
  // The one selection here that tells the window, as the user's choice would.
  if (functionCombo1) (void)functionCombo1->SelectItem(index, false, true);
  if (functionTabs) functionTabs->SetVisible(false);
}

int CKeySetControlUI::GetFunctionIndex() { return SelectedIndex(functionCombo1); }

// The default button is left out, so its state does not depend on whether there is something to
// save.
void CKeySetControlUI::EnableSaveButtons(bool enable) {
  for (CControlUI* button : {saveButton, cancelButton, profileSaveButton})
    if (button) button->SetEnabled(enable);
}

void CKeySetControlUI::ShowMacroCycle(bool show) {
  if (macroCycleLayout) macroCycleLayout->SetVisible(show);
}

// Clears every option before setting one, so at most one ends up selected. An n outside 0 to 4,
// such as -1, leaves them all off.
void CKeySetControlUI::SelectComboCheck(int n) {
  for (int i = 0; i < kModifierOptions; ++i)
    if (auto* option = As<COptionUI>(FindSubControl(OptionName(i).c_str()), L"Option")) option->Selected(false, false);
  if (n < 0 || n >= kModifierOptions) return;
  if (auto* option = As<COptionUI>(FindSubControl(OptionName(n).c_str()), L"Option")) option->Selected(true, false);
}

int CKeySetControlUI::GetComboCheck() {
  for (int i = 0; i < kModifierOptions; ++i) {
    auto* option = As<COptionUI>(FindSubControl(OptionName(i).c_str()), L"Option");
    if (option && option->IsSelected()) return i;
  }
  return -1;
}

// A null or empty id empties the field, which BuildFunction reads as no key. Without the label the
// id itself is shown.
void CKeySetControlUI::SetKeyboardText(const wchar_t* textId) {
  if (!keyboardTextEdit) return;
  if (!textId || *textId == 0) {
    keyboardTextEdit->SetText(L"");
    return;
  }
  // The label translates the id into the current language.
  CControlUI* label = FindSubControl(L"text_test");
  if (!label) {
    keyboardTextEdit->SetText(textId);
    return;
  }
  label->SetText(textId);
  keyboardTextEdit->SetText(label->GetText().GetData());
}

std::wstring CKeySetControlUI::GetKeyboardText() { return EditText(keyboardTextEdit); }

// For example, "  -12ms" gives -12, while "--5" gives 0 because only one sign is accepted.
int CKeySetControlUI::ReadNumber(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long value = 0;
  // Held at the int range, so a long run of digits never overflows.
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // The cap is one above INT_MAX so that "-2147483648" still gives INT_MIN after the sign is
    // applied; without the sign the same digits give INT_MAX.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// The last argument is the notification flag; false keeps the window from treating a programmed
// selection as a user's choice.
void CKeySetControlUI::SelectSilently(CComboUI* combo, int index) {
  if (combo) (void)combo->SelectItem(index, false, false);
}

int CKeySetControlUI::SelectedIndex(const CComboUI* combo) { return combo ? combo->GetCurSel() : -1; }

void CKeySetControlUI::SetEditText(CEditUI* edit, const std::wstring& text) {
  if (edit) edit->SetText(text.c_str());
}

std::wstring CKeySetControlUI::EditText(const CEditUI* edit) { return edit ? edit->GetText().Str() : std::wstring(); }
