/*
 * Places children in a row with the shared linear layout, then, if vertical centring is set, moves
 * the shorter ones to the middle in a second pass.
 */
#include "platform/ui/CHorizontalLayoutUI.h"

#include "platform/ui/LinearLayout.h"

#include <cwchar>

namespace {
constexpr UINT kVCenter = 0x0004;  // DT_VCENTER
}

LPCTSTR CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayout"; }

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"HorizontalLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::LayoutChildren(RECT inner) {
  corvane::ui::LayOutLinear(m_items, inner, GetChildPadding(), corvane::ui::Axis::Horizontal, 0);
  if (m_childVAlign != kVCenter) return;
  const LONG available = inner.bottom - inner.top;
  // The second pass needs the heights set by the first. In an area from 0 to 100, a child 40 high
  // moves to 30 to 70.
  for (auto& item : m_items) {
    if (!item->IsVisible() || item->IsFloat()) continue;
    RECT rc = item->GetPos();
    const LONG height = rc.bottom - rc.top;
    if (height >= available) continue;
    rc.top = inner.top + (available - height) / 2;
    rc.bottom = rc.top + height;
    item->SetPos(rc, false);
  }
}
