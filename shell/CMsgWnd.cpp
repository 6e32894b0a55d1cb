/*
 * Runs a modal message box and supplies the DPI and sizing helpers that other toolkit windows can
 * call. ShowMessageBox creates the window, fills in text, DPI and buttons, centres it and blocks
 * in ShowModal until it is closed; OnClick turns the pressed button into 1 or 0. The text and
 * button setters find their controls by name in the skin, so they have to come after Create. The
 * object lives on the heap and frees itself in OnFinalMessage.
 */
#include "shell/CMsgWnd.h"

#include "device/DebugOutput.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"

DUI_BEGIN_MESSAGE_MAP(CMsgWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_END_MESSAGE_MAP()

bool IsSupportedWindowDpi(int dpi) {
  switch (dpi) {
    case 48: case 72: case 96: case 120: case 144: case 168: case 192: return true;
    default: return false;
  }
}

void FitWindowToSkin(WindowImplBase& window) {
  const SIZE size = window.GetPaintManager().GetInitSize();
  if (size.cx <= 0 || size.cy <= 0) return;
  // SWP_NOMOVE makes the two zeros ignored, so the window grows or shrinks from its present
  // corner; that is why ShowMessageBox centres the box only after SetDPI.
  SetWindowPos(window.GetHWND(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ApplyDpiChanged(WindowImplBase& window, CPaintManagerUI& manager, WPARAM wParam, LPARAM lParam) {
  // The low word of wParam holds the new DPI, for example 144 at 150% scaling. It is set before
  // the assets are reset so that they are rebuilt for the new value.
  manager.SetDPI(LOWORD(wParam));
  manager.ResetDPIAssets();
  if (const auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
    SetWindowPos(window.GetHWND(), nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (CControlUI* root = manager.GetRoot()) root->NeedUpdate();
}

CMsgWnd::~CMsgWnd() = default;

void CMsgWnd::OnFinalMessage(HWND hwnd) {
  WindowImplBase::OnFinalMessage(hwnd);
  // The flag is written while the object still exists, since m_gone is itself a member. Nothing
  // may touch the object after the delete below.
  if (m_gone != nullptr) *m_gone = true;
  delete this;
}

void CMsgWnd::InitWindow() { m_closeBtn = m_PaintManager.FindControl(L"closebtn"); }

void CMsgWnd::Notify(TNotifyUI& msg) { WindowImplBase::Notify(msg); }

void CMsgWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  if (msg.pSender == m_closeBtn) {
    Close(0);
    return;
  }
  const CDuiString name = msg.pSender->GetName();
  if (name.CompareNoCase(L"confirm_btn") == 0) {
    Close(1);
  } else if (name.CompareNoCase(L"cancel_btn") == 0) {
    Close(0);
  }
}

void CMsgWnd::SetTitle(const std::wstring& title) {
  if (title.empty()) return;
  if (CControlUI* label = m_PaintManager.FindControl(L"MessageTitle")) label->SetText(title.c_str());
}

void CMsgWnd::SetMessage(const std::wstring& text, bool isTextId) {
  if (text.empty()) return;
  CControlUI* label = m_PaintManager.FindControl(L"MessageText");
  if (label == nullptr) return;
  label->SetResourceText(isTextId);
  label->SetText(text.c_str());
}

void CMsgWnd::SetDPI(int dpi) {
  // A new box already has 96, so asking for 96 returns here and keeps the size Create gave it.
  // Asking for 100 goes on: it is logged, replaced by 96, and the window is fitted to the skin.
  if (dpi == m_dpi) return;
  if (IsSupportedWindowDpi(dpi)) {
    m_dpi = dpi;
  } else {
    DebugOutput(L"MSG_WND DPI SET ERROR");
    m_dpi = kDefaultDpi;
  }
  CPaintManagerUI::SetAllDPI(m_dpi);
  FitWindowToSkin(*this);
}

void CMsgWnd::SetButtons(int mode) {
  if (mode != 0 && mode != 1) return;
  if (CControlUI* confirm = m_PaintManager.FindControl(L"confirm_btn")) confirm->SetVisible(true);
  if (CControlUI* cancel = m_PaintManager.FindControl(L"cancel_btn")) cancel->SetVisible(mode == 1);
}

LRESULT CMsgWnd::OnSysCommand(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  return 0;
}

LRESULT CMsgWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  handled = FALSE;
  if (msg == WM_DPICHANGED) ApplyDpiChanged(*this, m_PaintManager, wParam, lParam);
  return 0;
}

int ShowMessageBox(HWND parent, const std::wstring& title, const std::wstring& text, int dpi, bool textIsId,
                   int buttons) {
  bool gone = false;
  auto* box = new CMsgWnd();
  box->SetGoneFlag(&gone);
  if (box->Create(parent, L"msgwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW) == nullptr) {
    DebugOutput(L"message box: its window could not be made");
    // A window that failed in its own creation has already deleted the object.
    if (!gone) delete box;
    return 0;
  }
  box->SetTitle(title);
  box->SetMessage(text, textIsId);
  box->SetDPI(dpi);
  box->SetButtons(buttons);
  box->CenterWindow();
  // From here the window owns the object; the flag would point into a finished frame.
  box->SetGoneFlag(nullptr);
  // The box frees itself along with its window, so only the returned number is used from here on.
  return box->ShowModal() == 1 ? 1 : 0;
}
