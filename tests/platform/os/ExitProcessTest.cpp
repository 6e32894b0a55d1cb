/*
 * Checks that ExitProcess passes its code to an installed hook and ends just the calling thread,
 * and that without a hook it ends the whole process with that code.
 */
#include "platform/os/ExitProcess.h"

#include "platform/os/HandleTable.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"

#include <gtest/gtest.h>

#include <atomic>

namespace corvane::os {
namespace {

std::atomic<bool> g_ranPastTheEnd{false};

DWORD EndingThread(LPVOID) {
  ExitProcess(9);
  // Reached only if ExitProcess returns, which it must not do even under the hook.
  g_ranPastTheEnd = true;
  return 1;
}

TEST(ExitProcess, UnderTheTestHookEndsTheCallingLayerThreadWithTheCode) {
  // Atomic because the hook runs on the created thread while the test reads the value here.
  std::atomic<UINT> seen{0};
  SetExitProcessHookForTesting([&](UINT code) { seen = code; });
  HANDLE thread = CreateThread(nullptr, 0, &EndingThread, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, 9u);
  EXPECT_EQ(seen.load(), 9u);
  EXPECT_FALSE(g_ranPastTheEnd.load());
  CloseHandle(thread);
  SetExitProcessHookForTesting(nullptr);
}

TEST(ExitProcessDeathTest, WithoutTheHookEndsTheProcessWithTheCodeAndFlushedOutput) {
  // This style runs the test binary afresh for the child, which avoids forking while other threads
  // may hold locks.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::fputs("last words", stderr);
        ExitProcess(4);
      },
      ::testing::ExitedWithCode(4), "last words");
}

}  // namespace
}  // namespace corvane::os
