/*
 * Manages rows in a scrolling vertical layout and tracks the current one in m_iCurSel, where -1
 * means none. Adding and removing rows shifts that index and renumbers the rows, so both stay in
 * step with the children. Each row also holds its own selected mark, which allows several marked
 * rows beside one current row. Scrolling to a row waits for the next layout when positions are not
 * yet valid.
 */
#include "platform/ui/CListUI.h"

#include <algorithm>

#include "platform/ui/AttributeTable.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/render/CRenderEngine.h"

#include <cwchar>

CListUI::CListUI() { m_bScrollEnabled = true; }

LPCTSTR CListUI::GetClass() const { return L"List"; }

LPVOID CListUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"List") == 0) return this;
  if (name && std::wcscmp(name, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterface(name);
}

void CListUI::Reindex() {
  for (int i = 0; i < GetCount(); ++i) {
    // Children that are not list rows still take up an index but get no number or owner.
    if (IListItemUI* row = corvane::ui::AsListItem(GetItemAt(i))) {
      row->SetIndex(i);
      row->SetOwner(this);
    }
  }
}

bool CListUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CListUI::AddAt(CControlUI* control, int index) {
  if (!CVerticalLayoutUI::AddAt(control, index)) return false;
  // The current row moves down when something is put at or above it: with row 2 current, inserting
  // at 1 makes it 3.
  if (m_iCurSel >= index) ++m_iCurSel;
  Reindex();
  return true;
}

bool CListUI::Remove(CControlUI* control, bool doNotDestroy) {
  const int index = GetItemIndex(control);
  return index >= 0 && RemoveAt(index, doNotDestroy);
}

bool CListUI::RemoveAt(int index, bool doNotDestroy) {
  if (index < 0 || index >= GetCount()) return false;
  // A row that outlives its removal must not keep pointing at this list. This is done first, while
  // the index still finds the row.
  if (IListItemUI* row = corvane::ui::AsListItem(GetItemAt(index)); row && doNotDestroy) row->SetOwner(nullptr);
  if (!CVerticalLayoutUI::RemoveAt(index, doNotDestroy)) return false;
  // Removing the current row clears the selection without a notification; removing row 1 while 3
  // is current makes it 2.
  if (index == m_iCurSel) m_iCurSel = -1;
  else if (index < m_iCurSel) --m_iCurSel;
  Reindex();
  return true;
}

void CListUI::RemoveAll() {
  m_iCurSel = -1;
  // A scroll still waiting would otherwise land on an unrelated row added later.
  m_pendingEnsure = -1;
  CVerticalLayoutUI::RemoveAll();
}

bool CListUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  if (index < 0 || index >= GetCount()) return false;
  IListItemUI* row = corvane::ui::AsListItem(GetItemAt(index));
  if (!row) return false;
  // A single selection ends any multiple one.
  for (int i = 0; i < GetCount(); ++i) {
    IListItemUI* other = corvane::ui::AsListItem(GetItemAt(i));
    if (i != index && i != m_iCurSel && other && other->IsSelected()) other->Select(false, false);
  }
  // Choosing the current row again succeeds but moves no focus and sends no notification.
  if (index == m_iCurSel) {
    row->Select(true, false);
    return true;
  }
  const int old = m_iCurSel;
  if (IListItemUI* previous = corvane::ui::AsListItem(GetItemAt(old))) previous->Select(false, false);
  m_iCurSel = index;
  row->Select(true, false);
  if (takeFocus && m_pManager) GetItemAt(index)->SetFocus();
  // Sent last, when the marks and m_iCurSel already agree; it carries the new index and the old
  // one, which is -1 if there was none.
  if (triggerEvent && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(index), old);
  return true;
}

// Marks a row without clearing the others and makes it the current one. "itemselect" goes out only
// if the current index changed.
bool CListUI::SelectMultiItem(int index, bool triggerEvent) {
  if (index < 0 || index >= GetCount()) return false;
  IListItemUI* row = corvane::ui::AsListItem(GetItemAt(index));
  if (!row) return false;
  const int old = m_iCurSel;
  // The current row first, so marking it asks nothing more of this list.
  m_iCurSel = index;
  row->Select(true, false);
  if (triggerEvent && m_pManager && old != index) {
    m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(index), old);
  }
  return true;
}

