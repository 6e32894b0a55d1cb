/*
 * Draws the ring and the pie from filled ellipses laid over each other, and the bar chart from a
 * stretched pillar image. FillPie does the round shapes in cairo; images, legend squares and
 * labels go through CRenderEngine. The layout is worked out anew from rc on each call and nothing
 * is kept in between. Paint order matters, because later shapes cover earlier ones.
 */
#include "platform/ui/render/ChartDrawing.h"

#include "platform/ui/render/CRenderEngine.h"
#include "platform/ui/render/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane::render {
namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

void SetColour(cairo_t* cr, DWORD argb) {
  const Rgba c = FromArgb(argb);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// A pie of the ellipse inscribed in (x, y, w, h); a sweep of 360 or more is the whole ellipse.
void FillPie(cairo_t* cr, double x, double y, double w, double h, double startDegrees, double sweepDegrees,
             DWORD argb) {
  // Also keeps a zero factor away from cairo_scale, which would put the cairo context into an
  // error state.
  if (w <= 0 || h <= 0 || sweepDegrees <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, x + w / 2, y + h / 2);
  // The pie is built as a unit circle and stretched, so angles hold before the stretch: 45 degrees
  // in a box 200 by 100 appears at about 27.
  cairo_scale(cr, w / 2, h / 2);
  if (sweepDegrees >= 360) {
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
  } else {
    cairo_move_to(cr, 0, 0);
    cairo_arc(cr, 0, 0, 1, startDegrees * kRadiansPerDegree, (startDegrees + sweepDegrees) * kRadiansPerDegree);
    cairo_close_path(cr);
  }
  // The path is not part of the state cairo saves, so it survives the restore in its final shape;
  // only the translation and scale are dropped.
  cairo_restore(cr);
  SetColour(cr, argb);
  cairo_fill(cr);
}

// rc is a copy because the text calls take a RECT they may change.
void DrawLabel(HDC hDC, RECT rc, const std::wstring& text, const ChartStyle& style, UINT format) {
  if (style.showHtml) CRenderEngine::DrawHtmlText(hDC, rc, text.c_str(), style.textColor, style.font, format);
  else CRenderEngine::DrawTextW(hDC, rc, text.c_str(), style.textColor, style.font, format);
}

bool Meets(const RECT& a, const RECT& b) {
  RECT out{};
  return IntersectRects(out, a, b);
}

}  // namespace

int RingSweepDegrees(double value, double minimum, double maximum) {
  const double range = maximum - minimum;
  // Avoids a division by zero, and a NaN that clamp would let through to the integer conversion.
  if (range == 0 || !std::isfinite(range) || !std::isfinite(value)) return 0;
  // The fraction is cut off: 30 in a range of 0 to 80 gives 135, and 1 in 0 to 7 gives 51.
  return static_cast<int>(std::clamp(value / range * 360.0, 0.0, 360.0));
}

