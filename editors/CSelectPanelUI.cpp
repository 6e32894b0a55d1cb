/*
 * Turns mouse events into a rubber-band selection of key buttons. DoEvent passes events to the
 * base first; then a press records the start point, the first move away from it begins a drag, and
 * further moves stretch the rectangle. The release marks the keys against the final rectangle
 * before it notifies, so a listener can read the finished selection at once.
 */
#include "editors/CSelectPanelUI.h"

#include "editors/CDeviceKeyButtonUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/render/RenderTypes.h"

#include <algorithm>
#include <cwchar>
#include <new>

CSelectPanelUI::CSelectPanelUI() = default;
CSelectPanelUI::~CSelectPanelUI() = default;

CControlUI* CSelectPanelUI::CreateControl() { return new (std::nothrow) CSelectPanelUI(); }

LPCTSTR CSelectPanelUI::GetClass() const { return L"SelectPanel"; }

LPVOID CSelectPanelUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"SelectPanel") == 0) return this;
  return CVerticalLayoutUI::GetInterface(name);
}

void CSelectPanelUI::DoEvent(TEventUI& event) {
  CVerticalLayoutUI::DoEvent(event);
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      OnButtonDown(event);
      break;
    case UIEVENT_MOUSEMOVE:
      OnMouseMove(event);
      break;
    case UIEVENT_BUTTONUP:
      OnButtonUp();
      break;
    default:
      break;
  }
}

void CSelectPanelUI::OnButtonDown(const TEventUI& event) {
  // A disabled panel records no press, and without one a move starts no drag.
  if (!IsEnabled()) return;
  m_pressed = 1;
  m_startPoint = event.ptMouse;
  m_currentPoint = event.ptMouse;
}

void CSelectPanelUI::OnMouseMove(const TEventUI& event) {
  // A move that does not leave the press point is no drag: a plain click selects nothing.
  const bool moved = event.ptMouse.x != m_startPoint.x || event.ptMouse.y != m_startPoint.y;
  if (m_pressed != 0 && !m_dragging && moved) m_dragging = true;
  if (!m_dragging) return;
  m_currentPoint = event.ptMouse;
  // Min and max order the corners whichever way the drag goes: from (50, 40) to (20, 90) gives
  // left 20, top 40, right 50, bottom 90.
  m_selectRect = RECT{std::min(m_startPoint.x, m_currentPoint.x), std::min(m_startPoint.y, m_currentPoint.y),
                      std::max(m_startPoint.x, m_currentPoint.x), std::max(m_startPoint.y, m_currentPoint.y)};
  NeedUpdate();
}

void CSelectPanelUI::OnButtonUp() {
  m_pressed = 0;
  // A click without a drag leaves the earlier selection and rectangle as they were.
  if (!m_dragging) return;
  m_dragging = false;
  m_startPoint = m_currentPoint;
  MarkKeyButtons();
  NeedUpdate();
  if (m_pManager) m_pManager->SendNotify(this, L"click_select_end");
}

// Only the panel's own children: a key inside a nested layout belongs to another picture.
void CSelectPanelUI::MarkKeyButtons() {
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* child = GetItemAt(i);
    // The class name must match exactly, so a derived button with its own class name is passed
    // over.
    if (!child || std::wcscmp(child->GetClass(), L"DeviceKeyButton") != 0) continue;
    auto* key = static_cast<CDeviceKeyButtonUI*>(child->GetInterface(L"DeviceKeyButton"));
    if (!key) continue;
    RECT overlap{};
    key->SetSelected(corvane::render::IntersectRects(overlap, key->GetPos(), m_selectRect));
  }
}
