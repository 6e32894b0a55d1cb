#pragma once
// The drawing of the progress ring and of the pie and bar charts, in device pixels on a
// window's context. Antialiased. UI thread.

#include "platform/ui/render/RenderTypes.h"

#include <string>
#include <vector>

namespace corvane::render {

struct RingStyle {
  double startDegrees = 90;  // clockwise from three o'clock; 90 starts at six o'clock
  int ringWidth = 10;        // the inner disk is inset this much on every side
  DWORD background = 0;      // 0xAARRGGBB of the full disk under the sweep
  DWORD foreground = 0;      // of the swept part
  DWORD inner = 0xFFFFFFFF;  // of the inner disk that leaves the ring
  bool antialias = true;
};

// Whole degrees of the sweep for a value: value / (maximum - minimum) of a full turn, kept
// within 0 to 360; 0 when the range is empty.
int RingSweepDegrees(double value, double minimum, double maximum);
void DrawProgressRing(HDC hDC, const RECT& rc, const RingStyle& style, double value, double minimum, double maximum);

struct ChartItem {
  std::wstring name;
  double value = 0;
};

struct ChartStyle {
  bool showText = true;
  bool showHtml = false;
  DWORD textColor = 0;
  FontChoice font;
  // Bar view only.
  std::wstring shadowImage;
  int shadowImageHeight = 0;
  std::wstring pillarImage;
  int pillarImageWidth = 0;
};

// Which of the bar view's images could not be drawn; the control forgets those.
struct ChartResult {
  bool shadowImageFailed = false;
  bool pillarImageFailed = false;
};

// The pie's 18 slice colours, 0x00BBGGRR, drawn opaque.
inline constexpr COLORREF kChartPalette[18] = {0xF5963F, 0x015AFF, 0xC0F46A, 0x6AEAF5, 0x977BFC, 0x3FF5A2,
                                               0xFC909D, 0xFC90D2, 0xCBB07F, 0x71C4F4, 0x85C2A2, 0x1717BD,
                                               0xB317BD, 0xBD1761, 0xBD2B17, 0x4C8812, 0x127988, 0x122688};
inline constexpr DWORD ChartPaletteArgb(std::size_t i) {
  const COLORREF c = kChartPalette[i % 18];
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

void DrawPieChart(HDC hDC, const RECT& rc, const RECT& rcPaint, const std::vector<ChartItem>& items,
                  const ChartStyle& style);
ChartResult DrawBarChart(HDC hDC, const RECT& rc, const RECT& rcPaint, const std::vector<ChartItem>& items,
                         const ChartStyle& style);

}  // namespace corvane::render
