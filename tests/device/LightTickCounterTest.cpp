// Ticks counted by elapsed time: what a pass adds, what a step keeps, and what idle time and a
// stall leave behind.

#include "device/LightTickCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(LightTickCounter, CountsWholeTicksAndKeepsThePartTickForTheNextPass) {
  const struct {
    const char* name;
    std::uint32_t startMs;
    std::vector<std::uint32_t> passesMs;  // tick count at each pass
    std::uint32_t ticks;
  } rows[] = {
      {"a 10 ms pass is five 2 ms ticks", 1000, {1010}, 5},
      {"3 ms then 3 ms: the half tick waits, then counts", 1000, {1003, 1006}, 3},
      {"no time, no tick", 1000, {1000, 1000}, 0},
      {"across the tick count's wrap", 0xFFFFFFFAu, {4}, 5},
      {"49 days without a step hold at the cap", 0, {0xFFFFFFF0u}, 0xFFFF},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LightTickCounter counter(2, row.startMs);
    for (const std::uint32_t now : row.passesMs) counter.Count(now);
    EXPECT_EQ(row.ticks, counter.Ticks());
  }
}

TEST(LightTickCounter, AStepKeepsTheTicksPastItButNoWholeStepOfBacklog) {
  LightTickCounter counter(2, 0);
  EXPECT_FALSE(counter.TakeStep(7));
  counter.Count(20);  // 10 ticks
  EXPECT_TRUE(counter.TakeStep(7));
  EXPECT_EQ(3u, counter.Ticks());
  EXPECT_FALSE(counter.TakeStep(7));  // one step a pass: 3 left

  counter.Count(20 + 1000);  // a stalled pass: 503 ticks
  EXPECT_TRUE(counter.TakeStep(7));
  EXPECT_EQ(6u, counter.Ticks());  // one more step's worth, less a tick

  counter.Count(1030);
  EXPECT_TRUE(counter.TakeStep(0));  // limit 0: every pass, nothing kept
  EXPECT_EQ(0u, counter.Ticks());
  EXPECT_TRUE(counter.TakeStep(0));
}

TEST(LightTickCounter, IdleTimeCountsForNothing) {
  LightTickCounter counter(2, 0);
  counter.Count(4);
  counter.Restart(5000);
  counter.Count(5010);
  EXPECT_EQ(7u, counter.Ticks());
}

}  // namespace
