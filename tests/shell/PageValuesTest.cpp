// What the page handlers compute from typed and chosen values: DPI codes and filter writes,
// colour components and the system settings' numbers.

#include "shell/PageValues.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Builds a block holding just the three bytes DpiScaleOf is tested on: the step in byte 11 and the
// base in bytes 14 and 15, low byte first. A base of 1600 (0x0640) is stored as 0x40, 0x06.
DeviceInfoBlock InfoWith(std::uint8_t step, std::uint16_t base) {
  DeviceInfoBlock info{};
  info.bytes[11] = step;
  info.bytes[14] = static_cast<std::uint8_t>(base & 0xFF);
  info.bytes[15] = static_cast<std::uint8_t>(base >> 8);
  return info;
}

TEST(PageValues, TypedDpiBecomesACodeAndTheActiveStageSplitsItBetweenSensorAndScale) {
  const DpiScale scale = DpiScaleOf(InfoWith(50, 100));
  EXPECT_EQ(50, scale.step);
  EXPECT_EQ(100, scale.base);
  struct Row {
    const char* name;
    int typed;
    int stage;
    int active;
    int code;
    int sensor;
    std::optional<double> speedScale;
  };
  // The code is (typed - base) / step in whole numbers: (1600 - 100) / 50 = 30, and 1649 also
  // gives 30. On the active stage the sensor gets 20 instead of 30 and the scale makes up the
  // rest, worked out from the code's own 1600 rather than the typed 1649. An inactive stage keeps
  // its full code and sets no scale.
  const Row rows[] = {
      {"1600 on the active stage", 1600, 1, 1, 30, 20, 1600 / 4200.0},
      {"1600 on an inactive stage", 1600, 1, 0, 30, 30, std::nullopt},
      {"code 20 on the active stage", 1100, 2, 2, 20, 20, 1.0},
      {"below the base truncates toward zero", 80, 0, 0, 0, 0, 1.0},
      {"a step's remainder is dropped", 1649, 3, 3, 30, 20, 1600 / 4200.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<int> code = DpiCodeForTyped(row.typed, scale);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(row.code, *code);
    const DpiFilterWrite write = PlanDpiFilterWrite(row.stage, *code, row.active, scale);
    EXPECT_EQ(row.sensor, write.sensorCode);
    // Fatal on a mismatch, because the next lines dereference both optionals.
    ASSERT_EQ(row.speedScale.has_value(), write.speedScale.has_value());
    if (row.speedScale) {
      EXPECT_DOUBLE_EQ(*row.speedScale, *write.speedScale);
    }
  }
}

// A zeroed block has a step of 0, which leaves nothing to divide by. The plan still limits the
// active stage's code 25 to 20 for the sensor.
TEST(PageValues, AnUnreadInformationBlockGivesNoCodeAndNoScale) {
  const DpiScale unread = DpiScaleOf(DeviceInfoBlock{});
  EXPECT_FALSE(DpiCodeForTyped(1600, unread).has_value());
  const DpiFilterWrite write = PlanDpiFilterWrite(0, 25, 0, unread);
  EXPECT_EQ(20, write.sensorCode);
  EXPECT_FALSE(write.speedScale.has_value()) << "a scale of 0 would stop the pointer";
}

TEST(PageValues, OnlyTheMousesFourStagesAreStages) {
  for (long n : {-1L, 4L, 5L, 1000L}) EXPECT_FALSE(IsDpiStageNumber(n)) << n;
  for (long n : {0L, 3L}) EXPECT_TRUE(IsDpiStageNumber(n)) << n;
}

TEST(PageValues, ColourComponentsAreReadWithBounds) {
  struct Row {
    const wchar_t* text;
    int value;
  };
  // Numbers too large for an int end at 255 like any other excess, leading blanks are skipped, and
  // reading stops at the first character that is no digit, so " 42x" gives 42.
  const Row rows[] = {
      {L"300", 255}, {L"99999999999999999999", 255}, {L"-5", 0}, {L"", 0},  {L"abc", 0},
      {L"255", 255}, {L"0", 0},                      {L"17", 17}, {L" 42x", 42}, {L"256", 255},
  };
  for (const Row& row : rows) EXPECT_EQ(row.value, ReadColorComponent(row.text)) << std::wstring(row.text).size();
}

TEST(PageValues, PlainDpiEditsAreClampedAndSystemValuesFollowTheirSliders) {
  EXPECT_EQ(200, ClampQorixDpi(L"100"));
  EXPECT_EQ(6500, ClampQorixDpi(L"7000"));
  EXPECT_EQ(1600, ClampQorixDpi(L"1600"));
  EXPECT_EQ(200, ClampQorixDpi(L""));
  EXPECT_EQ(100u, DoubleClickTimeMs(10, 10));
  EXPECT_EQ(1000u, DoubleClickTimeMs(10, 1));
  EXPECT_EQ(20, MouseSpeedForSlider(9));
  EXPECT_EQ(2, MouseSpeedForSlider(0));
  // The same position 4 is passed twice: the flag alone turns the result into 255, and without it
  // the result is one more than the position.
  EXPECT_EQ(255, WheelLinesFor(true, 4));
  EXPECT_EQ(5, WheelLinesFor(false, 4));
}

}  // namespace
