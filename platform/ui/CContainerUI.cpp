/*
 * Owns child controls and carries layout, painting, searches, visibility and manager changes down
 * to them. SetPos stores the container's rectangle, lays the flowing children out inside the inset
 * and then places the floating ones; children that are containers repeat this for their own.
 * Removal runs through Detach, which takes the child out of the list and the manager's books, and
 * then either hands it back or passes it to Dispose. Subclasses change the arrangement by
 * overriding LayoutChildren.
 */
#include "platform/ui/CContainerUI.h"

#include "platform/ui/AttributeTable.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/render/RenderTypes.h"

#include <algorithm>
#include <cwchar>

namespace {

using corvane::ui::AttributeTable;

const AttributeTable<CContainerUI>& Attributes() {
  static const auto table = [] {
    AttributeTable<CContainerUI> t(L"Container");
    t.Rect(L"inset", &CContainerUI::SetInset)
        .Int(L"childpadding", &CContainerUI::SetChildPadding)
        .Bool(L"vscrollbar", &CContainerUI::SetScrollEnabled);
    return t;
  }();
  return table;
}

// Returning null keeps FindControl walking, which turns the search into a visit of the subtree.
CControlUI* ReapOne(CControlUI* control, LPVOID data) {
  static_cast<CPaintManagerUI*>(data)->ReapObjects(control);
  return nullptr;
}

}  // namespace

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  // Children go first, while this container is still whole.
  while (!m_items.empty()) m_items.pop_back();
}

LPCTSTR CContainerUI::GetClass() const { return L"Container"; }

LPVOID CContainerUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"Container") == 0) return this;
  return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_items[static_cast<std::size_t>(index)].get();
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (m_items[static_cast<std::size_t>(i)].get() == control) return i;
  }
  return -1;
}

// newIndex is the position in the finished list: moving item 0 of A, B, C, D to 2 gives B, C, A,
// D.
bool CContainerUI::SetItemIndex(CControlUI* control, int newIndex) {
  const int old = GetItemIndex(control);
  if (old < 0 || newIndex < 0 || newIndex >= GetCount()) return false;
  auto item = std::move(m_items[static_cast<std::size_t>(old)]);
  m_items.erase(m_items.begin() + old);
  m_items.insert(m_items.begin() + newIndex, std::move(item));
  NeedUpdate();
  return true;
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
  // An index equal to the count appends. On failure the caller still owns the control.
  if (!control || index < 0 || index > GetCount()) return false;
  // From here the container owns the pointer, so it must not belong to another container as well.
  m_items.insert(m_items.begin() + index, std::unique_ptr<CControlUI>(control));
  if (m_pManager) {
    m_pManager->InitControls(control, this);
  } else {
    control->SetManager(nullptr, this, false);
  }
  // The child keeps its own visible flag; this passes on only whether its surroundings show.
  control->SetInternVisible(IsVisible());
  NeedUpdate();
  return true;
}

// Does no range check: callers must pass a valid index. The manager reaps the whole subtree, not
// just the removed child.
std::unique_ptr<CControlUI> CContainerUI::Detach(int index) {
  auto control = std::move(m_items[static_cast<std::size_t>(index)]);
  m_items.erase(m_items.begin() + index);
  if (m_pManager) control->FindControl(&ReapOne, m_pManager, UIFIND_ALL);
  NeedUpdate();
  return control;
}

// Outside a dispatch the parameter still holds the control when the function ends, and that
// destroys it.
void CContainerUI::Dispose(std::unique_ptr<CControlUI> control) {
  // A control removed from inside its own event or notification dies after the dispatch.
  if (m_pManager && m_pManager->IsDispatching()) {
    m_pManager->DestroyLater(std::move(control));
  }
}

bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy) {
  const int index = GetItemIndex(control);
  if (index < 0) return false;
  return RemoveAt(index, doNotDestroy);
}

bool CContainerUI::RemoveAt(int index, bool doNotDestroy) {
  if (index < 0 || index >= GetCount()) return false;
  auto control = Detach(index);
  if (doNotDestroy) {
    // Detached from the window too, so it never reaches back into a manager that may die first.
    control->SetManager(nullptr, nullptr, false);
    control.release();  // the caller owns it now
    return true;
  }
  Dispose(std::move(control));
  return true;
}

