/*
 * Pans a clipping window over a picture and draws the part inside it on top of the button's normal
 * status image. Setting the image resets the window to the top-left corner and builds the
 * description string that PaintStatusImage hands to the render engine. A press starts a drag, each
 * move shifts the window by the distance from the last point and rebuilds that string, and the
 * release ends it. Press, release and move events end here; other events go on to the base button.
 */
#include "editors/CHandImgSelectButtonUI.h"

#include "editors/CHandImgButtonUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/UIDefs.h"
#include "platform/ui/render/CRenderEngine.h"

#include <cwchar>
#include <new>

namespace {

const wchar_t* const kCursorNames[] = {L"arrow",    L"ibeam",    L"wait",   L"cross",   L"uparrow",
                                       L"size",     L"icon",     L"sizenwse", L"sizenesw", L"sizewe",
                                       L"sizens",   L"sizeall",  L"no",     L"hand"};

// The right and bottom edges are outside, so tiles that share an edge do not both claim a point on
// it.
bool Inside(const RECT& rc, POINT pt) { return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom; }

// One axis: a move toward lower coordinates (delta < 0) pans toward the far edge, any other
// toward 0; either way by at most what is left before the edge.
void PanAxis(LONG& low, LONG& high, LONG extent, int delta) {
  if (delta < 0) {
    // With low 0, high 100 and extent 150, a delta of -70 moves by the 50 left, to 50 and 150. If
    // the window is larger than the picture, room is negative and nothing moves.
    const LONG room = extent - high;
    const LONG by = -delta < room ? -delta : room;
    if (by > 0) {
      low += by;
      high += by;
    }
    return;
  }
  if (low <= 0) return;
  const LONG by = delta < low ? delta : low;
  low -= by;
  high -= by;
}

}  // namespace

CControlUI* CHandImgSelectButtonUI::CreateControl() { return new (std::nothrow) CHandImgSelectButtonUI(); }

LPCTSTR CHandImgSelectButtonUI::GetClass() const { return L"HandImgSelectButton"; }

LPVOID CHandImgSelectButtonUI::GetInterface(LPCTSTR name) {
  if (std::wcscmp(name, L"HandImgSelectButton") == 0) return this;
  return CButtonUI::GetInterface(name);
}

void CHandImgSelectButtonUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const CDuiString key(name);
  if (key.CompareNoCase(L"handimage") == 0) {
    SetHandImage(value);
    return;
  }
  if (key.CompareNoCase(L"cursor") == 0 && value != nullptr && *value != 0) {
    // The match ignores case but stores the list's spelling; an unknown name leaves the earlier
    // cursor in place.
    for (const wchar_t* cursor : kCursorNames) {
      // FIXME: the window host shows the system cursor of this name once it offers cursors.
      if (CDuiString(value).CompareNoCase(cursor) == 0) m_cursor = cursor;
    }
    return;
  }
  CButtonUI::SetAttribute(name, value);
}

void CHandImgSelectButtonUI::SetHandImage(LPCTSTR image) {
  m_handImage = image;
  UpdateImageSource();
  Invalidate();
}

void CHandImgSelectButtonUI::UpdateImageSource() {
  // Loading needs the manager's paint context, so without a manager the last known picture size
  // stays in use.
  if (m_pManager != nullptr && !m_handImage.IsEmpty()) {
    const corvane::render::ImageRef picture = CRenderEngine::GetImageEx(m_pManager->GetPaintDC(), m_handImage.GetData());
    if (picture) m_picture = SIZE{picture.Width(), picture.Height()};
  }
  m_source = RECT{0, 0, GetWidth(), GetHeight()};
  // A picture that fits on both axes is drawn whole from its bare image string. An unknown size of
  // 0 by 0 also passes this test.
  if (GetWidth() >= m_picture.cx && GetHeight() >= m_picture.cy) {
    m_description = m_handImage;
  } else {
    Describe();
  }
}

void CHandImgSelectButtonUI::Describe() {
  wchar_t text[96];
  std::swprintf(text, 96, L"source='%ld,%ld,%ld,%ld'", static_cast<long>(m_source.left), static_cast<long>(m_source.top),
                static_cast<long>(m_source.right), static_cast<long>(m_source.bottom));
  m_description = CDuiString(L"file='") + m_handImage + CDuiString(L"' ") + CDuiString(text);
}

RECT CHandImgSelectButtonUI::PanWindow(RECT window, SIZE picture, int dx, int dy) {
  PanAxis(window.left, window.right, picture.cx, dx);
  PanAxis(window.top, window.bottom, picture.cy, dy);
  return window;
}

void CHandImgSelectButtonUI::OnDrag(POINT pt) {
  if (!m_dragging) return;
  // Only the step since the last point counts, so m_last must be advanced after each pan or the
  // distance would be added again.
  m_source = PanWindow(m_source, m_picture, pt.x - m_last.x, pt.y - m_last.y);
  m_last = pt;
  Describe();
}

void CHandImgSelectButtonUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (IsEnabled() && Inside(m_rcItem, event.ptMouse)) {
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      m_last = event.ptMouse;
      m_dragging = true;
      return;
    case UIEVENT_BUTTONUP:
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
      }
      m_dragging = false;
      return;
    case UIEVENT_MOUSEMOVE:
      OnDrag(event.ptMouse);
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        if (Inside(m_rcItem, event.ptMouse)) {
          // While captured, the pushed look follows the pointer: it goes when the pointer leaves
          // the tile and returns with it.
          m_uButtonState |= UISTATE_PUSHED;
        } else {
          m_uButtonState &= ~UISTATE_PUSHED;
        }
      }
      Invalidate();
      return;
    default: break;
  }
  (void)ReportHoverChange(*this, event, m_uButtonState);
  CButtonUI::DoEvent(event);
}

void CHandImgSelectButtonUI::PaintStatusImage(HDC hDC) {
  // The base draws first so that the picture lies over its status image.
  CButtonUI::PaintStatusImage(hDC);
  if (m_description.IsEmpty()) return;
  (void)CRenderEngine::DrawImageString(hDC, m_rcItem, m_rcPaint, m_description.GetData());
}
