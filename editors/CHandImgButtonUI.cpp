/*
 * A button that draws one extra image over its normal look and handles press, drag and release
 * itself. DoEvent keeps the pushed and captured bits in m_uButtonState, and Activate runs when a
 * captured press is released inside the control. Enter and leave go through ReportHoverChange,
 * which works on any CButtonUI whose state word the caller passes in.
 */
#include "editors/CHandImgButtonUI.h"

#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/UIDefs.h"
#include "platform/ui/render/CRenderEngine.h"

#include <cwchar>
#include <new>

namespace {

// Right and bottom edges are outside: with left 0 and right 10, x = 9 is in and x = 10 is not.
bool Inside(const RECT& rc, POINT pt) { return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom; }

}  // namespace

// True means the event was an enter or a leave, even on a disabled button, where the hot bit and
// the notification are skipped.
bool ReportHoverChange(CButtonUI& button, TEventUI& event, UINT& state) {
  if (event.Type != UIEVENT_MOUSEENTER && event.Type != UIEVENT_MOUSELEAVE) return false;
  if (button.IsEnabled()) {
    const bool enter = event.Type == UIEVENT_MOUSEENTER;
    state = enter ? (state | UISTATE_HOT) : (state & ~UISTATE_HOT);
    if (CPaintManagerUI* manager = button.GetManager()) manager->SendNotify(&button, enter ? L"msenter" : L"msleave");
    button.Invalidate();
  }
  return true;
}

CControlUI* CHandImgButtonUI::CreateControl() { return new (std::nothrow) CHandImgButtonUI(); }

LPCTSTR CHandImgButtonUI::GetClass() const { return L"HandImgButton"; }

LPVOID CHandImgButtonUI::GetInterface(LPCTSTR name) {
  if (std::wcscmp(name, L"HandImgButton") == 0) return this;
  return CButtonUI::GetInterface(name);
}

void CHandImgButtonUI::SetHandImage(LPCTSTR image) {
  m_handImage = image;
  Invalidate();
}

// Names are compared without regard to case; those not handled here go to the base class.
void CHandImgButtonUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const CDuiString key(name);
  if (key.CompareNoCase(L"handimage") == 0) {
    SetHandImage(value);
  } else if (key.CompareNoCase(L"deletenormalimage") == 0) {
    SetDeleteNormalImage(value);
  } else if (key.CompareNoCase(L"deletehotimage") == 0) {
    SetDeleteHotImage(value);
  } else {
    CButtonUI::SetAttribute(name, value);
  }
}

void CHandImgButtonUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (!IsEnabled() || !Inside(m_rcItem, event.ptMouse)) return;
      m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
      Invalidate();
      return;
    case UIEVENT_BUTTONUP:
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        // Cleared before Activate, so code run by the click finds the button already released.
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
        if (Inside(m_rcItem, event.ptMouse)) Activate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      // Dragging out drops the pushed look but keeps the capture, so coming back restores it and a
      // release inside still counts as a click.
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        if (Inside(m_rcItem, event.ptMouse)) {
          m_uButtonState |= UISTATE_PUSHED;
        } else {
          m_uButtonState &= ~UISTATE_PUSHED;
        }
        Invalidate();
      }
      return;
    default: break;
  }
  (void)ReportHoverChange(*this, event, m_uButtonState);
  // Enter and leave reach the base class too; the press, release and move cases returned above.
  CButtonUI::DoEvent(event);
}

void CHandImgButtonUI::PaintStatusImage(HDC hDC) {
  // The base image goes first, so the hand image lies on top whatever the button state.
  CButtonUI::PaintStatusImage(hDC);
  if (m_handImage.IsEmpty()) return;
  (void)CRenderEngine::DrawImageString(hDC, m_rcItem, m_rcPaint, m_handImage.GetData());
}
