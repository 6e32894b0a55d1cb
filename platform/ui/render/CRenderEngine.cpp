/*
 * Turns the toolkit's HDC calls into cairo drawing on the target behind the handle. Image calls
 * get a parsed description from the context's image cache, settle a destination and a source
 * rectangle and leave the pixels to ImageDrawer. Fills and borders go straight to cairo, text goes
 * to TextLayout, and rich text is split into runs first. Changes of colour, fill rule and clip are
 * made under scoped guards.
 */
#include "platform/ui/render/CRenderEngine.h"

#include "platform/ui/render/HtmlText.h"
#include "platform/ui/render/ImageDrawer.h"
#include "platform/ui/render/TextLayout.h"

#include <algorithm>
#include <string>

using corvane::render::ImageDraw;
using corvane::render::ImageDrawer;
using corvane::render::ImageRef;
using corvane::render::IntersectRects;
using corvane::render::IsEmptyRect;
using corvane::render::RenderContext;
using corvane::render::RenderTarget;
using corvane::render::TDrawInfo;
using corvane::render::Tint;

namespace {

// Scales each edge by itself, so it serves for corner insets as well as for offsets within an
// item.
RECT ScaleInsets(const RenderContext& context, const RECT& rc) {
  return RECT{context.Scale(rc.left), context.Scale(rc.top), context.Scale(rc.right), context.Scale(rc.bottom)};
}

}  // namespace

bool CRenderEngine::DrawImageString(HDC hDC, const RECT& rcItem, const RECT& rcPaint, LPCTSTR image, LPCTSTR modify,
                                    COLORREF tintColor, int level, bool tint) {
  RenderContext* context = RenderContext::FromDc(hDC);
  if (!context || !image || !*image) return false;
  const TDrawInfo& info = context->Images().DrawInfo(image, modify ? modify : L"");
  std::optional<Tint> callTint;
  // Without tint, tintColor and level are ignored and the empty optional lets DrawImageInfo fall
  // back to the window's tint.
  if (tint) callTint = Tint{tintColor, level};
  return DrawImageInfo(hDC, rcItem, rcPaint, info, callTint);
}

bool CRenderEngine::DrawImageInfo(HDC hDC, const RECT& rcItem, const RECT& rcPaint, const TDrawInfo& info,
                                  const std::optional<Tint>& tint) {
  RenderContext* context = RenderContext::FromDc(hDC);
  RenderTarget* target = RenderContext::TargetOf(hDC);
  if (!target || info.imageName.empty()) return false;

  RECT dest = rcItem;
  if (info.hasDest) {
    // The description's destination is unscaled and relative to the item. At a scale of 1.5, an
    // item from x 100 to 160 with a destination from 10 to 50 gives 115 to 175, and the right edge
    // is then cut to 160. Only right and bottom are limited to the item.
    const RECT d = ScaleInsets(*context, info.dest);
    dest = RECT{rcItem.left + d.left, rcItem.top + d.top, std::min(rcItem.left + d.right, rcItem.right),
                std::min(rcItem.top + d.bottom, rcItem.bottom)};
  }
  if (IsEmptyRect(dest)) return false;

  ImageRef picture = context->Images().Get(context->ImagePath(info.imageName), info.mask);
  if (!picture) return false;
  RECT source = info.source;
  // An all-zero source stands for the whole picture.
  if (source.left == 0 && source.top == 0 && source.right == 0 && source.bottom == 0) {
    source = RECT{0, 0, picture.Width(), picture.Height()};
  }
  // Keeps the source inside the picture: 0 to 40 on a picture 32 wide becomes 0 to 32. The
  // destination is not reduced with it.
  source.left = std::max<LONG>(0, source.left);
  source.top = std::max<LONG>(0, source.top);
  source.right = std::min<LONG>(source.right, picture.Width());
  source.bottom = std::min<LONG>(source.bottom, picture.Height());
  if (IsEmptyRect(source)) return false;

  RECT visible{};
  // Tested only after the picture has loaded, so a caller learns of a broken image even when
  // nothing of it needs painting.
  if (!IntersectRects(visible, dest, rcPaint)) return true;
  ImageDraw draw;
  draw.dest = dest;
  draw.source = source;
  // The source corners stay in picture pixels while the destination corners follow the scale.
  draw.sourceCorner = info.corner;
  draw.destCorner = ScaleInsets(*context, info.corner);
  draw.fade = info.fade;
  draw.hole = info.hole;
  draw.tiledX = info.tiledX;
  draw.tiledY = info.tiledY;
  draw.tint = tint ? tint : context->WindowTint();
  // Only the clip shrinks to the visible part. Passing a smaller destination instead would change
  // how the picture is laid out during a partial repaint.
  corvane::render::ClipGuard clip(*target, visible);
  ImageDrawer::Draw(target->Cairo(), picture, draw, &context->Images());
  return true;
}

