// The main window's macro actions: the macro list, the event list of the selected macro,
// manual insertion, recording through the hooks and the routing of the hooks' messages.

#include "shell/CMainWnd.h"

#include "device/CLumoraKeyboardDevice.h"
#include "device/CLumoraMouseDevice.h"
#include "device/DebugOutput.h"
#include "device/DeviceKind.h"
#include "device/HookMessages.h"
#include "device/KeyCodeTables.h"
#include "editors/CKeySetControlUI.h"
#include "editors/CMacroControlUI.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CMenuWnd.h"
#include "shell/CMsgWnd.h"
#include "shell/FileDialogs.h"

#include <cwchar>
#include <string>
#include <vector>

namespace {

// Each action looks up the macro editor of the current device afresh, lets it do the work, and
// then passes the result to whatever depends on it. A changed macro list is carried on to the
// key-set editor and the device's own lists, and a deletion also to the stored key assignments.
// Changed rows end in SaveSelectedMacro. For a recording, StartMacroRecord readies the editor and
// then installs the hook, RouteMacroHookMessage hands each hook message to the editor, and
// OnMacroRecordStop stops the editor, removes the hook and saves.
constexpr wchar_t kMacroFilter[] = L"Macro Files(*.mac)\0*.mac;\0\0";
// Modes for m_deviceHook.Install. The window's key capture installs the same hook object with mode
// 1, so these values must stay apart from it.
constexpr int kHookAppend = 4;
constexpr int kHookBefore = 8;
constexpr int kHookAfter = 16;
constexpr int kHookReplace = 32;
const wchar_t* const kNotWrittenText = L"message_text_macro_not_written";
const wchar_t* const kNotChosenText = L"message_text_macro_not_chosen";
using ListResult = CMacroControlUI::ListResult;

// Accepts null and answers false, which lets callers pass GetCurrentDevice() on without a test.
bool HasMacroPage(const CLumoraUSBDevice* device) {
  if (device == nullptr) return false;
  const int kind = device->GetDeviceType();
  return kind == static_cast<int>(DeviceKind::kKeyboard) || kind == static_cast<int>(DeviceKind::kMouse);
}

// Search callback for FindControl: returning the control reports a match, null lets the search go
// on. The whole name must match, including its case.
CControlUI* ByName(CControlUI* control, LPVOID name) {
  return std::wcscmp(control->NameRef().GetData(), static_cast<const wchar_t*>(name)) == 0 ? control : nullptr;
}

// Each hook message looks the editor up: a container is taken before its children, so the
// search never walks the thousands of rows the editor may hold.
CMacroControlUI* MacroEditorOf(CLumoraUSBDevice* device) {
  if (!HasMacroPage(device)) return nullptr;
  // The const_cast only satisfies the LPVOID parameter; ByName reads the text and never writes to
  // it.
  CControlUI* found = device->FindControl(&ByName, const_cast<wchar_t*>(L"MacroControlItem"), UIFIND_ALL | UIFIND_ME_FIRST);
  // The cast is unchecked, so it relies on the control answering "MacroControl" with a
  // CMacroControlUI pointer.
  return found != nullptr ? static_cast<CMacroControlUI*>(found->GetInterface(L"MacroControl")) : nullptr;
}

// For these two types param1 is the macro's index in the list, which is what OnMacroDelete has to
// renumber.
bool IsMacroFunction(const KeyAction& action) {
  return action.type == key_function::kMacro || action.type == key_function::kMacroRepeated;
}

// The key-set editor of the device's page keeps its macro choices in step with the macro list.
CKeySetControlUI* KeySetEditorOf(CLumoraUSBDevice* device) {
  CControlUI* found = device != nullptr ? CPaintManagerUI::FindSubControlByName(device, L"KeySetControlItem") : nullptr;
  return found != nullptr ? static_cast<CKeySetControlUI*>(found->GetInterface(L"KeySetControl")) : nullptr;
}
void NotifyKeySetMacroAdded(CLumoraUSBDevice* device, const CDuiString& name) {
  if (CKeySetControlUI* editor = KeySetEditorOf(device)) editor->AddMacroName(name.Str());
}
// The row comes from the macro list, so the key-set editor must hold its macro names in the same
// order.
void NotifyKeySetMacroRemoved(CLumoraUSBDevice* device, int row) {
  if (CKeySetControlUI* editor = KeySetEditorOf(device)) editor->RemoveMacroName(row);
}
void NotifyKeySetMacroRenamed(CLumoraUSBDevice* device, const CDuiString& name, int row) {
  if (CKeySetControlUI* editor = KeySetEditorOf(device)) editor->RenameMacroName(row, name.Str());
}

// Returns a separate list: edits to it reach the device only through StoreKeyAssignments. A device
// that is neither keyboard nor mouse gives an empty one.
std::vector<KeyAssignment> KeyAssignmentsOf(CLumoraUSBDevice* device) {
  if (auto* keyboard = dynamic_cast<CLumoraKeyboardDevice*>(device)) return keyboard->GetKeyAssignments();
  if (auto* mouse = dynamic_cast<CLumoraMouseDevice*>(device)) return mouse->GetKeyAssignments();
  return {};
}

// Takes the list by value, so the caller's own copy survives the move into the device.
void StoreKeyAssignments(CLumoraUSBDevice* device, std::vector<KeyAssignment> list) {
  if (auto* keyboard = dynamic_cast<CLumoraKeyboardDevice*>(device)) keyboard->SetKeyAssignments(std::move(list));
  if (auto* mouse = dynamic_cast<CLumoraMouseDevice*>(device)) mouse->SetKeyAssignments(std::move(list));
}

// Passes 0 as the last argument and ignores the answer, while the questions in OnMacroDelete pass
// 1 and go on only when 1 comes back.
void ShowMacroMessage(CMainWnd& window, const wchar_t* textId) {
  (void)ShowMessageBox(window.GetHWND(), L"", textId, window.Dpi(), true, 0);
}

// The editor, when a macro is selected to take what a recording or an insertion adds: rows made
// without one could never be saved, and the next choice of a macro would drop them. Without a
// selection the user is told to choose one first.
CMacroControlUI* ChosenMacroEditor(CMainWnd& window, CMacroControlUI* editor) {
  // No editor means there is no macro page to choose from, so this case stays silent.
  if (editor == nullptr) return nullptr;
  if (editor->GetSelectedMacro() >= 0) return editor;
  ShowMacroMessage(window, kNotChosenText);
  return nullptr;
}

// Runs after LoadMacroAndLightLists in both callers. A rename needs it too, although the
// assignments themselves do not change then.
void BuildKeyTexts(CLumoraUSBDevice* device) {
  if (auto* keyboard = dynamic_cast<CLumoraKeyboardDevice*>(device)) keyboard->BuildKeyAssignmentText();
  if (auto* mouse = dynamic_cast<CLumoraMouseDevice*>(device)) mouse->BuildKeyAssignmentText();
}

}  // namespace

