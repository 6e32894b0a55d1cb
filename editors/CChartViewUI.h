/*
 * Keeps the chart's items, view and style between paints, while the font is held apart as a number
 * because it is resolved anew for each paint.
 */
#pragma once
// A pie or bar chart of named values, as the skin gives them. UI thread.

#include "platform/ui/CControlUI.h"
#include "platform/ui/render/ChartDrawing.h"

#include <vector>

class CChartViewUI : public CControlUI {
public:
  enum View { kPie = 0, kHistogram = 1 };

  static CControlUI* CreateControl();
  LPCTSTR GetClass() const override;  // "ChartView"
  LPVOID GetInterface(LPCTSTR name) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* stopControl) override;
  virtual void DoPaintPie(HDC hDC, const RECT& rcPaint);
  virtual void DoPaintHistogram(HDC hDC, const RECT& rcPaint);

  // Appends without looking for an equal name, and does not ask for a repaint.
  void Add(const CDuiString& name, double value) { m_items.push_back({name.Str(), value}); }
  int GetView() const { return m_view; }
  const corvane::render::ChartStyle& Style() const { return m_style; }

private:
  corvane::render::ChartStyle StyleForPaint() const;

  std::vector<corvane::render::ChartItem> m_items;
  int m_view = kPie;
  corvane::render::ChartStyle m_style;
  // Stays -1 until the "font" attribute is set.
  int m_font = -1;
};
