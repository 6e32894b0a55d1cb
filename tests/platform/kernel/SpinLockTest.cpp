/*
 * Checks that acquiring a spin lock raises the IRQL and shuts out other threads, that releasing it
 * restores the saved level, and that misuse bugchecks. The level stored by an acquire has to be
 * handed back to the matching release. The misuse helpers run in a death-test child, so they can
 * abandon locks and raised levels without failing the teardown check.
 */
#include "KernelDeathTest.h"
#include "KernelLayerTest.h"

#include "platform/kernel/Irql.h"
#include "platform/kernel/SpinLock.h"

#include <thread>

namespace {

using SpinLockTest = corvane::test::KernelLayerTest;
using SpinLockDeathTest = corvane::test::KernelLayerTest;
using IrqlDeathTest = corvane::test::KernelLayerTest;

TEST_F(SpinLockTest, RaisesToDispatchAndRestores) {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  KIRQL old;
  KeAcquireSpinLock(&lock, &old);
  EXPECT_EQ(old, PASSIVE_LEVEL);
  EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
  EXPECT_EQ(corvane::kernel::SpinLocksHeldByThisThread(), 1);
  KeReleaseSpinLock(&lock, old);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  EXPECT_EQ(corvane::kernel::SpinLocksHeld(), 0);
}

TEST_F(SpinLockTest, ExcludesOtherThreads) {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  // A plain long on purpose: the lock alone protects it, so a lost update would leave the total
  // short of 4 * 10000 = 40000.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        KIRQL old;
        KeAcquireSpinLock(&lock, &old);
        ++counter;
        KeReleaseSpinLock(&lock, old);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

void AcquireTwice() {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  KIRQL old;
  KeAcquireSpinLock(&lock, &old);
  KeAcquireSpinLock(&lock, &old);
}

// The locks differ, so this is not recursion: a thread may hold just one spin lock at a time.
void AcquireTwoLocks() {
  KSPIN_LOCK a, b;
  KeInitializeSpinLock(&a);
  KeInitializeSpinLock(&b);
  KIRQL old1, old2;
  KeAcquireSpinLock(&a, &old1);
  KeAcquireSpinLock(&b, &old2);
}

// The level is the one a holder would have, which leaves ownership as the broken rule.
void ReleaseUnheld() {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  KeReleaseSpinLock(&lock, old);
}

void ReleaseOthers() {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  // Joining first guarantees that the lock is owned by the other thread before this one tries to
  // release it.
  std::thread([&] {
    KIRQL old;
    KeAcquireSpinLock(&lock, &old);  // kept: the thread ends owning it
  }).join();
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  KeReleaseSpinLock(&lock, old);
}

// DEVICE_LEVEL is the 5 in the expected message; taking the lock would have to lower the level to
// DISPATCH_LEVEL.
void AcquireAboveDispatch() {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  KIRQL old;
  KeRaiseIrql(DEVICE_LEVEL, &old);
  KeAcquireSpinLock(&lock, &old);
}

TEST_F(SpinLockDeathTest, MisuseBugchecks) {
  EXPECT_BUGCHECK(AcquireTwice(), "SPIN_LOCK_ALREADY_OWNED");
  EXPECT_BUGCHECK(AcquireTwoLocks(), "second spin lock");
  EXPECT_BUGCHECK(ReleaseUnheld(), "SPIN_LOCK_NOT_OWNED");
  EXPECT_BUGCHECK(ReleaseOthers(), "does not own it");
  EXPECT_BUGCHECK(AcquireAboveDispatch(), "KeAcquireSpinLock called at IRQL 5");
}

TEST_F(IrqlDeathTest, LoweringToAHigherLevelBugchecks) {
  EXPECT_BUGCHECK(KeLowerIrql(DISPATCH_LEVEL), "IRQL_NOT_LESS_OR_EQUAL");
}

}  // namespace
