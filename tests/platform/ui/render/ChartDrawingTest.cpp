/*
 * Checks progress rings, pie charts and bar charts by sampling pixels at places worked out from
 * their geometry. The sweep arithmetic is tested on its own first, then the drawn ring, then the
 * charts. Two fixtures supply the canvas and a style that each test adjusts before drawing; the
 * chart fixture also writes small solid images to a scratch folder, so that a pillar or shadow
 * shows as one plain colour. Where a test draws several times, it clears the canvas whenever older
 * ink would disturb the next check.
 */
#include "platform/ui/render/ChartDrawing.h"

#include "tests/platform/ui/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace corvane::render {
namespace {

using namespace corvane::render::testing;

// Larger than both canvases used here, 100 by 100 and 300 by 130.
constexpr RECT kAll{0, 0, 10000, 10000};

// The pixel at angle degrees (clockwise from three o'clock) and radius from (cx, cy).
DWORD AtAngle(const Canvas& canvas, double cx, double cy, double radius, double degrees) {
  // Pixel rows count downwards, so adding the sine turns clockwise: 90 degrees at radius 40 from
  // (60, 60) is (60, 100), below the centre.
  const double a = degrees * std::numbers::pi / 180.0;
  return canvas.At(static_cast<int>(std::lround(cx + radius * std::cos(a))),
                   static_cast<int>(std::lround(cy + radius * std::sin(a))));
}

TEST(ChartDrawing, RingSweepFollowsTheValue) {
  struct Row {
    const char* name;
    double value;
    double minimum;
    double maximum;
    int degrees;
  };
  // An empty range would divide by zero, and a NaN cannot be converted to an int with a defined
  // result, so both must give 0. One seventh of 360 is 51.4, cut to 51. In the last row the value
  // is divided by the width of the range without subtracting the minimum: 50 / (110 - 10) is half
  // a turn, 180, where subtracting first would give 144.
  const Row rows[] = {
      {"empty range", 50, 0, 0, 0},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 0, 100, 0},
      {"below zero", -5, 0, 100, 0},
      {"past the range is a full turn", 150, 0, 100, 360},
      {"quarter", 25, 0, 100, 90},
      {"full", 100, 0, 100, 360},
      {"truncated to whole degrees", 1, 0, 7, 51},
      {"value over the width of the range", 50, 10, 110, 180},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(RingSweepDegrees(row.value, row.minimum, row.maximum), row.degrees);
  }
}

class ProgressRingTest : public ::testing::Test {
protected:
  ProgressRingTest() : canvas(100, 100) {
    style.background = kRed;
    style.foreground = kGreen;
  }
  void DrawRing(double value) { DrawProgressRing(canvas.Dc(), RECT{0, 0, 100, 100}, style, value, 0, 100); }
  // Radius 45 around the centre (50, 50) falls inside the ring, both at its default width and at
  // the width of 20 set below.
  DWORD RingAt(double degrees) const { return AtAngle(canvas, 50, 50, 45, degrees); }

  Canvas canvas;
  RingStyle style;
};

TEST_F(ProgressRingTest, SweepStartsAtTheBottomAndRunsClockwise) {
  // A quarter of the range is 90 degrees. Starting at 90, the bottom, it ends at 180, so 100, 135
  // and 170 are foreground and the other angles background.
  DrawRing(25.0);
  EXPECT_EQ(RingAt(100.0), kGreen);
  EXPECT_EQ(RingAt(135.0), kGreen);
  EXPECT_EQ(RingAt(170.0), kGreen);
  EXPECT_EQ(RingAt(45.0), kRed);
  EXPECT_EQ(RingAt(270.0), kRed);
  EXPECT_EQ(RingAt(200.0), kRed);
  EXPECT_EQ(canvas.At(50, 50), kWhite);
  EXPECT_EQ(AtAngle(canvas, 50, 50, 38, 135), kWhite) << "inside the ring width";
  // The corner lies outside the circle and must keep the canvas colour.
  EXPECT_EQ(canvas.At(2, 2), kBlack);
}

TEST_F(ProgressRingTest, FullAndEmpty) {
  DrawRing(100.0);
  // 359 sits next to the point where the angles wrap round, and 90 is where the sweep begins and
  // ends, so a gap in the full ring would show there.
  for (double degrees : {0.0, 90.0, 180.0, 270.0, 359.0}) EXPECT_EQ(RingAt(degrees), kGreen) << degrees;
  canvas.target->Clear(kBlack);
  DrawRing(0.0);
  for (double degrees : {0.0, 90.0, 180.0, 270.0}) EXPECT_EQ(RingAt(degrees), kRed) << degrees;
  EXPECT_EQ(canvas.At(50, 50), kWhite);
}

