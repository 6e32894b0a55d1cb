/*
 * Lets the user pick one of sixteen colour boxes and keeps the number and colour of the last one
 * selected. Selection notices update the two values together, while the buttons only end the run
 * with a code, so the creator needs that code to tell a confirmed choice from a dismissed one. The
 * system command handler and the key filter take the window as a parameter, so other secondary
 * windows can use them too.
 */
#include "shell/CDpiColorSetWnd.h"

#include "device/DebugOutput.h"
#include "device/TextConversions.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "shell/CMsgWnd.h"

#include <string>

DUI_BEGIN_MESSAGE_MAP(CDpiColorSetWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, HandleSelectNotify)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, HandleSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_WINDOWINIT, HandleWindowInit)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SETFOCUS, HandleSetFocus)
DUI_ON_MSGTYPE(DUI_MSGTYPE_VALUECHANGED, HandleValueChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_VALUECHANGED_MOVE, HandleMoveValueChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_KILLFOCUS, HandleKillFocus)
DUI_END_MESSAGE_MAP()

void GetWindowSize(HWND hwnd, int& width, int& height) {
  RECT rc{};
  if (!GetWindowRect(hwnd, &rc)) rc = RECT{};
  width = rc.right - rc.left;
  height = rc.bottom - rc.top;
}

LRESULT HandleSecondarySysCommand(WindowImplBase& window, CControlUI* maxBtn, CControlUI* restoreBtn, UINT msg,
                                  WPARAM wParam, LPARAM lParam, BOOL& handled) {
  // The system uses the low four bits of wParam itself, so they are masked off before the
  // comparison: 0xF063 is still matched as SC_CLOSE, 0xF060.
  handled = TRUE;
  // A quit posted here would end the whole program from a dialog.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    window.Close(0);
    return 0;
  }
  const HWND hwnd = window.GetHWND();
  const bool wasZoomed = IsZoomed(hwnd) != 0;
  const LRESULT result = DefWindowProcW(hwnd, msg, wParam, lParam);
  // The default handling may have destroyed the window, so its existence is checked before its
  // state is read.
  const bool zoomed = IsWindow(hwnd) && IsZoomed(hwnd) != 0;
  // The buttons change only when the state did: maximising a normal window goes from false to
  // true, which hides the maximise button and shows the restore button.
  if (zoomed != wasZoomed) {
    if (maxBtn != nullptr) maxBtn->SetVisible(!zoomed);
    if (restoreBtn != nullptr) restoreBtn->SetVisible(zoomed);
  }
  return result;
}

LRESULT CDpiColorSetWnd::FilterDefaultKeys(WindowImplBase& window, UINT msg, WPARAM wParam) {
  if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) return window.ResponseDefaultKeyEvent(wParam);
  return 0;
}

CDpiColorSetWnd::~CDpiColorSetWnd() = default;

// The dialog belongs to its creator, who reads the choice after the run.
void CDpiColorSetWnd::OnFinalMessage(HWND hwnd) { WindowImplBase::OnFinalMessage(hwnd); }

void CDpiColorSetWnd::InitWindow() {
  m_closeBtn = m_PaintManager.FindControl(L"closebtn");
  m_maxBtn = m_PaintManager.FindControl(L"maxbtn");
  m_restoreBtn = m_PaintManager.FindControl(L"restorebtn");
  m_minBtn = m_PaintManager.FindControl(L"minbtn");
  m_menuBtn = m_PaintManager.FindControl(L"menubtn");
  m_laterBtn = m_PaintManager.FindControl(L"laterbtn");
}

void CDpiColorSetWnd::Notify(TNotifyUI& msg) { WindowImplBase::Notify(msg); }

void CDpiColorSetWnd::OnClick(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (sender == nullptr) return;
  if (sender == m_closeBtn || sender == m_laterBtn) {
    Close(0);
  } else if (sender == m_minBtn) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (sender == m_maxBtn) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (sender == m_restoreBtn) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  } else if (sender == m_menuBtn) {
    return;
  } else if (sender->GetName().CompareNoCase(L"confirm_btn") == 0) {
    // Code 1 marks a confirmed choice. The other exits give 0 but do not reset the selection, so
    // the getters still return the last box clicked.
    Close(1);
  } else if (sender->GetName().CompareNoCase(L"cancel_btn") == 0) {
    Close(0);
  }
}

void CDpiColorSetWnd::HandleSelectChanged(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  std::wstring prefix;
  long index = 0;
  // "DPI_color_check_7" splits into the prefix and 7. The prefix is compared without regard to
  // case, and a control with another name leaves the earlier choice as it was.
  if (!SplitNameIndex(msg.pSender->GetName().Str(), prefix, index)) return;
  if (CDuiString(prefix.c_str()).CompareNoCase(L"DPI_color_check_") != 0) return;
  // Only the sixteen stage colours exist; another number would name no colour.
  if (index < 0 || index >= kBoxCount) return;
  m_selectedIndex = static_cast<int>(index);
  // The colour is the box's own background, so the skin decides which colour a number stands for.
  m_selectedColor = msg.pSender->GetBkColor();
}

void CDpiColorSetWnd::HandleSelectNotify(TNotifyUI&) {}
void CDpiColorSetWnd::HandleValueChanged(TNotifyUI&) {}
void CDpiColorSetWnd::HandleMoveValueChanged(TNotifyUI&) {}
void CDpiColorSetWnd::HandleSetFocus(TNotifyUI&) {}
void CDpiColorSetWnd::HandleKillFocus(TNotifyUI&) {}
void CDpiColorSetWnd::HandleWindowInit(TNotifyUI&) {}

void CDpiColorSetWnd::SetDPI(int dpi) {
  // A new dialog already holds 96, so SetDPI(96) on it neither scales nor fits the window. An
  // unsupported value passes this check and is replaced by 96 below.
  if (dpi == m_dpi) return;
  if (IsSupportedWindowDpi(dpi)) {
    m_dpi = dpi;
  } else {
    DebugOutput(L"SET_WND DPI SET ERROR");
    m_dpi = kDefaultDpi;
  }
  // The scale is set first, so the window is fitted with the new DPI in place.
  m_PaintManager.SetDPI(m_dpi);
  FitWindowToSkin(*this);
}

LRESULT CDpiColorSetWnd::MessageHandler(UINT msg, WPARAM wParam, LPARAM, bool&) {
  return FilterDefaultKeys(*this, msg, wParam);
}

LRESULT CDpiColorSetWnd::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  return HandleSecondarySysCommand(*this, m_maxBtn, m_restoreBtn, msg, wParam, lParam, handled);
}

LRESULT CDpiColorSetWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  handled = FALSE;
  if (msg == WM_DPICHANGED) ApplyDpiChanged(*this, m_PaintManager, wParam, lParam);
  return 0;
}
