#pragma once
// Draws a picture, or a window of it, into a rectangle: nine-slice corners, a hole in the
// middle, tiling instead of stretching, fade and tint. Works in device pixels.

#include "platform/ui/render/ImageRef.h"
#include "platform/ui/render/RenderContext.h"
#include "platform/ui/render/RenderTypes.h"

#include <cairo.h>

#include <optional>

namespace corvane::render {

struct ImageDraw {
  RECT dest{0, 0, 0, 0};
  RECT source{0, 0, 0, 0};        // within the picture, non-empty
  RECT sourceCorner{0, 0, 0, 0};  // corner insets in the picture
  RECT destCorner{0, 0, 0, 0};    // the same corners in the target
  int fade = 255;
  bool hole = false;
  bool tiledX = false;
  bool tiledY = false;
  std::optional<Tint> tint;
};

class ImageDrawer {
public:
  // With a cache, a sliced or stretched picture is composed once per size and then copied.
  static void Draw(cairo_t* cr, const ImageRef& image, const ImageDraw& draw, ImageCache* cache = nullptr);

private:
  static ImageRef Compose(const ImageRef& image, const ImageDraw& draw, ImageCache& cache);
  // An opaque picture is copied rather than drawn over what lies beneath: the same pixels.
  static void DrawCells(cairo_t* cr, cairo_surface_t* picture, const ImageDraw& draw, double alpha, bool opaque);
  static void DrawTinted(cairo_t* cr, cairo_surface_t* picture, const ImageDraw& draw);
  // The same pixels from a tinted copy kept per picture, size and colour.
  static void DrawTintedCached(cairo_t* cr, const ImageRef& picture, const ImageDraw& draw, ImageCache& cache);
};

}  // namespace corvane::render