TEST_F(ProgressRingTest, StartAngleWidthAndAntialiasing) {
  style.startDegrees = 270;
  style.ringWidth = 20;
  DrawRing(25.0);
  // The quarter now runs from 270 to 360, with 315 in its middle; 135, green with the default
  // start, is background.
  EXPECT_EQ(RingAt(315.0), kGreen);
  EXPECT_EQ(RingAt(135.0), kRed);
  // A width of 20 reaches in to radius 30, so 35 is part of the ring.
  EXPECT_EQ(AtAngle(canvas, 50, 50, 35, 315), kGreen);

  // Counts pixels that are none of the four plain colours. Such pixels come from blending at
  // smoothed edges, so there must be some with antialiasing and none without it.
  auto oddPixels = [&] {
    int odd = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        DWORD px = canvas.At(x, y);
        odd += (px != kBlack && px != kRed && px != kGreen && px != kWhite) ? 1 : 0;
      }
    }
    return odd;
  };
  EXPECT_GT(oddPixels(), 0) << "smoothed edges";
  style.antialias = false;
  // Without this, smoothed pixels left from the first ring could still be counted.
  canvas.target->Clear(kBlack);
  DrawRing(25.0);
  EXPECT_EQ(oddPixels(), 0);
}

class ChartTest : public ::testing::Test {
protected:
  ChartTest() : canvas(300, 130, folder.Path()) {
    WriteSolid(folder.File("pillar.png"), 10, 10, kGreen);
    WriteSolid(folder.File("shadow.png"), 10, 10, kRed);
    style.textColor = kWhite;
  }
  // Must stay declared before canvas: members are built in the order of declaration, and the
  // canvas is constructed with this folder's path.
  ScratchFolder folder;
  Canvas canvas;
  ChartStyle style;
};

TEST_F(ChartTest, PieSlicesFollowTheValuesWithALegend) {
  const RECT rc{0, 0, 220, 120};
  DrawPieChart(canvas.Dc(), rc, kAll, {{L"Left", 1}, {L"Right", 1}}, style);
  // Diameter 110 at (5, 5): the first slice runs from three o'clock through six o'clock.
  EXPECT_EQ(AtAngle(canvas, 60, 60, 40, 90), ChartPaletteArgb(0));
  EXPECT_EQ(AtAngle(canvas, 60, 60, 40, 270), ChartPaletteArgb(1));
  // The pie begins at y 5, so ink at y 2 has to come from something around it.
  EXPECT_NE(canvas.At(60, 2), kBlack) << "shadow around the pie";
  // Legend squares at x 125, rows from y 33, 22 apart.
  EXPECT_EQ(canvas.At(130, 40), ChartPaletteArgb(0));
  EXPECT_EQ(canvas.At(130, 62), ChartPaletteArgb(1));
  EXPECT_GT(CountInk(*canvas.target, RECT{148, 33, 243, 51}), 20);
  EXPECT_GT(CountInk(*canvas.target, RECT{148, 55, 243, 73}), 20);
}