bool CListUI::UnSelectItem(int index) {
  IListItemUI* row = corvane::ui::AsListItem(GetItemAt(index));
  if (!row) return false;
  row->Select(false, false);
  if (index == m_iCurSel) m_iCurSel = -1;
  return true;
}

// Asks the row itself rather than comparing with m_iCurSel, so rows marked by SelectMultiItem
// count too.
bool CListUI::IsItemSelected(int index) const {
  IListItemUI* row = corvane::ui::AsListItem(GetItemAt(index));
  return row != nullptr && row->IsSelected();
}

bool CListUI::SelectItemActivate(int index) {
  if (!SelectItem(index, true, true)) return false;
  EnsureVisible(index);
  return true;
}

void CListUI::EnsureVisible(int index) {
  if (index < 0 || index >= GetCount()) return;
  // Row positions cannot be relied on before layout, so the index is kept for SetPos. Only the
  // latest request survives.
  if (RectIsEmpty(m_rcItem) || IsUpdateNeeded()) {
    m_pendingEnsure = index;
    NeedUpdate();
    return;
  }
  ScrollTo(index);
}

void CListUI::LineDown() {
  constexpr int kDefaultLine = 30;
  const CControlUI* first = GetItemAt(0);
  const int line = first != nullptr && first->GetHeight() > 0 ? first->GetHeight() : kDefaultLine;
  const SIZE range = GetScrollRange();
  // Stops at the end of the range: from 90 in a range of 100, a step of 30 ends at 100.
  SetScrollPos(SIZE{0, std::min<LONG>(range.cy, m_scroll.cy + line)});
}

// Scrolls just far enough to show the row, and not at all if it is already in view. With a view
// from 0 to 100, a row at 120 to 150 and a scroll of 40, the new position is 90.
void CListUI::ScrollTo(int index) {
  const CControlUI* row = GetItemAt(index);
  if (!row) return;
  const RECT inner = InnerRect();
  const RECT& rc = row->GetPos();
  if (rc.top < inner.top) {
    SetScrollPos(SIZE{0, m_scroll.cy - (inner.top - rc.top)});
  } else if (rc.bottom > inner.bottom) {
    SetScrollPos(SIZE{0, m_scroll.cy + (rc.bottom - inner.bottom)});
  }
}

void CListUI::SetPos(RECT rc, bool needInvalidate) {
  CVerticalLayoutUI::SetPos(rc, needInvalidate);
  if (m_pendingEnsure >= 0) {
    const int index = m_pendingEnsure;
    // Cleared before scrolling, so a layout set off by the scroll would not repeat it.
    m_pendingEnsure = -1;
    ScrollTo(index);
  }
}

void CListUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_KEYDOWN && (event.chKey == 0x26 || event.chKey == 0x28)) {  // VK_UP, VK_DOWN
    // With nothing selected, Down gives 0 and Up gives -2, which is ignored. The arrows are
    // consumed even at either end of the list.
    const int next = m_iCurSel + (event.chKey == 0x26 ? -1 : 1);
    if (next >= 0 && next < GetCount()) {
      SelectItem(next, false, true);
      EnsureVisible(next);
    }
    return;
  }
  CVerticalLayoutUI::DoEvent(event);
}

namespace {
const corvane::ui::AttributeTable<CListUI>& ListAttributes() {
  static const auto table = [] {
    corvane::ui::AttributeTable<CListUI> t(L"List");
    t.Color(L"itemhotbkcolor", &CListUI::SetItemHotBkColor)
        .Color(L"itemselectedbkcolor", &CListUI::SetItemSelectedBkColor)
        .Color(L"itemtextcolor", &CListUI::SetItemTextColor)
        .Color(L"itemselectedtextcolor", &CListUI::SetItemSelectedTextColor)
        .Text(L"itemhotimage", &CListUI::SetItemHotImage);
    return t;
  }();
  return table;
}
}  // namespace

void CListUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (ListAttributes().Apply(*this, name, value)) return;
  CVerticalLayoutUI::SetAttribute(name, value);
}