TDrawInfo CRenderEngine::GetDrawInfo(HDC hDC, LPCTSTR image, LPCTSTR modify) {
  RenderContext* context = RenderContext::FromDc(hDC);
  if (!context || !image) return {};
  return context->Images().DrawInfo(image, modify ? modify : L"");
}

ImageRef CRenderEngine::GetImageEx(HDC hDC, LPCTSTR name, LPCTSTR, DWORD mask, bool) {
  RenderContext* context = RenderContext::FromDc(hDC);
  if (!context || !name || !*name) return {};
  return context->Images().Get(context->ImagePath(name), mask);
}

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
  RenderTarget* target = RenderContext::TargetOf(hDC);
  if (!target || IsEmptyRect(rc) || (color >> 24) == 0) return;
  cairo_t* cr = target->Cairo();
  corvane::render::SaveGuard save(cr);
  const corvane::render::Rgba c = corvane::render::FromArgb(color);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  cairo_rectangle(cr, rc.left, rc.top, corvane::render::RectWidth(rc), corvane::render::RectHeight(rc));
  cairo_fill(cr);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int size, DWORD color) {
  RenderTarget* target = RenderContext::TargetOf(hDC);
  if (!target || IsEmptyRect(rc) || size <= 0 || (color >> 24) == 0) return;
  const LONG w = corvane::render::RectWidth(rc);
  const LONG h = corvane::render::RectHeight(rc);
  // Limits the border to just over half the shorter side. A 20 by 10 rectangle with size 30 gets
  // 6.
  const LONG s = std::min<LONG>(size, std::min(w, h) / 2 + 1);
  cairo_t* cr = target->Cairo();
  corvane::render::SaveGuard save(cr);
  const corvane::render::Rgba c = corvane::render::FromArgb(color);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  // The outer rectangle minus the inner one, so a translucent border is not drawn twice.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr, rc.left, rc.top, w, h);
  // With size 2, that rectangle gets a 16 by 6 hole. With 6 the inner height would be 10 - 12, so
  // the hole is left out and the rectangle is filled solid.
  if (w > 2 * s && h > 2 * s) cairo_rectangle(cr, rc.left + s, rc.top + s, w - 2 * s, h - 2 * s);
  cairo_fill(cr);
}

void CRenderEngine::DrawTextW(HDC hDC, RECT& rc, LPCTSTR text, DWORD color, const corvane::render::FontChoice& font,
                              UINT style) {
  RenderContext* context = RenderContext::FromDc(hDC);
  if (!context) return;
  // A null text is laid out as an empty one, so a DT_CALCRECT call still reaches the layout.
  corvane::render::TextLayout::Draw(*context, rc, text ? text : L"", color, font, style);
}

void CRenderEngine::DrawHtmlText(HDC hDC, RECT& rc, LPCTSTR text, DWORD color, const corvane::render::FontChoice& font,
                                 UINT style) {
  RenderContext* context = RenderContext::FromDc(hDC);
  if (!context) return;
  // The text is parsed on each call, so measuring and then drawing parses it twice.
  auto runs = corvane::render::HtmlText::Parse(text ? text : L"");
  corvane::render::TextLayout::DrawRuns(*context, rc, runs, color, font, style);
}
