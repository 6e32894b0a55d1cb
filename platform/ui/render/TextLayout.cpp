#include "platform/ui/render/TextLayout.h"

#include "platform/os/TextConvert.h"
#include "platform/ui/render/PrivateFonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace corvane::render {
namespace {

struct PangoContextDeleter {
  void operator()(PangoContext* c) const { g_object_unref(c); }
};
struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
struct FontDescriptionDeleter {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct AttrListDeleter {
  void operator()(PangoAttrList* a) const { pango_attr_list_unref(a); }
};

// One pango context per thread; it is rebuilt when the process's private fonts change.
PangoContext* ThreadContext() {
  // fontconfig is loaded here, before pango would load it on a thread of its own.
  static const bool initialised = FcInit() == FcTrue;
  (void)initialised;
  thread_local std::unique_ptr<PangoContext, PangoContextDeleter> context;
  thread_local std::uint64_t generation = 0;
  const std::uint64_t now = PrivateFonts::Generation();
  if (!context || generation != now) {
    context.reset();
    if (generation != now) pango_cairo_font_map_set_default(nullptr);
    PangoFontMap* map = pango_cairo_font_map_get_default();
    context.reset(pango_font_map_create_context(map));
    generation = now;
  }
  return context.get();
}

std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> Describe(const FontChoice& font, double scale) {
  std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> d(pango_font_description_new());
  const std::string face = os::WideToUtf8(font.face.empty() ? std::wstring(L"DejaVu Sans") : font.face);
  pango_font_description_set_family(d.get(), face.c_str());
  const double px = std::clamp((font.size <= 0 ? 12 : font.size) * scale, 1.0, 512.0);
  pango_font_description_set_absolute_size(d.get(), px * PANGO_SCALE);
  pango_font_description_set_weight(d.get(), font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d.get(), font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

guint16 Channel16(DWORD argb, int shift) { return static_cast<guint16>(((argb >> shift) & 0xFF) * 257); }

void Insert(PangoAttrList* list, PangoAttribute* attr, std::size_t start, std::size_t end) {
  attr->start_index = static_cast<guint>(start);
  attr->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, attr);
}

struct Prepared {
  std::string utf8;
  std::unique_ptr<PangoAttrList, AttrListDeleter> attrs{pango_attr_list_new()};
};

std::wstring SingleLine(std::wstring_view text, UINT style) {
  std::wstring s(text.substr(0, TextLayout::kMaxLength));
  if (style & DT_SINGLELINE) std::replace_if(s.begin(), s.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
  return s;
}

void AddRun(Prepared& out, RenderContext& context, const HtmlRun& run, UINT style) {
  const std::string piece = os::WideToUtf8(SingleLine(run.text, style));
  const std::size_t start = out.utf8.size();
  out.utf8 += piece;
  const std::size_t end = out.utf8.size();
  if (start == end) return;
  if (run.bold) Insert(out.attrs.get(), pango_attr_weight_new(PANGO_WEIGHT_BOLD), start, end);
  if (run.italic) Insert(out.attrs.get(), pango_attr_style_new(PANGO_STYLE_ITALIC), start, end);
  if (run.underline) Insert(out.attrs.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
  std::optional<DWORD> colour = run.colour;
  if (run.link && !colour) colour = context.LinkColor();
  if (colour) {
    const DWORD c = OpaqueIfNoAlpha(*colour);
    Insert(out.attrs.get(), pango_attr_foreground_new(Channel16(c, 16), Channel16(c, 8), Channel16(c, 0)), start, end);
    Insert(out.attrs.get(), pango_attr_foreground_alpha_new(Channel16(c, 24)), start, end);
  }
  if (run.font) {
    if (auto font = context.LookupFont(*run.font)) {
      auto d = Describe(*font, context.DpiScale());
      Insert(out.attrs.get(), pango_attr_font_desc_new(d.get()), start, end);
      if (font->underline) Insert(out.attrs.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
    }
  }
}

using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The glyph coverage of a layout at one sub-pixel phase of its origin, so a label drawn again
// is one composite instead of shaping and rasterising its glyphs.
struct Coverage {
  int phase = 0;           // the origin's fraction of a pixel, in 1/256
  SurfacePtr mask;         // null when the coverage cannot stand in for the glyphs
  int left = 0, top = 0;   // the mask's place relative to the origin's whole pixel
};

struct Built {
  LayoutPtr layout;
  PangoRectangle logical{};
  bool widthSet = false;
  int draws = 0;
  std::vector<Coverage> coverages;
};

Built Build(RenderContext& context, const RECT& rc, const Prepared& text, const FontChoice& font, UINT style) {
  PangoContext* pc = ThreadContext();
  if (RenderTarget* target = context.Target()) pango_cairo_update_context(target->Cairo(), pc);
  Built built;
  built.layout.reset(pango_layout_new(pc));
  PangoLayout* layout = built.layout.get();
  pango_layout_set_text(layout, text.utf8.data(), static_cast<int>(text.utf8.size()));
  auto description = Describe(font, context.DpiScale());
  pango_layout_set_font_description(layout, description.get());
  if (font.underline) {
    PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    u->start_index = 0;
    u->end_index = PANGO_ATTR_INDEX_TO_TEXT_END;
    pango_attr_list_insert_before(text.attrs.get(), u);
  }
  pango_layout_set_attributes(layout, text.attrs.get());

  const int width = std::max<LONG>(0, RectWidth(rc));
  const int height = std::max<LONG>(0, RectHeight(rc));
  const bool single = style & DT_SINGLELINE;
  const bool wrap = (style & DT_WORDBREAK) && !single;
  const bool ellipsis = style & DT_END_ELLIPSIS;
  built.widthSet = (wrap || ellipsis) && width > 0;
  if (built.widthSet) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (ellipsis) {
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      // Wrapped text keeps the lines that fit and ends the last one with the ellipsis.
      pango_layout_set_height(layout, wrap ? height * PANGO_SCALE : -1);
    }
  }
  const PangoAlignment align =
      (style & DT_CENTER) ? PANGO_ALIGN_CENTER : (style & DT_RIGHT) ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
  pango_layout_set_alignment(layout, align);
  pango_layout_get_pixel_extents(layout, nullptr, &built.logical);
  return built;
}

// Laid-out plain texts of this thread: a window repaints the same labels again and again.
class LayoutCache {
public:
  static constexpr std::size_t kMaxEntries = 1024;

  static LayoutCache& ForThread() {
    thread_local LayoutCache cache;
    return cache;
  }

  // Coverage masks share one budget; past it texts are drawn glyph by glyph.
  static constexpr std::size_t kMaxCoverageBytes = 8u * 1024u * 1024u;

  Built* Find(const std::string& key) {
    if (m_generation != PrivateFonts::Generation()) {
      m_entries.clear();
      m_generation = PrivateFonts::Generation();
    }
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second;
  }
  Built& Add(std::string key, Built built) {
    if (m_entries.size() >= kMaxEntries) {
      m_entries.clear();
      m_coverageBytes = 0;
    }
    return m_entries.insert_or_assign(std::move(key), std::move(built)).first->second;
  }
  bool TakeCoverageBytes(std::size_t bytes) {
    if (m_coverageBytes + bytes > kMaxCoverageBytes) return false;
    m_coverageBytes += bytes;
    return true;
  }

private:
  std::unordered_map<std::string, Built> m_entries;
  std::uint64_t m_generation = 0;
  std::size_t m_coverageBytes = 0;
};

thread_local TextLayout::Counters t_counters;

// Glyphs drawn in white onto a clear surface, at (x, y).
void ShowWhite(cairo_surface_t* surface, PangoLayout* layout, double x, double y) {
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_destroy(cr);
}

// The coverage of the layout with its origin at phase / 256 of a pixel, or no mask when its
// composite would not give the very pixels the glyphs give (sub-pixel glyphs, for one).
Coverage MakeCoverage(const Built& built, int phase, LayoutCache& cache) {
  Coverage c;
  c.phase = phase;
  PangoRectangle ink{};
  pango_layout_get_pixel_extents(built.layout.get(), &ink, nullptr);
  // Antialiasing may reach a pixel past the ink extents.
  constexpr int kPad = 2;
  c.left = ink.x - kPad;
  c.top = ink.y - kPad;
  const int w = ink.width + 2 * kPad + 1;
  const int h = ink.height + 2 * kPad + 1;
  if (ink.width <= 0 || ink.height <= 0 || w > 4096 || h > 4096) return c;
  if (!cache.TakeCoverageBytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 5)) return c;
  const double x = phase / 256.0 - c.left;
  const double y = -c.top;
  SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
  SurfacePtr direct(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  SurfacePtr composed(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  for (cairo_surface_t* s : {mask.get(), direct.get(), composed.get()}) {
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return c;
  }
  cairo_t* mc = cairo_create(mask.get());
  cairo_move_to(mc, x, y);
  pango_cairo_show_layout(mc, built.layout.get());
  cairo_destroy(mc);
  ShowWhite(direct.get(), built.layout.get(), x, y);
  cairo_t* cc = cairo_create(composed.get());
  cairo_set_source_rgba(cc, 1, 1, 1, 1);
  cairo_mask_surface(cc, mask.get(), 0, 0);
  cairo_destroy(cc);
  for (cairo_surface_t* s : {mask.get(), direct.get(), composed.get()}) cairo_surface_flush(s);
  const int stride = cairo_image_surface_get_stride(direct.get());
  if (std::memcmp(cairo_image_surface_get_data(direct.get()), cairo_image_surface_get_data(composed.get()),
                  static_cast<std::size_t>(stride) * static_cast<std::size_t>(h)) == 0) {
    c.mask = std::move(mask);
  }
  return c;
}

// The coverage to draw with, once a layout is drawn a second time at the same phase.
const Coverage* CoverageFor(Built& built, double x, LayoutCache& cache) {
  const int phase = static_cast<int>(std::lround((x - std::floor(x)) * 256.0));
  if (phase >= 256) return nullptr;
  for (const Coverage& c : built.coverages) {
    if (c.phase == phase) return c.mask ? &c : nullptr;
  }
  if (++built.draws < 2 || built.coverages.size() >= 4) return nullptr;
  ++t_counters.coveragesMade;
  built.coverages.push_back(MakeCoverage(built, phase, cache));
  return built.coverages.back().mask ? &built.coverages.back() : nullptr;
}

// Everything the layout depends on: the text, the font at its pixel size, the flags and the
// rectangle's size.
std::string KeyOf(const RenderContext& context, const RECT& rc, const std::string& utf8, const FontChoice& font,
                  UINT style) {
  std::string key = utf8;
  key.push_back('\0');
  key += os::WideToUtf8(font.face);
  key.push_back('\0');
  const int values[] = {static_cast<int>(std::lround(font.size * context.DpiScale() * 64)),
                        (font.bold ? 1 : 0) | (font.underline ? 2 : 0) | (font.italic ? 4 : 0),
                        static_cast<int>(style & ~(DT_CALCRECT | DT_VCENTER | DT_BOTTOM | DT_NOCLIP)),
                        static_cast<int>(RectWidth(rc)), static_cast<int>(RectHeight(rc))};
  key.append(reinterpret_cast<const char*>(values), sizeof values);
  return key;
}

int Show(RenderContext& context, RECT& rc, Built& built, DWORD argb, UINT style, bool empty, LayoutCache* cache) {
  const PangoRectangle& logical = built.logical;
  if (style & DT_CALCRECT) {
    rc.right = rc.left + (built.widthSet ? std::min<int>(RectWidth(rc), logical.width) : logical.width);
    rc.bottom = rc.top + logical.height;
    return logical.height;
  }
  RenderTarget* target = context.Target();
  if (!target || empty) return 0;
  const int width = std::max<LONG>(0, RectWidth(rc));
  const int height = std::max<LONG>(0, RectHeight(rc));
  double x = rc.left;
  if (!built.widthSet) {
    if (style & DT_CENTER) x += (width - logical.width) / 2.0;
    else if (style & DT_RIGHT) x += width - logical.width;
    x -= logical.x;
  }
  double y = rc.top;
  if (style & DT_VCENTER) y += std::floor((height - logical.height) / 2.0);
  else if (style & DT_BOTTOM) y += height - logical.height;

  cairo_t* cr = target->Cairo();
  SaveGuard save(cr);
  if (!(style & DT_NOCLIP)) {
    cairo_rectangle(cr, rc.left, rc.top, width, height);
    cairo_clip(cr);
  }
  const Rgba c = FromArgb(OpaqueIfNoAlpha(argb));
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  const Coverage* coverage = cache ? CoverageFor(built, x, *cache) : nullptr;
  if (coverage) {
    ++t_counters.coverageDraws;
    cairo_mask_surface(cr, coverage->mask.get(), std::floor(x) + coverage->left, y + coverage->top);
    return logical.height;
  }
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, built.layout.get());
  return logical.height;
}

}  // namespace

int TextLayout::Draw(RenderContext& context, RECT& rc, std::wstring_view text, DWORD argb, const FontChoice& font,
                     UINT style) {
  if (!context.Target() && !(style & DT_CALCRECT)) return 0;
  Prepared prepared;
  prepared.utf8 = os::WideToUtf8(SingleLine(text, style));
  std::string key = KeyOf(context, rc, prepared.utf8, font, style);
  LayoutCache& cache = LayoutCache::ForThread();
  Built* built = cache.Find(key);
  if (!built) built = &cache.Add(std::move(key), Build(context, rc, prepared, font, style));
  return Show(context, rc, *built, argb, style, prepared.utf8.empty(), &cache);
}

int TextLayout::DrawRuns(RenderContext& context, RECT& rc, const std::vector<HtmlRun>& runs, DWORD argb,
                         const FontChoice& font, UINT style) {
  if (!context.Target() && !(style & DT_CALCRECT)) return 0;
  Prepared prepared;
  for (const HtmlRun& run : runs) AddRun(prepared, context, run, style);
  Built built = Build(context, rc, prepared, font, style);
  return Show(context, rc, built, argb, style, prepared.utf8.empty(), nullptr);
}

TextLayout::Counters TextLayout::ThreadCounters() { return t_counters; }

}  // namespace corvane::render

// Sanitizer builds of every program that draws text. pango matches fonts and starts fontconfig
// on threads of its own and waits for them through glib's futex locks, which the thread checker
// cannot see, so it reports races inside fontconfig and glib; fontconfig's caches live until
// the process ends and the leak checker would report them at exit. Only what happens inside
// those libraries is excused: a layout or surface we forget to free is still reported, and so
// is any race with a frame of our own only.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\n"
         "race:libglib-2.0.so\n";
}
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
