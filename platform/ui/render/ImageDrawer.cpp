/*
 * Draws a picture into a rectangle by cutting both into a grid of three by three cells and mapping
 * each source cell onto its target cell. Draw chooses the route: with a cache, a drawing that
 * needs slicing, scaling, a hole or tiling is first composed into a copy of the target size, and
 * the result goes on to the plain or the tinted path. All paths end in DrawCells, either straight
 * on the target or on a temporary layer whose colours are then multiplied by the tint. Copies are
 * shared through ImageCache under keys that list the drawing parameters, so a new parameter that
 * changes pixels must enter both keys.
 */
#include "platform/ui/render/ImageDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvane::render {
namespace {

// Column or row edges of a nine-slice: outer start, inner start, inner end, outer end.
struct Edges {
  LONG v[4];
};

// Insets that do not fit are cut so that the edges never run backwards, the near one winning: 0 to
// 10 with insets 8 and 5 gives 0, 8, 8, 10, an empty middle. Needs start <= end, as std::clamp
// does.
Edges SliceEdges(LONG start, LONG end, LONG nearInset, LONG farInset) {
  LONG a = std::clamp<LONG>(start + std::max<LONG>(0, nearInset), start, end);
  LONG b = std::clamp<LONG>(end - std::max<LONG>(0, farInset), a, end);
  return Edges{{start, a, b, end}};
}

void Fill(cairo_t* cr, cairo_pattern_t* pattern, const RECT& dst, double alpha, bool opaque) {
  // Save and restore keep the operator, source and clip set here from reaching the caller's next
  // drawing.
  cairo_save(cr);
  cairo_rectangle(cr, dst.left, dst.top, RectWidth(dst), RectHeight(dst));
  cairo_set_source(cr, pattern);
  if (alpha >= 1.0) {
    // Over an opaque source the result is the source: a plain copy, without reading the target.
    if (opaque) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_fill(cr);
  } else {
    // Painting covers the whole clip, unlike a fill, so the clip is first narrowed to the cell.
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

void DrawCell(cairo_t* cr, cairo_surface_t* picture, const RECT& src, const RECT& dst, bool tileX, bool tileY,
              double alpha, bool opaque) {
  // Empty cells are normal: a zero inset makes one. Leaving here also keeps the divisions below
  // from meeting a zero width or height.
  if (IsEmptyRect(src) || IsEmptyRect(dst)) return;
  // Outside the picture a cell is transparent, which only drawing over leaves as it was.
  opaque = opaque && src.left >= 0 && src.top >= 0 && src.right <= cairo_image_surface_get_width(picture) &&
           src.bottom <= cairo_image_surface_get_height(picture);
  // Pattern space is the cell; a tiled axis keeps the picture's own scale.
  const double sx = tileX ? 1.0 : static_cast<double>(RectWidth(src)) / RectWidth(dst);
  const double sy = tileY ? 1.0 : static_cast<double>(RectHeight(src)) / RectHeight(dst);
  // Comparing doubles exactly is sound here: equal whole sizes divide to exactly 1.0.
  const bool scaled = sx != 1.0 || sy != 1.0;
  const bool tile = tileX || tileY;
  if (!scaled && !tile) {
    // Pixel for pixel: the picture itself, shifted, needs no cell of its own.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(picture);
    cairo_matrix_t m;
    // A pattern matrix leads from the target to the picture: with src.left 30 and dst.left 100,
    // target column 100 reads picture column 30.
    cairo_matrix_init_translate(&m, src.left - dst.left, src.top - dst.top);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    Fill(cr, pattern, dst, alpha, opaque);
    cairo_pattern_destroy(pattern);
    return;
  }
  const bool whole = src.left == 0 && src.top == 0 && RectWidth(src) == cairo_image_surface_get_width(picture) &&
                     RectHeight(src) == cairo_image_surface_get_height(picture);
  // Repeating and padding act on the edges of a surface, so a part of the picture needs a surface
  // of its own. Both branches yield a reference owned here, which the destroy at the end gives
  // back.
  cairo_surface_t* cell =
      whole ? cairo_surface_reference(picture)
            : cairo_surface_create_for_rectangle(picture, src.left, src.top, RectWidth(src), RectHeight(src));
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(cell);
  // Stretching pads with the cell's own edge so no neighbouring or transparent pixel bleeds in.
  cairo_pattern_set_extend(pattern, tile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
  cairo_matrix_t m;
  // The translation, though added second, is applied to a point first. For a cell 10 wide
  // stretched to 40, sx is 0.25, and the target column dst.left + 20 lands on 20 * 0.25 = 5 in the
  // cell.
  cairo_matrix_init_scale(&m, sx, sy);
  cairo_matrix_translate(&m, -dst.left, -dst.top);
  cairo_pattern_set_matrix(pattern, &m);
  // Bilinear is enough for skin pictures and far cheaper than cairo's default for shrinking.
  cairo_pattern_set_filter(pattern, scaled ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
  Fill(cr, pattern, dst, alpha, opaque);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(cell);
}

// Premultiplied channels times the tint's, so white takes the tint colour and shading stays.
void Modulate(cairo_surface_t* surface, COLORREF colour) {
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // A COLORREF holds red in its lowest byte, while the surface's pixels hold blue there, so the
  // channels are taken apart separately.
  const std::uint32_t tr = colour & 0xFF;
  const std::uint32_t tg = (colour >> 8) & 0xFF;
  const std::uint32_t tb = (colour >> 16) & 0xFF;
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t px = row[x];
      // Adding 127 rounds to the nearest value: 200 with a tint of 128 is 25600 / 255 = 100.4 and
      // gives 100. A channel never grows, so it stays within its alpha as premultiplied pixels
      // require.
      const std::uint32_t r = (((px >> 16) & 0xFF) * tr + 127) / 255;
      const std::uint32_t g = (((px >> 8) & 0xFF) * tg + 127) / 255;
      const std::uint32_t b = ((px & 0xFF) * tb + 127) / 255;
      row[x] = (px & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
  }
  // Pairs with the flush above: cairo must finish its own drawing before the pixels are touched
  // directly, and be told afterwards that they changed.
  cairo_surface_mark_dirty(surface);
}

// One unscaled cell is as cheap as copying a composed picture.
bool NeedsComposing(const ImageDraw& d) {
  // Fade and tint are not asked about, because Draw applies them to the composed copy as well as
  // to the original.
  const bool sameSize = RectWidth(d.dest) == RectWidth(d.source) && RectHeight(d.dest) == RectHeight(d.source);
  const bool corners = d.sourceCorner.left > 0 || d.sourceCorner.top > 0 || d.sourceCorner.right > 0 ||
                       d.sourceCorner.bottom > 0 || d.destCorner.left > 0 || d.destCorner.top > 0 ||
                       d.destCorner.right > 0 || d.destCorner.bottom > 0;
  return !sameSize || corners || d.hole || d.tiledX || d.tiledY;
}

}  // namespace

void ImageDrawer::Draw(cairo_t* cr, const ImageRef& image, const ImageDraw& draw, ImageCache* cache) {
  if (!image || IsEmptyRect(draw.dest) || IsEmptyRect(draw.source)) return;
  ImageRef picture = image;
  ImageDraw plain = draw;
  if (cache && NeedsComposing(draw)) {
    // A null result, from a target too large to keep or a surface that could not be made, leaves
    // picture and plain as they were, and the original is drawn cell by cell.
    if (ImageRef composed = Compose(image, draw, *cache)) {
      picture = composed;
      // Starts from an empty ImageDraw because corners, hole and tiling are already in the copy;
      // keeping them would slice it a second time.
      plain = ImageDraw{};
      plain.dest = draw.dest;
      plain.source = RECT{0, 0, composed.Width(), composed.Height()};
      plain.fade = draw.fade;
      plain.tint = draw.tint;
    }
  }
  // A tint replaces the plain drawing: just the tinted pixels are laid over the target. Without
  // one, fade becomes the alpha, 51 giving 51 / 255 = 0.2.
  if (plain.tint && cache) DrawTintedCached(cr, picture, plain, *cache);
  else if (plain.tint) DrawTinted(cr, picture.Surface(), plain);
  else DrawCells(cr, picture.Surface(), plain, std::clamp(plain.fade, 0, 255) / 255.0, !picture.HasAlpha());
}

ImageRef ImageDrawer::Compose(const ImageRef& image, const ImageDraw& draw, ImageCache& cache) {
  const LONG w = RectWidth(draw.dest);
  const LONG h = RectHeight(draw.dest);
  // Tested before any drawing, as AddComposed would refuse a copy of this size anyway.
  if (static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4 > ImageCache::kMaxComposedEntryBytes) return {};
  // The position in the target is left out, so equal buttons in different places share one copy.
  // The flags are packed as bits, hole with tiledY giving 1 + 4 = 5, and the last slot stays 0 for
  // untinted copies.
  const ImageCache::ComposedKey key{
      image.Surface(),
      {w, h, draw.source.left, draw.source.top, draw.source.right, draw.source.bottom, draw.sourceCorner.left,
       draw.sourceCorner.top, draw.sourceCorner.right, draw.sourceCorner.bottom, draw.destCorner.left,
       draw.destCorner.top, draw.destCorner.right, draw.destCorner.bottom,
       (draw.hole ? 1 : 0) | (draw.tiledX ? 2 : 0) | (draw.tiledY ? 4 : 0), 0}};
  if (ImageRef found = cache.FindComposed(key)) return found;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return {};
  }
  cairo_t* cr = cairo_create(surface);
  ImageDraw atOrigin = draw;
  // Moving the target to the origin leaves the slices alone, since the corners are insets and not
  // positions.
  atOrigin.dest = RECT{0, 0, w, h};
  DrawCells(cr, image.Surface(), atOrigin, 1.0, false);
  cairo_destroy(cr);
  // A hole, or slices that leave a band empty, make the copy partly transparent even of an
  // opaque picture: only the pixels tell.
  ImageRef composed(surface, image.HasAlpha() || !AllPixelsOpaque(surface));
  // The reference returned is counted on its own, so the copy can be drawn even if the cache
  // declines it or drops it later.
  cache.AddComposed(key, image, composed);
  return composed;
}

void ImageDrawer::DrawCells(cairo_t* cr, cairo_surface_t* picture, const ImageDraw& draw, double alpha, bool opaque) {
  if (alpha <= 0.0) return;
  // Source and target are sliced with their own insets, band by band. A source of 0 to 30 with
  // corners of 10 has edges 0, 10, 20, 30; a target of 0 to 100 has 0, 10, 90, 100, so the middle
  // stretches from 10 to 80 pixels.
  const Edges sx = SliceEdges(draw.source.left, draw.source.right, draw.sourceCorner.left, draw.sourceCorner.right);
  const Edges sy = SliceEdges(draw.source.top, draw.source.bottom, draw.sourceCorner.top, draw.sourceCorner.bottom);
  const Edges dx = SliceEdges(draw.dest.left, draw.dest.right, draw.destCorner.left, draw.destCorner.right);
  const Edges dy = SliceEdges(draw.dest.top, draw.dest.bottom, draw.destCorner.top, draw.destCorner.bottom);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const bool middle = row == 1 && col == 1;
      // Skipping the cell leaves whatever the target held there; on a fresh layer that is
      // transparency.
      if (middle && draw.hole) continue;
      RECT src{sx.v[col], sy.v[row], sx.v[col + 1], sy.v[row + 1]};
      RECT dst{dx.v[col], dy.v[row], dx.v[col + 1], dy.v[row + 1]};
      // Corners keep their size; the middle band of each axis tiles when asked.
      DrawCell(cr, picture, src, dst, draw.tiledX && col == 1, draw.tiledY && row == 1, alpha, opaque);
    }
  }
}

void ImageDrawer::DrawTintedCached(cairo_t* cr, const ImageRef& picture, const ImageDraw& draw, ImageCache& cache) {
  // Level and fade multiply: 102 and 51 give 0.4 * 0.2 = 0.08. Neither is in the key, so an
  // animation that changes just these reuses one tinted copy.
  const double alpha = std::clamp(draw.tint->level, 0, 255) / 255.0 * std::clamp(draw.fade, 0, 255) / 255.0;
  if (alpha <= 0.0) return;
  const LONG w = RectWidth(draw.dest);
  const LONG h = RectHeight(draw.dest);
  // The colour sits above every value a COLORREF can take, so no untinted key can match.
  const ImageCache::ComposedKey key{
      picture.Surface(),
      {w, h, draw.source.left, draw.source.top, draw.source.right, draw.source.bottom, draw.sourceCorner.left,
       draw.sourceCorner.top, draw.sourceCorner.right, draw.sourceCorner.bottom, draw.destCorner.left,
       draw.destCorner.top, draw.destCorner.right, draw.destCorner.bottom,
       (draw.hole ? 1 : 0) | (draw.tiledX ? 2 : 0) | (draw.tiledY ? 4 : 0),
       (1L << 32) | static_cast<long>(draw.tint->colour & 0xFFFFFFu)}};
  ImageRef tinted = cache.FindTinted(key);
  if (!tinted) {
    // AddTinted would not keep a layer this large, so DrawTinted is used, which builds one for the
    // visible part alone.
    if (static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4 > ImageCache::kMaxTintedBytes / 16) {
      DrawTinted(cr, picture.Surface(), draw);
      return;
    }
    cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(layer) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(layer);
      return;
    }
    cairo_t* lc = cairo_create(layer);
    ImageDraw atOrigin = draw;
    atOrigin.dest = RECT{0, 0, w, h};
    // The layer is drawn at full strength and faded when painted, so the cached copy suits every
    // alpha.
    DrawCells(lc, picture.Surface(), atOrigin, 1.0, false);
    cairo_destroy(lc);
    Modulate(layer, draw.tint->colour);
    tinted = ImageRef(layer, true);
    cache.AddTinted(key, picture, tinted);
  }
  cairo_save(cr);
  // Outside its own pixels a surface source is transparent, so the unclipped paint below changes
  // nothing beyond dest.
  cairo_set_source_surface(cr, tinted.Surface(), draw.dest.left, draw.dest.top);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

void ImageDrawer::DrawTinted(cairo_t* cr, cairo_surface_t* picture, const ImageDraw& draw) {
  const double alpha = std::clamp(draw.tint->level, 0, 255) / 255.0 * std::clamp(draw.fade, 0, 255) / 255.0;
  if (alpha <= 0.0) return;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  // Rounded outwards so that partly covered pixels are included: an extent of 10.3 to 50.2 becomes
  // 10 to 51.
  RECT clip{static_cast<LONG>(std::floor(x1)), static_cast<LONG>(std::floor(y1)), static_cast<LONG>(std::ceil(x2)),
            static_cast<LONG>(std::ceil(y2))};
  RECT area{};
  if (!IntersectRects(area, clip, draw.dest)) return;
  cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, RectWidth(area), RectHeight(area));
  if (cairo_surface_status(layer) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(layer);
    return;
  }
  cairo_t* lc = cairo_create(layer);
  // Lets DrawCells keep using target coordinates: with area.left at 40, target column 40 falls on
  // column 0 of the layer. The slices are still worked out from the full dest, so clipping does
  // not shift them.
  cairo_translate(lc, -area.left, -area.top);
  DrawCells(lc, picture, draw, 1.0, false);
  cairo_destroy(lc);
  Modulate(layer, draw.tint->colour);
  cairo_save(cr);
  cairo_set_source_surface(cr, layer, area.left, area.top);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
  cairo_surface_destroy(layer);
}

}  // namespace corvane::render
