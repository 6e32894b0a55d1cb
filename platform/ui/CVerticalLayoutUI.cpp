/*
 * Stacks the container's items along the vertical axis through the shared LayOutLinear, passing
 * the current scroll offset in and storing what comes back as the content height.
 */
#include "platform/ui/CVerticalLayoutUI.h"

#include "platform/ui/LinearLayout.h"

#include <cwchar>

LPCTSTR CVerticalLayoutUI::GetClass() const { return L"VerticalLayout"; }

LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"VerticalLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::LayoutChildren(RECT inner) {
  SetContentHeight(corvane::ui::LayOutLinear(m_items, inner, GetChildPadding(), corvane::ui::Axis::Vertical,
                                             m_scroll.cy));
}
