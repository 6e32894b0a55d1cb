#pragma once
// A window of the layer with a C++ object behind it: creation, showing, centring, modal runs
// and closing with a result code. The window's procedure calls HandleMessage; after the last
// message OnFinalMessage runs, where an object may delete itself. UI thread of the window.

#include "platform/ui/CDuiString.h"
#include "platform/ui/UIDefs.h"

#include <functional>

#ifndef CORVANE_DIALOG_IDS_DEFINED
#define CORVANE_DIALOG_IDS_DEFINED
inline constexpr UINT IDOK = 1;
inline constexpr UINT IDCANCEL = 2;
#endif
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr DWORD UI_WNDSTYLE_FRAME = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
inline constexpr DWORD UI_WNDSTYLE_DIALOG = WS_VISIBLE | WS_POPUP | WS_CAPTION | WS_SYSMENU;

class CWindowWnd {
public:
  CWindowWnd();
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  bool RegisterWindowClass();
  HWND Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT& rc, HMENU menu = nullptr);
  HWND Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT,
              int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU menu = nullptr);
  HWND CreateDuiWindow(HWND parent, LPCTSTR name, DWORD style = 0, DWORD exStyle = 0);

  void ShowWindow(bool show = true, bool takeFocus = true);
  // Shows the window and runs a nested loop until it is destroyed; returns the code the
  // closing WM_CLOSE carried (Close(code) posts it; a sent WM_CLOSE or SC_CLOSE carries 0).
  // A WM_QUIT seen meanwhile ends the loop and is posted again for the outer loop.
  UINT ShowModal();
  // Posts WM_CLOSE with the code; the window may still refuse to close.
  void Close(UINT ret = IDOK);
  void CenterWindow();
  void SetIcon(UINT res);
  UINT GetIcon() const { return m_icon; }
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  void ResizeClient(int cx = -1, int cy = -1);

  // Tests script what happens once a modal window shows; the script runs inside the modal run.
  static void SetModalScript(std::function<void(CWindowWnd&)> script);

protected:
  virtual LPCTSTR GetWindowClassName() const = 0;
  virtual UINT GetClassStyle() const { return 0; }
  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual void OnFinalMessage(HWND) {}

  static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND m_hWnd = nullptr;

private:
  struct ModalRun {
    UINT result = 0;
  };
  UINT m_closeCode = 0;
  UINT m_icon = 0;
  ModalRun* m_modalRun = nullptr;
};