// Works from the back so that no remaining child has to shift. RemoveAt is virtual, so subclasses
// see each removal; an override must really shorten the list, or the loop would not end.
void CContainerUI::RemoveAll() {
  while (!m_items.empty()) RemoveAt(GetCount() - 1);
  m_scroll = SIZE{0, 0};
}

// The inset is stored unscaled and scaled on reading, so a value from here must not go back into
// SetInset.
RECT CContainerUI::GetInset() const { return m_pManager ? m_pManager->GetDPIObj()->Scale(m_rcInset) : m_rcInset; }

void CContainerUI::SetInset(RECT rc) {
  m_rcInset = rc;
  NeedUpdate();
}

int CContainerUI::GetChildPadding() const { return ScaleValue(m_iChildPadding); }

void CContainerUI::SetChildPadding(int padding) {
  m_iChildPadding = padding;
  NeedUpdate();
}

SIZE CContainerUI::GetScrollRange() const {
  const RECT inner = InnerRect();
  // Content 500 high in an inner area of 300 gives a range of 200. Content that fits gives 0, as
  // does a subclass that never sets a content height.
  const int range = m_contentHeight - (inner.bottom - inner.top);
  return SIZE{0, range > 0 ? range : 0};
}

void CContainerUI::SetScrollPos(SIZE pos) {
  const SIZE range = GetScrollRange();
  pos.cx = 0;
  pos.cy = std::clamp<LONG>(pos.cy, 0, range.cy);
  // An unchanged position stops here, sparing a full layout.
  if (pos.cy == m_scroll.cy) return;
  m_scroll = pos;
  // Laying out again at the same rectangle lets a layout that reads m_scroll move its children.
  SetPos(m_rcItem, true);
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  // Children go first, so with init on they are initialised before their container.
  for (auto& item : m_items) item->SetManager(manager, this, init);
  CControlUI::SetManager(manager, parent, init);
}

