/*
 * Draws or measures strings through CRenderEngine::DrawTextW and judges the outcome by the ink
 * left on a 300 by 120 canvas or by the rectangle handed back. Glyph shapes depend on the fonts in
 * use, so many checks compare counts, edges or widths within loose limits instead of naming exact
 * pixels. Drawing adds to what the canvas already holds, so a test that compares the ink of
 * several draws clears or repaints it in between. The last test goes further and demands identical
 * pixels from repeated draws, together with matching TextLayout counters.
 */
#include "platform/ui/render/CRenderEngine.h"

#include "platform/ui/render/TextLayout.h"
#include "tests/platform/ui/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::render {
namespace {

using namespace corvane::render::testing;

FontChoice Font(int size = 14, bool bold = false, bool underline = false, bool italic = false) {
  FontChoice f;
  f.size = size;
  f.bold = bold;
  f.underline = underline;
  f.italic = italic;
  return f;
}

// GoogleTest builds a new fixture object for each test, so ink left by one test does not count in
// the next.
class CRenderEngineTextTest : public ::testing::Test {
protected:
  CRenderEngineTextTest() : canvas(300, 120) {}

  // The rectangle is taken by value and returned: with DT_CALCRECT the measured size comes back as
  // the result, while the caller's rectangle stays as it was and can be used again.
  RECT Text(RECT rc, const wchar_t* text, UINT style, const FontChoice& font = Font(), DWORD colour = kWhite) {
    CRenderEngine::DrawTextW(canvas.Dc(), rc, text, colour, font, style);
    return rc;
  }
  // Starts from a rectangle at the origin, so right and bottom of the result are the measured
  // width and height. The width passed in matters for wrapping and for the ellipsis.
  RECT Measure(const wchar_t* text, UINT style, LONG width = 300, const FontChoice& font = Font()) {
    return Text(RECT{0, 0, width, 120}, text, style | DT_CALCRECT, font);
  }
  int Ink(const RECT& rc) { return CountInk(*canvas.target, rc); }