void DrawProgressRing(HDC hDC, const RECT& rc, const RingStyle& style, double value, double minimum, double maximum) {
  RenderTarget* target = RenderContext::TargetOf(hDC);
  if (!target || IsEmptyRect(rc)) return;
  cairo_t* cr = target->Cairo();
  SaveGuard save(cr);
  cairo_set_antialias(cr, style.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  const double w = RectWidth(rc);
  const double h = RectHeight(rc);
  FillPie(cr, rc.left, rc.top, w, h, 0, 360, style.background);
  FillPie(cr, rc.left, rc.top, w, h, style.startDegrees, RingSweepDegrees(value, minimum, maximum), style.foreground);
  // The last disk covers the middle and leaves the ring. In a square of 100, a ring width of 10
  // leaves a disk of 80; from 50 on FillPie draws none and the full pie stays visible.
  const double inset = style.ringWidth;
  FillPie(cr, rc.left + inset, rc.top + inset, w - 2 * inset, h - 2 * inset, 0, 360, style.inner);
}

void DrawPieChart(HDC hDC, const RECT& rc, const RECT& rcPaint, const std::vector<ChartItem>& items,
                  const ChartStyle& style) {
  RenderTarget* target = RenderContext::TargetOf(hDC);
  if (!target || items.empty()) return;
  const int legend = style.showText ? 100 : 0;
  constexpr int kRow = 18;
  constexpr int kRowStep = 22;
  const LONG width = RectWidth(rc);
  const LONG height = RectHeight(rc);
  // For 400 by 200 with text this is min(290, 190) = 190, which puts the pie 55 from the left and
  // 5 from the top.
  const LONG diameter = std::min(width - legend - 10, height - 10);
  if (diameter <= 0) return;
  const LONG pieLeft = rc.left + (width - legend - 10 - diameter) / 2 + 5;
  const LONG pieTop = rc.top + (height - 10 - diameter) / 2 + 5;
  const LONG n = static_cast<LONG>(items.size());
  // Centres the legend rows but starts no higher than 5 below the top. At height 200, 3 items
  // start at 62, while 10 items would give -15 and so start at 5.
  LONG rowTop = std::max<LONG>(rc.top + (height - 10 - kRow * n - 4 * n) / 2, rc.top + 5);

  double total = 0;
  // Negative values count as zero here and in the sweep below, so the shares still add up to a
  // full turn.
  for (const ChartItem& item : items) total += std::max(0.0, item.value);

  cairo_t* cr = target->Cairo();
  {
    SaveGuard save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    // Two translucent disks form a rim around the pie. The larger reaches 4 pixels out, within the
    // margin of 5 that the layout leaves.
    FillPie(cr, pieLeft - 4, pieTop - 4, diameter + 8, diameter + 8, 0, 360, 0x1E1E1E1E);
    FillPie(cr, pieLeft - 1, pieTop - 1, diameter + 2, diameter + 2, 0, 360, 0x64646464);
    // Values that are not positive, or a total of zero, give no slice.
    double angle = 0;
    for (std::size_t i = 0; i < items.size() && total > 0; ++i) {
      // Values 1, 1 and 2 give 90, 90 and 180 degrees, running clockwise from three o'clock.
      const double sweep = std::max(0.0, items[i].value) / total * 360.0;
      FillPie(cr, pieLeft, pieTop, diameter, diameter, angle, sweep, ChartPaletteArgb(i));
      angle += sweep;
    }
  }
  if (!style.showText) return;
  const LONG legendLeft = pieLeft + diameter + 10;
  for (std::size_t i = 0; i < items.size(); ++i, rowTop += kRowStep) {
    const RECT row{legendLeft, rowTop, legendLeft + kRow + legend, rowTop + kRow};
    // The loop header advances rowTop, so a skipped row keeps its place.
    if (!Meets(row, rc)) continue;
    // Uses the same palette index as the slice, which is what links the two.
    CRenderEngine::DrawColor(hDC, RECT{legendLeft, rowTop, legendLeft + kRow, rowTop + kRow}, ChartPaletteArgb(i));
    const RECT text{legendLeft + kRow + 5, rowTop, row.right, row.bottom};
    if (Meets(text, rcPaint)) DrawLabel(hDC, text, items[i].name, style, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  }
}

ChartResult DrawBarChart(HDC hDC, const RECT& rc, const RECT& rcPaint, const std::vector<ChartItem>& items,
                         const ChartStyle& style) {
  ChartResult result;
  if (!RenderContext::TargetOf(hDC)) return result;
  const LONG band = style.showText ? 25 : 0;
  const LONG base = rc.bottom - band;
  if (!style.shadowImage.empty()) {
    const RECT shadow{rc.left, base - style.shadowImageHeight, rc.right, base};
    // A picture outside rcPaint counts as drawn, so a partial repaint does not report a failure by
    // itself.
    result.shadowImageFailed = !CRenderEngine::DrawImageString(hDC, shadow, rcPaint, style.shadowImage.c_str());
  }
  // A pillar width of zero or less leaves no room for pillars.
  if (items.empty() || style.pillarImageWidth <= 0) return result;
  double largest = 0;
  for (const ChartItem& item : items) largest = std::max(largest, item.value);
  const LONG pillar = style.pillarImageWidth;
  // Twice the number of pillars that fit across, whatever the number of items: a width of 300 with
  // pillars of 20 gives 2 * 15 = 30, so pillars start at 30, 80 and 130.
  const LONG gap = 2 * (RectWidth(rc) / pillar);
  const LONG height = RectHeight(rc) - band;
  bool pillarUsable = !style.pillarImage.empty();
  LONG x = rc.left + gap;
  for (const ChartItem& item : items) {
    if (pillarUsable && largest > 0 && item.value > 0) {
      // The largest value fills the height: 60 against a largest of 80 in a height of 200 rises
      // 150 above the base.
      const LONG top = base - static_cast<LONG>(height * std::min(1.0, item.value / largest));
      const RECT bar{x, top, x + pillar, base};
      if (!CRenderEngine::DrawImageString(hDC, bar, rcPaint, style.pillarImage.c_str())) {
        result.pillarImageFailed = true;
        // After one failure the image is not tried again in this call, but the labels are still
        // drawn.
        pillarUsable = false;
      }
    }
    if (style.showText) {
      // A label may use the gaps on both sides, 80 pixels for a pillar of 20 and gaps of 30, and
      // shares them with its neighbours.
      const RECT text{x - gap, base, x + pillar + gap, rc.bottom};
      if (Meets(text, rcPaint)) DrawLabel(hDC, text, item.name, style, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    x += gap + pillar;
  }
  return result;
}

}  // namespace corvane::render
