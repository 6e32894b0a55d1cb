/*
 * Checks filled and bordered rectangles by drawing them on a small canvas and reading back pixels
 * on both sides of an edge.
 */
#include "platform/ui/render/CRenderEngine.h"

#include "tests/platform/ui/render/RenderTestSupport.h"

#include <gtest/gtest.h>

namespace corvane::render {
namespace {

using namespace corvane::render::testing;

TEST(CRenderEngine, DrawColorFillsExactlyTheRectangle) {
  Canvas canvas(50, 50);
  CRenderEngine::DrawColor(canvas.Dc(), RECT{10, 10, 20, 30}, kGreen);
  EXPECT_EQ(canvas.At(10, 10), kGreen);
  EXPECT_EQ(canvas.At(19, 29), kGreen);
  EXPECT_EQ(canvas.At(20, 29), kBlack);
  EXPECT_EQ(canvas.At(19, 30), kBlack);
  // Right and bottom are exclusive: the fill covers x 10 to 19 and y 10 to 29, so 10 * 20 = 200
  // pixels.
  EXPECT_EQ(CountInk(*canvas.target, canvas.target->Bounds()), 200);

  CRenderEngine::DrawColor(canvas.Dc(), RECT{30, 0, 40, 10}, 0x80FFFFFF);
  // Half alpha over black gives about 255 * 128 / 255 = 128 per channel; the 2 allows for
  // rounding.
  EXPECT_NEAR(static_cast<int>(canvas.At(35, 5) & 0xFF), 128, 2);
  CRenderEngine::DrawColor(canvas.Dc(), RECT{40, 0, 50, 10}, 0x00FFFFFF);
  EXPECT_EQ(canvas.At(45, 5), kBlack) << "alpha 0 is no colour";
  CRenderEngine::DrawColor(nullptr, RECT{0, 0, 50, 50}, kRed);
}

TEST(CRenderEngine, DrawRectBordersInsideWithItsWidth) {
  Canvas canvas(50, 50);
  CRenderEngine::DrawRect(canvas.Dc(), RECT{10, 10, 40, 40}, 2, kRed);
  // Width 2 takes columns 10 and 11 on the left and 38 and 39 on the right, so 12, 37 and 40 must
  // stay black.
  EXPECT_EQ(canvas.At(10, 10), kRed);
  EXPECT_EQ(canvas.At(11, 25), kRed);
  EXPECT_EQ(canvas.At(12, 25), kBlack);
  EXPECT_EQ(canvas.At(39, 25), kRed);
  EXPECT_EQ(canvas.At(38, 25), kRed);
  EXPECT_EQ(canvas.At(37, 25), kBlack);
  EXPECT_EQ(canvas.At(40, 25), kBlack);
  EXPECT_EQ(canvas.At(25, 25), kBlack);

  // A translucent border is blended once, corners included.
  canvas.target->Clear(kBlack);
  CRenderEngine::DrawRect(canvas.Dc(), RECT{0, 0, 20, 20}, 3, 0x80FFFFFF);
  // (1, 1) lies where the top and left sides meet, (10, 1) on the top side alone. A corner blended
  // twice would come out brighter.
  EXPECT_EQ(canvas.At(1, 1), canvas.At(10, 1));
  // A border wider than half the rectangle fills it.
  CRenderEngine::DrawRect(canvas.Dc(), RECT{30, 30, 36, 36}, 10, kBlue);
  EXPECT_EQ(canvas.At(33, 33), kBlue);
  CRenderEngine::DrawRect(canvas.Dc(), RECT{0, 40, 10, 50}, 0, kBlue);
  EXPECT_EQ(canvas.At(0, 40), kBlack);
}

}  // namespace
}  // namespace corvane::render
