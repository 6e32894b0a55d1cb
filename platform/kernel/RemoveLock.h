#pragma once
// Remove locks: a count of the uses of a device in flight, so that removal waits for them to end
// before the device goes away. Every acquire is kept by its tag, as a checked kernel keeps them:
// releasing a tag that holds no acquire, releasing one twice, or releasing and waiting without
// the remove request's own acquire stops the machine. The wait runs on the layer's clock.

#include "platform/kernel/NtTypes.h"

#include <cstddef>

namespace corvane::kernel {
struct RemoveLockPrivate;
}

struct IO_REMOVE_LOCK {
  LONG IoCount;   // 1 while the device is live, plus one per use
  LONG Removed;   // set once removal began
  corvane::kernel::RemoveLockPrivate* Private;  // the layer's record of the tags held
};
using PIO_REMOVE_LOCK = IO_REMOVE_LOCK*;

void IoInitializeRemoveLock(PIO_REMOVE_LOCK lock, ULONG tag, ULONG maxLockedMinutes, ULONG highWatermark);
// STATUS_DELETE_PENDING once removal began.
NTSTATUS IoAcquireRemoveLock(PIO_REMOVE_LOCK lock, PVOID tag);
void IoReleaseRemoveLock(PIO_REMOVE_LOCK lock, PVOID tag);
// For the remove request, which acquired the lock with this tag first: ends new uses, releases
// that acquire and waits for those in flight (PASSIVE_LEVEL).
void IoReleaseRemoveLockAndWait(PIO_REMOVE_LOCK lock, PVOID tag);

namespace corvane::kernel {

// Past this much clock time a use still in flight at removal is a hang.
inline constexpr std::uint64_t kRemoveLockWaitLimitMs = 30'000;

// Threads blocked in IoReleaseRemoveLockAndWait on this lock now (tests that act mid-removal).
std::size_t RemoveLockWaiters(PIO_REMOVE_LOCK lock);
// The memory of a device extension goes away: so do the records of the locks inside it.
void ForgetRemoveLocks(const void* begin, std::size_t bytes);

}  // namespace corvane::kernel
