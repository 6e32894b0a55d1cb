#pragma once
// Spin locks as the kernel has them: acquiring raises to DISPATCH_LEVEL and spins. The layer
// checks recursion, release by a non-owner, and the driver rule that no thread holds two at once.

#include "platform/kernel/NtTypes.h"

using KSPIN_LOCK = ULONG_PTR;  // 0 when free, else the owner's token
using PKSPIN_LOCK = KSPIN_LOCK*;

void KeInitializeSpinLock(PKSPIN_LOCK lock);
void KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql);
void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL newIrql);
void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock);
void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock);

namespace corvane::kernel {

// Spin locks the calling thread holds now.
int SpinLocksHeldByThisThread();
// Spin locks held by any thread (teardown check).
int SpinLocksHeld();

}  // namespace corvane::kernel
