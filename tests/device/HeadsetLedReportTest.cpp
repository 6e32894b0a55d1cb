/*
 * Checks how a frame of headset LED colours becomes report bytes: first the scaling of one colour
 * value by its alpha, then the layout of the twelve reports. The frame holds a different value for
 * each LED and colour, so a swapped colour, group or LED shows up as a wrong byte. The layout test
 * takes its expected bytes from HeadsetLedValue, so it relies on the first test for the scaling.
 */
#include "device/HeadsetLedReport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(HeadsetLedReport, ValuesAreScaledAndCapped) {
  struct Row {
    const char* name;
    std::uint8_t colour, alpha, value;
  };
  const Row rows[] = {
      {"full at full alpha is capped", 255, 255, 247},
      {"full at alpha 128", 255, 128, 127},
      {"just under the cap", 249, 254, 247},
      {"just at the cap", 248, 255, 247},
      {"dark", 0, 255, 0},
      {"alpha 0", 255, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The product is divided by 256 and cut to a whole number: 255 x 128 / 256 gives 127. 255 x
    // 255 / 256 would be 254 and is held at 247.
    EXPECT_EQ(HeadsetLedValue(row.colour, row.alpha), row.value);
  }
}

TEST(HeadsetLedReport, TwelveReportsInSendingOrder) {
  HeadsetFrame frame{};
  for (std::size_t i = 0; i < frame.size(); ++i) {
    // LED i: red 10 + i, green 100 + i, blue 200 + i, alpha 255 (each value x 255 / 256).
    frame[i] = {static_cast<std::uint8_t>(10 + i), static_cast<std::uint8_t>(100 + i),
                static_cast<std::uint8_t>(200 + i), 255};
  }
  const HeadsetFrameReports reports = BuildHeadsetLedReports(frame);
  const std::uint8_t order[12][2] = {
      {0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD},  // red: first group, second group
      {0x22, 0xAB}, {0x22, 0xAE}, {0x44, 0xAB}, {0x44, 0xAE},  // green
      {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF},  // blue
  };
  for (std::size_t r = 0; r < reports.size(); ++r) {
    SCOPED_TRACE(r);
    std::uint8_t bytes[kHeadsetLedReportSize];
    std::memcpy(bytes, &reports[r], sizeof(bytes));
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], order[r][0]);
    EXPECT_EQ(bytes[2], order[r][1]);
    EXPECT_EQ(bytes[3], 0);
    // Four reports in a row carry one colour: r = 6 gives colour 1, green, and being even it holds
    // the first group.
    const int colour = static_cast<int>(r / 4);
    const int base = colour == 0 ? 10 : colour == 1 ? 100 : 200;
    auto scaled = [&](int led) { return HeadsetLedValue(static_cast<std::uint8_t>(base + led), 255); };
    const bool second = r % 2 == 1;
    for (int i = 0; i < 7; ++i) {
      const int led = second ? (i < 6 ? 7 + i : 6) : i;  // the second group repeats LED 6 last
      EXPECT_EQ(bytes[4 + i], scaled(led)) << "byte " << 4 + i;
    }
    for (std::size_t b = 11; b < kHeadsetLedReportSize; ++b) EXPECT_EQ(bytes[b], 0);
  }
}

}  // namespace
