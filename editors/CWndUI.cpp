/*
 * Moves, sizes and shows an attached native window along with its control. Position and visibility
 * changes update the base class first and then call SyncWindow, which works everything out again
 * from the control's current state.
 */
#include "editors/CWndUI.h"

#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CPaintManagerUI.h"

#include <cwchar>
#include <new>
#include <utility>

CControlUI* CWndUI::CreateControl() { return new (std::nothrow) CWndUI(); }

LPCTSTR CWndUI::GetClass() const { return L"Wnd"; }

LPVOID CWndUI::GetInterface(LPCTSTR name) {
  if (std::wcscmp(name, L"Wnd") == 0) return this;
  return CControlUI::GetInterface(name);
}

void CWndUI::SetPos(RECT rc, bool needInvalidate) {
  CControlUI::SetPos(rc, needInvalidate);
  SyncWindow();
}

void CWndUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  SyncWindow();
}

void CWndUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  SyncWindow();
}

void CWndUI::Attach(HWND window) {
  m_window = window;
  SyncWindow();
}

// The window is neither hidden nor moved; later syncs just find no window.
HWND CWndUI::Detach() { return std::exchange(m_window, nullptr); }

void CWndUI::SyncWindow() {
  if (m_window == nullptr || !IsWindow(m_window)) return;
  if (m_pManager != nullptr) {
    RECT rc = m_rcItem;
    const HWND paint = m_pManager->GetPaintWindow();
    // A child window is placed in client coordinates, any other in screen coordinates. With the
    // client origin at x 300, a control at 20 puts a separate window at 320.
    if (paint != nullptr && !IsChild(paint, m_window)) {
      POINT origin{0, 0};
      ClientToScreen(paint, &origin);
      rc.left += origin.x;
      rc.right += origin.x;
      rc.top += origin.y;
      rc.bottom += origin.y;
    }
    SetWindowPos(m_window, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::ShowWindow(m_window, IsVisible() ? SW_SHOW : SW_HIDE);
}
