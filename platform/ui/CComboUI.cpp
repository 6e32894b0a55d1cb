/*
 * Keeps a list of rows as children but shows them in an overlay below the closed control.
 * SetDropped places the rows and registers the overlay with the paint manager; FindDropRow and
 * PaintDrop then work from those positions. SelectItem closes the list, moves the selection and
 * notifies. Adding and removing rows shifts m_iCurSel so that it keeps naming the same row, and
 * Reindex then renews the rows' own indices.
 */
#include "platform/ui/CComboUI.h"

#include "platform/ui/AttributeTable.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/render/CRenderEngine.h"

#include <algorithm>
#include <cwchar>

LPCTSTR CComboUI::GetClass() const { return L"Combo"; }

LPVOID CComboUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"Combo") == 0) return this;
  // The cast matters: with two base classes the IListOwnerUI part has its own address, and a void
  // pointer cannot be adjusted later.
  if (name && std::wcscmp(name, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterface(name);
}

CDuiString CComboUI::GetText() const {
  // With no selection the index is -1, GetItemAt returns null and the combo's own text shows
  // instead.
  const CControlUI* row = GetItemAt(m_iCurSel);
  return row ? row->GetText() : CContainerUI::GetText();
}

bool CComboUI::Activate() {
  if (!CControlUI::Activate()) return false;
  SetDropped(!m_bDropped);
  // The notification goes out on opening, not on closing.
  if (m_bDropped && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
  return true;
}

void CComboUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) Activate();
      return;
    // Swallowed here, since the base would pass them on to the parent.
    case UIEVENT_BUTTONUP:
    case UIEVENT_DBLCLICK:
      return;
    case UIEVENT_KILLFOCUS:
      // Losing focus closes the list; the base still has to clear its focus flag.
      SetDropped(false);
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
    // Children that are not list items are left alone but still take up an index.
    if (IListItemUI* row = corvane::ui::AsListItem(GetItemAt(i))) {
      row->SetIndex(i);
      row->SetOwner(this);
    }
  }
}

bool CComboUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CComboUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  // With row 2 selected, an insert at 1 moves the selection to 3. No selection (-1) is never
  // shifted, because the base has already refused negative indices.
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
  // A row handed back to the caller must forget this owner, and that has to happen while GetItemAt
  // can still find it.
  if (IListItemUI* row = corvane::ui::AsListItem(GetItemAt(index)); row && doNotDestroy) row->SetOwner(nullptr);
  if (!CContainerUI::RemoveAt(index, doNotDestroy)) return false;
  if (index == m_iCurSel) m_iCurSel = -1;
  else if (index < m_iCurSel) --m_iCurSel;
  Reindex();
  Invalidate();
  return true;
}

void CComboUI::RemoveAll() {
  // Cleared first, so the removals that follow, which come back through RemoveAt, have no
  // selection to shift.
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

bool CComboUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  // The list closes whatever the index, even when the call then fails.
  SetDropped(false);
  if (index < 0) {
    // A negative index clears the selection, quietly.
    if (IListItemUI* previous = corvane::ui::AsListItem(GetItemAt(m_iCurSel))) previous->Select(false, false);
    m_iCurSel = -1;
    Invalidate();
    return false;
  }
  if (index >= GetCount()) return false;
  IListItemUI* row = corvane::ui::AsListItem(GetItemAt(index));
  if (!row) return false;
  if (takeFocus) SetFocus();
  // Choosing the current row again succeeds without a notification.
  if (index == m_iCurSel) return true;
  const int old = m_iCurSel;
  if (IListItemUI* previous = corvane::ui::AsListItem(GetItemAt(old))) previous->Select(false, false);
  m_iCurSel = index;
  row->Select(true, false);
  Invalidate();
  // Sent last, so a handler sees the new selection in place; lParam is -1 when nothing was
  // selected before.
  if (triggerEvent && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(index), old);
  return true;
}

namespace {
const corvane::ui::AttributeTable<CComboUI>& ComboAttributes() {
  static const auto table = [] {
    corvane::ui::AttributeTable<CComboUI> t(L"Combo");
    t.Color(L"itemhotbkcolor", &CComboUI::SetItemHotBkColor)
        .Color(L"itemselectedbkcolor", &CComboUI::SetItemSelectedBkColor)
        .Color(L"itemtextcolor", &CComboUI::SetItemTextColor)
        .Color(L"itemselectedtextcolor", &CComboUI::SetItemSelectedTextColor);
    return t;
  }();
  return table;
}
}  // namespace

void CComboUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (ComboAttributes().Apply(*this, name, value)) return;
  CContainerUI::SetAttribute(name, value);
}

bool CComboUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* stopControl) {
  // Goes past the container's painting on purpose, which would draw the rows as part of the tree.
  return CControlUI::DoPaint(hDC, rcPaint, stopControl);
}

void CComboUI::PaintText(HDC hDC) {
  const CDuiString text = GetText();
  if (text.IsEmpty() || !hDC) return;
  const RECT inset = GetInset();
  RECT rc{m_rcItem.left + inset.left + ScaleValue(4), m_rcItem.top + inset.top, m_rcItem.right - inset.right,
          m_rcItem.bottom - inset.bottom};
  if (RectIsEmpty(rc)) return;
  // A text colour of 0 means unset: the manager's default comes next, then opaque black.
  const DWORD color = m_itemColors.textColor != 0 ? m_itemColors.textColor
                      : m_pManager                ? m_pManager->GetDefaultTextColor()
                                                  : 0xFF000000u;
  const auto font = m_pManager ? m_pManager->GetFontChoice(-1) : corvane::render::FontChoice{};
  CRenderEngine::DrawTextW(hDC, rc, text.GetData(), color, font, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

CComboUI::~CComboUI() {
  // Withdraws the overlay while this object is still a combo, whether or not the list is open.
  if (m_pManager) m_pManager->SetDropOverlay(this, false);
}

RECT CComboUI::GetDropRect() const {
  RECT rc{m_rcItem.left, m_rcItem.bottom, m_rcItem.right, m_rcItem.bottom};
  for (const auto& row : m_items) {
    if (!row->IsVisible()) continue;
    // A fixed height of 0 means the default. Three visible rows without one make a list 72 high
    // when unscaled; with no visible rows the rectangle is empty.
    const int height = row->GetFixedHeight();
    rc.bottom += height > 0 ? height : ScaleValue(24);
  }
  return rc;
}

void CComboUI::SetDropped(bool dropped) {
  if (m_bDropped == dropped) return;
  m_bDropped = dropped;
  // Without a manager the flag changes, but no rows are placed and nothing is shown.
  if (!m_pManager) return;
  const RECT drop = GetDropRect();
  if (dropped) {
    // The rows take their places in the open list.
    LONG top = drop.top;
    for (auto& row : m_items) {
      if (!row->IsVisible()) continue;
      // This height rule must match GetDropRect, or the rows would overrun or underfill the list's
      // background.
      const int height = row->GetFixedHeight();
      const LONG bottom = top + (height > 0 ? height : ScaleValue(24));
      row->SetPos(RECT{drop.left, top, drop.right, bottom}, false);
      top = bottom;
    }
  }
  m_pManager->SetDropOverlay(this, dropped);
  // The same area is redrawn both ways: to show the list on opening and to uncover what lay
  // beneath on closing.
  m_pManager->Invalidate(drop);
}

CControlUI* CComboUI::FindDropRow(POINT pt) const {
  if (!m_bDropped || !RectContains(GetDropRect(), pt)) return nullptr;
  for (const auto& row : m_items) {
    // Row positions are those SetDropped assigned on opening. A hidden or disabled row is passed
    // over, so a click on a disabled one finds nothing.
    if (row->IsVisible() && row->IsEnabled() && RectContains(row->GetPos(), pt)) return row.get();
  }
  return nullptr;
}

void CComboUI::PaintDrop(HDC hDC, const RECT& rcPaint) {
  const RECT drop = GetDropRect();
  RECT clip{};
  if (!m_bDropped || !corvane::render::IntersectRects(clip, rcPaint, drop)) return;
  CRenderEngine::DrawColor(hDC, drop, m_dwBackColor != 0 ? m_dwBackColor : 0xFF272A31u);
  for (auto& row : m_items) {
    if (row->IsVisible()) row->DoPaint(hDC, clip, nullptr);
  }
  // The border goes on after the rows so that they cannot cover it.
  if (m_dwBorderColor != 0) CRenderEngine::DrawRect(hDC, drop, std::max(1, GetBorderSize()), m_dwBorderColor);
}
