// The main window's key-assignment actions: a key chosen on the device picture, its function
// edited in the key-set editor, a keyboard key captured through the hook, and the buttons that
// show the default, undo the edit and write the assignments. UI thread.

#include "shell/CMainWnd.h"

#include "device/CLumoraKeyboardDevice.h"
#include "device/CLumoraMouseDevice.h"
#include "device/DeviceKind.h"
#include "device/KeyCodeTables.h"
#include "device/TextConversions.h"
#include "editors/CKeySetControlUI.h"
#include "platform/os/KeyboardHook.h"
#include "platform/os/SentMessage.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CResourceManager.h"

#include <array>
#include <cwchar>

namespace {

constexpr int kLightingPage = 1;
constexpr int kKeyAssignmentPage = 2;
constexpr int kFirstSensorKey = 13;
constexpr int kKeyboardKeyFunction = 6;
constexpr int kModifierRows = 8;

bool Named(const TNotifyUI& msg, const wchar_t* name) {
  return msg.pSender != nullptr && msg.pSender->GetName().CompareNoCase(name) == 0;
}

bool NamedAnyOf(const TNotifyUI& msg, const wchar_t* const* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (Named(msg, names[i])) return true;
  return false;
}

// The number of a control named prefix + n.
bool NumberedName(const TNotifyUI& msg, const wchar_t* prefix, int* n) {
  if (msg.pSender == nullptr) return false;
  std::wstring head;
  long index = -1;
  if (!SplitNameIndex(msg.pSender->GetName().Str(), head, index)) return false;
  if (CDuiString(head).CompareNoCase(prefix) != 0 || index < 0 || index > 0xFFFF) return false;
  *n = static_cast<int>(index);
  return true;
}

// A choice in any of these is assigned at once.
constexpr std::array<const wchar_t*, 11> kFunctionCombos = {
    L"keyset_function_combo", L"keyset_mousekey_combo", L"keyset_mouseswing_combo", L"keyset_mousewheel_combo",
    L"keyset_mousedpi_combo", L"keyset_media_combo",    L"keyset_system_combo",     L"keyset_macro_combo",
    L"keyset_macro_over_combo", L"keyset_gunkey_combo", L"keyset_combokey_combo"};

// An edited count or delay is assigned when its edit loses the focus.
constexpr std::array<const wchar_t*, 9> kNumberEdits = {
    L"keyset_mouseswing_num_edit",   L"keyset_mouseswing_delay_edit",   L"keyset_mouseswing_speed_edit",
    L"keyset_mousewheel_num_edit",   L"keyset_mousewheel_delay_edit",   L"keyset_mousewheel_speed_edit",
    L"keyset_mousefire_interval_edit", L"keyset_mousefire_num_edit",    L"keyset_macro_cycle_edit"};

constexpr const wchar_t* kKeyNameEdit = L"keyset_keyboard_text_edit";

bool IsLeftButton(const KeyAction& a) { return a.type == key_function::kMouseButton && a.param1 == 1 && a.param2 == 0; }

}  // namespace

bool CMainWnd::RouteKeySetNotify(TNotifyUI& msg) {
  int n = -1;
  if (msg.sType == L"click") {
    if (NumberedName(msg, L"key_", &n)) {
      OnKeyButtonClick(n);
      m_selectedKey = n;  // also when the click did nothing
    } else if (Named(msg, L"key_butt_keysave")) {
      OnKeySetSave();
    } else if (Named(msg, L"key_butt_keydefalut")) {
      OnKeySetDefault();
    } else if (Named(msg, L"key_butt_keycancel")) {
      OnKeySetCancel();
    } else if (Named(msg, L"key_butt_prosave")) {
      OnKeySetProfileSave();
    } else {
      return false;
    }
    return true;
  }
  if (msg.sType == L"itemselect") {
    bool handled = true;
    if (Named(msg, L"keyset_function_combo1")) OnMouseKeyFunctionSelected();
    else if (Named(msg, L"keyset_function_combo")) OnKeyFunctionSelected();
    else if (Named(msg, L"keyset_macro_over_combo")) OnMacroCycleSelected();
    else handled = false;
    if (NamedAnyOf(msg, kFunctionCombos.data(), kFunctionCombos.size())) {
      OnKeySetSave();
      handled = true;
    }
    return handled;
  }
  if (msg.sType == L"selectchanged" && NumberedName(msg, L"key_ComBox_check_", &n)) {
    OnKeyComboCheck(n);
    return true;
  }
  if (msg.sType == L"setfocus" && Named(msg, kKeyNameEdit)) {
    // The next keys typed anywhere are captured for the assignment.
    SendMessage(WM_KEY_HOOK_MSG, 1, 0);
    return true;
  }
  if (msg.sType == L"killfocus") {
    if (Named(msg, kKeyNameEdit)) {
      SendMessage(WM_KEY_HOOK_MSG, 0, 0);
      return true;
    }
    if (NamedAnyOf(msg, kNumberEdits.data(), kNumberEdits.size())) {
      OnKeySetSave();
      return true;
    }
  }
  return false;
}

CKeySetControlUI* CMainWnd::CurrentKeySetControl() {
  CLumoraUSBDevice* device = GetCurrentDevice();
  if (device == nullptr || device->GetDeviceType() != DeviceKind::kKeyboard) return nullptr;
  // FIXME: the mouse's page binds its editor with the mouse's key list; until then the mouse's
  // actions do nothing here, as for a pad.
  auto* keyboard = dynamic_cast<CLumoraKeyboardDevice*>(device);
  return keyboard != nullptr ? keyboard->GetKeySetControl() : nullptr;
}

