#include "platform/ui/CListElementUI.h"

#include "platform/ui/CPaintManagerUI.h"

#include <cwchar>

CListElementUI::CListElementUI() = default;

LPCTSTR CListElementUI::GetClass() const { return L"ListElement"; }

LPVOID CListElementUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"ListItem") == 0) return static_cast<IListItemUI*>(this);
  if (name && std::wcscmp(name, L"ListElement") == 0) return this;
  return CLabelUI::GetInterface(name);
}

bool CListElementUI::Activate() {
  if (!CLabelUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

void CListElementUI::DoEvent(TEventUI& event) {
  if (m_row.HandleEvent(*this, event)) return;
  CLabelUI::DoEvent(event);
}
