// CPaintManagerUI, second half: window messages, input, control timers and the message loop.

#include "platform/os/MessagePump.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/os/WindowTimers.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/CControlUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/WindowHost.h"

#include <algorithm>

namespace {

// Private to the toolkit: wakes a window for marshalled requests and queued notifications.
constexpr UINT kWakeMessage = WM_APP + 0x3F00;
// The window timer that shows tooltips; below the control timers' ids.
constexpr UINT_PTR kToolTipTimerId = corvane::ui::ControlTimers::kFirstLocalId - 1;

// The signed macros matter: a drag can leave the client area at the left or top, and LOWORD would
// read x = -5 as 65531.
POINT ClientPoint(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// Only compares addresses, so data may point to a control that no longer exists; it is never
// dereferenced.
CControlUI* FindSame(CControlUI* control, LPVOID data) { return control == data ? control : nullptr; }

}  // namespace

UINT CPaintManagerUI::WakeMessage() { return kWakeMessage; }

// Runs on any thread, so it touches only the two atomics. The first caller posts and later ones
// rely on that message, so a burst of requests costs one wake-up.
void CPaintManagerUI::PostWake() {
  const HWND target = m_wakeTarget.load();
  if (!target) return;
  if (m_wakePending.exchange(true)) return;
  // If the post fails the flag must drop again, or every later call would wait for a message that
  // never arrives.
  if (!PostMessageW(target, kWakeMessage, 0, 0)) m_wakePending.store(false);
}

void CPaintManagerUI::HandleWake() {
  // Cleared before the queues are drained. If it were cleared afterwards, a request queued just
  // after TakeRequests would find the flag still set, post nothing, and sit there until some later
  // wake-up.
  m_wakePending.store(false);
  ApplyTimerRequests();
  SendWindowInitIfDue();
  DispatchAsyncNotify();
}

// Walks the tree looking for the address, so a control that has been taken out of this tree counts
// as gone even if it still exists.
bool CPaintManagerUI::IsLive(CControlUI* control) const {
  if (!control || !m_root) return false;
  return m_root->FindControl(&FindSame, control, UIFIND_ALL) != nullptr;
}

// On a worker thread, true means only that the request was queued. It is dropped later if the
// control has left the tree by then.
bool CPaintManagerUI::SetTimer(CControlUI* control, UINT timerId, UINT elapse) {
  if (!control) return false;
  if (!IsOwnerThread()) {
    // A worker never touches the table: the window's thread applies the request.
    if (!m_timers.Enqueue({control, timerId, elapse, false})) return false;
    PostWake();
    return true;
  }
  if (auto localId = m_timers.Arm(control, timerId, elapse); localId && m_hWndPaint) {
    ::SetTimer(m_hWndPaint, *localId, elapse, nullptr);
  }
  return true;
}

// The result depends on the thread: on the window's thread true means a pending timer was stopped,
// on a worker only that the request was queued.
bool CPaintManagerUI::KillTimer(CControlUI* control, UINT timerId) {
  if (!control) return false;
  if (!IsOwnerThread()) {
    if (!m_timers.Enqueue({control, timerId, 0, true})) return false;
    PostWake();
    return true;
  }
  auto localId = m_timers.Disarm(control, timerId);
  if (!localId) return false;
  if (m_hWndPaint) ::KillTimer(m_hWndPaint, *localId);
  return true;
}

void CPaintManagerUI::KillTimer(CControlUI* control) {
  for (UINT_PTR localId : m_timers.DisarmControl(control)) {
    if (m_hWndPaint) ::KillTimer(m_hWndPaint, localId);
  }
}

void CPaintManagerUI::RemoveAllTimers() {
  for (UINT_PTR localId : m_timers.DisarmAll()) {
    if (m_hWndPaint) ::KillTimer(m_hWndPaint, localId);
  }
}

bool CPaintManagerUI::IsTimerPending(CControlUI* control, UINT timerId) const {
  return m_timers.IsPending(control, timerId);
}

// Called from HandleWake on the window's thread, so the SetTimer and KillTimer calls below take
// their direct path instead of queueing the request again.
void CPaintManagerUI::ApplyTimerRequests() {
  for (const auto& request : m_timers.TakeRequests()) {
    // The control may have gone while the request waited.
    if (!IsLive(request.control)) continue;
    if (request.kill) KillTimer(request.control, request.id);
    else SetTimer(request.control, request.id, request.elapse);
  }
}

void CPaintManagerUI::HandleControlTimer(UINT_PTR localId) {
  auto entry = m_timers.FindLocal(localId);
  // Killing a system timer does not remove a WM_TIMER already in the queue, so an expiry can
  // arrive for an id the table has dropped.
  if (!entry) return;
  TEventUI event;
  event.Type = UIEVENT_TIMER;
  // The control gets back the id it passed to SetTimer, not the window-wide id that WM_TIMER
  // carried.
  event.wParam = entry->id;
  event.lParam = static_cast<LPARAM>(entry->elapse);
  SendEvent(entry->control, event);
}

void CPaintManagerUI::HandleMouseMove(POINT pt, WORD keyState) {
  m_lastMouse = pt;
  CControlUI* hit = FindInputTarget(pt);
  if (hit && hit->GetManager() != this) hit = nullptr;
  if (hit != m_hover) {
    HideToolTip();
    // Armed only when the hovered control changes, so the delay counts from entering it and moves
    // inside the control do not restart it.
    if (hit && m_hWndPaint) ::SetTimer(m_hWndPaint, kToolTipTimerId, kToolTipHoverMs, nullptr);
    TEventUI leave;
    leave.Type = UIEVENT_MOUSELEAVE;
    leave.wKeyState = keyState;
    // The old control gets its leave event before m_hover changes, and the new one its enter event
    // after.
    if (m_hover) SendEvent(m_hover, leave);
    m_hover = hit;
    TEventUI enter;
    enter.Type = UIEVENT_MOUSEENTER;
    enter.wKeyState = keyState;
    if (m_hover) SendEvent(m_hover, enter);
  }
  // While a button is held the pressed control gets the moves even with the pointer elsewhere;
  // enter and leave still follow the pointer. m_hover is read again because an enter handler may
  // have removed the control, which clears it.
  CControlUI* target = m_capture ? m_capture : m_hover;
  if (!target) return;
  TEventUI move;
  move.Type = UIEVENT_MOUSEMOVE;
  move.wKeyState = keyState;
  SendEvent(target, move);
}

void CPaintManagerUI::HandleMouseLeave() {
  HideToolTip();
  if (!m_hover) return;
  CControlUI* left = m_hover;
  // Cleared before the event goes out, so the handler already sees no hovered control and a
  // returning pointer produces a new enter event.
  m_hover = nullptr;
  TEventUI leave;
  leave.Type = UIEVENT_MOUSELEAVE;
  SendEvent(left, leave);
}

void CPaintManagerUI::ShowToolTip() {
  // System timers repeat, so this one is stopped at its first expiry to act as a single shot.
  if (m_hWndPaint) ::KillTimer(m_hWndPaint, kToolTipTimerId);
  if (!m_hover) return;
  // The control's own tooltip wins over the user text, and a user title alone is enough to show
  // one.
  const CDuiString text = m_hover->GetToolTip().IsEmpty() ? m_hover->GetUserToolText() : m_hover->GetToolTip();
  if (text.IsEmpty() && m_hover->GetUserToolTitle().IsEmpty()) return;
  m_toolTipOwner = m_hover;
  m_toolTipText = text;
  m_toolTipTitle = m_hover->GetUserToolTitle();
}

// Also cancels a tooltip that is still waiting for its delay, not just one on show.
void CPaintManagerUI::HideToolTip() {
  if (m_hWndPaint) ::KillTimer(m_hWndPaint, kToolTipTimerId);
  m_toolTipOwner = nullptr;
  m_toolTipText.Empty();
  m_toolTipTitle.Empty();
}

void CPaintManagerUI::HandleButtonDown(POINT pt, WORD keyState) {
  // After a press the tooltip stays away until the pointer enters another control, since only a
  // hover change arms its timer.
  HideToolTip();
  m_lastMouse = pt;
  CControlUI* target = FindInputTarget(pt);
  if (!target || target->GetManager() != this) return;
  // Set before SetFocus on purpose: removing a control clears the capture, so the comparison below
  // notices when focus handlers took the target away.
  m_capture = target;
  // A row of an open combo list is picked without taking the focus from its combo.
  const bool dropRow = m_dropOverlay && m_dropOverlay->FindDropRow(pt) == target;
  if (!dropRow) SetFocus(target);
  // The focus change may have removed the control.
  if (m_capture != target) return;
  TEventUI event;
  event.Type = UIEVENT_BUTTONDOWN;
  event.wKeyState = keyState;
  SendEvent(target, event);
}

void CPaintManagerUI::HandleButtonUp(POINT pt, WORD keyState) {
  m_lastMouse = pt;
  // The release goes to the control that took the press, wherever the pointer is now. A release
  // without a press is ignored.
  CControlUI* target = m_capture;
  m_capture = nullptr;
  if (!target) return;
  TEventUI event;
  event.Type = UIEVENT_BUTTONUP;
  event.wKeyState = keyState;
  SendEvent(target, event);
}

void CPaintManagerUI::HandleDoubleClick(POINT pt, WORD keyState) {
  m_lastMouse = pt;
  CControlUI* target = FindInputTarget(pt);
  if (!target || target->GetManager() != this) return;
  // Windows sends down, up, double-click, up. The first up has cleared the capture, so it is set
  // again for the second one to reach this control.
  m_capture = target;
  TEventUI event;
  event.Type = UIEVENT_DBLCLICK;
  event.wKeyState = keyState;
  SendEvent(target, event);
}

void CPaintManagerUI::HandleRightButtonDown(POINT pt, WORD keyState) {
  m_lastMouse = pt;
  CControlUI* target = FindInputTarget(pt);
  if (!target || target->GetManager() != this) return;
  SetFocus(target);
  TEventUI event;
  event.Type = UIEVENT_RBUTTONDOWN;
  event.wKeyState = keyState;
  SendEvent(target, event);
}

void CPaintManagerUI::HandleContextMenu(POINT pt) {
  m_lastMouse = pt;
  CControlUI* target = FindInputTarget(pt);
  if (!target || target->GetManager() != this) return;
  TEventUI event;
  event.Type = UIEVENT_CONTEXTMENU;
  // x goes in the low word and y in the high word, so (10, 20) becomes 0x0014000A. The 32-bit cast
  // keeps the upper half of a 64-bit wParam zero when y is negative.
  event.wParam = static_cast<WPARAM>(static_cast<std::uint32_t>(MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y))));
  event.lParam = reinterpret_cast<LPARAM>(target);
  SendEvent(target, event);
}

