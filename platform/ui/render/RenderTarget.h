#pragma once
// A drawing surface: a 32-bit ARGB cairo image of a fixed size with a stack of clip rectangles.
// Owned by one thread at a time (the UI thread of the window that paints into it).

#include "platform/os/Result.h"
#include "platform/ui/render/RenderTypes.h"

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane::render {

class RenderTarget {
public:
  // Sides larger than this are refused; a window is never that large.
  static constexpr int kMaxSide = 16384;

  static Result<std::unique_ptr<RenderTarget>> Create(int width, int height);
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  cairo_t* Cairo() const { return m_cr; }
  cairo_surface_t* Surface() const { return m_surface; }
  RECT Bounds() const { return RECT{0, 0, m_width, m_height}; }

  // Fills the whole surface, clip ignored.
  void Clear(DWORD argb);

  // Narrows the clip to rc (within the current clip) until the matching PopClip.
  void PushClip(const RECT& rc);
  void PopClip();
  // The current clip: the surface bounds when nothing is pushed.
  RECT ClipRect() const;
  std::size_t ClipDepth() const { return m_clips.size(); }

  // One pixel as 0xAARRGGBB, not premultiplied; 0 outside the surface.
  DWORD Pixel(int x, int y) const;

private:
  RenderTarget(cairo_surface_t* surface, cairo_t* cr, int width, int height);

  cairo_surface_t* m_surface;
  cairo_t* m_cr;
  int m_width;
  int m_height;
  std::vector<RECT> m_clips;
};

// Clips the target to rc for the guard's lifetime.
class ClipGuard {
public:
  ClipGuard(RenderTarget& target, const RECT& rc) : m_target(target) { m_target.PushClip(rc); }
  ~ClipGuard() { m_target.PopClip(); }
  ClipGuard(const ClipGuard&) = delete;
  ClipGuard& operator=(const ClipGuard&) = delete;

private:
  RenderTarget& m_target;
};

// cairo_save on construction, cairo_restore on destruction.
class SaveGuard {
public:
  explicit SaveGuard(cairo_t* cr) : m_cr(cr) { cairo_save(m_cr); }
  ~SaveGuard() { cairo_restore(m_cr); }
  SaveGuard(const SaveGuard&) = delete;
  SaveGuard& operator=(const SaveGuard&) = delete;

private:
  cairo_t* m_cr;
};

// Writes the target's pixels to a PNG file.
Status WritePng(const RenderTarget& target, const std::string& path);

}  // namespace corvane::render
