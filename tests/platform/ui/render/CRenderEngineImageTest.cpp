/*
 * Draws pictures from description strings such as "file='q.png' dest='5,5,25,25'" onto a small
 * canvas and reads single pixels back to check placement, slicing, tiling, masking, fading,
 * tinting and caching. The fixture writes its PNG files into a scratch folder that the canvas
 * context resolves names against, so a test needs only a name and a rectangle. Most tests go
 * through CRenderEngine and the cache held by that context; two call ImageDrawer directly and
 * compare whole canvases between two ways of drawing one picture. Pixels stay on the canvas
 * between draws, so a test that draws twice in one place clears it first wherever the old pixels
 * could pass for the new ones.
 */
#include "platform/ui/render/CRenderEngine.h"

#include "platform/ui/render/ImageDrawer.h"
#include "tests/platform/ui/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::render {
namespace {

using namespace corvane::render::testing;

// Far larger than the 200 x 100 canvas, so a draw given this paint rectangle or clip is limited
// only by its item and the canvas.
constexpr RECT kAll{0, 0, 10000, 10000};

// The expected colours rest on q.png being 20 x 20 with 10-pixel quarters: red and green above,
// blue and white below. Changing a picture here changes the arithmetic behind the coordinates in
// the tests.
class CRenderEngineImageTest : public ::testing::Test {
protected:
  CRenderEngineImageTest() : canvas(200, 100, folder.Path()) {
    WriteQuarters(folder.File("q.png"));
    // 30 x 30: a red frame 5 pixels wide around green.
    WritePicture(folder.File("frame.png"), 30, 30, [](cairo_t* cr) {
      FillRect(cr, 0, 0, 30, 30, kRed);
      // Painted over the red, so the order matters: green covers 5 to 25 both ways and leaves red
      // at 0 to 5 and 25 to 30.
      FillRect(cr, 5, 5, 20, 20, kGreen);
    });
    // 10 x 10: left half red, right half green.
    WritePicture(folder.File("halves.png"), 10, 10, [](cairo_t* cr) {
      FillRect(cr, 0, 0, 5, 10, kRed);
      FillRect(cr, 5, 0, 5, 10, kGreen);
    });
    WriteSolid(folder.File("white.png"), 10, 10, kWhite);
  }

  // 24 x 16: a colour ramp across, with an 8 x 8 square of square colour in it.
  void WriteShade(const char* name, DWORD square) {
    WritePicture(folder.File(name), 24, 16, [square](cairo_t* cr) {
      // One column per step, with channels that stay within a byte: at x = 23 they are 230, 161
      // and 232. A wider ramp would overflow red from x = 26 on and spill into the alpha bits.
      for (int x = 0; x < 24; ++x) FillRect(cr, x, 0, 1, 16, 0xFF000000u | (x * 10u << 16) | (x * 7u << 8) | (255u - x));
      FillRect(cr, 4, 4, 8, 8, square);
    });
  }

  // Returns the engine's own result, which tells whether the description could be drawn, not
  // whether a pixel changed.
  bool Draw(const RECT& item, const wchar_t* description, const RECT& paint = kAll) {
    return CRenderEngine::DrawImageString(canvas.Dc(), item, paint, description);
  }

