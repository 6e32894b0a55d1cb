/*
 * Draws named values as a pie or as bars, leaving the drawing itself to the render functions. Skin
 * attributes are stored as they arrive, and each paint works on a copy of the style with the font
 * filled in. DoPaint picks the painter by the stored view. The bar painter also writes back: it
 * drops the name of an image that failed to draw.
 */
#include "editors/CChartViewUI.h"

#include "platform/ui/CPaintManagerUI.h"

#include <cwchar>
#include <cwctype>
#include <new>

namespace {

// The comparisons are strict, so rectangles that only share an edge do not meet: a right of 10
// against a left of 10 gives false.
bool Intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Parsing stops at the first character that is not a digit, so "12px" gives 12 and text without a
// leading number gives 0.
int Decimal(LPCTSTR value) { return static_cast<int>(std::wcstol(value, nullptr, 10)); }

}  // namespace

CControlUI* CChartViewUI::CreateControl() { return new (std::nothrow) CChartViewUI(); }

LPCTSTR CChartViewUI::GetClass() const { return L"ChartView"; }

LPVOID CChartViewUI::GetInterface(LPCTSTR name) {
  if (std::wcscmp(name, L"ChartView") == 0) return this;
  return CControlUI::GetInterface(name);
}

void CChartViewUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  // The base class sees every attribute first, including the ones handled below.
  CControlUI::SetAttribute(name, value);
  const std::wstring key = name;
  const std::wstring text = value != nullptr ? value : L"";
  // A value that matches neither spelling leaves the current view as it was.
  if (key == L"view") {
    // The skins spell the bar view this way.
    if (text == L"pie") m_view = kPie;
    if (text == L"histpgram") m_view = kHistogram;
  } else if (key == L"shadowimage") {
    m_style.shadowImage = text;
  } else if (key == L"shadowimageheight") {
    m_style.shadowImageHeight = Decimal(text.c_str());
  } else if (key == L"pillarimage") {
    m_style.pillarImage = text;
  } else if (key == L"pillarimagewidth") {
    m_style.pillarImageWidth = Decimal(text.c_str());
  } else if (key == L"showhtml") {
    m_style.showHtml = text == L"true";
  } else if (key == L"showtext") {
    m_style.showText = text == L"true";
  } else if (key == L"font") {
    // Only the number is kept here; StyleForPaint looks the font up when there is a manager.
    m_font = Decimal(text.c_str());
  }
}

corvane::render::ChartStyle CChartViewUI::StyleForPaint() const {
  corvane::render::ChartStyle style = m_style;
  if (m_pManager != nullptr) style.font = m_pManager->GetFontChoice(m_font);
  return style;
}

bool CChartViewUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* stopControl) {
  // Having nothing to draw counts as success; false comes only from the base class's painting.
  if (!Intersects(rcPaint, m_rcItem)) return true;
  if (!CControlUI::DoPaint(hDC, rcPaint, stopControl)) return false;
  if (m_view == kPie) {
    DoPaintPie(hDC, rcPaint);
  } else {
    DoPaintHistogram(hDC, rcPaint);
  }
  return true;
}

void CChartViewUI::DoPaintPie(HDC hDC, const RECT& rcPaint) {
  corvane::render::DrawPieChart(hDC, m_rcItem, rcPaint, m_items, StyleForPaint());
}

void CChartViewUI::DoPaintHistogram(HDC hDC, const RECT& rcPaint) {
  // A name cleared below stays empty until SetAttribute stores a new one.
  const corvane::render::ChartResult result = corvane::render::DrawBarChart(hDC, m_rcItem, rcPaint, m_items, StyleForPaint());
  // An image that cannot be drawn is not tried again.
  if (result.shadowImageFailed) m_style.shadowImage.clear();
  if (result.pillarImageFailed) m_style.pillarImage.clear();
}