void CMainWnd::OnMacroSelected() {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->LoadSelectedMacro();
}

// The editor reports two things: the result says whether the list could be written, the returned
// name whether there is a macro to announce. They are tested separately, and only a name reaches
// the key-set editor and the device.
void CMainWnd::OnMacroAdd() {
  CLumoraUSBDevice* device = GetCurrentDevice();
  CMacroControlUI* editor = MacroEditorOf(device);
  if (editor == nullptr) return;
  ListResult result = ListResult::Refused;
  const CDuiString name = editor->AddMacro(&result);
  if (result == ListResult::NotWritten) ShowMacroMessage(*this, kNotWrittenText);
  if (name.IsEmpty()) return;
  NotifyKeySetMacroAdded(device, name);
  device->LoadMacroAndLightLists();
}

// Works on a copy of the assignments and stores it only once the editor has removed the macro, so
// a refusal at any point before that leaves the keys as they were.
void CMainWnd::OnMacroDelete() {
  CLumoraUSBDevice* device = GetCurrentDevice();
  if (device == nullptr) return;
  if (ShowMessageBox(nullptr, L"", L"message_text_4", Dpi(), true, 1) != 1) return;
  CMacroControlUI* editor = MacroEditorOf(device);
  if (editor == nullptr) return;
  const int s = editor->GetSelectedMacro();
  if (s < 0) return;
  std::vector<KeyAssignment> list = KeyAssignmentsOf(device);
  bool used = false;
  // A second question is asked only when some key still runs the macro about to go.
  for (const KeyAssignment& entry : list) used = used || (IsMacroFunction(entry.current) && entry.current.param1 == s);
  if (used && ShowMessageBox(nullptr, L"", L"message_text_2", Dpi(), true, 1) != 1) return;
  // Only macro assignments name a macro by number; every other record keeps its bytes.
  bool changed = false;
  // Later macros move up one place, so their keys must follow. With macro 2 deleted, keys naming
  // 1, 2 and 5 end up with 1, their default action and 4.
  for (KeyAssignment& entry : list) {
    if (!IsMacroFunction(entry.current)) continue;
    if (entry.current.param1 == s) {
      entry.current = entry.defaultAction;
      changed = true;
    } else if (entry.current.param1 > s) {
      --entry.current.param1;
      changed = true;
    }
  }
  // The list goes first: when it cannot be written the keys keep naming the macros they did.
  ListResult result = ListResult::Refused;
  const int removed = editor->DeleteMacro(&result);
  if (result == ListResult::NotWritten) ShowMacroMessage(*this, kNotWrittenText);
  // A negative row means that nothing was removed; the edited copy is dropped here.
  if (removed < 0) return;
  // Stored before the device reloads its lists, so that the key numbers already fit the shortened
  // list.
  if (changed) StoreKeyAssignments(device, list);
  NotifyKeySetMacroRemoved(device, removed);
  device->LoadMacroAndLightLists();
  // When no key named this macro or a later one, neither the key texts nor the saved profile need
  // touching.
  if (changed) {
    BuildKeyTexts(device);
    OnKeySetProfileSave();
  }
}

