/*
 * Lays out a row or a column with one routine; the small helpers pick width or height, so the main
 * code speaks only of along and across the axis. LayOutLinear first sums the fixed sizes and
 * paddings, then divides the remaining length among the stretching children, and last walks the
 * slots in order and places each child. The slots hold plain pointers into items and live only for
 * the call.
 */
#include "platform/ui/LinearLayout.h"

#include "platform/ui/CControlUI.h"

#include <algorithm>

namespace corvane::ui {

namespace {

struct Slot {
  CControlUI* control;
  RECT pad;
  SIZE size;  // 0 along the axis: stretch
};

int Along(const SIZE& s, Axis a) { return a == Axis::Horizontal ? s.cx : s.cy; }
int Across(const SIZE& s, Axis a) { return a == Axis::Horizontal ? s.cy : s.cx; }
int PadBefore(const RECT& p, Axis a) { return a == Axis::Horizontal ? p.left : p.top; }
int PadAfter(const RECT& p, Axis a) { return a == Axis::Horizontal ? p.right : p.bottom; }
int MinAlong(CControlUI* c, Axis a) { return a == Axis::Horizontal ? c->GetMinWidth() : c->GetMinHeight(); }
int MaxAlong(CControlUI* c, Axis a) { return a == Axis::Horizontal ? c->GetMaxWidth() : c->GetMaxHeight(); }
int MinAcross(CControlUI* c, Axis a) { return a == Axis::Horizontal ? c->GetMinHeight() : c->GetMinWidth(); }
int MaxAcross(CControlUI* c, Axis a) { return a == Axis::Horizontal ? c->GetMaxHeight() : c->GetMaxWidth(); }

// Raises hi to lo first, because std::clamp is undefined when lo exceeds hi. The minimum wins:
// Limit(50, 80, 60) gives 80.
int Limit(int v, int lo, int hi) { return std::clamp(v, lo, std::max(lo, hi)); }

}  // namespace

int LayOutLinear(const std::vector<std::unique_ptr<CControlUI>>& items, RECT inner, int childPadding, Axis axis,
                 int scroll) {
  const int length = axis == Axis::Horizontal ? inner.right - inner.left : inner.bottom - inner.top;
  const int breadth = axis == Axis::Horizontal ? inner.bottom - inner.top : inner.right - inner.left;
  std::vector<Slot> slots;
  for (const auto& item : items) {
    if (!item->IsVisible() || item->IsFloat()) continue;
    slots.push_back({item.get(), item->GetPadding(), item->EstimateSize(SIZE{inner.right - inner.left, inner.bottom - inner.top})});
  }
  if (slots.empty()) return 0;

  // Gaps lie only between children, so three slots with a padding of 4 take 8. The early return
  // above keeps size() - 1 from wrapping round at zero.
  int fixedTotal = childPadding * static_cast<int>(slots.size() - 1);
  for (auto& s : slots) {
    fixedTotal += PadBefore(s.pad, axis) + PadAfter(s.pad, axis);
    if (Along(s.size, axis) > 0) {
      fixedTotal += Limit(Along(s.size, axis), MinAlong(s.control, axis), MaxAlong(s.control, axis));
    }
  }
  // Stretching children share what is left; one that hits its limit keeps it and the others
  // share the rest.
  std::vector<int> share(slots.size(), -1);
  int remaining = std::max(0, length - fixedTotal);
  std::vector<std::size_t> pool;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (Along(slots[i].size, axis) <= 0) pool.push_back(i);
  }
  // Each pass works out an equal share and takes out the children whose limits it breaks; the loop
  // ends when a pass takes none. With 300 to share among three children, one limited to 50, the
  // first share is 100; that child gets 50, and the other two then split 250 into 125 each.
  for (bool changed = true; changed && !pool.empty();) {
    changed = false;
    const int each = remaining / static_cast<int>(pool.size());
    for (auto it = pool.begin(); it != pool.end();) {
      const int lo = MinAlong(slots[*it].control, axis);
      const int hi = std::max(lo, MaxAlong(slots[*it].control, axis));
      if (each < lo || each > hi) {
        share[*it] = each < lo ? lo : hi;
        remaining = std::max(0, remaining - share[*it]);
        it = pool.erase(it);
        changed = true;
      } else {
        ++it;
      }
    }
  }
  for (std::size_t k = 0; k < pool.size(); ++k) {
    const int each = remaining / static_cast<int>(pool.size());
    // The last child takes the rounding remainder, so no pixel is lost: 100 among three gives 33,
    // 33 and 34.
    share[pool[k]] = k + 1 == pool.size() ? remaining - each * static_cast<int>(pool.size() - 1) : each;
  }
  int pos = (axis == Axis::Horizontal ? inner.left : inner.top) - scroll;
  const int start = pos;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Slot& s = slots[i];
    int along = Along(s.size, axis);
    if (along <= 0) along = share[i];
    along = Limit(along, MinAlong(s.control, axis), MaxAlong(s.control, axis));
    const RECT& p = s.pad;
    int across = Across(s.size, axis);
    const int padAcross = axis == Axis::Horizontal ? p.top + p.bottom : p.left + p.right;
    // A child with no size across the axis fills the breadth less its own padding, still within
    // its limits.
    if (across <= 0) across = breadth - padAcross;
    across = Limit(across, MinAcross(s.control, axis), MaxAcross(s.control, axis));
    pos += PadBefore(p, axis);
    RECT rc;
    if (axis == Axis::Horizontal) {
      rc = RECT{pos, inner.top + p.top, pos + along, inner.top + p.top + across};
    } else {
      rc = RECT{inner.left + p.left, pos, inner.left + p.left + across, pos + along};
    }
    s.control->SetPos(rc, false);
    pos += along + PadAfter(p, axis) + childPadding;
  }
  // Takes off the gap added after the last child. Since start already includes the scroll offset,
  // the length doesn't change with scrolling.
  return pos - childPadding - start;
}

}  // namespace corvane::ui