  Canvas canvas;
};

TEST_F(CRenderEngineTextTest, TextLandsInsideItsRectangleOnly) {
  const RECT rc{20, 20, 200, 50};
  Text(rc, L"Corvane", DT_SINGLELINE | DT_VCENTER);
  EXPECT_GT(Ink(rc), 40);
  EXPECT_EQ(Ink(RECT{0, 0, 300, 20}), 0);
  EXPECT_EQ(Ink(RECT{0, 50, 300, 120}), 0);
  // Colour without alpha is opaque: some pixel is fully the text colour.
  canvas.target->Clear(kBlack);
  // The top byte is 0 here, yet the text must come out as kRed. This differs from DrawColor, where
  // alpha 0 paints nothing.
  Text(rc, L"Corvane", DT_SINGLELINE | DT_VCENTER, Font(20), 0x00FF0000);
  bool sawRed = false;
  // Glyph edges are blended with the ground, so only a pixel that the glyph covers completely can
  // equal kRed; one is enough.
  for (LONG y = rc.top; y < rc.bottom && !sawRed; ++y) {
    for (LONG x = rc.left; x < rc.right && !sawRed; ++x) sawRed = canvas.At(x, y) == kRed;
  }
  EXPECT_TRUE(sawRed);
}

TEST_F(CRenderEngineTextTest, AlignmentMovesTheInk) {
  const RECT rc{0, 0, 300, 30};
  struct Row {
    const char* name;
    UINT style;
    int minFirst;
    int maxLast;
  };
  // The limits split the 300 pixel width into thirds, and the short word has to stay within the
  // third that its alignment names.
  const Row rows[] = {
      {"left", DT_LEFT, 0, 100},
      {"centre", DT_CENTER, 100, 200},
      {"right", DT_RIGHT, 200, 300},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    canvas.target->Clear(kBlack);
    Text(rc, L"Mid", row.style | DT_SINGLELINE);
    auto [first, last] = InkColumns(*canvas.target, rc);
    EXPECT_GE(first, row.minFirst);
    EXPECT_LE(last, row.maxLast);
    EXPECT_GT(last, first);
  }
}

TEST_F(CRenderEngineTextTest, VerticalPlacement) {
  const RECT rc{0, 0, 300, 120};
  Text(rc, L"Mid", DT_SINGLELINE | DT_VCENTER);
  auto [top, bottom] = InkRows(*canvas.target, rc);
  // The middle of the ink should be near 120 / 2 = 60. It is not exact, because the line is
  // centred by its height and the letters do not fill that height evenly.
  EXPECT_NEAR((top + bottom) / 2.0, 60, 8);
  // InkRows looks at the whole canvas height, so ink from the placement before would spoil the
  // next result.
  canvas.target->Clear(kBlack);
  Text(rc, L"Mid", DT_SINGLELINE | DT_BOTTOM);
  EXPECT_GT(InkRows(*canvas.target, rc).first, 90);
  canvas.target->Clear(kBlack);
  Text(rc, L"Mid", DT_SINGLELINE);
  EXPECT_LT(InkRows(*canvas.target, rc).second, 25);
}

TEST_F(CRenderEngineTextTest, CalcRectMeasuresWithoutDrawing) {
  RECT one = Measure(L"Lighting", DT_SINGLELINE);
  RECT two = Measure(L"Lighting Lighting", DT_SINGLELINE);
  EXPECT_EQ(Ink(canvas.target->Bounds()), 0);
  EXPECT_GT(RectWidth(one), 20);
  // The longer string holds the word twice plus a space, so its width should be about double; 3 /
  // 2 leaves room for font differences.
  EXPECT_GT(RectWidth(two), RectWidth(one) * 3 / 2);
  EXPECT_EQ(RectHeight(one), RectHeight(two));
  // Size 28 is twice the default 14, with the same margin.
  EXPECT_GT(RectWidth(Measure(L"Lighting", DT_SINGLELINE, 300, Font(28))), RectWidth(one) * 3 / 2);

  // Word break keeps to the width and takes more lines.
  RECT wrapped = Measure(L"one two three four five six seven eight", DT_WORDBREAK, 80);
  EXPECT_LE(RectWidth(wrapped), 80);
  EXPECT_GT(RectHeight(wrapped), RectHeight(one) * 2);
  // Without word break only new lines break.
  RECT lines = Measure(L"first\nsecond", 0);
  // Two lines should be as high as two single ones, less 2 pixels for rounding.
  EXPECT_GE(RectHeight(lines), RectHeight(one) * 2 - 2);
  // DT_SINGLELINE keeps the text on one line even though it contains a new line.
  RECT single = Measure(L"first\nsecond", DT_SINGLELINE);
  EXPECT_EQ(RectHeight(single), RectHeight(one));
  EXPECT_EQ(RectHeight(Measure(L"", DT_SINGLELINE)), RectHeight(one)) << "an empty line still has a height";
}

TEST_F(CRenderEngineTextTest, EndEllipsisShortensTextToTheWidth) {
  const wchar_t* text = L"A rather long name for a profile that does not fit";
  const RECT rc{10, 10, 110, 40};
  Text(rc, text, DT_SINGLELINE);
  // Ink is searched on the whole canvas and not just in rc, so that a glyph running past x 109
  // would be noticed.
  auto clipped = InkColumns(*canvas.target, canvas.target->Bounds());
  EXPECT_GE(clipped.second, 105) << "cut at the edge";
  EXPECT_LT(clipped.second, 110);

  canvas.target->Clear(kBlack);
  Text(rc, text, DT_SINGLELINE | DT_END_ELLIPSIS);
  auto ellipsis = InkColumns(*canvas.target, canvas.target->Bounds());
  EXPECT_LT(ellipsis.second, 110);
  EXPECT_GE(ellipsis.first, 10);
  // 100 is the width of rc, 110 - 10, so measuring has to respect the same limit as drawing.
  EXPECT_LE(RectWidth(Measure(text, DT_SINGLELINE | DT_END_ELLIPSIS, 100)), 100);
  // Short text is not touched.
  EXPECT_EQ(RectWidth(Measure(L"Hi", DT_SINGLELINE | DT_END_ELLIPSIS, 100)), RectWidth(Measure(L"Hi", DT_SINGLELINE)));
}

TEST_F(CRenderEngineTextTest, FontStylesChangeTheInk) {
  const RECT rc{0, 0, 300, 40};
  Text(rc, L"Keyboard", DT_SINGLELINE, Font(16));
  const int normal = Ink(rc);
  canvas.target->Clear(kBlack);
  Text(rc, L"Keyboard", DT_SINGLELINE, Font(16, true));
  const int bold = Ink(rc);
  canvas.target->Clear(kBlack);
  Text(rc, L"Keyboard", DT_SINGLELINE, Font(16, false, true));
  const int underline = Ink(rc);
  // Bold must add more than a tenth to the ink; for the underline any increase will do.
  EXPECT_GT(bold, normal * 11 / 10);
  EXPECT_GT(underline, normal);
  // Italic is only required to measure to some width, as slanting need not change the amount of
  // ink.
  EXPECT_GT(RectWidth(Measure(L"Keyboard", DT_SINGLELINE, 300, Font(16, false, false, true))), 0);
  // An unknown face falls back to a font that has the glyphs.
  FontChoice missing = Font(16);
  missing.face = L"No Such Face";
  canvas.target->Clear(kBlack);
  Text(rc, L"Keyboard", DT_SINGLELINE, missing);
  EXPECT_GT(Ink(rc), 40);
}

TEST_F(CRenderEngineTextTest, DpiScaleGrowsText) {
  RECT at96 = Measure(L"Mouse", DT_SINGLELINE);
  canvas.context->SetDpiScale(1.5);
  RECT at144 = Measure(L"Mouse", DT_SINGLELINE);
  // At 1.5 times the scale the width should grow by the same factor; 3 pixels allow for rounding
  // of the glyph widths.
  EXPECT_NEAR(RectWidth(at144), RectWidth(at96) * 1.5, 3);
}

TEST_F(CRenderEngineTextTest, WrappedTextWithEllipsisKeepsToTheHeight) {
  const wchar_t* text = L"one two three four five six seven eight nine ten eleven twelve";
  RECT free = Measure(text, DT_WORDBREAK, 80);
  RECT rc{0, 0, 80, 40};
  // Called directly because Measure always passes a height of 120, and here the height of 40 is
  // the limit under test.
  CRenderEngine::DrawTextW(canvas.Dc(), rc, text, kWhite, Font(), DT_WORDBREAK | DT_END_ELLIPSIS | DT_CALCRECT);
  // Shows that the wrapped text really needs more than 40 pixels; otherwise the next check would
  // pass without any shortening.
  EXPECT_GT(RectHeight(free), 40);
  EXPECT_LE(RectHeight(rc), 40);
  EXPECT_GT(RectHeight(rc), 0);
}

TEST_F(CRenderEngineTextTest, MeasuresWithoutATarget) {
  // This context has no render target attached. Measuring must still work and agree with a context
  // that has one.
  RenderContext detached;
  RECT rc{0, 0, 300, 50};
  CRenderEngine::DrawTextW(detached.Dc(), rc, L"Lighting", kWhite, Font(), DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(RectWidth(rc), RectWidth(Measure(L"Lighting", DT_SINGLELINE)));
  RECT draw{0, 0, 300, 50};
  CRenderEngine::DrawTextW(detached.Dc(), draw, L"Lighting", kWhite, Font(), DT_SINGLELINE);
  // Without DT_CALCRECT the call is a draw, so the rectangle must keep its width of 300 and not
  // take on the measured one.
  EXPECT_EQ(RectWidth(draw), 300) << "nothing to draw into, nothing changed";
}

TEST_F(CRenderEngineTextTest, BrokenCharactersDoNotStopTheText) {
  std::wstring text = L"ok ";
  // A surrogate half with no partner, followed by a value one past 0x10FFFF, the last Unicode code
  // point. The words around them still have to leave ink.
  text.push_back(static_cast<wchar_t>(0xD800));
  text.push_back(static_cast<wchar_t>(0x110000));
  text += L" still";
  const RECT rc{0, 0, 300, 40};
  Text(rc, text.c_str(), DT_SINGLELINE);
  EXPECT_GT(Ink(rc), 40);
}

TEST_F(CRenderEngineTextTest, OverlongTextIsCutAtTheLimit) {
  // The narrow letter fills the text up to the limit and the wide ones follow it. If even one W
  // were counted, the second width would be larger.
  const std::wstring atLimit(TextLayout::kMaxLength, L'i');
  const std::wstring pastLimit = atLimit + L"WWWW";
  RECT a{0, 0, 100, 30};
  RECT b{0, 0, 100, 30};
  CRenderEngine::DrawTextW(canvas.Dc(), a, atLimit.c_str(), kWhite, Font(), DT_SINGLELINE | DT_CALCRECT);
  CRenderEngine::DrawTextW(canvas.Dc(), b, pastLimit.c_str(), kWhite, Font(), DT_SINGLELINE | DT_CALCRECT);
  // The result is far wider than the 100 pixels passed in, so the equal widths below do not come
  // from clamping to the rectangle.
  EXPECT_GT(RectWidth(a), 1000);
  EXPECT_EQ(RectWidth(a), RectWidth(b));
}

TEST_F(CRenderEngineTextTest, NullAndEmptyInputsDrawNothing) {
  RECT rc{0, 0, 100, 30};
  // A null context, null text, an empty rectangle and one with right < left and bottom < top. All
  // four calls must return, and one ink count at the end covers them together.
  CRenderEngine::DrawTextW(nullptr, rc, L"x", kWhite, Font(), DT_SINGLELINE);
  CRenderEngine::DrawTextW(canvas.Dc(), rc, nullptr, kWhite, Font(), DT_SINGLELINE);
  Text(RECT{0, 0, 0, 0}, L"zero", DT_SINGLELINE);
  Text(RECT{50, 50, 10, 10}, L"inverted", DT_SINGLELINE | DT_WORDBREAK | DT_END_ELLIPSIS);
  EXPECT_EQ(Ink(canvas.target->Bounds()), 0);
}


// Stripes of several colours, so a composite that differs anywhere shows in the pixels.
void PaintGround(RenderTarget& target) {
  cairo_t* cr = target.Cairo();
  const DWORD colours[] = {kRed, 0xFF203040, kWhite, 0xFF7F7F7F, kBlue, kBlack};
  // Stripes are 7 pixels wide and the six colours repeat every 42. On a width of 300 the last
  // stripe starts at 294 and runs one pixel over the edge.
  for (int x = 0; x < target.Width(); x += 7) FillRect(cr, x, 0, 7, target.Height(), colours[(x / 7) % 6]);
}

// Copies the pixels row by row, so the result can still be compared after the target has been
// painted over.
std::vector<DWORD> Pixels(const RenderTarget& target) {
  std::vector<DWORD> pixels;
  for (int y = 0; y < target.Height(); ++y) {
    for (int x = 0; x < target.Width(); ++x) pixels.push_back(target.Pixel(x, y));
  }
  return pixels;
}

TEST_F(CRenderEngineTextTest, TextDrawnAgainFromItsCoverageHasTheSamePixels) {
  struct Row {
    const wchar_t* text;
    RECT rc;
    UINT style;
    FontChoice font;
    DWORD colour;
  };
  // The rows vary alignment, styles, wrapping, shortening, clipping and script, and include a
  // colour without alpha and a translucent one. Each is a different way for a repeated draw to go
  // wrong.
  const Row rows[] = {
      {L"Esc", RECT{3, 4, 40, 30}, DT_SINGLELINE | DT_CENTER | DT_VCENTER, Font(12), kWhite},
      {L"Prt Scr", RECT{10, 10, 61, 40}, DT_SINGLELINE | DT_CENTER | DT_VCENTER, Font(11, true), 0x00FFCC00},
      {L"Tab", RECT{0, 0, 300, 120}, DT_SINGLELINE, Font(30, false, true, true), 0x80FFFFFF},
      {L"A text far too long for its rectangle", RECT{20, 50, 90, 70}, DT_SINGLELINE | DT_END_ELLIPSIS,
       Font(14), kGreen},
      {L"Wrapped words in a narrow box", RECT{150, 5, 210, 115}, DT_WORDBREAK | DT_RIGHT, Font(13), kMagenta},
      {L"Cut at the edge", RECT{250, 90, 280, 100}, DT_SINGLELINE | DT_BOTTOM, Font(16), kWhite},
      {L"\u952e\u76d8 g", RECT{100, 60, 151, 95}, DT_SINGLELINE | DT_CENTER | DT_VCENTER, Font(18), 0xFF336699},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(row.text)));
    // The counters keep running across draws, so only the difference between before and after says
    // something about this row.
    const TextLayout::Counters before = TextLayout::ThreadCounters();
    PaintGround(*canvas.target);
    Text(row.rc, row.text, row.style, row.font, row.colour);
    const std::vector<DWORD> first = Pixels(*canvas.target);
    for (int again = 0; again < 2; ++again) {
      // The ground is restored before each repeat. Translucent text and soft glyph edges blend
      // with what lies below, so drawing over the old text would change the pixels.
      PaintGround(*canvas.target);
      Text(row.rc, row.text, row.style, row.font, row.colour);
      EXPECT_EQ(Pixels(*canvas.target), first) << "draw " << again + 2;
    }
    const TextLayout::Counters after = TextLayout::ThreadCounters();
    // Of the three draws, the first makes the coverage and the two repeats are drawn from it: 1
    // made, 2 drawn.
    EXPECT_EQ(after.coveragesMade - before.coveragesMade, 1u);
    EXPECT_EQ(after.coverageDraws - before.coverageDraws, 2u);
  }
}

}  // namespace
}  // namespace corvane::render