  // Must stay declared before canvas: members are initialised in declaration order, and the canvas
  // is built from this folder's path.
  ScratchFolder folder;
  Canvas canvas;
};

TEST_F(CRenderEngineImageTest, DrawsWholePictureAtItsPlaceAndStretches) {
  ASSERT_TRUE(Draw(RECT{10, 10, 30, 30}, L"q.png"));
  EXPECT_EQ(canvas.At(12, 12), kRed);
  // Drawn at its own size, so canvas (22, 12) is picture pixel (12, 2), in the green quarter.
  // Right and bottom edges are exclusive, which is why (29, 29) is painted and (30, 30) is not.
  EXPECT_EQ(canvas.At(22, 12), kGreen);
  EXPECT_EQ(canvas.At(12, 22), kBlue);
  EXPECT_EQ(canvas.At(29, 29), kWhite);
  EXPECT_EQ(canvas.At(9, 9), kBlack);
  EXPECT_EQ(canvas.At(30, 30), kBlack);

  // The bare name above and the file='...' form lead to the same picture. This one is doubled to
  // 40 x 40, so x = 135 falls on picture column 17.
  ASSERT_TRUE(Draw(RECT{100, 0, 140, 40}, L"file='q.png'"));
  EXPECT_EQ(canvas.At(105, 5), kRed);
  EXPECT_EQ(canvas.At(135, 5), kGreen);
  EXPECT_EQ(canvas.At(135, 35), kWhite);
}

TEST_F(CRenderEngineImageTest, DestIsRelativeToTheItemAndClippedToIt) {
  const RECT item{50, 10, 150, 90};
  ASSERT_TRUE(Draw(item, L"file='q.png' dest='5,5,25,25'"));
  // dest is added to the item's corner: 50 + 5 and 10 + 5 put the picture at 55, 15 to 75, 35.
  EXPECT_EQ(canvas.At(56, 16), kRed);
  EXPECT_EQ(canvas.At(74, 34), kWhite);
  EXPECT_EQ(canvas.At(54, 14), kBlack);
  EXPECT_EQ(canvas.At(76, 36), kBlack);

  // Right and bottom stop at the item: the picture is squeezed into what is left.
  canvas.target->Clear(kBlack);
  ASSERT_TRUE(Draw(item, L"file='q.png' dest='90,70,200,200'"));
  EXPECT_EQ(canvas.At(141, 81), kRed);
  // dest becomes 140, 80 to 250, 210 and is cut to 150, 90, leaving 10 x 10 for the whole picture.
  // Were it only clipped, the red quarter would be 55 pixels wide and this pixel would still be
  // red.
  EXPECT_EQ(canvas.At(149, 89), kWhite);
  EXPECT_EQ(canvas.At(151, 89), kBlack);
}

TEST_F(CRenderEngineImageTest, SourcePicksAWindowOfThePicture) {
  ASSERT_TRUE(Draw(RECT{0, 0, 20, 20}, L"file='q.png' source='10,0,20,10'"));
  EXPECT_EQ(canvas.At(0, 0), kGreen);
  // The outermost pixels are checked because scaling that sampled beyond the source window would
  // mix in the neighbouring quarters there.
  EXPECT_EQ(canvas.At(19, 19), kGreen);
  // A source running past the picture is cut at its edge.
  ASSERT_TRUE(Draw(RECT{40, 0, 50, 20}, L"file='q.png' source='10,10,50,50'"));
  EXPECT_EQ(canvas.At(45, 10), kWhite);
}

TEST_F(CRenderEngineImageTest, CornersKeepTheirSizeAndHoleLeavesTheMiddle) {
  ASSERT_TRUE(Draw(RECT{0, 0, 100, 60}, L"file='frame.png' corner='5,5,5,5'"));
  EXPECT_EQ(canvas.At(4, 4), kRed);
  EXPECT_EQ(canvas.At(50, 2), kRed);
  EXPECT_EQ(canvas.At(97, 30), kRed);
  EXPECT_EQ(canvas.At(6, 6), kGreen);
  // Plain stretching scales x by 100 / 30, so the 5-pixel frame would grow to almost 17 pixels and
  // cover x = 10. With corners it stays 5 wide and green runs from 5 to 95 across and 5 to 55
  // down.
  EXPECT_EQ(canvas.At(10, 30), kGreen) << "a stretched frame without corners would be red here";
  EXPECT_EQ(canvas.At(94, 54), kGreen);

  canvas.target->Clear(kBlack);
  ASSERT_TRUE(Draw(RECT{0, 0, 100, 60}, L"file='frame.png'"));
  EXPECT_EQ(canvas.At(10, 30), kRed);

  // Needed for the hole check: the draw before left green in the middle, and only a cleared canvas
  // can show that the middle was skipped.
  canvas.target->Clear(kBlack);
  ASSERT_TRUE(Draw(RECT{0, 0, 100, 60}, L"file='frame.png' corner='5,5,5,5' hole='true'"));
  EXPECT_EQ(canvas.At(2, 2), kRed);
  EXPECT_EQ(canvas.At(50, 30), kBlack);
}

TEST_F(CRenderEngineImageTest, SlicedPicturesAreComposedOncePerSizeAndStillFadeAndTint) {
  ImageCache& cache = canvas.context->Images();
  ASSERT_TRUE(Draw(RECT{0, 0, 100, 60}, L"file='frame.png' corner='5,5,5,5'"));
  const std::size_t once = cache.ComposedBytes();
  // One composed copy of the full target size at 4 bytes a pixel, 24000 bytes. The checks below
  // compare against this figure to see whether a draw added another copy.
  EXPECT_EQ(once, 100u * 60u * 4u);
  ASSERT_TRUE(Draw(RECT{100, 40, 200, 100}, L"file='frame.png' corner='5,5,5,5'"));
  EXPECT_EQ(cache.ComposedBytes(), once) << "same size elsewhere reuses it";
  EXPECT_EQ(canvas.At(104, 44), kRed);
  EXPECT_EQ(canvas.At(110, 70), kGreen);

  canvas.target->Clear(kBlack);
  ASSERT_TRUE(Draw(RECT{0, 0, 100, 60}, L"file='frame.png' corner='5,5,5,5' fade='128'"));
  EXPECT_NEAR(static_cast<int>((canvas.At(50, 30) >> 8) & 0xFF), 128, 2);
  EXPECT_EQ(cache.ComposedBytes(), once) << "fade is applied when copying";
  // The colour is a COLORREF, red in the low byte: red 0xFF, green 0x80, blue 0. Each channel of
  // the picture is scaled by its own, so red 255 stays and green 255 becomes 128.
  ASSERT_TRUE(CRenderEngine::DrawImageString(canvas.Dc(), RECT{0, 0, 100, 60}, kAll, L"file='frame.png' corner='5,5,5,5'",
                                             nullptr, 0x000080FF, 255, true));
  EXPECT_EQ(canvas.At(2, 2), kRed) << "full red kept";
  EXPECT_NEAR(static_cast<int>((canvas.At(50, 30) >> 8) & 0xFF), 128, 1) << "green halved";
  EXPECT_EQ(canvas.At(50, 30) & 0xFF00FF, 0u);

  // A file read again gets composed again.
  WriteSolid(folder.File("frame.png"), 30, 30, kBlue);
  // Takes the resolved path, not the name in the description. Removing the picture drops the
  // copies composed from it as well, hence the zero below; otherwise the old green middle could be
  // drawn again.
  cache.Remove(canvas.context->ResolveImagePath(L"frame.png"));
  EXPECT_EQ(cache.ComposedBytes(), 0u);
  ASSERT_TRUE(Draw(RECT{0, 0, 100, 60}, L"file='frame.png' corner='5,5,5,5'"));
  EXPECT_EQ(canvas.At(50, 30), kBlue);
}

TEST_F(CRenderEngineImageTest, AResizedBackgroundIsKeptComposedOnlyAtItsNewSize) {
  ImageCache& cache = canvas.context->Images();
  // Two small sizes of one picture stay side by side: buttons of two widths share a picture.
  ASSERT_TRUE(Draw(RECT{0, 0, 100, 60}, L"file='frame.png' corner='5,5,5,5'"));
  ASSERT_TRUE(Draw(RECT{0, 0, 120, 60}, L"file='frame.png' corner='5,5,5,5'"));
  // 52800 bytes for both widths together. The later sums start from this, so they also show that
  // the large backgrounds do not push the small copies out.
  const std::size_t small = (100u + 120u) * 60u * 4u;
  EXPECT_EQ(cache.ComposedBytes(), small);
  // A window background stretched at 400 x 286, then at 500 x 320 after a resize.
  ASSERT_TRUE(Draw(RECT{0, 0, 400, 286}, L"file='halves.png'"));
  ASSERT_TRUE(Draw(RECT{0, 0, 400, 286}, L"file='q.png'"));
  // The two backgrounds have the same size but come from different pictures, so each keeps its own
  // 457600 bytes.
  EXPECT_EQ(cache.ComposedBytes(), small + 2u * 400u * 286u * 4u);
  ASSERT_TRUE(Draw(RECT{0, 0, 500, 320}, L"file='halves.png'"));
  // The 400 x 286 copy of halves.png gives way to its 500 x 320 one, while that of q.png stays
  // although it has the size being dropped. Replacement goes by picture, not by size.
  EXPECT_EQ(cache.ComposedBytes(), small + 400u * 286u * 4u + 500u * 320u * 4u)
      << "only the old size of the same picture goes";
  EXPECT_EQ(canvas.At(10, 10), kRed);
  EXPECT_EQ(canvas.At(190, 90), kRed) << "left half of 500 wide";
  // Back at the first size it is composed again, and the new size goes.
  ASSERT_TRUE(Draw(RECT{0, 0, 400, 286}, L"file='halves.png'"));
  EXPECT_EQ(cache.ComposedBytes(), small + 2u * 400u * 286u * 4u);
}

TEST_F(CRenderEngineImageTest, TiledRepeatsInsteadOfStretching) {
  ASSERT_TRUE(Draw(RECT{0, 0, 40, 10}, L"file='halves.png' xtiled='true'"));
  EXPECT_EQ(canvas.At(2, 5), kRed);
  EXPECT_EQ(canvas.At(7, 5), kGreen);
  // Copies repeat at 10 pixels: x = 12 is column 2 of the second copy, and x = 37 is column 7 of
  // the fourth.
  EXPECT_EQ(canvas.At(12, 5), kRed);
  EXPECT_EQ(canvas.At(37, 5), kGreen);
  ASSERT_TRUE(Draw(RECT{0, 20, 40, 30}, L"file='halves.png'"));
  EXPECT_EQ(canvas.At(12, 25), kRed);
  // Stretched four times, the red half reaches x = 20; tiled, this pixel would be column 7 and
  // green.
  EXPECT_EQ(canvas.At(17, 25), kRed);
}

TEST_F(CRenderEngineImageTest, MaskColourIsTransparent) {
  // A ground colour other than the default black, so a masked pixel that was painted black instead
  // of left out would be noticed.
  canvas.target->Clear(kBlue);
  ASSERT_TRUE(Draw(RECT{0, 0, 20, 20}, L"file='q.png' mask='#FFFF0000'"));
  EXPECT_EQ(canvas.At(2, 2), kBlue) << "red was the mask";
  EXPECT_EQ(canvas.At(12, 2), kGreen);
}

TEST_F(CRenderEngineImageTest, FadeBlendsOverWhatIsThere) {
  ASSERT_TRUE(Draw(RECT{0, 0, 20, 20}, L"file='q.png' fade='128'"));
  // Red at 128 of 255 over black gives about 128, and the canvas itself stays opaque.
  DWORD px = canvas.At(2, 2);
  EXPECT_EQ(px >> 24, 0xFFu);
  EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), 128, 2);
  EXPECT_EQ(px & 0xFFFF, 0u);
  // A fade of 0 still counts as drawn: the call returns true and leaves the ground as it was.
  ASSERT_TRUE(Draw(RECT{40, 0, 60, 20}, L"file='q.png' fade='0'"));
  EXPECT_EQ(canvas.At(42, 2), kBlack);
}

