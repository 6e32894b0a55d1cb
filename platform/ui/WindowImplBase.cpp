/*
 * Ties a window's life to one paint manager: OnCreate binds it to the handle and fills it with
 * controls, HandleMessage feeds it what the window's own handlers decline, and OnFinalMessage
 * unbinds it. Handlers answer through the handled flag, not through their return value, and that
 * flag decides whether a message travels on. Clicks arrive as notifications and leave as a close
 * call or a system command.
 */
#include "platform/ui/WindowImplBase.h"

#include "platform/os/DebugOutputSink.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CDialogBuilder.h"

DUI_BEGIN_MESSAGE_MAP(WindowImplBase, CNotifyPump)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_END_MESSAGE_MAP()

WindowImplBase::WindowImplBase() = default;
WindowImplBase::~WindowImplBase() = default;

// Takes back what OnCreate registered, both times as a bare pointer to this object. Init(nullptr)
// comes last, so the removals and the timer cleanup run while the manager is still bound to its
// window.
void WindowImplBase::OnFinalMessage(HWND) {
  m_PaintManager.RemovePreMessageFilter(this);
  m_PaintManager.RemoveNotifier(this);
  m_PaintManager.RemoveAllTimers();
  m_PaintManager.Init(nullptr);
}

void WindowImplBase::Notify(TNotifyUI& msg) { NotifyPump(msg); }

void WindowImplBase::OnClick(TNotifyUI& msg) {
  // A notification without a sender gets an empty name, which matches no button.
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (name == L"closebtn") {
    Close();
  } else if (name == L"minbtn") {
    // Sent as a system command, so a derived window's OnSysCommand can refuse or change it first.
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == L"maxbtn") {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name == L"restorebtn") {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

// Runs as the pre-message filter that OnCreate registers. Both keys are marked handled whatever
// ResponseDefaultKeyEvent returns; for other messages the flag stays as the caller set it.
LRESULT WindowImplBase::MessageHandler(UINT msg, WPARAM wParam, LPARAM, bool& handled) {
  if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
    handled = true;
    return ResponseDefaultKeyEvent(wParam);
  }
  return 0;
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) { return wParam == VK_ESCAPE ? TRUE : FALSE; }

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = TRUE;
  m_PaintManager.Init(m_hWnd, GetWindowClassName());
  m_PaintManager.AddPreMessageFilter(this);
  CDialogBuilder builder;
  const CDuiString folder = GetSkinFolder();
  const CDuiString file = GetSkinFile();
  // No separator is added between folder and file, so a folder has to bring its own.
  CControlUI* root = builder.Create(folder.IsEmpty() ? file : folder + file, nullptr, this, &m_PaintManager);
  if (!root) {
    OutputDebugStringW((L"toolkit: cannot build the skin of " + std::wstring(GetWindowClassName()) + L": " +
                        builder.GetLastErrorMessage().Str() + L"\n")
                           .c_str());
    // WM_CREATE's answer for refusing the window. handled is already TRUE, so HandleMessage
    // returns it unchanged.
    return -1;
  }
  m_PaintManager.AttachDialog(root);
  m_PaintManager.AddNotifier(this);
  const SIZE size = m_PaintManager.GetInitSize();
  // A skin that lacks either measure keeps the size the window was created with.
  if (size.cx > 0 && size.cy > 0) {
    SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InitWindow();
  return 0;
}

// This and the empty handlers below clear handled to pass the message on. An override that wants
// the same must clear it too, since HandleMessage starts with TRUE.
LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}
LRESULT WindowImplBase::OnTimer(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}
LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  BOOL handled = TRUE;
  switch (msg) {
    case WM_CREATE: result = OnCreate(msg, wParam, lParam, handled); break;
    case WM_CLOSE: result = OnClose(msg, wParam, lParam, handled); break;
    case WM_DESTROY: result = OnDestroy(msg, wParam, lParam, handled); break;
    case WM_SIZE: result = OnSize(msg, wParam, lParam, handled); break;
    case WM_GETMINMAXINFO: result = OnGetMinMaxInfo(msg, wParam, lParam, handled); break;
    case WM_SYSCOMMAND: result = OnSysCommand(msg, wParam, lParam, handled); break;
    case WM_KEYDOWN: result = OnKeyDown(msg, wParam, lParam, handled); break;
    case WM_LBUTTONDOWN: result = OnLButtonDown(msg, wParam, lParam, handled); break;
    case WM_LBUTTONUP: result = OnLButtonUp(msg, wParam, lParam, handled); break;
    case WM_MOUSEMOVE: result = OnMouseMove(msg, wParam, lParam, handled); break;
    case WM_TIMER: result = OnTimer(msg, wParam, lParam, handled); break;
    default: handled = FALSE; break;
  }
  if (handled) return result;
  // Here handled arrives as FALSE, so unlike the handlers above, an override must set it to TRUE
  // to claim a message.
  result = HandleCustomMessage(msg, wParam, lParam, handled);
  if (handled) return result;
  // The return value says whether the toolkit consumed the message; the reply itself comes back in
  // result.
  if (m_PaintManager.MessageHandler(msg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}
