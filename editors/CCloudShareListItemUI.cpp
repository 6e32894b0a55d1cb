/*
 * Tracks the pointer over a list row and frames the row while it is hot. DoEvent sets and clears
 * the hot flag and asks for a repaint; DrawItemBk then asks ShowsHoverFrame whether to draw.
 */
#include "editors/CCloudShareListItemUI.h"

#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/render/CRenderEngine.h"

#include <new>

CControlUI* CCloudShareListItemUI::CreateControl() { return new (std::nothrow) CCloudShareListItemUI(); }

LPCTSTR CCloudShareListItemUI::GetClass() const { return L"CloudShareListItemUI"; }

bool CCloudShareListItemUI::Activate() {
  if (!CControlUI::Activate()) return false;
  // Sent only after the base class has accepted the activation.
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

void CCloudShareListItemUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_row.hot = true;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      // Enabled state is not checked here, so a row disabled while hot still loses its frame.
      if (m_row.hot) {
        m_row.hot = false;
        Invalidate();
      }
      return;
    case UIEVENT_CONTEXTMENU:
      if (IsContextMenuUsed() && m_pManager) m_pManager->SendNotify(this, L"menu", event.wParam, event.lParam);
      return;
    default: CListContainerElementUI::DoEvent(event);
  }
}

bool CCloudShareListItemUI::ShowsHoverFrame() const {
  return !m_row.selected && m_row.hot && m_row.owner != nullptr && !m_row.owner->GetItemColors().hotImage.empty();
}

void CCloudShareListItemUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
  // The normal background goes first so that the frame lies on top.
  CListContainerElementUI::DrawItemBk(hDC, rcItem);
  if (!ShowsHoverFrame()) return;
  // A hot colour of 0 counts as not set and gives way to the fallback.
  const DWORD color = m_row.owner->GetItemColors().hotBkColor != 0 ? m_row.owner->GetItemColors().hotBkColor : kFrameFallback;
  CRenderEngine::DrawRect(hDC, rcItem, 1, color);
}
