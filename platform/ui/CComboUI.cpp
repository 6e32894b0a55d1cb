#include "platform/ui/CComboUI.h"

#include "platform/ui/CPaintManagerUI.h"

#include <cwchar>

LPCTSTR CComboUI::GetClass() const { return L"Combo"; }

LPVOID CComboUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"Combo") == 0) return this;
  if (name && std::wcscmp(name, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterface(name);
}

CDuiString CComboUI::GetText() const {
  const CControlUI* row = GetItemAt(m_iCurSel);
  return row ? row->GetText() : CContainerUI::GetText();
}

bool CComboUI::Activate() {
  if (!CControlUI::Activate()) return false;
  m_bDropped = !m_bDropped;
  if (m_bDropped && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
  return true;
}

void CComboUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) Activate();
      return;
    case UIEVENT_BUTTONUP:
    case UIEVENT_DBLCLICK:
      return;
    case UIEVENT_KILLFOCUS:
      m_bDropped = false;
      CContainerUI::DoEvent(event);
      return;
    default:
      CContainerUI::DoEvent(event);
  }
}

CControlUI* CComboUI::FindControl(FindControlProc proc, LPVOID data, UINT flags) {
  // The rows are not under the pointer: hit tests stop at the combo.
  if ((flags & UIFIND_HITTEST) != 0) return CControlUI::FindControl(proc, data, flags);
  return CContainerUI::FindControl(proc, data, flags);
}

void CComboUI::Reindex() {
  for (int i = 0; i < GetCount(); ++i) {
    if (IListItemUI* row = corvane::ui::AsListItem(GetItemAt(i))) {
      row->SetIndex(i);
      row->SetOwner(this);
    }
  }
}

bool CComboUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CComboUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  if (m_iCurSel >= index) ++m_iCurSel;
  Reindex();
  return true;
}

bool CComboUI::Remove(CControlUI* control, bool doNotDestroy) {
  const int index = GetItemIndex(control);
  return index >= 0 && RemoveAt(index, doNotDestroy);
}

bool CComboUI::RemoveAt(int index, bool doNotDestroy) {
  if (index < 0 || index >= GetCount()) return false;
  if (IListItemUI* row = corvane::ui::AsListItem(GetItemAt(index)); row && doNotDestroy) row->SetOwner(nullptr);
  if (!CContainerUI::RemoveAt(index, doNotDestroy)) return false;
  if (index == m_iCurSel) m_iCurSel = -1;
  else if (index < m_iCurSel) --m_iCurSel;
  Reindex();
  Invalidate();
  return true;
}

void CComboUI::RemoveAll() {
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

bool CComboUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  m_bDropped = false;
  if (index < 0 || index >= GetCount()) return false;
  IListItemUI* row = corvane::ui::AsListItem(GetItemAt(index));
  if (!row) return false;
  if (takeFocus) SetFocus();
  if (index == m_iCurSel) return true;
  const int old = m_iCurSel;
  if (IListItemUI* previous = corvane::ui::AsListItem(GetItemAt(old))) previous->Select(false, false);
  m_iCurSel = index;
  row->Select(true, false);
  Invalidate();
  if (triggerEvent && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(index), old);
  return true;
}
