// The system-wide input settings the pages change, on the process's parameter store.

#include "shell/SystemInputSettings.h"

#include "platform/os/HandleTable.h"
#include "platform/os/SystemParameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using corvane::os::SystemParameters;

class SystemInputSettingsTest : public ::testing::Test {
protected:
  // The parameter store belongs to the process, so it is reset before and after each test;
  // otherwise a speed set here would reach the next one.
  void SetUp() override { SystemParameters::Reset(); }
  void TearDown() override { SystemParameters::Reset(); }
};

TEST_F(SystemInputSettingsTest, PointerSpeedIsClampedInItsByteAndApplied) {
  struct Row {
    std::uint8_t handed;
    std::uint8_t applied;
  };
  // The range is 1 to 20: 0 rises to 1, 25 and 255 fall to 20, and 7 passes unchanged.
  for (const Row& row : {Row{0, 1}, Row{25, 20}, Row{255, 20}, Row{7, 7}}) {
    SCOPED_TRACE(row.handed);
    MouseSpeedValue.store(row.handed);
    EXPECT_EQ(0u, MouseSpeedThread(nullptr));
    // The clamped value goes back into the shared byte as well as to the system, so both must
    // agree.
    EXPECT_EQ(row.applied, MouseSpeedValue.load());
    EXPECT_EQ(row.applied, SystemParameters::Get().mouseSpeed);
  }
}

TEST_F(SystemInputSettingsTest, WheelLinesGoAsHandedAndPrecisionTwoWritesNothing) {
  WheelScrollLinesValue.store(255);
  EXPECT_EQ(0u, WheelScrollLinesThread(nullptr));
  EXPECT_EQ(255u, SystemParameters::Get().wheelScrollLines);

  SystemParameters::Values before = SystemParameters::Get();
  // Cleared first, so that a write made by the next call would show as flags other than zero.
  before.lastFlags = 0;
  SystemParameters::Set(before);
  EXPECT_TRUE(SetPointerPrecision(2));
  EXPECT_EQ(before.mouse[2], SystemParameters::Get().mouse[2]);
  EXPECT_EQ(0u, SystemParameters::Get().lastFlags) << "nothing was written";
  EXPECT_TRUE(SetPointerPrecision(0));
  // Precision 0 changes the third mouse value; the two before it must keep what they held.
  EXPECT_EQ(0, SystemParameters::Get().mouse[2]);
  EXPECT_EQ(before.mouse[0], SystemParameters::Get().mouse[0]);
  EXPECT_EQ(before.mouse[1], SystemParameters::Get().mouse[1]);
}

TEST_F(SystemInputSettingsTest, KeyboardAndDoubleClickSettersReachTheSystem) {
  EXPECT_TRUE(SetKeyboardSpeed(12));
  EXPECT_TRUE(SetKeyboardDelay(2));
  EXPECT_TRUE(SetDoubleClickTime(300));
  EXPECT_EQ(12u, SystemParameters::Get().keyboardSpeed);
  EXPECT_EQ(2u, SystemParameters::Get().keyboardDelay);
  EXPECT_EQ(300u, SystemParameters::Get().doubleClickTime);
}

// At file level because the thread procedure ignores its argument; atomic because 20 threads raise
// it.
std::atomic<int> g_ran{0};

DWORD CountingThread(LPVOID) {
  g_ran.fetch_add(1);
  return 0;
}

TEST_F(SystemInputSettingsTest, SettingThreadsLeaveNoHandleBehind) {
  constexpr int kStarts = 20;
  g_ran.store(0);
  const std::size_t before = corvane::os::HandleTable::Instance().Count();
  for (int i = 0; i < kStarts; ++i) ASSERT_TRUE(StartSettingThread(&CountingThread));
  // A thread's entry goes when it has ended; the starter kept none. Bounded, not timed: it
  // passes as soon as the threads are gone.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The counter rises before its thread has ended, so all 20 may have counted while table entries
  // are still there; hence both conditions.
  while ((g_ran.load() < kStarts || corvane::os::HandleTable::Instance().Count() > before) &&
         std::chrono::steady_clock::now() < bound) {
    std::this_thread::yield();
  }
  EXPECT_EQ(kStarts, g_ran.load());
  EXPECT_EQ(before, corvane::os::HandleTable::Instance().Count());
}

TEST_F(SystemInputSettingsTest, AClampNeverOverwritesAValueHandedOverMeanwhile) {
  // One thread clamps while the UI hands over new values; every value the byte ends with is
  // one that was handed over or a clamp of it.
  MouseSpeedValue.store(5);
  std::atomic<bool> stop{false};
  std::thread handing([&] {
    // 30 lies above the range and 5 inside it, so a clamp can add just one value, 20, to those
    // handed over.
    for (int i = 0; i < 5000; ++i) MouseSpeedValue.store(static_cast<std::uint8_t>(i % 2 == 0 ? 30 : 5));
    stop.store(true);
  });
  while (!stop.load()) {
    (void)MouseSpeedThread(nullptr);
    // Read once into a local, since the other thread may store again between two comparisons.
    const std::uint8_t now = MouseSpeedValue.load();
    EXPECT_TRUE(now == 30 || now == 20 || now == 5) << int{now};
  }
  handing.join();
}

}  // namespace
