#include "platform/ui/CHorizontalLayoutUI.h"

#include "platform/ui/LinearLayout.h"

#include <cwchar>

LPCTSTR CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayout"; }

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"HorizontalLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::LayoutChildren(RECT inner) {
  corvane::ui::LayOutLinear(m_items, inner, GetChildPadding(), corvane::ui::Axis::Horizontal, 0);
}
