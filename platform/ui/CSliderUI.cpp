/*
 * Turns presses, drags and wheel steps into values of the progress bar and paints a thumb over the
 * bar. DoEvent maps the pointer through ValueAt and stores the result through MoveTo, whose answer
 * decides whether a move or wheel step is announced. A press sets m_bCaptured and the release
 * clears it; pointer moves count only in between. The paint methods follow the base class while
 * IsEnabledInTree holds and otherwise draw the same areas dimmed.
 */
#include "platform/ui/CSliderUI.h"

#include "platform/ui/AttributeTable.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/DisabledLook.h"
#include "platform/ui/render/CRenderEngine.h"
#include "platform/ui/render/RenderContext.h"
#include "platform/ui/render/RenderTarget.h"

#include <algorithm>
#include <cwchar>

namespace {
const corvane::ui::AttributeTable<CSliderUI>& Attributes() {
  static const auto table = [] {
    corvane::ui::AttributeTable<CSliderUI> t(L"Slider");
    t.Int(L"step", &CSliderUI::SetChangeStep)
        .Text(L"thumbimage", &CSliderUI::SetThumbImage)
        .Size(L"thumbsize", &CSliderUI::SetThumbSize);
    return t;
  }();
  return table;
}
}  // namespace

LPCTSTR CSliderUI::GetClass() const { return L"Slider"; }

LPVOID CSliderUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"Slider") == 0) return this;
  return CProgressUI::GetInterface(name);
}

UINT CSliderUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

// Maps the first pixel to one end of the range and the last to the other, rounding to the nearest
// value. For a control 101 wide with range 0..10, length is 100: offset 34 gives (340 + 50) / 100
// = 3 and offset 35 gives 4.
int CSliderUI::ValueAt(POINT pt) const {
  const long long span = static_cast<long long>(m_nMax) - m_nMin;
  long long offset;
  long long length;
  if (m_bHorizontal) {
    length = m_rcItem.right - m_rcItem.left - 1;
    offset = pt.x - m_rcItem.left;
  } else {
    length = m_rcItem.bottom - m_rcItem.top - 1;
    // Vertical values count up from the bottom pixel, which matches the way FilledRect grows.
    offset = m_rcItem.bottom - 1 - pt.y;
  }
  // A control of one pixel or less has no distance to divide by.
  if (length <= 0) return m_nMin;
  // A drag may leave the control; points beyond an edge then give the value at that end.
  offset = std::clamp<long long>(offset, 0, length);
  return static_cast<int>(m_nMin + (offset * span + length / 2) / length);
}

bool CSliderUI::MoveTo(int value) {
  const int old = m_nValue;
  SetValue(value);
  // Compares after SetValue has clamped, so a step past the end of the range reports no change.
  return m_nValue != old;
}

void CSliderUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (!IsEnabled()) return;
      m_bCaptured = true;
      // MoveTo stands before the manager test so that the value moves even when there is no
      // manager to notify.
      if (MoveTo(ValueAt(event.ptMouse)) && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED_MOVE);
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_bCaptured && MoveTo(ValueAt(event.ptMouse)) && m_pManager) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED_MOVE);
      }
      return;
    case UIEVENT_BUTTONUP:
      // A release counts only if the press began on this slider.
      if (!m_bCaptured) return;
      m_bCaptured = false;
      MoveTo(ValueAt(event.ptMouse));
      // Sent even if this last point changed nothing, since earlier moves of the drag may have
      // changed the value.
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
      return;
    case UIEVENT_SCROLLWHEEL: {
      if (!IsEnabled()) return;
      // The high word of wParam is a signed wheel distance; without the cast to short a downward
      // turn would look positive.
      const bool up = static_cast<short>(HIWORD(event.wParam)) > 0;
      if (MoveTo(m_nValue + (up ? m_nStep : -m_nStep)) && m_pManager) {
        // A wheel step has no release after it, so it sends the final message at once.
        m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
      }
      return;
    }
    default:
      CProgressUI::DoEvent(event);
  }
}

void CSliderUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (Attributes().Apply(*this, name, value)) return;
  CProgressUI::SetAttribute(name, value);
}

