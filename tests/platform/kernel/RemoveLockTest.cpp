#include "KernelLayerTest.h"

#include "platform/kernel/RemoveLock.h"
#include "platform/os/Clock.h"

#include <atomic>
#include <thread>

namespace {

using namespace corvane::kernel;

using RemoveLockTest = corvane::test::KernelLayerTest;

// Removal waits on the layer's clock: short of the limit it keeps waiting however long the use
// takes in real time, and it returns as soon as the last use is released.
TEST_F(RemoveLockTest, RemovalWaitsForTheLastUseOnTheLayersClock) {
  corvane::os::ScopedVirtualClock clock;
  IO_REMOVE_LOCK lock{};
  IoInitializeRemoveLock(&lock, 0, 0, 0);
  int use = 0;
  int removal = 0;
  ASSERT_EQ(IoAcquireRemoveLock(&lock, &use), STATUS_SUCCESS);
  ASSERT_EQ(IoAcquireRemoveLock(&lock, &removal), STATUS_SUCCESS);
  std::atomic<bool> returned{false};
  std::thread remover([&] {
    IoReleaseRemoveLockAndWait(&lock, &removal);
    returned.store(true);
  });
  for (int i = 0; i < 10000000 && RemoveLockWaiters(&lock) == 0; ++i) std::this_thread::yield();
  ASSERT_EQ(RemoveLockWaiters(&lock), 1u);
  EXPECT_EQ(IoAcquireRemoveLock(&lock, &removal), STATUS_DELETE_PENDING);  // no new uses
  clock->Advance(kRemoveLockWaitLimitMs - 1);
  EXPECT_FALSE(returned.load());
  IoReleaseRemoveLock(&lock, &use);
  remover.join();
  EXPECT_TRUE(returned.load());
  ForgetRemoveLocks(&lock, sizeof lock);
}

}  // namespace
