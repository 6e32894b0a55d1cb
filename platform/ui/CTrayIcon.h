#pragma once
// The program's notification-area icon. Its state is kept here and can be inspected; where the
// desktop offers no tray the icon is not shown anywhere, and tests deliver its mouse events
// with PostMouseEvent. Clicks reach the window as the callback message, wParam the icon id and
// lParam the mouse message. UI thread.

#include "platform/ui/CDuiString.h"
#include "platform/ui/UIDefs.h"

// The callback message used when CreateTrayIcon is given 0.
inline constexpr UINT UIMSG_TRAYICON = WM_USER + 1;  // 0x401

class CTrayIcon {
public:
  CTrayIcon() = default;
  ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  void CreateTrayIcon(HWND hWnd, UINT iconId, LPCTSTR toolTip = nullptr, UINT message = 0);
  void DeleteTrayIcon();
  bool SetTooltipText(LPCTSTR toolTip);
  CDuiString GetTooltipText() const { return m_toolTip; }
  bool SetIcon(UINT iconId);
  UINT GetIconId() const { return m_iconId; }
  bool SetShowIcon();
  bool SetHideIcon();
  bool IsVisible() const { return m_created && m_visible; }
  bool IsCreated() const { return m_created; }
  HWND GetHWND() const { return m_hWnd; }
  UINT GetMessage() const { return m_message; }
  // Posts the callback message as a click on the icon would.
  bool PostMouseEvent(UINT mouseMessage) const;

private:
  HWND m_hWnd = nullptr;
  UINT m_iconId = 0;
  UINT m_message = 0;
  CDuiString m_toolTip;
  bool m_created = false;
  bool m_visible = false;
};
