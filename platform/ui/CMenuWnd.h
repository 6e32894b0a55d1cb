#pragma once
// Pop-up menus defined in skin XML. Each <MenuElement> the user chooses comes back to the owner
// window as WM_MENUCLICK with a MenuCmd record on the heap (the receiver frees it with
// CPaintManagerUI::DeletePtr), and the menu closes. UI thread of the owner.

#include "platform/ui/CListContainerElementUI.h"
#include "platform/ui/WindowImplBase.h"

#include <map>

inline constexpr UINT WM_MENUCLICK = WM_USER + 121;  // 0x479

// Placement of the menu against its point.
enum MenuAlignment : DWORD {
  eMenuAlignment_Left = 1 << 1,    // left edge at the point
  eMenuAlignment_Top = 1 << 2,     // top edge at the point
  eMenuAlignment_Right = 1 << 3,   // right edge at the point
  eMenuAlignment_Bottom = 1 << 4,  // bottom edge at the point
};

struct MenuCmd {
  CDuiString szName;
  CDuiString szUserData;
  CDuiString szText;
  BOOL bChecked = FALSE;
};

using MenuCheckMap = std::map<CDuiString, bool>;

class CMenuElementUI : public CListContainerElementUI {
public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  bool IsCheckable() const { return m_bCheckable; }
  void SetCheckable(bool on) { m_bCheckable = on; }
  CDuiString GetText() const override;
  void SetText(LPCTSTR text) override;

private:
  bool m_bCheckable = false;
};

class CMenuWnd : public WindowImplBase {
public:
  CMenuWnd();
  ~CMenuWnd() override;

  // Opens the menu of skin file (or XML text) xml at point, owned by the window of
  // mainPaintManager. False when the menu cannot be built.
  bool Init(LPCTSTR xml, POINT point, CPaintManagerUI* mainPaintManager, MenuCheckMap* checkMap = nullptr,
            DWORD alignment = eMenuAlignment_Left | eMenuAlignment_Top);
  // Closes every open menu.
  static void DestroyMenu();
  static int OpenMenuCount();
  // The item was chosen: tell the owner and close.
  void ItemChosen(CMenuElementUI* item);
  POINT GetOrigin() const { return m_origin; }

protected:
  CDuiString GetSkinFile() override { return m_xml; }
  LPCTSTR GetWindowClassName() const override { return L"CorvaneMenuWnd"; }
  void OnFinalMessage(HWND hwnd) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

private:
  CDuiString m_xml;
  HWND m_owner = nullptr;
  MenuCheckMap* m_checkMap = nullptr;
  POINT m_origin{0, 0};
};
