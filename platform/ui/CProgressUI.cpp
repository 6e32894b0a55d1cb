#include "platform/ui/CProgressUI.h"

#include "platform/ui/AttributeTable.h"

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