void CPaintManagerUI::HandleMouseWheel(POINT pt, int delta) {
  m_lastMouse = pt;
  CControlUI* target = FindInputTarget(pt);
  if (!target || target->GetManager() != this) return;
  TEventUI event;
  event.Type = UIEVENT_SCROLLWHEEL;
  // Laid out as in WM_MOUSEWHEEL but with no key state. A delta of -120 is stored as 0xFF88, so
  // receivers must read the high word as a signed short.
  event.wParam = MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta)));
  SendEvent(target, event);
}

void CPaintManagerUI::HandleKeyDown(WPARAM key, LPARAM lParam) {
  // Tab moves the focus and is not sent as a key-down. Its key-up is not filtered and goes to
  // whichever control has the focus by then.
  if (key == VK_TAB) {
    SetNextTabControl(true);
    return;
  }
  if (!m_focus) return;
  TEventUI event;
  event.Type = UIEVENT_KEYDOWN;
  // Here chKey holds a virtual key code; in HandleChar the same field holds a character.
  event.chKey = static_cast<TCHAR>(key);
  event.wParam = key;
  event.lParam = lParam;
  SendEvent(m_focus, event);
}

void CPaintManagerUI::HandleKeyUp(WPARAM key, LPARAM lParam) {
  if (!m_focus) return;
  TEventUI event;
  event.Type = UIEVENT_KEYUP;
  event.chKey = static_cast<TCHAR>(key);
  event.wParam = key;
  event.lParam = lParam;
  SendEvent(m_focus, event);
}

