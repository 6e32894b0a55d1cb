// Recording from the hooks into the event rows, and manual insertion of mouse events.

#include "editors/CMacroControlUI.h"

#include "device/JsonAccess.h"
#include "device/KeyCodeTables.h"
#include "device/TextConversions.h"
#include "platform/os/Clock.h"
#include "platform/os/KeyboardHook.h"
#include "platform/os/WindowMessages.h"
#include "platform/os/WindowState.h"
#include "platform/peers/HookLibrary.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CListContainerElementUI.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CPaintManagerUI.h"

#include <cstdlib>
#include <string>

namespace {

// Each recording operation remembers its last input for the program's life, shared by every
// editor: a held key repeats its key-down and must give one row.
struct RememberedKey {
  // The scan code and the extended flag of the last key pressed; two zeros mean nothing is
  // remembered.
  std::uint32_t key[2] = {0, 0};
};
RememberedKey s_keyAppend, s_keyBefore, s_keyAfter, s_keyReplace;
// The message is in the low 16 bits and the button above them; 0 means nothing is remembered.
std::uint32_t s_mouseAppend = 0, s_mouseBefore = 0, s_mouseAfter = 0, s_mouseReplace = 0;

// The side buttons share their messages, so they cannot be found by message like rows 0 to 5. Each
// down row is followed by its up row: 6 and 7 for forward, 8 and 9 for back.
constexpr std::size_t kSideForwardDown = 6;
constexpr std::size_t kSideBackDown = 8;

CControlUI* Child(CControlUI& row, int index) {
  auto* container = static_cast<CContainerUI*>(row.GetInterface(L"Container"));
  return container != nullptr ? container->GetItemAt(index) : nullptr;
}

// A container has a separate switch for its children, so both are set to stop or restore input for
// the whole group.
void SetMouseInput(CControlUI* control, bool enable) {
  if (control == nullptr) return;
  control->SetMouseEnabled(enable);
  if (auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"))) {
    container->SetMouseChildEnabled(enable);
  }
}

}  // namespace

void CMacroControlUI::ForgetRememberedInputsForTesting() {
  s_keyAppend = s_keyBefore = s_keyAfter = s_keyReplace = RememberedKey{};
  s_mouseAppend = s_mouseBefore = s_mouseAfter = s_mouseReplace = 0;
}

// The mode decides what MeasureDelay returns: 2 gives the fixed time, 3 gives zero, other values
// give the measured time. The clock starts here, so the first measured delay counts from the start
// of recording.
void CMacroControlUI::StartRecord(int mode) {
  m_MacroRedioTime = mode;
  m_MacroLastTick = GetTickCount();
  // The edit is read again before recording, so the fixed time matches what the user sees.
  if (mode == 2) OnFixedTimeChanged();
  SetEditingEnabled(false);
}

void CMacroControlUI::StopRecord() { SetEditingEnabled(true); }

// False means recording: the name tab, edit tabs and event list stop taking input, and the stop
// button takes the place of the start button.
void CMacroControlUI::SetEditingEnabled(bool enable) {
  SetMouseInput(Sub(L"macro_name_tab"), enable);
  if (CControlUI* tab = Sub(L"macro_tab_macroaction_edit")) tab->SetEnabled(enable);
  if (CControlUI* tab = Sub(L"macro_tab_macrodelay_edit")) tab->SetEnabled(enable);
  SetMouseInput(Sub(L"macro_action_list"), enable);
  if (CControlUI* start = Sub(L"macro_btn_starredio")) start->SetVisible(enable);
  if (CControlUI* stop = Sub(L"macro_btn_stopredio")) stop->SetVisible(!enable);
}

bool CMacroControlUI::IsTimeCheckSelected() {
  CControlUI* found = Sub(L"macro_check_time");
  auto* option = found != nullptr ? static_cast<COptionUI*>(found->GetInterface(L"Option")) : nullptr;
  return option != nullptr && option->IsSelected();
}

void CMacroControlUI::OnFixedTimeChanged() {
  CControlUI* found = Sub(L"macro_fixed_time_edit");
  auto* edit = found != nullptr ? static_cast<CEditUI*>(found->GetInterface(L"Edit")) : nullptr;
  if (edit == nullptr) return;
  const unsigned long long read = std::wcstoull(edit->GetText().GetData(), nullptr, 10);
  // The limit is applied to the wide value, before narrowing: 4294967297 would otherwise be cut to
  // 1.
  const std::uint32_t value = read > kMaxDelay ? kMaxDelay : static_cast<std::uint32_t>(read);
  if (read == m_MacroFixedTime) return;
  edit->SetText(std::to_wstring(value).c_str());
  const long length = static_cast<long>(edit->GetText().GetLength());
  // The text has just been replaced, so the caret is put back at its end for further typing.
  edit->SetSel(length, length);
  m_MacroFixedTime = value;
}

