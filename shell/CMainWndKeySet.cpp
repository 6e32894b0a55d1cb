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
#include "shell/CMsgWnd.h"

#include <array>
#include <cwchar>

namespace {

// Values of GetFunctionPage that OnKeyButtonClick compares with. The same click paints a key on
// the first page and selects it for editing on the second.
constexpr int kLightingPage = 1;
constexpr int kKeyAssignmentPage = 2;
// Mouse keys from this index on are saved through LoadKeyIndex: key 12 still goes through the key
// table, key 13 does not.
constexpr int kFirstSensorKey = 13;
constexpr int kKeyboardKeyFunction = 6;
// Rows 0 to 7 of KeyboardKeyTable are treated as modifiers by OnHookSingleKey, so the table has to
// keep them first.
constexpr int kModifierRows = 8;

bool IsLeftButton(const KeyAction& a) { return a.type == key_function::kMouseButton && a.param1 == 1 && a.param2 == 0; }

}  // namespace

// Gives null for no device, for a kind other than keyboard or mouse, and for a failed cast.
// Callers therefore need one null test and no check of the device kind.
CKeySetControlUI* CMainWnd::CurrentKeySetControl() {
  CLumoraUSBDevice* device = GetCurrentDevice();
  if (device == nullptr) return nullptr;
  if (device->GetDeviceType() == DeviceKind::kKeyboard) {
    auto* keyboard = dynamic_cast<CLumoraKeyboardDevice*>(device);
    return keyboard != nullptr ? keyboard->GetKeySetControl() : nullptr;
  }
  if (device->GetDeviceType() == DeviceKind::kMouse) {
    auto* mouse = dynamic_cast<CLumoraMouseDevice*>(device);
    return mouse != nullptr ? mouse->GetKeySetControl() : nullptr;
  }
  return nullptr;
}

// True only when key n is a left button now and no other key is. With left, right, left and n = 0
// the answer is false, because key 2 still clicks; with left, right it is true. An n outside the
// list gives false, so it never blocks a selection.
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
        (void)ShowMessageBox(GetHWND(), L"", L"message_text_6", Dpi(), true, 0);
        // Returning before SelectKey keeps the previous selection, so the editor cannot be pointed
        // at this key.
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

// Turns the combo's position into a function id before choosing the tab, since the tabs are
// selected by id and not by list position.
void CMainWnd::OnKeyFunctionSelected() {
  CKeySetControlUI* editor = CurrentKeySetControl();
  if (editor == nullptr) return;
  const int functionId = editor->GetFunctionId(editor->GetFunctionComboIndex());
  editor->SelectFunctionTab(functionId);
  // A keyboard key starts with no text and no combo checked. The -1 matters later: OnHookSingleKey
  // reads it as "no combo chosen yet".
  if (functionId == kKeyboardKeyFunction) {
    editor->SetKeyboardText(L"");
    editor->SelectComboCheck(-1);
  }
}

void CMainWnd::OnMacroCycleSelected() {
  if (CKeySetControlUI* editor = CurrentKeySetControl())
    editor->ShowMacroCycle(editor->GetMacroOverIndex() == CKeySetControlUI::kRepeatPlayMode);
}

// Builds the record from what the editor shows now, so callers must update the editor first. The
// assignment changes the device's list only; writing it out and saving the profile wait for
// OnKeySetProfileSave. The panel call runs even when there is no editor.
void CMainWnd::OnKeySetSave() {
  if (CKeySetControlUI* editor = CurrentKeySetControl()) {
    // The devices assign nothing before a key is chosen or past their lists.
    CLumoraUSBDevice* device = GetCurrentDevice();
    if (auto* keyboard = dynamic_cast<CLumoraKeyboardDevice*>(device)) {
      keyboard->AssignSelectedKey(editor->BuildKeyRecord());
      // The text is rebuilt after the assignment so that it includes the new record.
      keyboard->BuildKeyAssignmentText();
    } else if (auto* mouse = dynamic_cast<CLumoraMouseDevice*>(device)) {
      mouse->AssignSelectedKey(editor->BuildKeyRecord());
      mouse->BuildKeyAssignmentText();
    }
  }
  LockKeySetPanel(0, 0);
}

