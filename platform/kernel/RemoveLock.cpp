#include "platform/kernel/RemoveLock.h"

#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/Irql.h"

#include <atomic>
#include <chrono>
#include <thread>

void IoInitializeRemoveLock(PIO_REMOVE_LOCK lock, ULONG, ULONG, ULONG) {
  std::atomic_ref<LONG>(lock->IoCount).store(1);
  std::atomic_ref<LONG>(lock->Removed).store(0);
}

NTSTATUS IoAcquireRemoveLock(PIO_REMOVE_LOCK lock, PVOID) {
  corvane::kernel::CheckIrqlAtMost(DISPATCH_LEVEL, "IoAcquireRemoveLock");
  std::atomic_ref<LONG>(lock->IoCount).fetch_add(1);
  if (std::atomic_ref<LONG>(lock->Removed).load() != 0) {
    IoReleaseRemoveLock(lock, nullptr);
    return STATUS_DELETE_PENDING;
  }
  return STATUS_SUCCESS;
}

void IoReleaseRemoveLock(PIO_REMOVE_LOCK lock, PVOID) {
  if (std::atomic_ref<LONG>(lock->IoCount).fetch_sub(1) <= 0) {
    corvane::kernel::Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "remove lock released more often than acquired");
  }
}

void IoReleaseRemoveLockAndWait(PIO_REMOVE_LOCK lock, PVOID) {
  corvane::kernel::CheckIrqlAtMost(PASSIVE_LEVEL, "IoReleaseRemoveLockAndWait");
  std::atomic_ref<LONG>(lock->Removed).store(1);
  IoReleaseRemoveLock(lock, nullptr);
  // The uses in flight are short calls on other processors; past the bound this is a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::atomic_ref<LONG>(lock->IoCount).load() != 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      corvane::kernel::Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "remove lock still held after 30 s");
    }
    std::this_thread::yield();
  }
}