// Turns a keyboard hook event into a table row's type, button and name. False means no row is to
// be made: a repeat, or a key the table does not offer for macros. The caller's memory may have
// changed even then.
bool CMacroControlUI::KeyEventOf(WPARAM message, LPARAM event, std::uint32_t remembered[2], RecordedEvent& out) {
  const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(event);
  if (key == nullptr) return false;
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  const std::uint32_t scan = key->scanCode;
  // Bit 0 is the extended-key flag. It separates keys that share a scan code, such as left and
  // right Ctrl, both 0x1D.
  const std::uint32_t ext = key->flags & 1u;
  const bool same = remembered[0] == scan && remembered[1] == ext;
  // A key held down sends down, down, down, up, and gives one press and one release. Releasing
  // clears the memory only for the same key: after A down, B down, A up, B is still remembered and
  // its repeats are still dropped.
  if (down) {
    if (same) return false;
    remembered[0] = scan;
    remembered[1] = ext;
  } else if (same) {
    remembered[0] = 0;
    remembered[1] = 0;
  }
  // The table search takes 8 bits, so a larger code would be cut and taken for another key: 0x21D
  // would become 0x1D.
  if (scan > 0xFF) return false;
  const std::size_t row = FindScanCodeRow(static_cast<std::uint8_t>(scan), ext != 0);
  if (row == kNoRow || row >= kFirstConsumerKeyRow) return false;
  out.down = down;
  // Modifiers are type 9 with their code in param1, plain keys type 10 with theirs in param2.
  // NameIdOf reads saved events by the same rule, so the two must change together.
  out.type = row < kFirstPlainKeyRow ? 9 : 10;
  out.button = row < kFirstPlainKeyRow ? KeyboardKeyTable[row].param1 : KeyboardKeyTable[row].param2;
  out.nameId = KeyNameTable[row];
  out.labelStyle = L"macro_label_keyboard_style";
  return true;
}

// Turns a mouse hook event into a table row. False means no row is to be made: the message is not
// in the table, repeats the last input, or is a left button event over the stop button.
bool CMacroControlUI::MouseEventOf(WPARAM message, LPARAM event, std::uint32_t& remembered, RecordedEvent& out) {
  const auto* mouse = reinterpret_cast<const MOUSEHOOKSTRUCTEX*>(event);
  if (mouse == nullptr) return false;
  std::size_t row = kNoRow;
  for (std::size_t i = 0; i < kSideForwardDown; ++i)
    if (MouseEventTable[i].message == message) row = i;
  if (row == kNoRow && (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP)) {
    // The high word of mouseData names the side button: 1 is back, 2 is forward. Back released
    // gives row 8 + 1 = 9.
    const std::uint32_t side = mouse->mouseData >> 16;
    const std::size_t upOffset = message == WM_XBUTTONUP ? 1 : 0;
    if (side == 2) row = kSideForwardDown + upOffset;
    if (side == 1) row = kSideBackDown + upOffset;
  }
  if (row == kNoRow) return false;
  // The button is part of what is remembered: forward pressed while back is held is a new input.
  const std::uint32_t input = MouseEventTable[row].message | (std::uint32_t{MouseEventTable[row].button} << 16);
  if (input == remembered) return false;
  remembered = input;
  if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) && m_pManager != nullptr) {
    CControlUI* stop = Sub(L"macro_btn_stopredio");
    RECT window{};
    if (stop != nullptr && GetWindowRect(m_pManager->GetPaintWindow(), &window)) {
      const RECT& pos = stop->GetPos();
      // The hook reports screen positions while the button's are relative to the window, so the
      // window's corner is added: a window at 100 and a button from 20 to 80 give 120 to 180.
      // Without this test the click that ends a recording would be recorded too.
      RECT rect{window.left + pos.left, window.top + pos.top, 0, 0};
      rect.right = rect.left + (pos.right - pos.left);
      rect.bottom = rect.top + (pos.bottom - pos.top);
      if (PtInRect(&rect, mouse->pt)) return false;
    }
  }
  // One byte holds direction and type: 0x81 is a press (bit 0x80) of type 1.
  out.down = (MouseEventTable[row].typeDown & 0x80) != 0;
  out.type = MouseEventTable[row].typeDown & 0x7F;
  out.button = MouseEventTable[row].button;
  out.nameId = MouseEventNameIds[row];
  out.labelStyle = L"macro_label_mouse_style";
  return true;
}

