#pragma once
// A decoded picture: a counted reference to a 32-bit ARGB cairo surface, so a picture stays
// valid for whoever holds it even after the cache lets it go. Null when nothing was loaded.

#include <cairo.h>

#include <cstdint>
#include <utility>

namespace corvane::render {

class ImageRef {
public:
  ImageRef() = default;
  // Adopts one reference of surface.
  ImageRef(cairo_surface_t* surface, bool alpha) : m_surface(surface), m_alpha(alpha) {}
  ImageRef(const ImageRef& other) : m_surface(other.m_surface), m_alpha(other.m_alpha) {
    if (m_surface) cairo_surface_reference(m_surface);
  }
  ImageRef(ImageRef&& other) noexcept
      : m_surface(std::exchange(other.m_surface, nullptr)), m_alpha(other.m_alpha) {}
  ImageRef& operator=(ImageRef other) noexcept {
    std::swap(m_surface, other.m_surface);
    std::swap(m_alpha, other.m_alpha);
    return *this;
  }
  ~ImageRef() {
    if (m_surface) cairo_surface_destroy(m_surface);
  }

  explicit operator bool() const { return m_surface != nullptr; }
  cairo_surface_t* Surface() const { return m_surface; }
  int Width() const { return m_surface ? cairo_image_surface_get_width(m_surface) : 0; }
  int Height() const { return m_surface ? cairo_image_surface_get_height(m_surface) : 0; }
  // The file had an alpha channel (or a mask made some pixels transparent).
  bool HasAlpha() const { return m_alpha; }

private:
  cairo_surface_t* m_surface = nullptr;
  bool m_alpha = false;
};

// Every pixel of an ARGB32 surface is fully opaque.
inline bool AllPixelsOpaque(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (data == nullptr || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return false;
  const int stride = cairo_image_surface_get_stride(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x)
      if ((row[x] >> 24) != 0xFF) return false;
  }
  return true;
}

}  // namespace corvane::render