// The check has to be set before OnKeySetSave, which reads the editor to build the record.
void CMainWnd::OnKeyComboCheck(int n) {
  if (CKeySetControlUI* editor = CurrentKeySetControl()) editor->SelectComboCheck(n);
  OnKeySetSave();
}

// Changes what the editor shows and assigns nothing to the key. Like a save it passes 0 as the
// second panel argument, while cancel and the profile save pass 1.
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
    // Stays null for a keyboard, so keyboard keys numbered 13 and above still take the table path
    // below.
    auto* mouse = device->GetDeviceType() == DeviceKind::kMouse ? dynamic_cast<CLumoraMouseDevice*>(device) : nullptr;
    if (mouse != nullptr && m_selectedKey >= kFirstSensorKey) {
      // A sensor key's setting lives in the sensor, not in the driver tables.
      mouse->LoadKeyIndex();
    } else {
      (void)device->UploadMacros();
      // Macros are uploaded before the key table is written. The profile is saved afterwards
      // whatever those two steps report, as neither result is tested here.
      WriteKeyTableOrSay(*device);
      device->SaveProfile();
    }
  }
  LockKeySetPanel(0, 1);
}

// Ignores its argument and reads the choice from the editor. Anything but a mouse with an editor
// is left alone.
void CMainWnd::OnMouseKeyFunctionSelected(int) {
  CLumoraUSBDevice* device = GetCurrentDevice();
  if (device == nullptr || device->GetDeviceType() != DeviceKind::kMouse) return;
  auto* mouse = dynamic_cast<CLumoraMouseDevice*>(device);
  CKeySetControlUI* editor = CurrentKeySetControl();
  if (mouse == nullptr || editor == nullptr) return;
  const int setting = editor->GetFunctionIndex();
  // An empty list chooses no setting.
  if (setting < 0) return;
  // The setting is saved before the assignment text is rebuilt, so the text can show the new
  // choice.
  mouse->SaveKeyIndex(setting);
  editor->EnableSaveButtons(true);
  mouse->BuildKeyAssignmentText();
}

// Turns one captured key into a record for the selected key and saves it at once. The structure
// behind lParam is read only during this call, so the sender must keep it alive until the call
// returns.
void CMainWnd::OnHookSingleKey(WPARAM, LPARAM lParam) {
  const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  if (event == nullptr) return;
  // Without this test the cast to eight bits below would turn 0x11D into 0x1D and match a
  // different key.
  if (event->scanCode > 0xFF) return;
  // The extended flag is part of the lookup because some keys share a scan code: left and right
  // Ctrl are both 0x1D and differ only in this flag.
  const std::size_t row = FindScanCodeRow(static_cast<std::uint8_t>(event->scanCode), (event->flags & LLKHF_EXTENDED) != 0);
  // A key without a table row ends here, before OnKeySetSave, so the assignment stays as it was.
  if (row == kNoRow) return;
  if (CKeySetControlUI* editor = CurrentKeySetControl()) {
    const KeyCodeEntry& key = KeyboardKeyTable[row];
    // Starting from the current record keeps every field other than the three replaced below.
    KeyAction record = editor->GetCurrentRecord();
    record.type = key.type;
    record.param1 = key.param1;
    record.param2 = key.param2;
    // An ordinary key with no combo checked selects combo 0. With one checked, param1 comes from
    // the record the editor would build, so the chosen combo survives while type and param2 come
    // from the new key.
    if (row >= kModifierRows) {
      if (editor->GetComboCheck() == -1) editor->SelectComboCheck(0);
      else record.param1 = editor->BuildKeyRecord().current.param1;
      editor->SetKeyboardText(KeyNameTable[row]);
    } else {
      const int next = static_cast<int>(row) + 1;
      // Folds the eight modifier rows onto checks 1 to 4. Rows 0 to 3 give 1 to 4 directly; row 4
      // has next = 5 and gives 0 + 1 = 1, and row 7 has next = 8 and gives 3 + 1 = 4.
      editor->SelectComboCheck(next % 5 + next / 5);
      editor->SetKeyboardText(L"");
    }
    // Set after the combo and text calls, so this record is the last thing the editor receives
    // before OnKeySetSave builds from it.
    editor->SetCurrentRecord(record);
  }
  OnKeySetSave();
}
