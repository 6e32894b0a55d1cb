/*
 * Gives a label the behaviour and colours of a list row. Events go to m_row first and reach the
 * label only if it leaves them unhandled. Painting reads the selected and hot state from m_row and
 * the colours from the owner, and falls back to the label's own without one.
 */
#include "platform/ui/CListElementUI.h"

#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/render/CRenderEngine.h"

#include <cwchar>

CListElementUI::CListElementUI() = default;

LPCTSTR CListElementUI::GetClass() const { return L"ListElement"; }

LPVOID CListElementUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"ListItem") == 0) return static_cast<IListItemUI*>(this);
  if (name && std::wcscmp(name, L"ListElement") == 0) return this;
  return CLabelUI::GetInterface(name);
}

bool CListElementUI::Activate() {
  // If the base refuses activation, no "itemactivate" is sent.
  if (!CLabelUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

void CListElementUI::DoEvent(TEventUI& event) {
  if (m_row.HandleEvent(*this, event)) return;
  CLabelUI::DoEvent(event);
}

void CListElementUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
  const ListItemColors* colors = m_row.owner ? &m_row.owner->GetItemColors() : nullptr;
  DWORD color = m_dwBackColor;
  if (colors && m_row.selected && colors->selectedBkColor != 0) color = colors->selectedBkColor;
  else if (colors && m_row.hot && colors->hotBkColor != 0) color = colors->hotBkColor;
  if (color != 0) CRenderEngine::DrawColor(hDC, rcItem, color);
}

void CListElementUI::DrawItemText(HDC hDC, const RECT&) { DrawLabelText(hDC, GetText(), CurrentTextColor()); }

// The owner's selected colour overrides even the row's own text colour, while its normal colour
// applies only to a row that has none. Disabled or ownerless rows use the label's rules.
DWORD CListElementUI::CurrentTextColor() const {
  if (IsEnabledInTree() && m_row.owner) {
    const ListItemColors& colors = m_row.owner->GetItemColors();
    if (m_row.selected && colors.selectedTextColor != 0) return colors.selectedTextColor;
    if (m_dwTextColor == 0 && colors.textColor != 0) return colors.textColor;
  }
  return CLabelUI::CurrentTextColor();
}