// The table pairs a COLORREF (red lowest) with an expected ARGB pixel (blue lowest), so 0x000000FF
// is expected as 0xFFFF0000. The picture is white and the ground black, so what is read back is
// the tint colour scaled by its level.
TEST_F(CRenderEngineImageTest, TintColoursThePictureAtItsLevel) {
  struct Row {
    const char* name;
    COLORREF colour;
    int level;
    DWORD expected;
  };
  const Row rows[] = {
      {"red is the low byte", 0x000000FF, 255, 0xFFFF0000},
      {"blue is the high byte", 0x00FF0000, 255, 0xFF0000FF},
      {"half level", 0x0000FF00, 128, 0xFF008000},
      {"level zero draws nothing", 0x00FFFFFF, 0, 0xFF000000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    canvas.target->Clear(kBlack);
    ASSERT_TRUE(CRenderEngine::DrawImageString(canvas.Dc(), RECT{0, 0, 10, 10}, kAll, L"white.png", nullptr,
                                               row.colour, row.level, true));
    DWORD px = canvas.At(5, 5);
    // Compares red, green and blue one by one with a tolerance of 1 for rounding; comparing the
    // packed value would turn a small red difference into a huge one.
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(static_cast<int>((px >> shift) & 0xFF), static_cast<int>((row.expected >> shift) & 0xFF), 1);
    }
  }
  // Without the tint flag the colour is not used.
  ASSERT_TRUE(CRenderEngine::DrawImageString(canvas.Dc(), RECT{0, 0, 10, 10}, kAll, L"white.png", nullptr,
                                             0x000000FF, 255, false));
  EXPECT_EQ(canvas.At(5, 5), kWhite);
  // A window tint applies to every picture.
  canvas.context->SetTint(Tint{0x00FF0000, 255});
  // This call passes no tint of its own, so the blue can only come from the tint set on the
  // context.
  ASSERT_TRUE(Draw(RECT{20, 0, 30, 10}, L"white.png"));
  EXPECT_EQ(canvas.At(25, 5), kBlue);
}