// There are three outcomes: a negative index ends quietly, a valid index with an empty name shows
// a message, and a valid index with a name is passed on. Keys refer to macros by number, so no
// assignment is rewritten.
void CMainWnd::OnMacroRename() {
  CLumoraUSBDevice* device = GetCurrentDevice();
  CMacroControlUI* editor = MacroEditorOf(device);
  if (editor == nullptr) return;
  int index = -1;
  ListResult result = ListResult::Refused;
  const CDuiString name = editor->RenameMacro(index, &result);
  if (result == ListResult::NotWritten) ShowMacroMessage(*this, kNotWrittenText);
  if (index < 0) return;
  if (name.IsEmpty()) {
    (void)ShowMessageBox(nullptr, L"", L"message_text_5", Dpi(), true, 0);
    return;
  }
  NotifyKeySetMacroRenamed(device, name, index);
  device->LoadMacroAndLightLists();
  BuildKeyTexts(device);
}

// Looks the editor up again by itself, so callers may run it whether or not their own lookup found
// one.
void CMainWnd::SaveSelectedMacro() {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->SaveSelectedMacroFile();
}

void CMainWnd::OnMacroCancel() {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->ReloadSelectedMacro();
}

// Once the file is chosen this follows the same path as OnMacroAdd, with the name taken from the
// import.
void CMainWnd::OnMacroImport() {
  CLumoraUSBDevice* device = GetCurrentDevice();
  if (device == nullptr) return;
  std::wstring path;
  // Both a cancelled dialog and an empty path end the import before the editor is asked for
  // anything.
  if (ShowOpenFileDialog(kMacroFilter, GetHWND(), path) != 1 || path.empty()) return;
  CMacroControlUI* editor = MacroEditorOf(device);
  if (editor == nullptr) return;
  ListResult result = ListResult::Refused;
  const CDuiString name = editor->ImportMacroFile(path.c_str(), &result);
  if (result == ListResult::NotWritten) ShowMacroMessage(*this, kNotWrittenText);
  if (name.IsEmpty()) return;
  NotifyKeySetMacroAdded(device, name);
  device->LoadMacroAndLightLists();
}

void CMainWnd::OnMacroExport() {
  CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice());
  // The selection is checked before the dialog opens, so no file name is asked for when there is
  // nothing to export.
  if (editor == nullptr || editor->GetSelectedMacro() < 0) return;
  std::wstring path;
  if (ShowSaveFileDialog(kMacroFilter, GetHWND(), path) != 1 || path.empty()) return;
  editor->ExportMacro(path.c_str());
}

// Like the row actions that follow, this changes the rows in the editor and then saves the macro
// at once, without waiting for a separate save command.
void CMainWnd::OnMacroEventUp() {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->MoveEventUp();
  SaveSelectedMacro();
}

void CMainWnd::OnMacroEventDown() {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->MoveEventDown();
  SaveSelectedMacro();
}

void CMainWnd::OnMacroEventToTop() {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->MoveEventToTop();
  SaveSelectedMacro();
}

void CMainWnd::OnMacroEventToBottom() {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->MoveEventToBottom();
  SaveSelectedMacro();
}

void CMainWnd::OnMacroEventDelete() {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->DeleteEvent();
  SaveSelectedMacro();
}

void CMainWnd::OnMacroEventDeleteAll() {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->DeleteAllEvents();
  SaveSelectedMacro();
}

// The value goes to the editor as given. If no macro is selected, ChosenMacroEditor has already
// told the user and no row is inserted.
void CMainWnd::OnMacroInsertMoveX(int left) {
  if (CMacroControlUI* editor = ChosenMacroEditor(*this, MacroEditorOf(GetCurrentDevice()))) editor->InsertMoveX(left);
  SaveSelectedMacro();
}