// The thumb travels over the control's length less its own, so it stays inside at both ends. With
// width 200, thumb 20 and value 50 of 0..100, travel is 180 and left is 90 from the edge.
RECT CSliderUI::GetThumbRect() const {
  const int across = m_bHorizontal ? m_rcItem.bottom - m_rcItem.top : m_rcItem.right - m_rcItem.left;
  // A size that is not set falls back to the control's cross side, which is already in control
  // units and so is not scaled.
  const int cx = m_thumbSize.cx > 0 ? ScaleValue(m_thumbSize.cx) : across;
  const int cy = m_thumbSize.cy > 0 ? ScaleValue(m_thumbSize.cy) : across;
  const long long span = static_cast<long long>(m_nMax) - m_nMin;
  const long long done = span > 0 ? static_cast<long long>(m_nValue) - m_nMin : 0;
  // An empty range has done = 0 and divides by 1, which leaves the thumb at the start.
  const long long spanOrOne = span > 0 ? span : 1;
  if (m_bHorizontal) {
    // A thumb longer than the control gets no travel instead of a negative one.
    const int travel = std::max(0, static_cast<int>(m_rcItem.right - m_rcItem.left) - cx);
    const LONG left = m_rcItem.left + static_cast<LONG>(travel * done / spanOrOne);
    const LONG top = (m_rcItem.top + m_rcItem.bottom - cy) / 2;
    return RECT{left, top, left + cx, top + cy};
  }
  const int travel = std::max(0, static_cast<int>(m_rcItem.bottom - m_rcItem.top) - cy);
  const LONG top = m_rcItem.bottom - cy - static_cast<LONG>(travel * done / spanOrOne);
  const LONG left = (m_rcItem.left + m_rcItem.right - cx) / 2;
  return RECT{left, top, left + cx, top + cy};
}

void CSliderUI::PaintBkImage(HDC hDC) {
  if (IsEnabledInTree()) {
    CProgressUI::PaintBkImage(hDC);
    return;
  }
  if (m_sBkImage.IsEmpty()) return;
  if (!m_bBkImageFile) {
    corvane::ui::DrawDimmedImage(hDC, m_rcItem, m_rcPaint, m_sBkImage);
    return;
  }
  // With m_bBkImageFile set, the string is passed as the image name of a TDrawInfo rather than as
  // a draw string.
  corvane::render::TDrawInfo info;
  info.imageName = m_sBkImage.Str();
  corvane::ui::DrawDimmedImage(hDC, m_rcItem, m_rcPaint, info);
}

// Reached through CProgressUI::PaintStatusImage, so the dimmed bar is drawn in the same paint step
// as the normal one.
void CSliderUI::PaintForeColor(HDC hDC) {
  if (IsEnabledInTree() || m_dwForeColor == 0) {
    CProgressUI::PaintForeColor(hDC);
    return;
  }
  const RECT filled = FilledRect();
  if (!RectIsEmpty(filled)) CRenderEngine::DrawColor(hDC, filled, corvane::ui::DimmedColor(m_dwForeColor));
}

void CSliderUI::PaintForeImage(HDC hDC) {
  if (IsEnabledInTree()) {
    CProgressUI::PaintForeImage(hDC);
    return;
  }
  const RECT filled = FilledRect();
  auto* target = corvane::render::RenderContext::TargetOf(hDC);
  if (m_sForeImage.IsEmpty() || RectIsEmpty(filled) || !target) return;
  corvane::render::ClipGuard guard(*target, filled);
  // The picture is laid out over the whole item and cut by the clip, so it does not shrink with
  // the value.
  corvane::ui::DrawDimmedImage(hDC, m_rcItem, m_rcPaint, m_sForeImage);
}

void CSliderUI::PaintStatusImage(HDC hDC) {
  // The bar goes first so that the thumb lies on top of it.
  CProgressUI::PaintStatusImage(hDC);
  const RECT thumb = GetThumbRect();
  // A disabled slider has no pictures of its own: it shows its bar and thumb faded.
  const bool enabled = IsEnabledInTree();
  if (!m_sThumbImage.IsEmpty()) {
    const bool drawn = enabled ? CRenderEngine::DrawImageString(hDC, thumb, m_rcPaint, m_sThumbImage.GetData())
                               : corvane::ui::DrawDimmedImage(hDC, thumb, m_rcPaint, m_sThumbImage);
    // A picture that could not be drawn falls through to the plain block, so the thumb does not
    // vanish if a colour is set.
    if (drawn) return;
  }
  // Without a picture the thumb is a plain block in the bar's colour.
  if (m_dwForeColor != 0) {
    CRenderEngine::DrawColor(hDC, thumb, enabled ? m_dwForeColor : corvane::ui::DimmedColor(m_dwForeColor));
  }
}
