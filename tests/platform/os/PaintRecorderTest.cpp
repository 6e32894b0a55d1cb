/*
 * Tests that text drawn during a window's paint pass is recorded and can be read back after the
 * pass ends. A pass runs from BeginPaint to EndPaint, and its device context is valid only in
 * between. Each finished pass replaces the record of the one before, while the paint count keeps
 * growing.
 */
#include "platform/os/PaintRecorder.h"

#include "platform/os/WinUser.h"
#include "tests/platform/os/WindowTestSupport.h"

#include <gtest/gtest.h>

namespace corvane::os {
namespace {

TEST(PaintRecorder, KeepsTheTextsOfTheLastFinishedPassOnly) {
  int pass = 0;
  test::TestWindow window([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_PAINT) return std::nullopt;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    RECT rect = paint.rcPaint;
    ++pass;
    // One line break makes two lines, and the return value is their total height.
    EXPECT_EQ(DrawTextW(dc, L"two\nlines", -1, &rect, DT_CENTER), 2 * PaintRecorder::kLineHeight);
    if (pass == 1) {
      // A count of 5 cuts the text to "first"; the -1 above means up to the terminator.
      EXPECT_EQ(DrawTextW(dc, L"first pass only", 5, &rect, DT_SINGLELINE), PaintRecorder::kLineHeight);
    }
    EndPaint(hwnd, &paint);
    return 0;
  });
  ASSERT_NE(window.Create(), nullptr);
  SendMessageW(window.Hwnd(), WM_PAINT, 0, 0);
  auto first = PaintRecorder::LastPaint(window.Hwnd());
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].text, L"first");
  EXPECT_EQ(first[1].format, DT_SINGLELINE);
  SendMessageW(window.Hwnd(), WM_PAINT, 0, 0);
  auto second = PaintRecorder::LastPaint(window.Hwnd());
  // The second pass drew one text, so nothing of the first pass may remain.
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].text, L"two\nlines");
  EXPECT_EQ(PaintRecorder::PaintCount(window.Hwnd()), 2u);
}

TEST(PaintRecorder, DrawingOutsideAPassOrOnAnotherWindowsPassFails) {
  RECT rect{0, 0, 10, 10};
  EXPECT_EQ(DrawTextW(reinterpret_cast<HDC>(0x1234), L"x", -1, &rect, 0), 0);
  EXPECT_EQ(BeginPaint(reinterpret_cast<HWND>(0x7770), nullptr), nullptr);
  test::TestWindow a;
  test::TestWindow b;
  ASSERT_NE(a.Create(), nullptr);
  ASSERT_NE(b.Create(), nullptr);
  PAINTSTRUCT paint;
  ASSERT_NE(BeginPaint(a.Hwnd(), &paint), nullptr);
  // Ending the pass with the wrong window fails but leaves it open, so the right call after it
  // still succeeds.
  EXPECT_FALSE(EndPaint(b.Hwnd(), &paint));
  EXPECT_TRUE(EndPaint(a.Hwnd(), &paint));
  EXPECT_EQ(DrawTextW(paint.hdc, L"x", -1, &rect, 0), 0) << "the context ended with its pass";
}

}  // namespace
}  // namespace corvane::os