TEST_F(ChartTest, PieWithoutTextIsCentredAndDegenerateValuesAreSafe) {
  style.showText = false;
  DrawPieChart(canvas.Dc(), RECT{0, 0, 220, 120}, kAll, {{L"a", 3}, {L"b", -2}, {L"c", 1}}, style);
  // Left at 55: the negative value takes no slice, so 3 of 4 parts are the first colour.
  EXPECT_EQ(AtAngle(canvas, 110, 60, 40, 200), ChartPaletteArgb(0));
  // The slices are 3 / 4 and 1 / 4 of the turn, 0 to 270 and 270 to 360. The skipped item still
  // uses up its colour, so the last slice has palette index 2 and not 1.
  EXPECT_EQ(AtAngle(canvas, 110, 60, 40, 300), ChartPaletteArgb(2));
  // The pie ends at x 55 + 110 = 165, so with the text off nothing may appear from 170 on.
  EXPECT_EQ(CountInk(*canvas.target, RECT{170, 0, 300, 130}), 0);

  canvas.target->Clear(kBlack);
  DrawPieChart(canvas.Dc(), RECT{0, 0, 220, 120}, kAll, {{L"a", 0}, {L"b", 0}}, style);
  // A zero total gives no slices: only the grey of the shadow shows.
  const DWORD middle = AtAngle(canvas, 110, 60, 30, 90);
  EXPECT_NE(middle, ChartPaletteArgb(0));
  // Grey means equal red, green and blue, which is checked against the blue byte.
  EXPECT_EQ((middle >> 16) & 0xFF, middle & 0xFF);
  EXPECT_EQ((middle >> 8) & 0xFF, middle & 0xFF);
  canvas.target->Clear(kBlack);
  DrawPieChart(canvas.Dc(), RECT{0, 0, 220, 120}, kAll, {}, style);
  // With the margin of 5 on each side, as above, a 5 pixel square leaves no room for a pie.
  DrawPieChart(canvas.Dc(), RECT{0, 0, 5, 5}, kAll, {{L"a", 1}}, style);
  EXPECT_EQ(CountInk(*canvas.target, canvas.target->Bounds()), 0);
}

TEST_F(ChartTest, BarsRiseToTheirShareOfTheLargestValue) {
  style.pillarImage = L"pillar.png";
  style.pillarImageWidth = 10;
  style.shadowImage = L"shadow.png";
  style.shadowImageHeight = 8;
  const RECT rc{0, 0, 200, 125};
  ChartResult result = DrawBarChart(canvas.Dc(), rc, kAll, {{L"a", 50}, {L"b", 100}}, style);
  EXPECT_FALSE(result.shadowImageFailed);
  EXPECT_FALSE(result.pillarImageFailed);
  // Band 25 at the bottom, gap 40: pillars at x 40 and 90.
  EXPECT_EQ(canvas.At(45, 60), kGreen);
  EXPECT_EQ(canvas.At(45, 45), kBlack);
  EXPECT_EQ(canvas.At(95, 1), kGreen);
  // x 150 is clear of both pillars. The shadow is 8 high and stands on the band, rows 92 to 99, so
  // 95 is red and 90 is not.
  EXPECT_EQ(canvas.At(150, 95), kRed);
  EXPECT_EQ(canvas.At(150, 90), kBlack);
  EXPECT_GT(CountInk(*canvas.target, RECT{0, 100, 90, 125}), 10) << "item names under the pillars";
}

TEST_F(ChartTest, BarImagesThatCannotBeDrawnAreReported) {
  style.pillarImage = L"missing-pillar.png";
  style.pillarImageWidth = 10;
  style.shadowImage = L"missing-shadow.png";
  ChartResult result = DrawBarChart(canvas.Dc(), RECT{0, 0, 200, 125}, kAll, {{L"a", 1}}, style);
  // Each image has its own flag, and a shadow that fails must not keep the pillar from being tried
  // and reported.
  EXPECT_TRUE(result.shadowImageFailed);
  EXPECT_TRUE(result.pillarImageFailed);

  // No pillar width and no items: nothing but the shadow, and no division by zero.
  style.pillarImage = L"pillar.png";
  style.pillarImageWidth = 0;
  style.shadowImage = L"shadow.png";
  style.shadowImageHeight = 5;
  canvas.target->Clear(kBlack);
  result = DrawBarChart(canvas.Dc(), RECT{0, 0, 200, 125}, kAll, {{L"a", 1}}, style);
  EXPECT_FALSE(result.pillarImageFailed);
  // The shadow is 5 high and takes rows 95 to 99, so the count stops above it and sees pillars
  // only.
  EXPECT_EQ(CountInk(*canvas.target, RECT{0, 0, 200, 95}), 0);
  style.pillarImageWidth = 10;
  // The largest value is 0 here, so a share of it cannot be computed. Neither item may get a
  // pillar, and that is not an image failure.
  result = DrawBarChart(canvas.Dc(), RECT{0, 0, 200, 125}, kAll, {{L"zero", 0}, {L"neg", -3}}, style);
  EXPECT_FALSE(result.pillarImageFailed);
  EXPECT_EQ(CountInk(*canvas.target, RECT{0, 0, 200, 95}), 0);
  result = DrawBarChart(canvas.Dc(), RECT{0, 0, 200, 125}, kAll, {}, style);
  EXPECT_EQ(canvas.At(100, 97), kRed);
}

}  // namespace
}  // namespace corvane::render