// A picture without alpha may be copied instead of blended, and this holds the copy to the blended
// result. Both references share one surface and differ only in the alpha flag, so a differing
// pixel comes from the path taken and not from the picture.
TEST_F(CRenderEngineImageTest, OpaquePicturesAreCopiedWithTheSamePixelsAsDrawingThemOver) {
  // Opaque shading, saved with an alpha channel: the loader finds it opaque all the same.
  WriteShade("opaque.png", 0xFFFFFFFF);
  ImageRef opaque = canvas.context->Images().Get(canvas.context->ImagePath(L"opaque.png"), 0);
  ASSERT_TRUE(opaque);
  EXPECT_FALSE(opaque.HasAlpha());
  EXPECT_TRUE(canvas.context->Images().Get(canvas.context->ImagePath(L"q.png"), 0x00FF0000).HasAlpha())
      << "a mask that takes pixels away makes the picture translucent";
  // The same pixels marked translucent take the drawing-over path: the reference.
  const ImageRef over(cairo_surface_reference(opaque.Surface()), true);
  struct Row {
    const char* name;
    RECT dest;
    RECT source;
    RECT corner;
    RECT clip;
    bool hole;
    bool tiled;
    int fade;
  };
  // The cases pick sizes where rounding would show: 24 x 16 stretched to 61 x 37 has no whole
  // scale. The source past the edge overruns the picture on the right and at the bottom, and the
  // last clip lies strictly inside its dest, as when part of a window is repainted.
  const Row rows[] = {
      {"pixel for pixel", RECT{3, 5, 27, 21}, RECT{0, 0, 24, 16}, RECT{}, kAll, false, false, 255},
      {"a window of it", RECT{30, 5, 40, 15}, RECT{6, 2, 16, 12}, RECT{}, kAll, false, false, 255},
      {"source past its edge", RECT{50, 5, 80, 25}, RECT{10, 0, 40, 20}, RECT{}, kAll, false, false, 255},
      {"stretched", RECT{10, 30, 71, 67}, RECT{0, 0, 24, 16}, RECT{}, kAll, false, false, 255},
      {"nine slices with a hole", RECT{0, 40, 90, 95}, RECT{0, 0, 24, 16}, RECT{3, 3, 3, 3}, kAll, true, false, 255},
      {"tiled", RECT{100, 5, 190, 45}, RECT{0, 0, 24, 16}, RECT{}, kAll, false, true, 255},
      {"faded", RECT{100, 50, 160, 90}, RECT{0, 0, 24, 16}, RECT{}, kAll, false, false, 140},
      {"partly repainted", RECT{120, 10, 180, 70}, RECT{0, 0, 24, 16}, RECT{2, 2, 2, 2}, RECT{137, 23, 160, 51}, false,
       false, 255},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ImageDraw draw;
    draw.dest = row.dest;
    draw.source = row.source;
    draw.sourceCorner = row.corner;
    draw.destCorner = row.corner;
    draw.hole = row.hole;
    draw.tiledX = row.tiled;
    draw.tiledY = row.tiled;
    draw.fade = row.fade;
    std::vector<DWORD> results[2];
    // Run 0 draws the translucent-marked reference and run 1 the opaque picture. Each gets a new
    // canvas and cache, so nothing composed in the first run can serve the second.
    for (int i = 0; i < 2; ++i) {
      Canvas c(200, 100);
      ImageCache cache;
      FillRect(c.target->Cairo(), 0, 0, 200, 100, 0xFF405060);
      // The top 30 rows get a different ground, so the tiled and the partly repainted cases cross
      // from one ground to the other.
      FillRect(c.target->Cairo(), 0, 0, 200, 30, 0x80FFFFFF);
      {
        // The inner block ends the guard's life before the pixels are read back.
        ClipGuard clip(*c.target, row.clip);
        ImageDrawer::Draw(c.target->Cairo(), i == 0 ? over : opaque, draw, &cache);
      }
      // Reads the whole canvas, not just dest, so a pixel painted outside the dest or the clip
      // also breaks the comparison.
      for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) results[i].push_back(c.At(x, y));
      }
    }
    EXPECT_EQ(results[1], results[0]);
  }
}

