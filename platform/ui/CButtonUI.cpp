/*
 * Tracks hot, pushed and captured bits from mouse events and lets painting choose images and
 * colours from them. Mouse release and keyboard both end in Activate, which notifies the manager
 * and then switches the bound tab page. Unset images and colours fall back step by step to the
 * normal ones, and what the button does not handle goes to CLabelUI.
 */
#include "platform/ui/CButtonUI.h"

#include "platform/ui/AttributeTable.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CTabLayoutUI.h"
#include "platform/ui/render/CRenderEngine.h"

#include <cwchar>

namespace {
const corvane::ui::AttributeTable<CButtonUI>& Attributes() {
  // Built once on first use and shared by all buttons; the rows hold member pointers, not a
  // button.
  static const auto table = [] {
    corvane::ui::AttributeTable<CButtonUI> t(L"Button");
    t.Text(L"normalimage", &CButtonUI::SetNormalImage)
        .Text(L"hotimage", &CButtonUI::SetHotImage)
        .Text(L"pushedimage", &CButtonUI::SetPushedImage)
        .Text(L"focusedimage", &CButtonUI::SetFocusedImage)
        .Text(L"disabledimage", &CButtonUI::SetDisabledImage)
        .Text(L"hotforeimage", &CButtonUI::SetHotForeImage)
        .Color(L"hottextcolor", &CButtonUI::SetHotTextColor)
        .Color(L"pushedtextcolor", &CButtonUI::SetPushedTextColor)
        .Color(L"hotbkcolor", &CButtonUI::SetHotBkColor)
        .Text(L"bindtabname", &CButtonUI::BindTabLayoutName)
        .Int(L"bindtabindex", &CButtonUI::BindTabIndex);
    return t;
  }();
  return table;
}
}  // namespace

LPCTSTR CButtonUI::GetClass() const { return L"Button"; }

LPVOID CButtonUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"Button") == 0) return this;
  return CLabelUI::GetInterface(name);
}

UINT CButtonUI::GetControlFlags() const { return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0); }

bool CButtonUI::Activate() {
  // The base class can refuse, and then neither the notification nor the tab switch happens.
  // Without a manager the call still returns true.
  if (!CControlUI::Activate()) return false;
  if (m_pManager) {
    m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
    BindTriggerTabSel();
  }
  return true;
}

void CButtonUI::SetEnabled(bool enable) {
  CControlUI::SetEnabled(enable);
  // Dropping the captured bit cancels a press in progress: the later release finds it clear and
  // does not activate.
  if (!IsEnabled()) m_uButtonState = 0;
}

void CButtonUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      CLabelUI::DoEvent(event);
      return;
    case UIEVENT_KEYDOWN:
      if (IsKeyboardEnabled() && (event.chKey == L' ' || event.chKey == VK_RETURN)) {
        Activate();
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (RectContains(m_rcItem, event.ptMouse) && IsEnabled()) {
        // Captured remembers that the press began here; pushed only tells whether the pointer is
        // over the button now. Press, drag out, drag back and release inside goes captured and
        // pushed, captured, both again, then a click.
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        if (RectContains(m_rcItem, event.ptMouse)) m_uButtonState |= UISTATE_PUSHED;
        else m_uButtonState &= ~UISTATE_PUSHED;
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
        const bool inside = RectContains(m_rcItem, event.ptMouse);
        // Both bits are cleared before Activate, so the button is already released when the click
        // is notified.
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
        if (inside) Activate();
      }
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      // Cleared without asking whether the button is enabled, so the hot look cannot outlast the
      // pointer.
      m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CButtonUI::SetNormalImage(LPCTSTR image) {
  m_sNormalImage = image;
  Invalidate();
}
void CButtonUI::SetHotImage(LPCTSTR image) {
  m_sHotImage = image;
  Invalidate();
}
void CButtonUI::SetPushedImage(LPCTSTR image) {
  m_sPushedImage = image;
  Invalidate();
}
void CButtonUI::SetFocusedImage(LPCTSTR image) {
  m_sFocusedImage = image;
  Invalidate();
}
void CButtonUI::SetDisabledImage(LPCTSTR image) {
  m_sDisabledImage = image;
  Invalidate();
}
void CButtonUI::SetHotForeImage(LPCTSTR image) {
  m_sHotForeImage = image;
  Invalidate();
}

void CButtonUI::BindTriggerTabSel(int index) {
  if (!m_pManager || m_sBindTabLayoutName.IsEmpty()) return;
  // A negative index, the default, means the bound page: with 2 bound, a call without an argument
  // selects 2 and a call with 0 selects 0. If both are negative nothing is selected.
  const int page = index >= 0 ? index : m_iBindTabIndex;
  if (page < 0) return;
  CControlUI* found = m_pManager->FindControl(m_sBindTabLayoutName);
  // The cast relies on GetInterface answering for the name "TabLayout"; a null answer leaves the
  // tabs alone.
  auto* tab = found ? static_cast<CTabLayoutUI*>(found->GetInterface(L"TabLayout")) : nullptr;
  if (tab) tab->SelectItem(page);
}

void CButtonUI::RemoveBindTabIndex() {
  m_iBindTabIndex = -1;
  m_sBindTabLayoutName.Empty();
}

void CButtonUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (Attributes().Apply(*this, name, value)) return;
  CLabelUI::SetAttribute(name, value);
}

// A state without an image passes to the next one: pushed and hot with only a hot image set gives
// the hot image. The result refers to a member, which PaintStatusImage relies on when it compares
// addresses.
const CDuiString& CButtonUI::StateImage() const {
  if (!IsEnabledInTree() && !m_sDisabledImage.IsEmpty()) return m_sDisabledImage;
  if ((m_uButtonState & UISTATE_PUSHED) != 0 && !m_sPushedImage.IsEmpty()) return m_sPushedImage;
  if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sHotImage.IsEmpty()) return m_sHotImage;
  if (IsFocused() && !m_sFocusedImage.IsEmpty()) return m_sFocusedImage;
  return m_sNormalImage;
}

void CButtonUI::PaintBkColor(HDC hDC) {
  // Colour 0 stands for unset, here and in CurrentTextColor, so it cannot be used as an override.
  if (IsEnabledInTree() && (m_uButtonState & UISTATE_HOT) != 0 && m_dwHotBkColor != 0) {
    CRenderEngine::DrawColor(hDC, m_rcItem, m_dwHotBkColor);
    return;
  }
  CLabelUI::PaintBkColor(hDC);
}

void CButtonUI::PaintStatusImage(HDC hDC) {
  const CDuiString& image = StateImage();
  // A state image that cannot be drawn falls back to the normal one.
  if (!DrawImage(hDC, image) && &image != &m_sNormalImage) DrawImage(hDC, m_sNormalImage);
}

void CButtonUI::PaintForeImage(HDC hDC) {
  // The label's own foreground image is painted only when the hot one is not due, not set or
  // cannot be drawn, so the two never overlap.
  if ((m_uButtonState & UISTATE_HOT) != 0 && !m_sHotForeImage.IsEmpty() && DrawImage(hDC, m_sHotForeImage)) return;
  CLabelUI::PaintForeImage(hDC);
}

DWORD CButtonUI::CurrentTextColor() const {
  if (IsEnabledInTree()) {
    // Pushed is tested first because a pressed button is normally hot as well.
    if ((m_uButtonState & UISTATE_PUSHED) != 0 && m_dwPushedTextColor != 0) return m_dwPushedTextColor;
    if ((m_uButtonState & UISTATE_HOT) != 0 && m_dwHotTextColor != 0) return m_dwHotTextColor;
  }
  return CLabelUI::CurrentTextColor();
}
