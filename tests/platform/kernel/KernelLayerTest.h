#pragma once
// Every layer test ends with the teardown check: nothing left in pool, no device, link, object
// reference, IRP or open file, PASSIVE_LEVEL and no spin lock held.

#include "platform/kernel/KernelMachine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::test {

class KernelLayerTest : public ::testing::Test {
protected:
  void TearDown() override { EXPECT_THAT(kernel::KernelMachine::TeardownProblems(), ::testing::IsEmpty()); }
};

}  // namespace corvane::test