TEST_F(CRenderEngineImageTest, TintedCopiesDrawTheSamePixelsAsTintingEachTime) {
  // Shading and translucent pixels, so the tint's rounding shows.
  WriteShade("shade.png", 0x80FFFFFF);
  ImageRef picture = canvas.context->Images().Get(canvas.context->ImagePath(L"shade.png"), 0);
  ASSERT_TRUE(picture);
  struct Row {
    const char* name;
    RECT dest;
    RECT corner;
    RECT clip;
    Tint tint;
    int fade;
  };
  const Row rows[] = {
      {"pixel for pixel", RECT{3, 5, 27, 21}, RECT{}, kAll, Tint{0x000080FF, 255}, 255},
      {"stretched", RECT{10, 10, 71, 47}, RECT{}, kAll, Tint{0x00336699, 200}, 255},
      {"nine slices", RECT{0, 40, 90, 95}, RECT{3, 3, 3, 3}, kAll, Tint{0x00FFFFFF, 128}, 180},
      {"partly repainted", RECT{100, 10, 160, 70}, RECT{2, 2, 2, 2}, RECT{117, 23, 140, 51}, Tint{0x0000FF00, 90}, 255},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ImageDraw draw;
    draw.dest = row.dest;
    draw.source = RECT{0, 0, 24, 16};
    draw.sourceCorner = row.corner;
    draw.destCorner = row.corner;
    draw.fade = row.fade;
    draw.tint = row.tint;
    Canvas each(200, 100);
    Canvas kept(200, 100);
    ImageCache cache;
    for (Canvas* c : {&each, &kept}) {
      FillRect(c->target->Cairo(), 0, 0, 200, 100, 0xFF405060);
      FillRect(c->target->Cairo(), 0, 0, 200, 30, kWhite);
    }
    {
      ClipGuard clip(*each.target, row.clip);
      // Without a cache there is nowhere to keep a tinted copy, so this result is the reference
      // for the cached draws.
      ImageDrawer::Draw(each.target->Cairo(), picture, draw, nullptr);
    }
    std::vector<DWORD> reference;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 200; ++x) reference.push_back(each.At(x, y));
    }
    // Once made, once taken from the cache, over the same ground.
    for (int pass = 0; pass < 2; ++pass) {
      // The ground is laid afresh for each pass because the picture is partly translucent and one
      // case is faded: a second draw over the first would blend twice and differ from the
      // reference.
      FillRect(kept.target->Cairo(), 0, 0, 200, 100, 0xFF405060);
      FillRect(kept.target->Cairo(), 0, 0, 200, 30, kWhite);
      {
        ClipGuard clip(*kept.target, row.clip);
        ImageDrawer::Draw(kept.target->Cairo(), picture, draw, &cache);
      }
      std::vector<DWORD> pixels;
      for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) pixels.push_back(kept.At(x, y));
      }
      EXPECT_EQ(pixels, reference) << "pass " << pass;
    }
    // Shows that a tinted copy was really kept, even for the clipped case. If the cache were
    // bypassed, the pixel comparison alone would still pass.
    EXPECT_GT(cache.TintedBytes(), 0u);
  }
}

