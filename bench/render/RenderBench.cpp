// What one frame of the main window (800 x 572) costs to draw: 200 image descriptions and 100
// texts, as a busy device page repaints them. The pictures are drawn with cairo at set-up.

#include "platform/ui/render/CRenderEngine.h"
#include "platform/ui/render/RenderContext.h"
#include "platform/ui/render/RenderTarget.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using corvane::render::FontChoice;
using corvane::render::RenderContext;
using corvane::render::RenderTarget;

// The layout below is fitted to this size: 20 image columns of 40 and 5 text columns of 160 both
// span exactly 800, and the last text row ends at 19 * 28 + 24 = 556, inside 572.
constexpr int kWidth = 800;
constexpr int kHeight = 572;
constexpr int kImages = 200;
constexpr int kTexts = 100;

// Fills the picture with one opaque colour and strokes a half-transparent white outline near its
// edge. A failed write aborts, so no benchmark goes on to time a frame whose pictures are missing.
void WritePicture(const std::string& path, int w, int h, double r, double g, double b) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, r, g, b, 1);
  cairo_paint(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
  cairo_rectangle(cr, 2, 2, w - 4, h - 4);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  cairo_destroy(cr);
  if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) std::abort();
  cairo_surface_destroy(s);
}

struct Frame {
  Frame() {
    std::string pattern = (std::filesystem::temp_directory_path() / "render-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's writable buffer, and
    // the result is the real folder name.
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    WritePicture(folder + "/button.png", 90, 30, 0.2, 0.3, 0.4);
    WritePicture(folder + "/key.png", 40, 40, 0.3, 0.3, 0.3);
    WritePicture(folder + "/light.png", 40, 40, 1, 1, 1);
    WritePicture(folder + "/states.png", 120, 30, 0.1, 0.5, 0.7);
    target = std::move(RenderTarget::Create(kWidth, kHeight)).Value();
    context = std::make_unique<RenderContext>(target.get());
    context->SetResourcePath(std::wstring(folder.begin(), folder.end()));
    const wchar_t* descriptions[] = {
        L"file='button.png' corner='4,4,4,4'",
        L"file='key.png'",
        L"file='states.png' source='30,0,60,30'",
        L"file='button.png' corner='4,4,4,4' hole='true' fade='200'",
    };
    for (int i = 0; i < kImages; ++i) {
      const LONG x = (i % 20) * 40;
      const LONG y = (i / 20) * 52;
      // Item 47 lands in column 7, row 2, at (280, 104), and takes description 3. Every fifth item
      // is lit and its description goes unused; that removes 10 of each description's 50, leaving
      // 40 of each and 40 lit.
      items.push_back({RECT{x, y, x + 38, y + 36}, descriptions[i % 4], i % 5 == 0});
    }
    for (int i = 0; i < kTexts; ++i) {
      const LONG x = (i % 5) * 160;
      const LONG y = (i / 5) * 28;
      texts.push_back({RECT{x, y, x + 150, y + 24}, L"Profile " + std::to_wstring(i) + L" lighting and keys"});
    }
  }
  ~Frame() {
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing, which a destructor
    // must not do.
    std::filesystem::remove_all(folder, ec);
  }

  void Draw() {
    HDC dc = context->Dc();
    const RECT all = target->Bounds();
    // Clearing first gives each repaint the same background, so translucent drawing does not build
    // up from one frame to the next.
    target->Clear(0xFF1E1F24);
    for (const Item& item : items) {
      if (item.lit) {
        CRenderEngine::DrawImageString(dc, item.rc, all, L"light.png", nullptr, 0x0000A0FF, 200, true);
      } else {
        CRenderEngine::DrawImageString(dc, item.rc, all, item.description);
      }
    }
    for (auto& text : texts) {
      // A copy, so the stored layout stays the same for every frame whatever the call does with
      // its rectangle.
      RECT rc = text.rc;
      CRenderEngine::DrawTextW(dc, rc, text.text.c_str(), 0xFFE0E0E0, font, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
    // Completes any drawing cairo still has pending, so that its cost falls inside the timed call.
    cairo_surface_flush(target->Surface());
  }

  struct Item {
    RECT rc;
    // Not owned: it points at a string literal, which outlives the constructor's local array.
    const wchar_t* description;
    bool lit;
  };
  struct Text {
    RECT rc;
    std::wstring text;
  };
  std::string folder;
  std::unique_ptr<RenderTarget> target;
  // Built on a raw pointer to the target, so it must stay declared after it: members are destroyed
  // in reverse order and the context goes first.
  std::unique_ptr<RenderContext> context;
  std::vector<Item> items;
  std::vector<Text> texts;
  FontChoice font;
};

void BM_Render_Frame(benchmark::State& state) {
  Frame frame;
  frame.Draw();  // the pictures are loaded once, as a running window has them cached
  for (auto _ : state) frame.Draw();
  state.SetItemsProcessed(state.iterations() * (kImages + kTexts));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Render_Frame)->Unit(benchmark::kMillisecond);

void BM_Render_ImagesOnly(benchmark::State& state) {
  Frame frame;
  // Draw still clears and flushes with no texts, so that fixed cost is in this result and in the
  // texts-only one, and the two do not add up exactly to a full frame.
  frame.texts.clear();
  frame.Draw();
  for (auto _ : state) frame.Draw();
  state.SetItemsProcessed(state.iterations() * kImages);
}
BENCHMARK(BM_Render_ImagesOnly)->Unit(benchmark::kMillisecond);

void BM_Render_TextsOnly(benchmark::State& state) {
  Frame frame;
  frame.items.clear();
  frame.Draw();
  for (auto _ : state) frame.Draw();
  state.SetItemsProcessed(state.iterations() * kTexts);
}
BENCHMARK(BM_Render_TextsOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
