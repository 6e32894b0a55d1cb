/*
 * Turns a point in the control into a colour and reports the user's picks. A button press starts a
 * drag, and each press or dragged move goes through PickAt, which asks ColorAt for the colour,
 * stores it and tells DoEvent whether to notify. Painting builds the same hue and saturation field
 * from two gradients, so ColorAt and PaintStatusImage must change together.
 */
#include "platform/ui/CColorPaletteUI.h"

#include "platform/ui/AttributeTable.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/render/RenderContext.h"
#include "platform/ui/render/RenderTarget.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {
const corvane::ui::AttributeTable<CColorPaletteUI>& Attributes() {
  static const auto table = [] {
    corvane::ui::AttributeTable<CColorPaletteUI> t(L"ColorPalette");
    t.Color(L"selectcolor", &CColorPaletteUI::SetSelectColor).Int(L"brightness", &CColorPaletteUI::SetBrightness);
    return t;
  }();
  return table;
}

// Hue in [0, 360), saturation and value in [0, 1].
DWORD FromHsv(double h, double s, double v) {
  const double c = v * s;
  const double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2.0) - 1));
  const double m = v - c;
  double r = 0, g = 0, b = 0;
  if (h < 60) r = c, g = x;
  else if (h < 120) r = x, g = c;
  else if (h < 180) g = c, b = x;
  else if (h < 240) g = x, b = c;
  else if (h < 300) r = x, b = c;
  else r = c, b = x;
  auto byte = [&](double part) { return static_cast<BYTE>(std::lround((part + m) * 255.0)); };
  return MakeArgb(0xFF, byte(r), byte(g), byte(b));
}
}  // namespace

LPCTSTR CColorPaletteUI::GetClass() const { return L"ColorPalette"; }

LPVOID CColorPaletteUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"ColorPalette") == 0) return this;
  return CControlUI::GetInterface(name);
}

void CColorPaletteUI::SetSelectColor(DWORD color) {
  // Alpha is forced to opaque because ColorAt yields opaque colours and PickAt compares the two as
  // whole values.
  m_dwSelectColor = color | 0xFF000000u;
  Invalidate();
}

void CColorPaletteUI::SetBrightness(int value) {
  m_brightness = std::clamp(value, 0, 255);
  Invalidate();
}

DWORD CColorPaletteUI::ColorAt(POINT pt) const {
  // Dividing by the size less one lets the last pixel reach 1.0; the floor of 1 avoids dividing by
  // zero in a control one pixel wide or not yet laid out.
  const int w = std::max(1, GetWidth() - 1);
  const int h = std::max(1, GetHeight() - 1);
  const double fx = std::clamp(static_cast<double>(pt.x - m_rcItem.left) / w, 0.0, 1.0);
  const double fy = std::clamp(static_cast<double>(pt.y - m_rcItem.top) / h, 0.0, 1.0);
  // The hue stays below 360, as FromHsv expects. In a control 101 wide, a point 50 from the left
  // on the top row gives hue 180, which is cyan at full brightness.
  return FromHsv(std::min(fx * 360.0, 359.999), 1.0 - fy, m_brightness / 255.0);
}

bool CColorPaletteUI::PickAt(POINT pt) {
  const DWORD color = ColorAt(pt);
  // An unchanged colour returns false, so dragging within one colour sends no repeated
  // notifications.
  if (color == m_dwSelectColor) return false;
  m_dwSelectColor = color;
  Invalidate();
  return true;
}

void CColorPaletteUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      if (!IsEnabled()) return;
      m_bCaptured = true;
      if (PickAt(event.ptMouse) && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_COLORCHANGED);
      return;
    case UIEVENT_MOUSEMOVE:
      // PickAt runs before the manager test, so the colour follows the drag even without a manager
      // to notify.
      if (m_bCaptured && PickAt(event.ptMouse) && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_COLORCHANGED);
      return;
    case UIEVENT_BUTTONUP:
      m_bCaptured = false;
      return;
    default:
      CControlUI::DoEvent(event);
  }
}

void CColorPaletteUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (Attributes().Apply(*this, name, value)) return;
  CControlUI::SetAttribute(name, value);
}

void CColorPaletteUI::PaintStatusImage(HDC hDC) {
  auto* target = corvane::render::RenderContext::TargetOf(hDC);
  if (!target || RectIsEmpty(m_rcItem)) return;
  cairo_t* cr = target->Cairo();
  corvane::render::SaveGuard save(cr);
  const double x = m_rcItem.left;
  const double y = m_rcItem.top;
  const double w = GetWidth();
  const double h = GetHeight();
  const double v = m_brightness / 255.0;
  cairo_pattern_t* hues = cairo_pattern_create_linear(x, 0, x + w, 0);
  // Seven stops stand 60 degrees of hue apart, and red appears at both ends because the hue circle
  // closes.
  static constexpr double kStops[7][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
  for (int i = 0; i < 7; ++i) {
    cairo_pattern_add_color_stop_rgb(hues, i / 6.0, kStops[i][0] * v, kStops[i][1] * v, kStops[i][2] * v);
  }
  cairo_rectangle(cr, x, y, w, h);
  cairo_set_source(cr, hues);
  cairo_fill(cr);
  cairo_pattern_destroy(hues);
  // Saturation falls to grey at the current brightness towards the bottom.
  cairo_pattern_t* fade = cairo_pattern_create_linear(0, y, 0, y + h);
  // Laying grey v over the hue with alpha t gives hue * v * (1 - t) + v * t, which is the HSV
  // colour at saturation 1 - t.
  cairo_pattern_add_color_stop_rgba(fade, 0, v, v, v, 0);
  cairo_pattern_add_color_stop_rgba(fade, 1, v, v, v, 1);
  cairo_rectangle(cr, x, y, w, h);
  cairo_set_source(cr, fade);
  cairo_fill(cr);
  cairo_pattern_destroy(fade);
}
