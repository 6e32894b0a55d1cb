/*
 * Ties a native window to its C++ object through GWLP_USERDATA: Create passes the object as the
 * creation parameter, WM_NCCREATE stores it, and WndProc then routes messages to the virtual
 * HandleMessage. A close code travels in the wParam of WM_CLOSE to m_closeCode and, at
 * WM_NCDESTROY, into the ModalRun on ShowModal's stack. The result can therefore be read there
 * even when OnFinalMessage has deleted the object.
 */
#include "platform/ui/CWindowWnd.h"

#include "platform/os/LastError.h"
#include "platform/os/MessagePump.h"
#include "platform/os/SentMessage.h"
#include "platform/os/SystemMetrics.h"
#include "platform/os/WindowClass.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/WindowHost.h"

#include <mutex>

namespace {

// A function-local static is built on first use, so a call made during static initialisation
// elsewhere still finds a live mutex.
std::mutex& ScriptLock() {
  static std::mutex mutex;
  return mutex;
}
std::function<void(CWindowWnd&)>& Script() {
  static std::function<void(CWindowWnd&)> script;
  return script;
}

}  // namespace

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
  // An object that dies before its window leaves the window without a C++ side.
  if (m_hWnd && IsWindow(m_hWnd)) SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
}

bool CWindowWnd::RegisterWindowClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = GetClassStyle();
  wc.lpfnWndProc = &CWindowWnd::WndProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = GetWindowClassName();
  if (RegisterClassExW(&wc) != 0) return true;
  // Each Create registers again, so from the second window of a class on this error is the normal
  // case and counts as success.
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT& rc, HMENU menu) {
  return Create(parent, name, style, exStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, menu);
}

HWND CWindowWnd::Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                        HMENU menu) {
  // One object holds one window at a time. m_hWnd is set by WM_NCCREATE inside CreateWindowExW,
  // not from the value returned here.
  if (m_hWnd || !RegisterWindowClass()) return nullptr;
  return CreateWindowExW(exStyle, GetWindowClassName(), name, style, x, y, cx, cy, parent, menu,
                         CPaintManagerUI::GetInstance(), this);
}

HWND CWindowWnd::CreateDuiWindow(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle) {
  return Create(parent, name, style, exStyle, 0, 0, 0, 0, nullptr);
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
  if (!m_hWnd) return;
  ::ShowWindow(m_hWnd, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

void CWindowWnd::SetModalScript(std::function<void(CWindowWnd&)> script) {
  std::lock_guard lock(ScriptLock());
  Script() = std::move(script);
}

UINT CWindowWnd::ShowModal() {
  if (!m_hWnd) return 0;
  // Only locals after the loop: OnFinalMessage may have deleted this object.
  const HWND hwnd = m_hWnd;
  // Read now, because a destroyed window can no longer be asked for its owner.
  const HWND owner = GetWindow(hwnd, GW_OWNER);
  ModalRun run;
  // Linked before the window shows and the script runs, so that a window destroyed by either still
  // delivers its code.
  m_modalRun = &run;
  ShowWindow(true, true);
  if (owner) EnableWindow(owner, FALSE);

  std::function<void(CWindowWnd&)> script;
  {
    std::lock_guard lock(ScriptLock());
    // Copied under the lock and called outside it, so a script may itself call SetModalScript
    // without deadlocking.
    script = Script();
  }
  if (script) script(*this);

  bool quit = false;
  int quitCode = 0;
  MSG msg{};
  // Tested before each wait: a window already destroyed by the script skips the loop, and one
  // destroyed in a dispatch ends it.
  while (IsWindow(hwnd)) {
    const BOOL got = corvane::ui::WindowHost::GetMessage(&msg);
    if (got == 0) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      break;
    }
    if (got == -1) break;
    // The paint managers see the message first; one they take is neither translated nor
    // dispatched.
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (quit && IsWindow(hwnd)) {
    // The window outlives the loop; it must not write into this frame later.
    if (auto* self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) self->m_modalRun = nullptr;
  }
  if (owner) {
    EnableWindow(owner, TRUE);
    SetFocus(owner);
  }
  if (quit) PostQuitMessage(quitCode);
  // Stays 0 when the loop ended before the window was destroyed.
  return run.result;
}

void CWindowWnd::Close(UINT ret) {
  if (m_hWnd && IsWindow(m_hWnd)) PostMessageW(m_hWnd, WM_CLOSE, ret, 0);
}

void CWindowWnd::CenterWindow() {
  if (!m_hWnd) return;
  RECT rc{};
  GetWindowRect(m_hWnd, &rc);
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const HWND owner = GetWindow(m_hWnd, GW_OWNER);
  // A hidden or minimised owner gives no useful rectangle, so the screen is used instead.
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
  const int w = rc.right - rc.left;
  const int h = rc.bottom - rc.top;
  // With an area from 100 to 500 and a width of 300, x is (100 + 500 - 300) / 2 = 150. A window
  // larger than its area can come out negative and is then moved to 0.
  int x = (area.left + area.right - w) / 2;
  int y = (area.top + area.bottom - h) / 2;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT res) { m_icon = res; }

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return m_hWnd ? SendMessageW(m_hWnd, msg, wParam, lParam) : 0;
}

LRESULT CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return m_hWnd ? PostMessageW(m_hWnd, msg, wParam, lParam) : 0;
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  if (!m_hWnd) return;
  RECT rc{};
  GetClientRect(m_hWnd, &rc);
  if (cx < 0) cx = rc.right - rc.left;
  if (cy < 0) cy = rc.bottom - rc.top;
  SetWindowPos(m_hWnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Reaching here, WM_CLOSE was not refused: its code becomes the modal result.
  if (msg == WM_CLOSE) m_closeCode = static_cast<UINT>(wParam);
  // For WM_CLOSE this destroys the window, and WM_NCDESTROY arrives within the call, so the code
  // must be stored before it. The object may be gone on return.
  return DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

LRESULT CWindowWnd::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    self = static_cast<CWindowWnd*>(cs->lpCreateParams);
    if (self) {
      // Set before HandleMessage first runs, since handlers use m_hWnd during creation too.
      self->m_hWnd = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
  } else {
    self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  // Messages that arrive before WM_NCCREATE, or after the link was cut, get the default handling.
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // The handler runs while the handle is still linked. OnFinalMessage comes last because it may
    // delete the object: the result is held in a local and self is not touched afterwards.
    const LRESULT result = self->HandleMessage(msg, wParam, lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->m_hWnd = nullptr;
    if (self->m_modalRun) self->m_modalRun->result = self->m_closeCode;
    self->m_modalRun = nullptr;
    self->OnFinalMessage(hwnd);
    return result;
  }
  return self->HandleMessage(msg, wParam, lParam);
}