TEST_F(CRenderEngineImageTest, FalseWhenNothingCanBeDrawn) {
  struct Row {
    const char* name;
    const wchar_t* description;
  };
  // With an item of 50 x 50 and a 20 x 20 picture, dest at 300 and source at 30 both miss
  // entirely, and a dest from 10 to 10 has no width. In the last row the unquoted value comes
  // first, and the file named after it is not drawn either.
  const Row rows[] = {
      {"missing file", L"file='nothing-here.png'"},
      {"empty description", L""},
      {"no file named", L"fade='100' dest='0,0,5,5'"},
      {"empty dest", L"file='q.png' dest='10,10,10,20'"},
      {"dest beyond the item", L"file='q.png' dest='300,300,400,400'"},
      {"source outside the picture", L"file='q.png' source='30,30,40,40'"},
      {"malformed before the file", L"fade=3 file='q.png'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(Draw(RECT{0, 0, 50, 50}, row.description));
  }
  EXPECT_FALSE(CRenderEngine::DrawImageString(nullptr, RECT{0, 0, 50, 50}, kAll, L"q.png"));
  EXPECT_FALSE(CRenderEngine::DrawImageString(canvas.Dc(), RECT{0, 0, 50, 50}, kAll, nullptr));
  // Checked once after all the calls, with no clearing in between, so a stray pixel from any of
  // them is caught.
  EXPECT_EQ(CountInk(*canvas.target, canvas.target->Bounds()), 0);
}

TEST_F(CRenderEngineImageTest, OutsideThePaintRectangleNothingIsDrawnButItCounts) {
  // The item ends at x = 20 and the paint rectangle starts at 100. The result is still true,
  // unlike a dest outside the item: being out of the repainted area is no failure to draw.
  EXPECT_TRUE(Draw(RECT{0, 0, 20, 20}, L"q.png", RECT{100, 0, 200, 100}));
  EXPECT_EQ(CountInk(*canvas.target, canvas.target->Bounds()), 0);
  // Only the part inside the paint rectangle is touched.
  EXPECT_TRUE(Draw(RECT{0, 0, 20, 20}, L"q.png", RECT{0, 0, 10, 20}));
  EXPECT_EQ(canvas.At(5, 5), kRed);
  // Would be green if the paint rectangle did not stop the draw at x = 10.
  EXPECT_EQ(canvas.At(15, 5), kBlack);
}

TEST_F(CRenderEngineImageTest, DpiScalesDestButNotSource) {
  canvas.context->SetDpiScale(2.0);
  ASSERT_TRUE(Draw(RECT{0, 0, 100, 100}, L"file='q.png' dest='5,5,15,15' source='0,0,10,10'"));
  EXPECT_EQ(canvas.At(9, 9), kBlack);
  EXPECT_EQ(canvas.At(10, 10), kRed);
  // dest 5 to 15 doubles to 10 to 30, while source stays in picture pixels and picks the red
  // quarter. Were source doubled too, it would take the whole picture and this pixel would be
  // white.
  EXPECT_EQ(canvas.At(29, 29), kRed);
  EXPECT_EQ(canvas.At(30, 30), kBlack);
}

TEST_F(CRenderEngineImageTest, DrawInfoAndImagesComeFromTheContextCache) {
  TDrawInfo info = CRenderEngine::GetDrawInfo(canvas.Dc(), L"file='q.png' corner='1,2,3,4'");
  EXPECT_EQ(info.imageName, L"q.png");
  EXPECT_EQ(info.corner.bottom, 4);
  ImageRef a = CRenderEngine::GetImageEx(canvas.Dc(), L"q.png");
  ImageRef b = CRenderEngine::GetImageEx(canvas.Dc(), L"q.png", nullptr, 0, true);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.Surface(), b.Surface());
  EXPECT_FALSE(CRenderEngine::GetImageEx(canvas.Dc(), L"absent.png"));
  EXPECT_FALSE(CRenderEngine::GetImageEx(nullptr, L"q.png"));

  ASSERT_TRUE(Draw(RECT{0, 0, 20, 20}, L"q.png"));
  ASSERT_TRUE(Draw(RECT{0, 0, 20, 20}, L"q.png"));
  // The failed read of absent.png counts as a load; the parsing and the call without a device
  // context add none. The later draws reuse the surface that GetImageEx loaded.
  EXPECT_EQ(canvas.context->Images().Loads(), 2u) << "q.png and absent.png, each read once";
}

