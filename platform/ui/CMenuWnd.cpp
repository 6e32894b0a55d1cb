/*
 * Shows skin-built menus as pop-up windows and reports the chosen element to the owner window.
 * Init creates the window, enters it in a list of open menus shared by the process, then sizes and
 * places it. A button release on an element finds its menu by matching paint managers against that
 * list and ends in ItemChosen, which posts a heap record and closes the menu. The menu leaves the
 * list when its window or its object goes, so the lookup does not meet a dead one.
 */
#include "platform/ui/CMenuWnd.h"

#include "platform/os/MessagePump.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/AttributeTable.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

std::vector<CMenuWnd*>& OpenMenus() {
  static std::vector<CMenuWnd*> menus;
  return menus;
}

const corvane::ui::AttributeTable<CMenuElementUI>& Attributes() {
  static const auto table = [] {
    corvane::ui::AttributeTable<CMenuElementUI> t(L"MenuElement");
    t.Bool(L"checkable", &CMenuElementUI::SetCheckable);
    return t;
  }();
  return table;
}

CMenuWnd* MenuOf(CControlUI* control) {
  CPaintManagerUI* manager = control ? control->GetManager() : nullptr;
  if (!manager) return nullptr;
  for (CMenuWnd* menu : OpenMenus()) {
    // An element holds no pointer to its menu, so the address of the paint manager they share
    // identifies it.
    if (&menu->GetPaintManager() == manager) return menu;
  }
  return nullptr;
}

}  // namespace

LPCTSTR CMenuElementUI::GetClass() const { return L"MenuElement"; }

LPVOID CMenuElementUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"MenuElement") == 0) return this;
  return CListContainerElementUI::GetInterface(name);
}

CDuiString CMenuElementUI::GetText() const { return CControlUI::GetText(); }
void CMenuElementUI::SetText(LPCTSTR text) { CControlUI::SetText(text); }

void CMenuElementUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_BUTTONUP && IsEnabledInTree() && RectContains(m_rcItem, event.ptMouse)) {
    if (CMenuWnd* menu = MenuOf(this)) menu->ItemChosen(this);
    return;
  }
  CListContainerElementUI::DoEvent(event);
}

void CMenuElementUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (Attributes().Apply(*this, name, value)) return;
  CListContainerElementUI::SetAttribute(name, value);
}

CMenuWnd::CMenuWnd() = default;

CMenuWnd::~CMenuWnd() {
  std::erase(OpenMenus(), this);
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

bool CMenuWnd::Init(LPCTSTR xml, POINT point, CPaintManagerUI* mainPaintManager, MenuCheckMap* checkMap,
                    DWORD alignment) {
  if (m_hWnd || !xml) return false;
  m_xml = xml;
  m_checkMap = checkMap;
  m_owner = mainPaintManager ? mainPaintManager->GetPaintWindow() : nullptr;
  if (!Create(m_owner, L"menu", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 0, 0)) return false;
  OpenMenus().push_back(this);
  if (mainPaintManager) {
    // The menu follows its owner's DPI: its items and its window size alike.
    m_PaintManager.SetDPI(mainPaintManager->GetDPIObj()->GetDPI());
    // Read after SetDPI because the result is scaled: a skin size of 200 by 100 becomes 300 by 150
    // at 144 DPI.
    const SIZE size = m_PaintManager.GetInitSize();
    if (size.cx > 0 && size.cy > 0) {
      SetWindowPos(m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  RECT rc{};
  GetWindowRect(m_hWnd, &rc);
  const LONG w = rc.right - rc.left;
  const LONG h = rc.bottom - rc.top;
  LONG x = point.x;
  LONG y = point.y;
  // Right and Bottom override Left and Top, which are the default and are not tested. A 200 by 100
  // menu at (500, 400) with both set opens at (300, 300).
  if ((alignment & eMenuAlignment_Right) != 0) x = point.x - w;
  if ((alignment & eMenuAlignment_Bottom) != 0) y = point.y - h;
  m_origin = POINT{x, y};
  SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  return true;
}

void CMenuWnd::ItemChosen(CMenuElementUI* item) {
  auto* cmd = new MenuCmd;
  cmd->szName = item->GetName();
  cmd->szUserData = item->GetUserData();
  cmd->szText = item->GetText();
  if (item->IsCheckable() && m_checkMap) {
    // A name not yet in the map is inserted as false, so its first choice reports checked.
    bool& checked = (*m_checkMap)[cmd->szName];
    checked = !checked;
    cmd->bChecked = checked ? TRUE : FALSE;
  }
  // The owner frees the record; a post that fails frees it here.
  if (!m_owner || !PostMessageW(m_owner, WM_MENUCLICK, reinterpret_cast<WPARAM>(cmd), 0)) delete cmd;
  Close(0);
}

void CMenuWnd::OnFinalMessage(HWND hwnd) {
  WindowImplBase::OnFinalMessage(hwnd);
  std::erase(OpenMenus(), this);
}

LRESULT CMenuWnd::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == VK_ESCAPE) Close(0);
  return TRUE;
}

void CMenuWnd::DestroyMenu() {
  // Works on a copy, since destroying a window can reach OnFinalMessage, which erases from the
  // list during the loop.
  const std::vector<CMenuWnd*> menus = OpenMenus();
  for (CMenuWnd* menu : menus) {
    if (menu->GetHWND() && IsWindow(menu->GetHWND())) DestroyWindow(menu->GetHWND());
  }
  OpenMenus().clear();
}

int CMenuWnd::OpenMenuCount() { return static_cast<int>(OpenMenus().size()); }
