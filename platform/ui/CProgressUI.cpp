/*
 * Keeps an integer value inside a range and paints the share of the control that the value covers.
 * The range setters and SetValue leave min <= value <= max, and FilledRect relies on that when it
 * turns the value into a rectangle. Both PaintForeColor and PaintForeImage take their area from
 * FilledRect, so colour and picture end at the same edge.
 */
#include "platform/ui/CProgressUI.h"

#include "platform/ui/AttributeTable.h"
#include "platform/ui/render/CRenderEngine.h"
#include "platform/ui/render/RenderContext.h"
#include "platform/ui/render/RenderTarget.h"

#include <algorithm>
#include <cwchar>

namespace {
const corvane::ui::AttributeTable<CProgressUI>& Attributes() {
  static const auto table = [] {
    corvane::ui::AttributeTable<CProgressUI> t(L"Progress");
    t.Bool(L"hor", &CProgressUI::SetHorizontal)
        .Int(L"min", &CProgressUI::SetMinValue)
        .Int(L"max", &CProgressUI::SetMaxValue)
        .Int(L"value", &CProgressUI::SetValue)
        .Color(L"forecolor", &CProgressUI::SetForeColor);
    return t;
  }();
  return table;
}
}  // namespace

LPCTSTR CProgressUI::GetClass() const { return L"Progress"; }

LPVOID CProgressUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"Progress") == 0) return this;
  return CLabelUI::GetInterface(name);
}

void CProgressUI::SetMinValue(int min) {
  m_nMin = min;
  // The bound set last wins and drags the other along: SetMinValue(150) on 0..100 gives 150..150
  // with value 150. std::clamp needs its low bound not above its high one, so this must come
  // first.
  if (m_nMax < m_nMin) m_nMax = m_nMin;
  m_nValue = std::clamp(m_nValue, m_nMin, m_nMax);
  Invalidate();
}

void CProgressUI::SetMaxValue(int max) {
  m_nMax = max;
  if (m_nMin > m_nMax) m_nMin = m_nMax;
  m_nValue = std::clamp(m_nValue, m_nMin, m_nMax);
  Invalidate();
}

void CProgressUI::SetValue(int value) {
  value = std::clamp(value, m_nMin, m_nMax);
  if (value == m_nValue) return;
  m_nValue = value;
  Invalidate();
}

void CProgressUI::SetForeColor(DWORD color) {
  m_dwForeColor = color;
  Invalidate();
}

void CProgressUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (Attributes().Apply(*this, name, value)) return;
  CLabelUI::SetAttribute(name, value);
}

RECT CProgressUI::FilledRect() const {
  RECT rc = m_rcItem;
  // 64-bit arithmetic, since the distance between two ints can exceed an int. For 25 in 0..100 a
  // bar 200 wide is filled for 200 * 25 / 100 = 50.
  const long long span = static_cast<long long>(m_nMax) - m_nMin;
  if (span <= 0) return RECT{rc.left, rc.top, rc.left, rc.top};
  const long long done = static_cast<long long>(m_nValue) - m_nMin;
  if (m_bHorizontal) {
    rc.right = static_cast<LONG>(rc.left + (rc.right - rc.left) * done / span);
  } else {
    // A vertical bar grows upwards, so its top edge moves and its bottom stays.
    rc.top = static_cast<LONG>(rc.bottom - (rc.bottom - rc.top) * done / span);
  }
  return rc;
}

// PaintForeColor is virtual, so a derived class can change the colour here without replacing this
// step.
void CProgressUI::PaintStatusImage(HDC hDC) { PaintForeColor(hDC); }

void CProgressUI::PaintForeColor(HDC hDC) {
  if (m_dwForeColor == 0) return;
  const RECT filled = FilledRect();
  if (!RectIsEmpty(filled)) CRenderEngine::DrawColor(hDC, filled, m_dwForeColor);
}

void CProgressUI::PaintForeImage(HDC hDC) {
  if (m_sForeImage.IsEmpty()) return;
  // The fore image shows over the filled part only.
  const RECT filled = FilledRect();
  auto* target = corvane::render::RenderContext::TargetOf(hDC);
  if (RectIsEmpty(filled) || !target) return;
  // The clip lasts as long as guard does, so guard must still be in scope when DrawImage runs.
  corvane::render::ClipGuard guard(*target, filled);
  DrawImage(hDC, m_sForeImage);
}
