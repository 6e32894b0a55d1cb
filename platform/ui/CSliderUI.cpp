#include "platform/ui/CSliderUI.h"

#include "platform/ui/AttributeTable.h"
#include "platform/ui/CPaintManagerUI.h"

#include <algorithm>
#include <cwchar>

namespace {
const corvane::ui::AttributeTable<CSliderUI>& Attributes() {
  static const auto table = [] {
    corvane::ui::AttributeTable<CSliderUI> t(L"Slider");
    t.Int(L"step", &CSliderUI::SetChangeStep).Text(L"thumbimage", &CSliderUI::SetThumbImage);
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

int CSliderUI::ValueAt(POINT pt) const {
  const long long span = static_cast<long long>(m_nMax) - m_nMin;
  long long offset;
  long long length;
  if (m_bHorizontal) {
    length = m_rcItem.right - m_rcItem.left - 1;
    offset = pt.x - m_rcItem.left;
  } else {
    length = m_rcItem.bottom - m_rcItem.top - 1;
    offset = m_rcItem.bottom - 1 - pt.y;
  }
  if (length <= 0) return m_nMin;
  offset = std::clamp<long long>(offset, 0, length);
  return static_cast<int>(m_nMin + (offset * span + length / 2) / length);
}

bool CSliderUI::MoveTo(int value) {
  const int old = m_nValue;
  SetValue(value);
  return m_nValue != old;
}

void CSliderUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (!IsEnabled()) return;
      m_bCaptured = true;
      if (MoveTo(ValueAt(event.ptMouse)) && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED_MOVE);
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_bCaptured && MoveTo(ValueAt(event.ptMouse)) && m_pManager) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED_MOVE);
      }
      return;
    case UIEVENT_BUTTONUP:
      if (!m_bCaptured) return;
      m_bCaptured = false;
      MoveTo(ValueAt(event.ptMouse));
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
      return;
    case UIEVENT_SCROLLWHEEL: {
      if (!IsEnabled()) return;
      const bool up = static_cast<short>(HIWORD(event.wParam)) > 0;
      if (MoveTo(m_nValue + (up ? m_nStep : -m_nStep)) && m_pManager) {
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