// In the measured mode a call also restarts the clock, so it must be made once for each recorded
// event; a second call would return almost nothing.
std::uint32_t CMacroControlUI::MeasureDelay() {
  if (m_MacroRedioTime == 2) return m_MacroFixedTime;
  if (m_MacroRedioTime == 3) return 0;
  const std::uint32_t now = GetTickCount();
  // With the last tick at 0xFFFFFFF0 and the counter now at 0x10, the unsigned difference is 0x20,
  // or 32 ms.
  const std::uint32_t elapsed = now - m_MacroLastTick;  // a wrap of the counter does no harm
  m_MacroLastTick = now;
  return elapsed >= kMaxDelay ? kMaxDelay : elapsed;
}

// A delay is the wait after its row, so the time measured now goes to the row before the new one.
// Press a key, release it 80 ms later: the release makes a row of its own and writes 80 into the
// press.
void CMacroControlUI::InsertRecorded(const RecordedEvent& recorded, Position position) {
  CListUI* list = ActionList();
  if (list == nullptr || list->GetCount() >= kMaxRecordedRows) return;
  const int sel = list->GetCurSel();
  if (position != Position::Append && sel < 0) return;
  CListContainerElementUI* row = MakeRow();
  if (row == nullptr) return;
  const int at = position == Position::Append ? list->GetCount() : position == Position::Before ? sel : sel + 1;
  if (!list->AddAt(row, at)) return;
  // The selection stays on the same event, now one place lower, so a series keeps its order: X,
  // then Y, inserted before C gives X, Y, C.
  if (position == Position::Before) list->SelectItem(sel + 1, false, false);
  // Measured only once the row is in the list, so a refused insertion does not restart the clock.
  // It is done for a first row too, which makes the next delay count from it.
  const std::uint32_t d = MeasureDelay();
  Json::Value event(Json::objectValue);
  event["Action"] = recorded.down ? "down" : "up";
  event["Button"] = recorded.button;
  event["Type"] = recorded.type;
  const bool first = at == 0;
  // In the fixed mode the new row gets its delay at once; otherwise it stays 0 until a following
  // event fills it in.
  const std::uint32_t own = first ? 0 : m_MacroRedioTime == 2 ? m_MacroFixedTime : 0;
  if (first) {
    event["Delay"] = 0;
  } else {
    event["Delay"] = std::to_string(own);
  }
  FillRow(*row, event);
  if (CControlUI* name = Child(*row, 0)) {
    name->SetAttribute(L"style", recorded.labelStyle);
    name->SetText(recorded.nameId);
  }
  StoreRowEvent(*row, event);
  // Until a first event has been inserted, the time since the start says nothing about the row
  // already there, so that row keeps its delay.
  if (!first && m_MacroRecorded != 0) {
    CControlUI* before = list->GetItemAt(at - 1);
    Json::Value previous;
    if (before != nullptr && ParseRowEvent(*before, previous)) {
      previous["Delay"] = std::to_string(d);
      StoreRowEvent(*before, previous);
      // The edit is set along with the stored text because a save takes the delay from the edit.
      if (CControlUI* edit = Child(*before, 2)) edit->SetText(std::to_wstring(d).c_str());
    }
  }
  m_MacroRecorded = 1;
  if (position != Position::Before) list->SelectItemActivate(at);
  // Scrolling is left to OnTimer, which brings the selected row into view a little later.
  if (m_pManager != nullptr) m_pManager->SetTimer(this, kTimerMacroScroll, kScrollDelayMs);
}

// Only the key or button and its type are replaced; the row keeps its direction and delay. A
// recorded release therefore does not turn a press row into a release.
void CMacroControlUI::ReplaceSelected(const RecordedEvent& recorded) {
  CListUI* list = ActionList();
  const int sel = list != nullptr ? list->GetCurSel() : -1;
  CControlUI* row = sel >= 0 ? list->GetItemAt(sel) : nullptr;
  Json::Value event;
  if (row == nullptr || !ParseRowEvent(*row, event)) return;
  event["Button"] = recorded.button;
  event["Type"] = recorded.type;
  if (CControlUI* name = Child(*row, 0)) {
    name->SetAttribute(L"style", recorded.labelStyle);
    name->SetText(recorded.nameId);
  }
  if (CControlUI* action = Child(*row, 1)) {
    // The direction is read from the row's own event, not from the recorded input.
    const bool down = corvane::device::TextOf(event, "Action") == "down";
    action->SetAttribute(L"style", down ? L"macro_label_down_style" : L"macro_label_up_style");
  }
  StoreRowEvent(*row, event);
}

// Each operation passes its own memory, so a key remembered while appending is not taken for a
// repeat when inserting or replacing.
void CMacroControlUI::RecordKeyAppend(WPARAM message, LPARAM event) {
  RecordedEvent e;
  if (KeyEventOf(message, event, s_keyAppend.key, e)) InsertRecorded(e, Position::Append);
}

void CMacroControlUI::RecordKeyInsertBefore(WPARAM message, LPARAM event) {
  RecordedEvent e;
  if (KeyEventOf(message, event, s_keyBefore.key, e)) InsertRecorded(e, Position::Before);
}

