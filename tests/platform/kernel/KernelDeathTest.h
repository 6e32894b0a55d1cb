#pragma once
// Kernel rule violations end the process with a bugcheck line; death tests run them in a child.

#include <gtest/gtest.h>

#define EXPECT_BUGCHECK(statement, text)                 \
  do {                                                   \
    GTEST_FLAG_SET(death_test_style, "threadsafe");      \
    EXPECT_DEATH(statement, text);                       \
  } while (0)
