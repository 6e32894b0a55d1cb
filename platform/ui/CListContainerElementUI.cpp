#include "platform/ui/CListContainerElementUI.h"

#include "platform/ui/CPaintManagerUI.h"

#include <cwchar>

LPCTSTR CListContainerElementUI::GetClass() const { return L"ListContainerElement"; }

LPVOID CListContainerElementUI::GetInterface(LPCTSTR name) {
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