void CMainWnd::OnMacroInsertMoveY(int up) {
  if (CMacroControlUI* editor = ChosenMacroEditor(*this, MacroEditorOf(GetCurrentDevice()))) editor->InsertMoveY(up);
  SaveSelectedMacro();
}

void CMainWnd::OnMacroRecordStart() {
  CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice());
  // Delay mode 2 is the one the constant-time menu items use; 1 applies when the time check is
  // off. Without an editor the choice does not matter, because StartMacroRecord returns early.
  StartMacroRecord(editor != nullptr && editor->IsTimeCheckSelected() ? 2 : 1, kHookAppend);
}

void CMainWnd::OnMacroRecordStop() {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->StopRecord();
  // With on false the mode and both flags are ignored, so this ends a recording of any mode, not
  // just an appending one. It also runs without an editor, so the hook never depends on one to be
  // removed.
  SetMacroHook(kHookAppend, false, true, true);
  SaveSelectedMacro();
}

// The editor is put into recording before the hook goes in, so the first hook message finds it
// ready. Without a chosen macro neither the hook nor the panel lock is touched.
void CMainWnd::StartMacroRecord(int delayMode, int hookMode) {
  CMacroControlUI* editor = ChosenMacroEditor(*this, MacroEditorOf(GetCurrentDevice()));
  if (editor == nullptr) return;
  editor->StartRecord(delayMode);
  SetMacroHook(hookMode, true, true, true);
}

void CMainWnd::SetMacroHook(int mode, bool on, bool keyboardHook, bool libraryHook) {
  if (on) {
    if (m_deviceHook.Install(mode, GetHWND(), keyboardHook ? TRUE : FALSE, libraryHook ? TRUE : FALSE) == 0) {
      DebugOutput(L"macro: the keyboard hook could not be installed");
    }
  } else {
    (void)m_deviceHook.Uninstall();
  }
  // The second argument is the inverse of on: 0 while recording, 1 afterwards. It follows the
  // request, not the result of Install.
  LockKeySetPanel(1, on ? 0 : 1);
}

// The menu has its own slot: opening it leaves an open tray menu alone.
void CMainWnd::ShowMacroActionMenu() {
  // Deleting null does nothing, so the first opening needs no test.
  delete m_macroActionMenu;
  m_macroActionMenu = new CMenuWnd();
  // GetMousePos is relative to the window, while the menu is placed on the screen, hence the
  // conversion.
  POINT point = m_PaintManager.GetMousePos();
  ClientToScreen(GetHWND(), &point);
  if (!m_macroActionMenu->Init(L"XML/Menus/macro_action_menu.xml", point, &m_PaintManager, nullptr, eMenuAlignment_Left | eMenuAlignment_Top)) {
    DebugOutput(L"macro: the macro action menu could not be built");
  }
}

// Tries the recording items first, then the mouse button items. True means the name was
// recognised, even if no macro was selected and nothing happened.
bool CMainWnd::OnMacroMenuCommand(const CDuiString& name) {
  CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice());
  struct Record {
    const wchar_t* item;
    int delayMode;  // 0: by "macro_check_time"
    int hookMode;
  };
  // The names must match what the menu reports letter for letter, apart from case.
  // "redio_later_constant_time", for example, records with delay mode 2 and hook mode 16.
  static const Record kRecords[] = {
      {L"redio_previous_record_time", 0, kHookBefore}, {L"redio_previous_constant_time", 2, kHookBefore},
      {L"redio_previous_ignore_time", 3, kHookBefore}, {L"redio_later_record_time", 0, kHookAfter},
      {L"redio_later_constant_time", 2, kHookAfter},   {L"redio_later_ignore_time", 3, kHookAfter},
      {L"macro_action_edit", 3, kHookReplace},
  };
  for (const Record& r : kRecords) {
    if (name.CompareNoCase(r.item) != 0) continue;
    // A mode from the table wins; 0 falls back to the time check. "redio_previous_record_time"
    // therefore gives 2 with the check selected and 1 without.
    const int delay = r.delayMode != 0 ? r.delayMode : editor != nullptr && editor->IsTimeCheckSelected() ? 2 : 1;
    StartMacroRecord(delay, r.hookMode);
    return true;
  }
  using Insert = void (CMacroControlUI::*)();
  struct Button {
    const wchar_t* prefix;
    Insert down;
    Insert up;
  };
  // One row serves three menu items, because the suffixes are added in the loop.
  static const Button kButtons[] = {
      {L"left", &CMacroControlUI::InsertLeftDown, &CMacroControlUI::InsertLeftUp},
      {L"right", &CMacroControlUI::InsertRightDown, &CMacroControlUI::InsertRightUp},
      {L"middle", &CMacroControlUI::InsertMiddleDown, &CMacroControlUI::InsertMiddleUp},
      {L"forward", &CMacroControlUI::InsertSideADown, &CMacroControlUI::InsertSideAUp},
      {L"back", &CMacroControlUI::InsertSideBDown, &CMacroControlUI::InsertSideBUp},
  };
  for (const Button& b : kButtons) {
    // The prefix "left" covers "left_down", "left_up" and "left_click".
    const std::wstring prefix = b.prefix;
    const bool down = name.CompareNoCase((prefix + L"_down").c_str()) == 0;
    const bool up = name.CompareNoCase((prefix + L"_up").c_str()) == 0;
    const bool click = name.CompareNoCase((prefix + L"_click").c_str()) == 0;
    if (!down && !up && !click) continue;
    if (ChosenMacroEditor(*this, editor) != nullptr) {
      // A click makes both calls, the press first and then the release.
      if (down || click) (editor->*b.down)();
      if (up || click) (editor->*b.up)();
    }
    SaveSelectedMacro();
    return true;
  }
  return false;
}

