/*
 * Checks that COM initialisation is counted per thread, that CoInitialize and OleInitialize share
 * one count, and that an injected failure leaves it alone. The injected code outlives a single
 * call, so the fixture's destructor puts it back to S_OK for the next test.
 */
#include "platform/os/ComInitialization.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvane::os {
namespace {

class ComInitializationTest : public ::testing::Test {
protected:
  ~ComInitializationTest() override { ComInitialization::SetFailureForTesting(S_OK); }
};

TEST_F(ComInitializationTest, CountsPerThreadLikeTheOriginal) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE) << "COM is already initialised on this thread";
  EXPECT_EQ(ComInitialization::ThreadCount(), 2);
  // A new thread starts at zero although this one holds two, and its own balanced pair leaves the
  // count here unchanged.
  std::thread other([] {
    EXPECT_EQ(ComInitialization::ThreadCount(), 0);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
  });
  other.join();
  OleUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many is harmless
  EXPECT_EQ(ComInitialization::ThreadCount(), 0);
  // S_OK, not S_FALSE, shows that the count restarts from zero after the surplus call.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST_F(ComInitializationTest, InjectedFailureIsReportedAndCountsNothing) {
  ComInitialization::SetFailureForTesting(E_OUTOFMEMORY);
  HRESULT result = CoInitialize(nullptr);
  EXPECT_TRUE(FAILED(result));
  EXPECT_EQ(result, E_OUTOFMEMORY);
  EXPECT_TRUE(FAILED(OleInitialize(nullptr)));
  EXPECT_EQ(ComInitialization::ThreadCount(), 0);
  ComInitialization::SetFailureForTesting(S_FALSE);  // not a failure code: success again
  EXPECT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  CoUninitialize();
}

}  // namespace
}  // namespace corvane::os
