/*
 * Checks that pool blocks are tracked by tag, that an allocation can be made to fail on request,
 * and that misuse bugchecks. PoolTracker's counts must return to nothing once each block is freed,
 * and the teardown check fails a test that leaves one behind. The misuse helpers run in a
 * death-test child, so blocks they abandon do not count against the parent.
 */
#include "KernelDeathTest.h"
#include "KernelLayerTest.h"

#include "platform/kernel/PacketPath.h"
#include "platform/kernel/Pool.h"

#include <cstring>

namespace {

using PoolTest = corvane::test::KernelLayerTest;
using PoolDeathTest = corvane::test::KernelLayerTest;

using corvane::kernel::PoolTracker;
constexpr ULONG kTag = PoolTag("Test");

TEST_F(PoolTest, TracksBlocksByTag) {
  void* a = ExAllocatePoolWithTag(NonPagedPoolNx, 10, kTag);
  void* b = ExAllocatePool2(POOL_FLAG_NON_PAGED, 10, PoolTag("Othr"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(PoolTracker::Outstanding(kTag), 1u);
  EXPECT_EQ(PoolTracker::OutstandingByTag().count("Othr"), 1u);
  EXPECT_NE(*static_cast<unsigned char*>(a), 0);  // fresh blocks are not zeroed
  // ExAllocatePool2 zeroes its blocks unless a flag says otherwise.
  EXPECT_EQ(*static_cast<unsigned char*>(b), 0);
  ExFreePoolWithTag(a, kTag);
  ExFreePool(b);
  EXPECT_TRUE(PoolTracker::OutstandingByTag().empty());
}

TEST_F(PoolTest, InjectedFailureHitsTheChosenAllocation) {
  // The number is how many allocations to let through first: with 1 the second fails, and the
  // third succeeds because the failure fires once.
  PoolTracker::FailAllocation(kTag, 1);
  void* first = ExAllocatePoolWithTag(NonPagedPoolNx, 8, kTag);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPoolNx, 8, kTag), nullptr);
  void* third = ExAllocatePoolWithTag(NonPagedPoolNx, 8, kTag);
  EXPECT_NE(third, nullptr);
  ExFreePoolWithTag(first, kTag);
  ExFreePoolWithTag(third, kTag);
}

void FreeWithOtherTag() {
  void* a = ExAllocatePoolWithTag(NonPagedPoolNx, 8, kTag);
  ExFreePoolWithTag(a, PoolTag("Nope"));
}

void AllocateOnPacketPath() {
  corvane::kernel::ScopedPacketPath path;
  (void)ExAllocatePoolWithTag(NonPagedPoolNx, 8, kTag);
}

TEST_F(PoolDeathTest, MisuseBugchecks) {
  EXPECT_BUGCHECK(FreeWithOtherTag(), "freed with another tag");
  EXPECT_BUGCHECK(AllocateOnPacketPath(), "pool allocation on the packet path");
  EXPECT_BUGCHECK((void)ExAllocatePoolWithTag(NonPagedPoolNx, 8, 0), "tag 0");
}

}  // namespace
