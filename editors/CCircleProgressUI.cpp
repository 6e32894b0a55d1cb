/*
 * Paints a progress value as a ring by replacing the base class's colour steps. The background
 * step is empty, and the foreground step draws disk and sweep in one call.
 */
#include "editors/CCircleProgressUI.h"

#include "platform/ui/render/ChartDrawing.h"

#include <cwchar>
#include <new>

CControlUI* CCircleProgressUI::CreateControl() { return new (std::nothrow) CCircleProgressUI(); }

LPCTSTR CCircleProgressUI::GetClass() const { return L"CircleProgress"; }

LPVOID CCircleProgressUI::GetInterface(LPCTSTR name) {
  if (std::wcscmp(name, L"CircleProgress") == 0) return this;
  return CProgressUI::GetInterface(name);
}

// The ring draws the background disk itself, under the sweep.
void CCircleProgressUI::PaintBkColor(HDC) {}

void CCircleProgressUI::PaintForeColor(HDC hDC) {
  corvane::render::RingStyle style;
  style.background = GetBkColor();
  style.foreground = GetForeColor();
  // Value and limits are passed on unchanged, with no clamping here.
  corvane::render::DrawProgressRing(hDC, m_rcItem, style, m_nValue, m_nMin, m_nMax);
}