bool CMainWnd::IsOnlyLeftButtonKey(const std::vector<KeyAssignment>& list, int n) {
  if (n < 0 || static_cast<std::size_t>(n) >= list.size()) return false;
  if (!IsLeftButton(list[static_cast<std::size_t>(n)].current)) return false;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (i != static_cast<std::size_t>(n) && IsLeftButton(list[i].current)) return false;
  return true;
}

void CMainWnd::OnKeyButtonClick(int n) {
  CLumoraUSBDevice* device = GetCurrentDevice();
  if (device == nullptr) return;
  const int page = device->GetFunctionPage();
  if (page == kKeyAssignmentPage) {
    // A profile that cannot be read leaves the key as it was.
    if (CJsonFile().ReadJsonValue(device->GetProfilePath().Str()).isNull()) return;
    if (device->GetDeviceType() == DeviceKind::kMouse) {
      auto* mouse = dynamic_cast<CLumoraMouseDevice*>(device);
      // The last left button cannot be given away.
      if (mouse != nullptr && IsOnlyLeftButtonKey(mouse->GetKeyAssignments(), n)) {
        (void)AfxMessageBox(CResourceManager::GetInstance()->GetText(L"message_text_6"), MB_OK);
        return;
      }
    }
    device->SelectKey(n);
    return;
  }
  if (page == kLightingPage && device->GetDeviceType() == DeviceKind::kKeyboard) {
    if (auto* keyboard = dynamic_cast<CLumoraKeyboardDevice*>(device)) keyboard->PaintCustomKey(n);
  }
}

void CMainWnd::OnKeyFunctionSelected() {
  CKeySetControlUI* editor = CurrentKeySetControl();
  if (editor == nullptr) return;
  const int functionId = editor->GetFunctionId(editor->GetFunctionComboIndex());
  editor->SelectFunctionTab(functionId);
  if (functionId == kKeyboardKeyFunction) {
    editor->SetKeyboardText(L"");
    editor->SelectComboCheck(-1);
  }
}

void CMainWnd::OnMacroCycleSelected() {
  if (CKeySetControlUI* editor = CurrentKeySetControl())
    editor->ShowMacroCycle(editor->GetMacroOverIndex() == CKeySetControlUI::kRepeatPlayMode);
}

void CMainWnd::OnKeySetSave() {
  CKeySetControlUI* editor = CurrentKeySetControl();
  auto* keyboard = dynamic_cast<CLumoraKeyboardDevice*>(GetCurrentDevice());
  if (editor != nullptr && keyboard != nullptr) {
    // The keyboard assigns nothing before a key is chosen or past its list.
    keyboard->AssignSelectedKey(editor->BuildKeyRecord());
    keyboard->BuildKeyAssignmentText();
  }
  LockKeySetPanel(0, 0);
}

void CMainWnd::OnKeyComboCheck(int n) {
  if (CKeySetControlUI* editor = CurrentKeySetControl()) editor->SelectComboCheck(n);
  OnKeySetSave();
}

void CMainWnd::OnKeySetDefault() {
  if (CKeySetControlUI* editor = CurrentKeySetControl()) editor->ShowDefaultRecord();
  LockKeySetPanel(0, 0);
}

void CMainWnd::OnKeySetCancel() {
  if (CKeySetControlUI* editor = CurrentKeySetControl()) editor->ShowCurrentRecord();
  LockKeySetPanel(0, 1);
}

void CMainWnd::OnKeySetProfileSave() {
  if (CLumoraUSBDevice* device = GetCurrentDevice()) {
    if (device->GetDeviceType() == DeviceKind::kMouse && m_selectedKey >= kFirstSensorKey) {
      // FIXME: the mouse writes its stored sensor setting here once it keeps one.
    } else {
      (void)device->UploadMacros();
      (void)device->WriteCurrentKeyTable(0);
      device->SaveProfile();
    }
  }
  LockKeySetPanel(0, 1);
}

void CMainWnd::OnMouseKeyFunctionSelected() {
  // FIXME: stores the sensor setting of the selected sensor key once the mouse keeps one.
}

void CMainWnd::OnHookSingleKey(WPARAM, LPARAM lParam) {
  const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  if (event == nullptr) return;
  if (event->scanCode > 0xFF) return;
  const std::size_t row = FindScanCodeRow(static_cast<std::uint8_t>(event->scanCode), (event->flags & LLKHF_EXTENDED) != 0);
  if (row == kNoRow) return;
  if (CKeySetControlUI* editor = CurrentKeySetControl()) {
    const KeyCodeEntry& key = KeyboardKeyTable[row];
    KeyAction record = editor->GetCurrentRecord();
    record.type = key.type;
    record.param1 = key.param1;
    record.param2 = key.param2;
    if (row >= kModifierRows) {
      if (editor->GetComboCheck() == -1) editor->SelectComboCheck(0);
      else record.param1 = editor->BuildKeyRecord().current.param1;
      editor->SetKeyboardText(KeyNameTable[row]);
    } else {
      const int next = static_cast<int>(row) + 1;
      editor->SelectComboCheck(next % 5 + next / 5);
      editor->SetKeyboardText(L"");
    }
    editor->SetCurrentRecord(record);
  }
  OnKeySetSave();
}