bool CMainWnd::RouteMacroHookMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // An id that came out as 0 would otherwise match WM_NULL.
  if (msg == 0) return false;
  using Handler = void (CMainWnd::*)(WPARAM, LPARAM);
  struct Route {
    HookMessage message;
    Handler handler;
  };
  // Keyboard and mouse messages each come in four forms, which end in the editor's append,
  // insert-before, insert-after and replace methods, the same four ways the hook modes name.
  static const Route kRoutes[] = {
      {HookMessage::KeyKbMacro, &CMainWnd::OnHookKbMacro},
      {HookMessage::KeyKbMacroPrevious, &CMainWnd::OnHookKbMacroPrevious},
      {HookMessage::KeyKbMacroLater, &CMainWnd::OnHookKbMacroLater},
      {HookMessage::KeyKbMacroSingle, &CMainWnd::OnHookKbMacroSingle},
      {HookMessage::KeyMsMacro, &CMainWnd::OnHookMsMacro},
      {HookMessage::KeyMsMacroPrevious, &CMainWnd::OnHookMsMacroPrevious},
      {HookMessage::KeyMsMacroLater, &CMainWnd::OnHookMsMacroLater},
      {HookMessage::KeyMsMacroSingle, &CMainWnd::OnHookMsMacroSingle},
  };
  for (const Route& route : kRoutes) {
    if (msg != HookMessageId(route.message)) continue;
    if (route.message == HookMessage::KeyMsMacro) DebugOutput(L"WM_HOOK_KEY_MSMACRO");
    (this->*route.handler)(wParam, lParam);
    return true;
  }
  return false;
}

// The parameters are passed on undecoded, and the row goes to the device that is current when the
// message arrives. Nothing is saved per key; OnMacroRecordStop does that for the whole recording.
void CMainWnd::OnHookKbMacro(WPARAM wParam, LPARAM lParam) {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->RecordKeyAppend(wParam, lParam);
}

void CMainWnd::OnHookKbMacroPrevious(WPARAM wParam, LPARAM lParam) {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->RecordKeyInsertBefore(wParam, lParam);
}

void CMainWnd::OnHookKbMacroLater(WPARAM wParam, LPARAM lParam) {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->RecordKeyInsertAfter(wParam, lParam);
}

// Replaces the selected row instead of adding one.
void CMainWnd::OnHookKbMacroSingle(WPARAM wParam, LPARAM lParam) {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->ReplaceSelectedKey(wParam, lParam);
}

void CMainWnd::OnHookMsMacro(WPARAM wParam, LPARAM lParam) {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->RecordMouseAppend(wParam, lParam);
}

void CMainWnd::OnHookMsMacroPrevious(WPARAM wParam, LPARAM lParam) {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->RecordMouseInsertBefore(wParam, lParam);
}

void CMainWnd::OnHookMsMacroLater(WPARAM wParam, LPARAM lParam) {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->RecordMouseInsertAfter(wParam, lParam);
}

// Leaves the hook installed and saves nothing itself; both are settled in OnMacroRecordStop.
void CMainWnd::OnHookMsMacroSingle(WPARAM wParam, LPARAM lParam) {
  if (CMacroControlUI* editor = MacroEditorOf(GetCurrentDevice())) editor->ReplaceSelectedMouse(wParam, lParam);
}
