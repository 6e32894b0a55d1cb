#include "device/StepColorValue.h"

#include <gtest/gtest.h>

TEST(StepColorValue, StepsWrapAtTheLimit) {
  struct Row {
    bool up;
    int limit;
    int value;
    int step;
    int expected;
  };
  const Row rows[] = {
      {true, 255, 250, 10, 4},    // 260 wraps to 4, below the limit
      {true, 250, 240, 10, 0},    // 250 is not below the limit
      {false, 200, 5, 10, 190},   // 251 is not below the limit: limit - step
      {true, 255, 10, 10, 20},
      {false, 255, 20, 10, 10},
      {false, 5, 0, 10, 251},     // limit - step wraps as a byte too
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << (row.up ? "up " : "down ") << row.value << " by " << row.step << " limit " << row.limit);
    EXPECT_EQ(StepColorValue(row.up, static_cast<std::uint8_t>(row.limit), static_cast<std::uint8_t>(row.value),
                             static_cast<std::uint8_t>(row.step)),
              row.expected);
  }
}

TEST(StepColorValue, ZeroBytesClearsExactlyCount) {
  std::uint8_t bytes[4] = {1, 2, 3, 4};
  ZeroBytes(bytes, 3);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 4);
}
