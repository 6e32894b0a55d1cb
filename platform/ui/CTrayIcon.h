#pragma once
// The program's notification-area icon: a status notifier item on the session bus, which the
// desktop's tray shows. Clicks reach the window as the callback message, wParam the icon id and
// lParam the mouse message (left click WM_LBUTTONUP, menu request WM_RBUTTONUP, secondary click
// WM_LBUTTONDBLCLK). Where the desktop offers no tray the state is kept and IsShownOnDesktop
// says so; tests deliver clicks with PostMouseEvent. The icon's picture is the skin's
// "icon_<id>.png". The tray menu is exported too, for trays that show only an exported menu: a
// click there reaches the window as the toolkit's menus report theirs (WM_MENUCLICK with a
// MenuCmd). UI thread; the bus thread only posts.

#include "platform/desktop/Forward.h"
#include "platform/ui/CDuiString.h"
#include "platform/ui/UIDefs.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The callback message used when CreateTrayIcon is given 0.
inline constexpr UINT UIMSG_TRAYICON = WM_USER + 1;  // 0x401

class CTrayIcon {
public:
  CTrayIcon();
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

  // True while the desktop's tray holds the icon, so a hidden window can be brought back.
  bool IsShownOnDesktop() const;
  // Why the icon is not on the desktop; empty while it is.
  std::wstring DesktopProblem() const;
  // Where the tray asked for the menu, in screen coordinates, once per request; false when no
  // request is waiting.
  bool TakeMenuPoint(POINT& point);
  // The menu the tray may show itself: (item name, text) in order. Kept across a re-creation.
  using MenuItems = std::vector<std::pair<std::wstring, std::wstring>>;
  void SetMenuItems(MenuItems items);

private:
  struct MenuPoint {
    std::atomic<bool> set{false};
    std::atomic<LONG> x{0};
    std::atomic<LONG> y{0};
  };

  HWND m_hWnd = nullptr;
  UINT m_iconId = 0;
  UINT m_message = 0;
  CDuiString m_toolTip;
  bool m_created = false;
  bool m_visible = false;
  // Shared with the bus thread's sink, which may outlive a deleted item for one dispatch.
  std::shared_ptr<MenuPoint> m_menuPoint;
  std::unique_ptr<corvane::desktop::StatusNotifierItem> m_item;
  std::wstring m_problem;
  MenuItems m_menuItems;
};