void CMacroControlUI::RecordKeyInsertAfter(WPARAM message, LPARAM event) {
  RecordedEvent e;
  if (KeyEventOf(message, event, s_keyAfter.key, e)) InsertRecorded(e, Position::After);
}

void CMacroControlUI::ReplaceSelectedKey(WPARAM message, LPARAM event) {
  RecordedEvent e;
  if (KeyEventOf(message, event, s_keyReplace.key, e)) ReplaceSelected(e);
}

void CMacroControlUI::RecordMouseAppend(WPARAM message, LPARAM event) {
  RecordedEvent e;
  if (MouseEventOf(message, event, s_mouseAppend, e)) InsertRecorded(e, Position::Append);
}

void CMacroControlUI::RecordMouseInsertBefore(WPARAM message, LPARAM event) {
  RecordedEvent e;
  if (MouseEventOf(message, event, s_mouseBefore, e)) InsertRecorded(e, Position::Before);
}

void CMacroControlUI::RecordMouseInsertAfter(WPARAM message, LPARAM event) {
  RecordedEvent e;
  if (MouseEventOf(message, event, s_mouseAfter, e)) InsertRecorded(e, Position::After);
}

void CMacroControlUI::ReplaceSelectedMouse(WPARAM message, LPARAM event) {
  RecordedEvent e;
  if (MouseEventOf(message, event, s_mouseReplace, e)) ReplaceSelected(e);
}

// Builds an event from a chosen action instead of a hook, so the remembered inputs play no part
// and the neighbouring rows keep their delays. For side buttons parameter 0 is forward and other
// values are back; for movement it is the direction, from 0 to 3: left, right, up, down.
void CMacroControlUI::InsertMouseAction(UINT message, int parameter) {
  Json::Value event(Json::objectValue);
  bool move = false;
  int amount = 0;
  const wchar_t* nameId = nullptr;
  std::size_t row = kNoRow;
  for (std::size_t i = 0; i < kSideForwardDown; ++i)
    if (MouseEventTable[i].message == message) row = i;
  if (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP) {
    row = (parameter == 0 ? kSideForwardDown : kSideBackDown) + (message == WM_XBUTTONUP ? 1 : 0);
  }
  if (row != kNoRow) {
    event["Action"] = (MouseEventTable[row].typeDown & 0x80) != 0 ? "down" : "up";
    event["Button"] = MouseEventTable[row].button;
    event["Type"] = 1;
    nameId = MouseEventNameIds[row];
  } else if (message == WM_MOUSEMOVE && parameter >= 0 && parameter <= 3) {
    static const wchar_t* const kEdits[] = {L"mouse_x_left_edit", L"mouse_x_right_edit", L"mouse_y_up_edit", L"mouse_y_down_edit"};
    CControlUI* edit = Sub(kEdits[parameter]);
    // Only the low 8 bits of the distance are kept: 255 stays 255, 256 becomes 0. Empty text gives
    // 0.
    amount = static_cast<int>(std::wcstol(edit != nullptr ? edit->GetText().GetData() : L"", nullptr, 10)) & 0xFF;
    move = true;
    // Even directions (left, up) are stored as "down", odd ones (right, down) as "up", and the
    // type tells the axis: 4 is horizontal, 5 vertical. Parameter 3 thus gives "up" with type 5.
    event["Action"] = parameter % 2 == 0 ? "down" : "up";
    event["Button"] = amount;
    event["Type"] = parameter < 2 ? 4 : 5;
    // The four movement names follow the ten button rows, so parameter 3 takes entry 13.
    nameId = MouseEventNameIds[10 + static_cast<std::size_t>(parameter)];
  } else {
    return;
  }
  event["Delay"] = std::to_string(m_MacroFixedTime);
  CListUI* list = ActionList();
  if (list == nullptr) return;
  const int sel = list->GetCurSel() < 0 ? 0 : list->GetCurSel();
  // The new row goes below the selected one: with row 2 selected it becomes row 3. In an empty
  // list it is row 0.
  const int at = list->GetCount() == 0 ? 0 : sel + 1;
  CListContainerElementUI* made = MakeRow();
  if (made == nullptr) return;
  if (list->GetCurSel() >= 0) list->UnSelectItem(list->GetCurSel());
  if (!list->AddAt(made, at)) return;
  // The row is whole before it is selected: the focus change may save the list.
  FillRow(*made, event);
  if (CControlUI* name = Child(*made, 0)) {
    name->SetAttribute(L"style", L"macro_label_mouse_style");
    name->SetText(nameId);
  }
  if (move) {
    if (CControlUI* action = Child(*made, 1)) action->SetText(std::to_wstring(amount).c_str());
  }
  StoreRowEvent(*made, event);
  list->SelectItem(at, true);
  list->LineDown();
}
