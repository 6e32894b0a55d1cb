/*
 * Wraps a cairo image surface and its context as a drawing target with nested clips. Create is the
 * way in, and it returns a target only when both cairo objects are valid. Each pushed clip is one
 * entry in m_clips plus one cairo_save, and the two must stay in step, so other saves on the same
 * context have to be closed before the clip around them is popped.
 */
#include "platform/ui/render/RenderTarget.h"

#include <algorithm>

namespace corvane::render {

bool IntersectRects(RECT& out, const RECT& a, const RECT& b) {
  // Each edge reads only the matching edges of a and b, so out may be either of them. Rectangles
  // that merely touch, such as 0..10 and 10..20, do not meet.
  out.left = std::max(a.left, b.left);
  out.top = std::max(a.top, b.top);
  out.right = std::min(a.right, b.right);
  out.bottom = std::min(a.bottom, b.bottom);
  if (IsEmptyRect(out)) {
    out = RECT{0, 0, 0, 0};
    return false;
  }
  return true;
}

Result<std::unique_ptr<RenderTarget>> RenderTarget::Create(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    return MakeError(ErrorCode::InvalidArgument,
                     "render target size " + std::to_string(width) + "x" + std::to_string(height) + " out of range");
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // cairo reports failure through an object in an error state, so that object still has to be
  // released.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return MakeError(ErrorCode::Internal, "cannot allocate a render target surface");
  }
  cairo_t* cr = cairo_create(surface);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return MakeError(ErrorCode::Internal, "cannot create a cairo context");
  }
  return std::unique_ptr<RenderTarget>(new RenderTarget(surface, cr, width, height));
}

RenderTarget::RenderTarget(cairo_surface_t* surface, cairo_t* cr, int width, int height)
    : m_surface(surface), m_cr(cr), m_width(width), m_height(height) {}

RenderTarget::~RenderTarget() {
  cairo_destroy(m_cr);
  cairo_surface_destroy(m_surface);
}

void RenderTarget::Clear(DWORD argb) {
  cairo_save(m_cr);
  cairo_reset_clip(m_cr);
  Rgba c = FromArgb(argb);
  // SOURCE replaces the pixels, alpha included, where the default operator would blend; Clear(0)
  // therefore makes the surface fully transparent.
  cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(m_cr, c.r, c.g, c.b, c.a);
  cairo_paint(m_cr);
  cairo_restore(m_cr);
}

void RenderTarget::PushClip(const RECT& rc) {
  RECT clipped{};
  IntersectRects(clipped, ClipRect(), rc);
  // An empty overlap is pushed too, so that the matching PopClip removes this level and not an
  // outer one.
  m_clips.push_back(clipped);
  cairo_save(m_cr);
  cairo_rectangle(m_cr, clipped.left, clipped.top, RectWidth(clipped), RectHeight(clipped));
  cairo_clip(m_cr);
}

void RenderTarget::PopClip() {
  // A cairo_restore without its save would put the context into a lasting error state.
  if (m_clips.empty()) return;
  m_clips.pop_back();
  cairo_restore(m_cr);
}

RECT RenderTarget::ClipRect() const { return m_clips.empty() ? Bounds() : m_clips.back(); }

DWORD RenderTarget::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  cairo_surface_flush(m_surface);
  const unsigned char* data = cairo_image_surface_get_data(m_surface);
  const int stride = cairo_image_surface_get_stride(m_surface);
  std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride + x * 4);
  const std::uint32_t a = px >> 24;
  if (a == 0) return 0;
  // Undoes premultiplication with rounding: a stored 64 at alpha 128 gives (64 * 255 + 64) / 128 =
  // 128. The return above keeps a zero alpha from reaching the division.
  auto unpremultiply = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (unpremultiply((px >> 16) & 0xFF) << 16) | (unpremultiply((px >> 8) & 0xFF) << 8) |
         unpremultiply(px & 0xFF);
}

Status WritePng(const RenderTarget& target, const std::string& path) {
  cairo_surface_flush(target.Surface());
  cairo_status_t status = cairo_surface_write_to_png(target.Surface(), path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    return MakeError(ErrorCode::IoError, "cannot write '" + path + "': " + cairo_status_to_string(status));
  }
  return Status::Ok();
}

}  // namespace corvane::render
