/*
 * Makes a horizontal layout act as a list row. Index, owner, selected and hot state live in m_row,
 * which also sees events before the layout does; the background is then chosen from that state and
 * the owner's colours.
 */
#include "platform/ui/CListContainerElementUI.h"

#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/render/CRenderEngine.h"

#include <cwchar>

LPCTSTR CListContainerElementUI::GetClass() const { return L"ListContainerElement"; }

LPVOID CListContainerElementUI::GetInterface(LPCTSTR name) {
  // The cast matters: IListItemUI is a second base at another address, and the void pointer
  // returned loses the type.
  if (name && std::wcscmp(name, L"ListItem") == 0) return static_cast<IListItemUI*>(this);
  if (name && std::wcscmp(name, L"ListContainerElement") == 0) return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

bool CListContainerElementUI::Activate() {
  if (!CHorizontalLayoutUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
  if (m_row.HandleEvent(*this, event)) return;
  CHorizontalLayoutUI::DoEvent(event);
}

void CListContainerElementUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
  const ListItemColors* colors = m_row.owner ? &m_row.owner->GetItemColors() : nullptr;
  DWORD color = m_dwBackColor;
  // Selected wins over hot, and a colour of 0 counts as unset, so the next choice applies.
  if (colors && m_row.selected && colors->selectedBkColor != 0) color = colors->selectedBkColor;
  else if (colors && m_row.hot && colors->hotBkColor != 0) color = colors->hotBkColor;
  if (color != 0) CRenderEngine::DrawColor(hDC, rcItem, color);
}