void CPaintManagerUI::HandleChar(WPARAM ch, LPARAM lParam) {
  if (!m_focus) return;
  TEventUI event;
  event.Type = UIEVENT_CHAR;
  event.chKey = static_cast<TCHAR>(ch);
  event.wParam = ch;
  event.lParam = lParam;
  SendEvent(m_focus, event);
}

bool CPaintManagerUI::PreMessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Iterates over a copy because a filter may add or remove filters while it runs. The look-up
  // below skips those removed meanwhile; added ones start with the next message.
  const std::vector<IMessageFilterUI*> filters = m_preFilters;
  for (IMessageFilterUI* filter : filters) {
    if (std::find(m_preFilters.begin(), m_preFilters.end(), filter) == m_preFilters.end()) continue;
    bool handled = false;
    const LRESULT r = filter->MessageHandler(msg, wParam, lParam, handled);
    if (handled) {
      result = r;
      return true;
    }
  }
  return false;
}

bool CPaintManagerUI::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (!m_hWndPaint) return false;
  const std::vector<IMessageFilterUI*> filters = m_filters;
  for (IMessageFilterUI* filter : filters) {
    if (std::find(m_filters.begin(), m_filters.end(), filter) == m_filters.end()) continue;
    bool handled = false;
    const LRESULT r = filter->MessageHandler(msg, wParam, lParam, handled);
    if (handled) {
      result = r;
      return true;
    }
  }
  // Reset only after all filters have declined, since a filter that handles the message supplies
  // its own result. The input cases below return false even after delivering their event, so the
  // message still counts as unhandled.
  result = 0;
  switch (msg) {
    case kWakeMessage:
      HandleWake();
      return true;
    case WM_PAINT:
      // Sends a windowinit that is still due before painting, so its receivers act ahead of this
      // paint.
      SendWindowInitIfDue();
      Paint(nullptr);
      // Windows keeps producing WM_PAINT while any part of the window is invalid, so the whole
      // client area is marked valid.
      ValidateRect(m_hWndPaint, nullptr);
      return true;
    case WM_SIZE:
      // Nothing is laid out here; the layout is marked stale and a repaint requested.
      m_updateNeeded = true;
      if (m_root) m_root->NeedUpdate();
      Invalidate();
      return false;
    case WM_TIMER:
      // This id lies just below the control timers' range and needs its own test. Ids that belong
      // to neither are left to the window.
      if (wParam == kToolTipTimerId) {
        ShowToolTip();
        return true;
      }
      if (!corvane::ui::ControlTimers::IsLocalId(wParam)) return false;
      HandleControlTimer(wParam);
      return true;
    case WM_MOUSEMOVE:
      HandleMouseMove(ClientPoint(lParam), LOWORD(wParam));
      return false;
    case WM_MOUSELEAVE:
      HandleMouseLeave();
      return false;
    case WM_LBUTTONDOWN:
      HandleButtonDown(ClientPoint(lParam), LOWORD(wParam));
      return false;
    case WM_LBUTTONUP:
      HandleButtonUp(ClientPoint(lParam), LOWORD(wParam));
      return false;
    case WM_LBUTTONDBLCLK:
      HandleDoubleClick(ClientPoint(lParam), LOWORD(wParam));
      return false;
    case WM_RBUTTONDOWN:
      HandleRightButtonDown(ClientPoint(lParam), LOWORD(wParam));
      return false;
    case WM_CONTEXTMENU: {
      // WM_CONTEXTMENU and WM_MOUSEWHEEL carry screen coordinates, unlike the other mouse messages
      // here, so both convert before hit testing.
      POINT pt = ClientPoint(lParam);
      ScreenToClient(m_hWndPaint, &pt);
      HandleContextMenu(pt);
      return false;
    }
    case WM_MOUSEWHEEL: {
      POINT pt = ClientPoint(lParam);
      ScreenToClient(m_hWndPaint, &pt);
      // HIWORD is unsigned; the cast turns 0xFF88 back into -120.
      HandleMouseWheel(pt, static_cast<short>(HIWORD(wParam)));
      return false;
    }
    case WM_KEYDOWN:
      HandleKeyDown(wParam, lParam);
      return false;
    case WM_KEYUP:
      HandleKeyUp(wParam, lParam);
      return false;
    case WM_CHAR:
      HandleChar(wParam, lParam);
      return false;
    default:
      return false;
  }
}

bool CPaintManagerUI::TranslateMessage(const MSG* msg) {
  // Messages posted to the thread rather than a window have no hwnd, so no manager can be matched
  // and they skip the filters.
  if (!msg || !msg->hwnd) return false;
  for (CPaintManagerUI* manager : GetManagers()) {
    if (!manager->IsOwnerThread() || !manager->m_hWndPaint) continue;
    // IsChild accepts descendants at any depth, so with nested windows several managers may be
    // offered the same message; the first to handle it ends the search.
    if (manager->m_hWndPaint != msg->hwnd && !IsChild(manager->m_hWndPaint, msg->hwnd)) continue;
    LRESULT result = 0;
    if (manager->PreMessageHandler(msg->message, msg->wParam, msg->lParam, result)) return true;
  }
  return false;
}

int CPaintManagerUI::MessageLoop() {
  MSG msg{};
  while (true) {
    const BOOL got = corvane::ui::WindowHost::GetMessage(&msg);
    // Zero means WM_QUIT, whose wParam is the exit code. The -1 for failure needs its own test,
    // because msg then holds nothing valid to dispatch.
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got == -1) return -1;
    // The class's own filter step, not the system function of the same name called below. A
    // message taken by a filter is neither turned into characters nor dispatched.
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}