TEST_F(CRenderEngineImageTest, ParsedInformationDrawsWithAnotherPicture) {
  // Image buttons take the cached information and put their own picture in.
  TDrawInfo info = CRenderEngine::GetDrawInfo(canvas.Dc(), L"file='absent.png' source='10,0,20,10'");
  EXPECT_FALSE(CRenderEngine::DrawImageInfo(canvas.Dc(), RECT{0, 0, 10, 10}, kAll, info));
  // Changes this copy of the parsed information only. The source rectangle stays and now selects
  // the green quarter of q.png.
  info.imageName = L"q.png";
  ASSERT_TRUE(CRenderEngine::DrawImageInfo(canvas.Dc(), RECT{0, 0, 10, 10}, kAll, info));
  EXPECT_EQ(canvas.At(5, 5), kGreen);
}

TEST_F(CRenderEngineImageTest, BackslashesInNamesAreFolders) {
  std::filesystem::create_directories(folder.File("power"));
  WriteSolid(folder.File("power/power.png"), 4, 4, kGreen);
  // The doubled backslash is a single one in the description. On Linux it is an ordinary character
  // in a file name, so the picture is found only if the engine turns it into a folder separator.
  ASSERT_TRUE(Draw(RECT{0, 0, 4, 4}, L"file='power\\power.png'"));
  EXPECT_EQ(canvas.At(1, 1), kGreen);
}

}  // namespace
}  // namespace corvane::render