CControlUI* CContainerUI::FindControl(FindControlProc proc, LPVOID data, UINT flags) {
  // A container that fails a filter hides its whole subtree from the search, without asking the
  // children. For a hit test, data must point to a POINT.
  if ((flags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
  if ((flags & UIFIND_HITTEST) != 0 && !RectContains(m_rcItem, *static_cast<const POINT*>(data))) return nullptr;
  if ((flags & UIFIND_ME_FIRST) != 0) {
    if (CControlUI* me = CControlUI::FindControl(proc, data, flags)) return me;
  }
  if ((flags & UIFIND_HITTEST) != 0 && !m_bMouseChildEnabled) return CControlUI::FindControl(proc, data, flags);
  if ((flags & UIFIND_TOP_FIRST) != 0) {
    // Later children paint over earlier ones, so searching backwards finds the one on top.
    for (int i = GetCount() - 1; i >= 0; --i) {
      if (CControlUI* found = m_items[static_cast<std::size_t>(i)]->FindControl(proc, data, flags)) return found;
    }
  } else {
    // Index loop: a look-up callback may not change the tree, but stay safe if it grows.
    for (std::size_t i = 0; i < m_items.size(); ++i) {
      if (CControlUI* found = m_items[i]->FindControl(proc, data, flags)) return found;
    }
  }
  if ((flags & UIFIND_ME_FIRST) != 0) return nullptr;
  // The container itself comes last. The base applies its mouse flag only here, so a container
  // deaf to the mouse can still yield a child.
  return CControlUI::FindControl(proc, data, flags);
}

void CContainerUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  CControlUI::SetVisible(visible);
  // Children get the combined result, so showing this container does not reveal them while an
  // outer one is hidden.
  for (auto& item : m_items) item->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  for (auto& item : m_items) item->SetInternVisible(IsVisible());
}

RECT CContainerUI::InnerRect() const {
  const RECT inset = GetInset();
  RECT rc = m_rcItem;
  rc.left += inset.left;
  rc.top += inset.top;
  rc.right -= inset.right;
  rc.bottom -= inset.bottom;
  // Insets larger than the control collapse the area to nothing instead of inverting it: 10 wide
  // with 8 on both sides gives left 8 and right 8.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

void CContainerUI::SetPos(RECT rc, bool needInvalidate) {
  // Must come first, because InnerRect reads the rectangle this stores.
  CControlUI::SetPos(rc, needInvalidate);
  const RECT inner = InnerRect();
  LayoutChildren(inner);
  for (auto& item : m_items) {
    if (item->IsVisible() && item->IsFloat()) PlaceFloat(item.get(), inner);
  }
}

RECT CContainerUI::ClampToLimits(CControlUI* child, RECT rc) {
  // The upper limit is raised to at least the minimum, since std::clamp needs ordered bounds. With
  // a minimum of 100 and a maximum of 50, the width becomes 100.
  const int w = std::clamp<int>(rc.right - rc.left, child->GetMinWidth(), std::max(child->GetMinWidth(), child->GetMaxWidth()));
  const int h = std::clamp<int>(rc.bottom - rc.top, child->GetMinHeight(), std::max(child->GetMinHeight(), child->GetMaxHeight()));
  rc.right = rc.left + w;
  rc.bottom = rc.top + h;
  return rc;
}

void CContainerUI::LayoutChildren(RECT inner) {
  for (auto& item : m_items) {
    if (!item->IsVisible() || item->IsFloat()) continue;
    const RECT pad = item->GetPadding();
    RECT rc{inner.left + pad.left, inner.top + pad.top, inner.right - pad.right, inner.bottom - pad.bottom};
    const SIZE fixed = item->EstimateSize(SIZE{rc.right - rc.left, rc.bottom - rc.top});
    // A size of 0 means not fixed, and the child then fills the slot in that direction.
    if (fixed.cx > 0) rc.right = rc.left + fixed.cx;
    if (fixed.cy > 0) rc.bottom = rc.top + fixed.cy;
    item->SetPos(ClampToLimits(item.get(), rc), false);
  }
}

// The offset counts from the inner area's corner. Padding and the min/max limits do not apply, and
// a floating child without a fixed size gets an empty rectangle.
void CContainerUI::PlaceFloat(CControlUI* child, RECT inner) {
  const SIZE xy = child->GetFixedXY();
  const RECT rc{inner.left + xy.cx, inner.top + xy.cy, inner.left + xy.cx + child->GetFixedWidth(),
                inner.top + xy.cy + child->GetFixedHeight()};
  child->SetPos(rc, false);
}

void CContainerUI::DoEvent(TEventUI& event) {
  // When there is nothing to scroll, the event goes on to the base and from there to the parent,
  // so an outer list can take it.
  if (event.Type == UIEVENT_SCROLLWHEEL && m_bScrollEnabled && GetScrollRange().cy > 0) {
    const int step = ScaleValue(30);
    // The cast to short restores the sign: a high word of 0xFF88 is -120, not 65416. Only the
    // direction counts; the step is the same for any wheel distance.
    const int delta = static_cast<short>(HIWORD(event.wParam)) > 0 ? -step : step;
    SetScrollPos(SIZE{0, m_scroll.cy + delta});
    return;
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (Attributes().Apply(*this, name, value)) return;
  CControlUI::SetAttribute(name, value);
}

bool CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* stopControl) {
  // False means stopControl was reached, and it travels up through the callers to end the whole
  // paint.
  if (!CControlUI::DoPaint(hDC, rcPaint, stopControl)) return false;
  // Children never draw outside their container (rows scrolled out of a list, say).
  RECT inside{};
  if (!corvane::render::IntersectRects(inside, rcPaint, m_rcItem)) return true;
  for (auto& item : m_items) {
    if (item.get() == stopControl) return false;
    if (!item->IsVisible()) continue;
    RECT overlap{};
    if (!corvane::render::IntersectRects(overlap, inside, item->GetPos())) continue;
    // The child receives the area already cut to this container, so nested containers narrow it
    // further at each level.
    if (!item->DoPaint(hDC, inside, stopControl)) return false;
  }
  return true;
}

CControlUI* CContainerUI::FindSubControl(LPCTSTR name) { return CPaintManagerUI::FindSubControlByName(this, name); }
