/*
 * Checks that a screen size set through SystemMetrics comes back from GetSystemMetrics, with the
 * shared size reset after each test.
 */
#include "platform/os/SystemMetrics.h"

#include <gtest/gtest.h>

namespace corvane::os {
namespace {

class SystemMetricsTest : public ::testing::Test {
protected:
  ~SystemMetricsTest() override { SystemMetrics::Reset(); }
};

TEST_F(SystemMetricsTest, ScreenSizeIsSettableAndBadSizesAreRefused) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), SystemMetrics::kDefaultWidth);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), SystemMetrics::kDefaultHeight);
  ASSERT_TRUE(SystemMetrics::SetScreenSize(2560, 1440));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 2560);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1440);
  // A refused pair changes neither dimension: after (800, -1) the width is still 2560, not 800.
  EXPECT_FALSE(SystemMetrics::SetScreenSize(0, 1440));
  EXPECT_FALSE(SystemMetrics::SetScreenSize(800, -1));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 2560);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1440);
  EXPECT_EQ(GetSystemMetrics(-1), 0);
  EXPECT_EQ(GetSystemMetrics(1000), 0);
}

}  // namespace
}  // namespace corvane::os
