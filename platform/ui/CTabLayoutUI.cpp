/*
 * Keeps a selected index in step with the list of pages and makes only that page visible. Adding
 * and removing first let CContainerUI change the list, then correct m_iCurSel and call ShowOnly.
 * These corrections raise no "tabselect"; only SelectItem can.
 */
#include "platform/ui/CTabLayoutUI.h"

#include "platform/ui/AttributeTable.h"
#include "platform/ui/CPaintManagerUI.h"

#include <cwchar>

namespace {
const corvane::ui::AttributeTable<CTabLayoutUI>& Attributes() {
  static const auto table = [] {
    corvane::ui::AttributeTable<CTabLayoutUI> t(L"TabLayout");
    t.Int(L"selectedid", &CTabLayoutUI::SetSelectedIndexAttr);
    return t;
  }();
  return table;
}
}  // namespace

LPCTSTR CTabLayoutUI::GetClass() const { return L"TabLayout"; }

LPVOID CTabLayoutUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"TabLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  // The first visible page added becomes the selection. Later, a page put at or before the
  // selected one shifts it: with 2 selected, an insert at 1 makes it 3.
  if (m_iCurSel == -1 && control->IsVisible()) {
    m_iCurSel = index;
  } else if (index <= m_iCurSel) {
    ++m_iCurSel;
  }
  ShowOnly(m_iCurSel);
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* control, bool doNotDestroy) {
  const int index = GetItemIndex(control);
  return index >= 0 && RemoveAt(index, doNotDestroy);
}

bool CTabLayoutUI::RemoveAt(int index, bool doNotDestroy) {
  if (!CContainerUI::RemoveAt(index, doNotDestroy)) return false;
  if (GetCount() == 0) {
    // GetCount is already the new count here. Removing the selected page 2 of three selects page
    // 1; removing page 1 while it is selected keeps the index, so the page that followed is shown.
    m_iCurSel = -1;
  } else if (index < m_iCurSel || m_iCurSel >= GetCount()) {
    --m_iCurSel;
    if (m_iCurSel < 0) m_iCurSel = 0;
  }
  if (index == m_iCurSel || m_iCurSel >= 0) ShowOnly(m_iCurSel);
  return true;
}

void CTabLayoutUI::RemoveAll() {
  CContainerUI::RemoveAll();
  m_iCurSel = -1;
}

bool CTabLayoutUI::SelectItem(int index, bool triggerEvent) {
  if (index < 0 || index >= GetCount()) return false;
  // Selecting the current page succeeds without a notification.
  if (index == m_iCurSel) return true;
  const int old = m_iCurSel;
  m_iCurSel = index;
  ShowOnly(index);
  NeedParentUpdate();
  if (triggerEvent && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TABSELECT, static_cast<WPARAM>(index), old);
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* control, bool triggerEvent) {
  const int index = GetItemIndex(control);
  return index >= 0 && SelectItem(index, triggerEvent);
}

void CTabLayoutUI::ShowOnly(int index) {
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == index);
}

void CTabLayoutUI::DoInit() {
  // An index outside the pages is ignored and the selection made while adding stays. With no
  // "selectedid" set, m_iInitSel is 0 and the first page is shown.
  if (m_iInitSel >= 0 && m_iInitSel < GetCount()) {
    m_iCurSel = m_iInitSel;
    ShowOnly(m_iCurSel);
  }
}

void CTabLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (Attributes().Apply(*this, name, value)) return;
  CContainerUI::SetAttribute(name, value);
}
