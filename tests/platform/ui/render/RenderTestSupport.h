#pragma once
// Shared pieces of the drawing tests: a scratch folder, pictures drawn with cairo and written as
// PNG files, and pixel counting.

#include "platform/os/TextConvert.h"
#include "platform/ui/render/RenderContext.h"
#include "platform/ui/render/RenderTarget.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace corvane::render::testing {

inline constexpr DWORD kRed = 0xFFFF0000;
inline constexpr DWORD kGreen = 0xFF00FF00;
inline constexpr DWORD kBlue = 0xFF0000FF;
inline constexpr DWORD kWhite = 0xFFFFFFFF;
inline constexpr DWORD kBlack = 0xFF000000;
inline constexpr DWORD kMagenta = 0xFFFF00FF;

// A folder of its own below the test's temporary folder, removed afterwards.
class ScratchFolder {
public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "render-test-XXXXXX").string();
    m_path = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

inline void FillRect(cairo_t* cr, double x, double y, double w, double h, DWORD argb) {
  Rgba c = FromArgb(argb);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// Draws a width x height picture with paint and writes it as a PNG file.
inline void WritePicture(const std::string& path, int width, int height, const std::function<void(cairo_t*)>& paint) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(s);
  paint(cr);
  cairo_destroy(cr);
  ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
}

// 20 x 20 in four 10 x 10 quarters: red, green above blue, white.
inline void WriteQuarters(const std::string& path) {
  WritePicture(path, 20, 20, [](cairo_t* cr) {
    FillRect(cr, 0, 0, 10, 10, kRed);
    FillRect(cr, 10, 0, 10, 10, kGreen);
    FillRect(cr, 0, 10, 10, 10, kBlue);
    FillRect(cr, 10, 10, 10, 10, kWhite);
  });
}

inline void WriteSolid(const std::string& path, int width, int height, DWORD argb) {
  WritePicture(path, width, height, [&](cairo_t* cr) { FillRect(cr, 0, 0, width, height, argb); });
}

// A target cleared to black with a context whose images come from folder.
struct Canvas {
  explicit Canvas(int width = 200, int height = 100, const std::string& folder = {}) {
    auto created = RenderTarget::Create(width, height);
    EXPECT_TRUE(created.IsOk());
    target = std::move(created).Value();
    target->Clear(kBlack);
    context = std::make_unique<RenderContext>(target.get());
    if (!folder.empty()) context->SetResourcePath(std::wstring(folder.begin(), folder.end()));
  }
  HDC Dc() { return context->Dc(); }
  DWORD At(int x, int y) const { return target->Pixel(x, y); }

  std::unique_ptr<RenderTarget> target;
  std::unique_ptr<RenderContext> context;
};

// Pixels of rc that differ from background.
inline int CountInk(const RenderTarget& target, const RECT& rc, DWORD background = kBlack) {
  int count = 0;
  for (LONG y = rc.top; y < rc.bottom; ++y) {
    for (LONG x = rc.left; x < rc.right; ++x) count += target.Pixel(x, y) != background ? 1 : 0;
  }
  return count;
}

// Leftmost and rightmost columns with ink; -1 when none.
inline std::pair<int, int> InkColumns(const RenderTarget& target, const RECT& rc, DWORD background = kBlack) {
  int first = -1;
  int last = -1;
  for (LONG x = rc.left; x < rc.right; ++x) {
    for (LONG y = rc.top; y < rc.bottom; ++y) {
      if (target.Pixel(x, y) != background) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  }
  return {first, last};
}

inline std::pair<int, int> InkRows(const RenderTarget& target, const RECT& rc, DWORD background = kBlack) {
  int first = -1;
  int last = -1;
  for (LONG y = rc.top; y < rc.bottom; ++y) {
    for (LONG x = rc.left; x < rc.right; ++x) {
      if (target.Pixel(x, y) != background) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  return {first, last};
}

}  // namespace corvane::render::testing

namespace corvane::render::testing {
inline bool RectEqualsForTest(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace corvane::render::testing
