// The window host's hover messages: once per entry, after the hover time, from the first move.

#include "platform/ui/HoverTracker.h"

#include "platform/os/WindowMessages.h"

#include <gtest/gtest.h>

namespace {

using corvane::ui::HoverTracker;

const HWND kFirst = reinterpret_cast<HWND>(0x40);
const HWND kSecond = reinterpret_cast<HWND>(0x44);

TEST(HoverTracker, OneHoverPerEntryAfterTheHoverTimeFromTheFirstMove) {
  HoverTracker tracker;
  tracker.OnMessage(kFirst, WM_MOUSEMOVE, 0x00050006, 1000);
  tracker.OnMessage(kFirst, WM_MOUSEMOVE, 0x00070008, 1300);  // moving inside does not restart it
  EXPECT_TRUE(tracker.TakeDue(1000 + HoverTracker::kHoverTimeMs - 1).empty());
  const auto due = tracker.TakeDue(1000 + HoverTracker::kHoverTimeMs);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].hwnd, kFirst);
  EXPECT_EQ(due[0].point, 0x00070008);
  tracker.OnMessage(kFirst, WM_MOUSEMOVE, 0x00010001, 5000);
  EXPECT_TRUE(tracker.TakeDue(9000).empty()) << "one hover per entry";
  // Leaving ends the entry; the next one hovers again, timed from its own first move.
  tracker.OnMessage(kFirst, WM_MOUSELEAVE, 0, 9000);
  tracker.OnMessage(kFirst, WM_MOUSEMOVE, 0x00020002, 9100);
  EXPECT_TRUE(tracker.TakeDue(9100 + HoverTracker::kHoverTimeMs - 1).empty());
  EXPECT_EQ(tracker.TakeDue(9100 + HoverTracker::kHoverTimeMs).size(), 1u);
}

TEST(HoverTracker, APointerThatLeavesInTimeNeverHoversAndWindowsAreApart) {
  HoverTracker tracker;
  tracker.OnMessage(kFirst, WM_MOUSEMOVE, 0, 0);
  tracker.OnMessage(kFirst, WM_MOUSELEAVE, 0, 100);
  tracker.OnMessage(kSecond, WM_MOUSEMOVE, 0, 200);
  tracker.OnMessage(kSecond, WM_LBUTTONDOWN, 0, 300);  // not a move: changes nothing
  const auto due = tracker.TakeDue(1000);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].hwnd, kSecond);
  tracker.OnMessage(kFirst, WM_MOUSEMOVE, 0, 2000);
  tracker.Forget(kFirst);  // its SDL window closed
  EXPECT_TRUE(tracker.TakeDue(5000).empty());
}

}  // namespace
