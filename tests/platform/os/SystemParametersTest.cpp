/*
 * Drives SystemParametersInfoW with set and get actions and compares the outcome with what
 * SystemParameters::Get returns. The stored values are shared by the whole process, so the fixture
 * resets them on both sides of a test. Depending on the action, a number travels in uiParam, in
 * the pvParam pointer itself, or in an array of three ints. Refused calls must set the last error
 * and leave both values and flags alone.
 */
#include "platform/os/SystemParameters.h"

#include "platform/os/LastError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace corvane::os {
namespace {

class SystemParametersTest : public ::testing::Test {
protected:
  SystemParametersTest() { SystemParameters::Reset(); }
  ~SystemParametersTest() override { SystemParameters::Reset(); }
};

// SPI_SETMOUSESPEED takes its number in the pointer argument itself, so 17 is passed as the
// address 17 and is never dereferenced.
PVOID AsPointer(std::uintptr_t value) { return reinterpret_cast<PVOID>(value); }

TEST_F(SystemParametersTest, WritesReachTheStoreWithTheirFlags) {
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETKEYBOARDSPEED, 20, nullptr, SPIF_UPDATEINIFILE));
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETKEYBOARDDELAY, 3, nullptr, SPIF_UPDATEINIFILE));
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETDOUBLECLICKTIME, 900, nullptr, SPIF_UPDATEINIFILE));
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETMOUSESPEED, 0, AsPointer(17), SPIF_UPDATEINIFILE));
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, 255, nullptr, SPIF_SENDCHANGE));
  auto values = SystemParameters::Get();
  EXPECT_EQ(values.keyboardSpeed, 20u);
  EXPECT_EQ(values.keyboardDelay, 3u);
  EXPECT_EQ(values.doubleClickTime, 900u);
  EXPECT_EQ(values.mouseSpeed, 17);
  EXPECT_EQ(values.wheelScrollLines, 255u) << "scrolling by page is passed on as 255 lines";
  // The four writes before carried SPIF_UPDATEINIFILE, so this holds the flags of the latest write
  // and not a union of them.
  EXPECT_EQ(values.lastFlags, SPIF_SENDCHANGE);
}

TEST_F(SystemParametersTest, MouseArrayReadsAndWritesTheAccelerationWithTheThresholds) {
  int mouse[3] = {};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETMOUSE, 0, mouse, 0));
  EXPECT_EQ(mouse[0], 6);
  EXPECT_EQ(mouse[1], 10);
  EXPECT_EQ(mouse[2], 1);
  // Only the acceleration changes, so the thresholds 6 and 10 must survive the round trip.
  mouse[2] = 0;
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETMOUSE, 0, mouse, SPIF_SENDCHANGE));
  // Filled with -1 so that a read which writes nothing cannot pass.
  int again[3] = {-1, -1, -1};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETMOUSE, 0, again, 0));
  EXPECT_EQ(again[0], 6);
  EXPECT_EQ(again[1], 10);
  EXPECT_EQ(again[2], 0);
  EXPECT_EQ(SystemParameters::Get().lastFlags, SPIF_SENDCHANGE) << "a read is not a change";
}

TEST_F(SystemParametersTest, RefusesOutOfRangeValuesAndKeepsTheOldOnes) {
  // Both thresholds are the default ones, which leaves the acceleration of 3 as the reason for the
  // refusal.
  int badMouse[3] = {6, 10, 3};
  struct Row {
    const char* name;
    UINT action;
    UINT uiParam;
    PVOID pvParam;
  } rows[] = {
      {"keyboard speed 32", SPI_SETKEYBOARDSPEED, 32, nullptr},
      {"keyboard delay 4", SPI_SETKEYBOARDDELAY, 4, nullptr},
      {"mouse speed 0", SPI_SETMOUSESPEED, 0, AsPointer(0)},
      {"mouse speed 21", SPI_SETMOUSESPEED, 0, AsPointer(21)},
      {"acceleration 3", SPI_SETMOUSE, 0, badMouse},
      {"mouse without array", SPI_SETMOUSE, 0, nullptr},
      {"read without array", SPI_GETMOUSE, 0, nullptr},
      {"unknown action", 0x7777, 1, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared for each row, so an error left by the row before cannot satisfy the check below.
    SetLastError(0);
    EXPECT_FALSE(SystemParametersInfoW(row.action, row.uiParam, row.pvParam, SPIF_UPDATEINIFILE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  auto values = SystemParameters::Get();
  SystemParameters::Values defaults;
  EXPECT_EQ(values.keyboardSpeed, defaults.keyboardSpeed);
  EXPECT_EQ(values.keyboardDelay, defaults.keyboardDelay);
  EXPECT_EQ(values.mouseSpeed, defaults.mouseSpeed);
  EXPECT_EQ(values.mouse[2], defaults.mouse[2]);
  // Still zero: a refused call does not record its SPIF_UPDATEINIFILE either.
  EXPECT_EQ(values.lastFlags, 0u);
}

TEST_F(SystemParametersTest, DoubleClickTimeZeroRestoresTheDefaultAndLongTimesAreCut) {
  struct Row {
    UINT requested;
    // Zero stands for the default of 500 and the upper limit is 5000, so 5001 and 0xFFFFFFFF are
    // both stored as 5000.
    UINT stored;
  } rows[] = {{0, 500}, {1, 1}, {5000, 5000}, {5001, 5000}, {0xFFFFFFFFu, 5000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.requested);
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETDOUBLECLICKTIME, row.requested, nullptr, SPIF_UPDATEINIFILE));
    EXPECT_EQ(SystemParameters::Get().doubleClickTime, row.stored);
  }
}

TEST_F(SystemParametersTest, WritersOnSeveralThreadsLeaveOneOfTheirValues) {
  std::vector<std::thread> threads;
  for (int speed = 1; speed <= 8; ++speed) {
    threads.emplace_back([speed] {
      for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(SystemParametersInfoW(SPI_SETMOUSESPEED, 0, AsPointer(static_cast<std::uintptr_t>(speed)), 0));
    });
  }
  for (auto& t : threads) t.join();
  int speed = SystemParameters::Get().mouseSpeed;
  // Which writer comes last is open, so any of the eight speeds is accepted.
  EXPECT_GE(speed, 1);
  EXPECT_LE(speed, 8);
}

}  // namespace
}  // namespace corvane::os
