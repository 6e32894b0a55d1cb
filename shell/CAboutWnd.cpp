/*
 * Runs a titled dialog whose buttons are looked up by name in InitWindow and recognised by pointer
 * when a click arrives. The size buttons send system commands, so the swap of the maximise and
 * restore buttons happens in the shared command handler, not in the click code. The version line
 * is composed from the stored version and a translated caption, both in SetVersionText and on a
 * language change. The skin's controls must exist by then, or nothing is written.
 */
#include "shell/CAboutWnd.h"

#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "shell/CDpiColorSetWnd.h"
#include "shell/CMainWnd.h"

DUI_BEGIN_MESSAGE_MAP(CAboutWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, HandleSelectNotify)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, HandleSelectNotify)
DUI_END_MESSAGE_MAP()

CAboutWnd::~CAboutWnd() = default;

// The window belongs to its creator.
void CAboutWnd::OnFinalMessage(HWND hwnd) { WindowImplBase::OnFinalMessage(hwnd); }

void CAboutWnd::InitWindow() {
  m_closeBtn = m_PaintManager.FindControl(L"closebtn");
  m_maxBtn = m_PaintManager.FindControl(L"maxbtn");
  m_restoreBtn = m_PaintManager.FindControl(L"restorebtn");
  m_minBtn = m_PaintManager.FindControl(L"minbtn");
  m_menuBtn = m_PaintManager.FindControl(L"menubtn");
}

void CAboutWnd::Notify(TNotifyUI& msg) { WindowImplBase::Notify(msg); }

void CAboutWnd::OnClick(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (sender == nullptr) return;
  if (sender == m_closeBtn) {
    Close(0);
  } else if (sender == m_minBtn) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (sender == m_maxBtn) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (sender == m_restoreBtn) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

void CAboutWnd::HandleSelectNotify(TNotifyUI& msg) {
  if (msg.pSender != nullptr) (void)msg.pSender->GetName();
}

void CAboutWnd::SetVersionText(const std::wstring& version) {
  m_version = version;
  m_versionSet = true;
  ComposeVersionLine();
}

void CAboutWnd::ComposeVersionLine() {
  // Until a version has been given, a language change leaves the label as it was.
  if (!m_versionSet) return;
  CControlUI* probe = m_PaintManager.FindControl(L"text_test");
  CControlUI* label = m_PaintManager.FindControl(L"software_ver_label");
  if (probe == nullptr || label == nullptr) return;
  // The toolkit translates a resource text as it is read back.
  probe->SetResourceText(true);
  probe->SetText(L"software_rev_text");
  const std::wstring caption = probe->GetText().Str();
  // The composed line is finished text; with the flag on it would be treated as a resource name.
  label->SetResourceText(false);
  // No separator is added: caption "Version: " and version "1.2" give "Version: 1.2".
  label->SetText((caption + m_version).c_str());
}

LRESULT CAboutWnd::MessageHandler(UINT msg, WPARAM wParam, LPARAM, bool&) {
  return CDpiColorSetWnd::FilterDefaultKeys(*this, msg, wParam);
}

LRESULT CAboutWnd::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  return HandleSecondarySysCommand(*this, m_maxBtn, m_restoreBtn, msg, wParam, lParam, handled);
}

LRESULT CAboutWnd::HandleCustomMessage(UINT msg, WPARAM, LPARAM, BOOL& handled) {
  // Left unhandled, so the message can go on to further processing.
  handled = FALSE;
  if (msg == WM_LANGUAGE_CHANGED_MSG) {
    ComposeVersionLine();
    InvalidateRect(GetHWND(), nullptr, TRUE);
    m_PaintManager.NeedUpdate();
  }
  return 0;
}
