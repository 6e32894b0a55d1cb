#include "shell/CMainWnd.h"

#include "device/DebugOutput.h"
#include "platform/os/MessagePump.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowTimers.h"
#include "shell/WinMain.h"

void CMainWnd::OnClick(TNotifyUI& msg) {
  // The close button only hides the window; the program goes on in the tray.
  if (msg.pSender != nullptr && msg.pSender->GetName() == L"closebtn") {
    ShowWindow(false, false);
    return;
  }
  WindowImplBase::OnClick(msg);
}

LRESULT CMainWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  StopWorkerThreads();
  if (MainWindowHandle == GetHWND()) MainWindowHandle = nullptr;
  PostQuitMessage(0);
  handled = TRUE;
  return 0;
}

LRESULT CMainWnd::OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (wParam == kTimerApplyDpi) {
    ::KillTimer(GetHWND(), kTimerApplyDpi);
    ApplyWindowDpi();
    handled = TRUE;
    return 0;
  }
  return WindowImplBase::OnTimer(msg, wParam, lParam, handled);
}

LRESULT CMainWnd::HandleCustomMessage(UINT msg, WPARAM, LPARAM, BOOL& handled) {
  if (msg != 0 && msg == InstanceActivateMsg) {
    ShowAndActivate();
    handled = TRUE;
    return 0;
  }
  handled = FALSE;
  return 0;
}

// Placeholders until this file's owner fills them in.
int SystemAwake = 1;
void CMainWnd::OnDisplayChange(WPARAM, LPARAM) { ApplyWindowDpi(); }
void CMainWnd::OnMenuCommand(const CDuiString&) {}
void CMainWnd::ShowTrayMenu() {}
void CMainWnd::GetTrayMenuPosition(POINT&, DWORD&) {}
void CMainWnd::OnTrayClick() {}
void CMainWnd::SetLightControlEnabled(int enabled) { m_lightControlEnabled = enabled; }
void CMainWnd::SetSoftwareLightControl(int) {}
void CMainWnd::SetWindowActiveFlag(int) {}
void CMainWnd::CloseChildWindows() {}
bool CMainWnd::HandleAlwaysMessages(UINT, WPARAM, LPARAM, BOOL&) { return false; }
bool CMainWnd::HandleAwakeMessages(UINT, WPARAM, LPARAM, BOOL&) { return false; }
