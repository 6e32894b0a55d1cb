/*
 * Checks the drawing surface itself: which sizes it accepts, how nested clips combine, how pixels
 * are read back and how a frame is written as PNG. Most tests draw through cairo on a Canvas,
 * which starts out black, and then look at single pixels, so black means that nothing was drawn
 * there.
 */
#include "platform/ui/render/RenderTarget.h"

#include "platform/ui/render/PngLoader.h"
#include "tests/platform/ui/render/RenderTestSupport.h"

#include <gtest/gtest.h>

namespace corvane::render {
namespace {

using namespace corvane::render::testing;

TEST(RenderTarget, RefusesSizesOutOfRange) {
  struct Row {
    const char* name;
    int width;
    int height;
    bool ok;
  };
  const Row rows[] = {
      {"zero width", 0, 10, false},
      {"negative height", 10, -1, false},
      {"one past the limit", RenderTarget::kMaxSide + 1, 1, false},
      {"one pixel", 1, 1, true},
      {"main window", 800, 572, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto target = RenderTarget::Create(row.width, row.height);
    EXPECT_EQ(target.IsOk(), row.ok);
    if (target) {
      EXPECT_EQ(target.Value()->Width(), row.width);
    }
  }
}

// Each ClipGuard limits drawing until its scope ends, and an inner one can only narrow the outer:
// 10 to 60 and 40 to 90 leave 40 to 60.
TEST(RenderTarget, ClipStackNarrowsAndRestores) {
  Canvas canvas(100, 100);
  RenderTarget& t = *canvas.target;
  {
    ClipGuard outer(t, RECT{10, 10, 60, 60});
    {
      ClipGuard inner(t, RECT{40, 40, 90, 90});
      EXPECT_TRUE(RectEqualsForTest(t.ClipRect(), RECT{40, 40, 60, 60}));
      // Fills the whole canvas on purpose, so that the clip alone decides where red appears.
      FillRect(t.Cairo(), 0, 0, 100, 100, kRed);
    }
    EXPECT_TRUE(RectEqualsForTest(t.ClipRect(), RECT{10, 10, 60, 60}));
    // Asks for 0 to 30 but starts at 10 because of the outer clip, which is why (20, 20) is green
    // and (5, 5) stays black.
    FillRect(t.Cairo(), 0, 0, 30, 30, kGreen);
  }
  EXPECT_EQ(t.ClipDepth(), 0u);
  t.PopClip();  // one too many is harmless
  // This corner lies outside both earlier clips, so blue here shows that the extra pop left
  // drawing unrestricted.
  FillRect(t.Cairo(), 95, 95, 5, 5, kBlue);

  EXPECT_EQ(canvas.At(45, 45), kRed);
  EXPECT_EQ(canvas.At(65, 65), kBlack);  // inside the inner clip, outside the outer
  EXPECT_EQ(canvas.At(35, 35), kBlack);  // before the inner clip was pushed nothing drew here
  EXPECT_EQ(canvas.At(20, 20), kGreen);
  EXPECT_EQ(canvas.At(5, 5), kBlack);
  EXPECT_EQ(canvas.At(97, 97), kBlue);
}

TEST(RenderTarget, PixelReadsStraightAlphaAndNothingOutside) {
  Canvas canvas(10, 10);
  canvas.target->Clear(0x80FF0000);
  DWORD px = canvas.At(3, 3);
  EXPECT_EQ(px >> 24, 0x80u);
  // The surface holds colours multiplied by alpha. Dividing again can lose a little to rounding,
  // so red may come back slightly below FF.
  EXPECT_GE((px >> 16) & 0xFF, 0xFDu);
  EXPECT_EQ(canvas.At(-1, 0), 0u);
  EXPECT_EQ(canvas.At(10, 0), 0u);
}

TEST(RenderTarget, WritesPngThatReadsBack) {
  ScratchFolder folder;
  Canvas canvas(30, 20);
  FillRect(canvas.target->Cairo(), 0, 0, 15, 20, kRed);
  ASSERT_TRUE(WritePng(*canvas.target, folder.File("frame.png")).IsOk());
  auto image = PngLoader::LoadFile(folder.File("frame.png"));
  ASSERT_TRUE(image.IsOk());
  EXPECT_EQ(image.Value().Width(), 30);
  EXPECT_EQ(image.Value().Height(), 20);

  // The writer does not create folders; a missing one is an IoError.
  EXPECT_EQ(WritePng(*canvas.target, folder.File("no-such-folder/frame.png")).Code(), ErrorCode::IoError);
}

}  // namespace
}  // namespace corvane::render
