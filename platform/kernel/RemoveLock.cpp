/*
 * Counts uses of a device and lets its removal wait until they end. IoInitializeRemoveLock creates
 * a record in a registry keyed by the lock's address; acquire and release then change the public
 * count and the record's tags together under the registry's mutex. IoReleaseRemoveLockAndWait
 * marks the lock removed, drops two counts and blocks on the record's drained event, which the
 * release that brings the count to 0 sets. The record outlives the wait and goes when
 * ForgetRemoveLocks covers its address or the lock is initialised again.
 */
#include "platform/kernel/RemoveLock.h"

#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/KernelEvent.h"

#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

namespace corvane::kernel {

struct RemoveLockPrivate {
  // A multiset, because one tag may be acquired several times and each acquire needs its own
  // release.
  std::multiset<PVOID> held;
  std::set<PVOID> released;  // tags whose last acquire was released (to name a second release)
  KEVENT drained;            // set once the count reaches 0 after removal began
  std::size_t waiters = 0;
};

namespace {

// Forgotten released tags only make a double release read as a release without an acquire.
constexpr std::size_t kReleasedTagMemory = 1024;

struct Registry {
  std::mutex mutex;
  std::unordered_map<PIO_REMOVE_LOCK, std::unique_ptr<RemoveLockPrivate>> locks;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

RemoveLockPrivate& RecordOf(Registry& r, PIO_REMOVE_LOCK lock) {
  auto it = r.locks.find(lock);
  // Comparing Private as well catches a lock whose memory was cleared or overwritten after it was
  // initialised, though its address is still registered.
  if (lock == nullptr || it == r.locks.end() || it->second.get() != lock->Private) {
    Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "remove lock used before IoInitializeRemoveLock");
  }
  return *it->second;
}

// The caller holds the registry's mutex.
void ReleaseLocked(PIO_REMOVE_LOCK lock, RemoveLockPrivate& record, PVOID tag) {
  auto it = record.held.find(tag);
  if (it == record.held.end()) {
    if (record.released.count(tag) != 0) Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "remove lock tag released twice");
    Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "IoReleaseRemoveLock with a tag that holds no acquire");
  }
  // Erasing by iterator removes one acquire; erasing by tag would drop all those made with it.
  record.held.erase(it);
  if (record.held.count(tag) == 0) {
    if (record.released.size() >= kReleasedTagMemory) record.released.clear();
    record.released.insert(tag);
  }
  // The live device's own count keeps this above 0 until removal. With one use in flight the
  // remove request's acquire makes 3; removal takes off two, leaving 1, and that use's release
  // reaches 0 and sets the event.
  const LONG left = std::atomic_ref<LONG>(lock->IoCount).fetch_sub(1) - 1;
  if (left == 0) KeSetEvent(&record.drained, IO_NO_INCREMENT, FALSE);
}

}  // namespace

void ForgetRemoveLocks(const void* begin, std::size_t bytes) {
  if (begin == nullptr || bytes == 0) return;
  const auto* first = static_cast<const unsigned char*>(begin);
  Registry& r = TheRegistry();
  std::lock_guard guard(r.mutex);
  for (auto it = r.locks.begin(); it != r.locks.end();) {
    const auto* at = reinterpret_cast<const unsigned char*>(it->first);
    // Half-open range: a lock at begin is forgotten, one at begin + bytes is kept. Both branches
    // yield the next iterator, so erasing does not break the walk.
    it = at >= first && at < first + bytes ? r.locks.erase(it) : std::next(it);
  }
}

std::size_t RemoveLockWaiters(PIO_REMOVE_LOCK lock) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.mutex);
  auto it = r.locks.find(lock);
  return it == r.locks.end() ? 0 : it->second->waiters;
}

}  // namespace corvane::kernel

using corvane::kernel::Bugcheck;

void IoInitializeRemoveLock(PIO_REMOVE_LOCK lock, ULONG, ULONG, ULONG) {
  auto record = std::make_unique<corvane::kernel::RemoveLockPrivate>();
  // A notification event stays set, so a drain that completes before the wait starts is not
  // missed.
  KeInitializeEvent(&record->drained, NotificationEvent, FALSE);
  auto& r = corvane::kernel::TheRegistry();
  std::lock_guard guard(r.mutex);
  std::atomic_ref<LONG>(lock->IoCount).store(1);
  std::atomic_ref<LONG>(lock->Removed).store(0);
  lock->Private = record.get();
  // A lock at the address of a deleted device's lock starts afresh.
  r.locks[lock] = std::move(record);
}

NTSTATUS IoAcquireRemoveLock(PIO_REMOVE_LOCK lock, PVOID tag) {
  corvane::kernel::CheckIrqlAtMost(DISPATCH_LEVEL, "IoAcquireRemoveLock");
  auto& r = corvane::kernel::TheRegistry();
  std::lock_guard guard(r.mutex);
  corvane::kernel::RemoveLockPrivate& record = corvane::kernel::RecordOf(r, lock);
  // Read under the mutex that also covers the start of removal, so no acquire can slip in once
  // Removed is set.
  if (std::atomic_ref<LONG>(lock->Removed).load() != 0) return STATUS_DELETE_PENDING;
  std::atomic_ref<LONG>(lock->IoCount).fetch_add(1);
  record.held.insert(tag);
  // The tag is held again, so its next release must not count as a second one.
  record.released.erase(tag);
  return STATUS_SUCCESS;
}

void IoReleaseRemoveLock(PIO_REMOVE_LOCK lock, PVOID tag) {
  corvane::kernel::CheckIrqlAtMost(DISPATCH_LEVEL, "IoReleaseRemoveLock");
  auto& r = corvane::kernel::TheRegistry();
  std::lock_guard guard(r.mutex);
  corvane::kernel::ReleaseLocked(lock, corvane::kernel::RecordOf(r, lock), tag);
}

void IoReleaseRemoveLockAndWait(PIO_REMOVE_LOCK lock, PVOID tag) {
  corvane::kernel::CheckIrqlAtMost(PASSIVE_LEVEL, "IoReleaseRemoveLockAndWait");
  auto& r = corvane::kernel::TheRegistry();
  corvane::kernel::RemoveLockPrivate* record = nullptr;
  {
    std::lock_guard guard(r.mutex);
    record = &corvane::kernel::RecordOf(r, lock);
    if (record->held.count(tag) == 0) {
      Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION,
               "IoReleaseRemoveLockAndWait without the remove request's own IoAcquireRemoveLock");
    }
    // The exchange both sets the flag and shows whether an earlier removal had set it.
    if (std::atomic_ref<LONG>(lock->Removed).exchange(1) != 0) {
      Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "IoReleaseRemoveLockAndWait called twice");
    }
    // Needs no check for 0, since the remove request's own acquire is still counted until the next
    // line.
    std::atomic_ref<LONG>(lock->IoCount).fetch_sub(1);  // the live device's own count
    corvane::kernel::ReleaseLocked(lock, *record, tag);
    ++record->waiters;
  }
  LARGE_INTEGER limit;
  // A negative time is relative, in units of 100 ns: 30,000 ms * 10,000 = 300,000,000 units, or 30
  // s.
  limit.QuadPart = -static_cast<LONGLONG>(corvane::kernel::kRemoveLockWaitLimitMs) * 10'000;
  // Waits with the mutex released, because the releases it waits for need it. The pointer stays
  // good if the map grows, as the record is held by unique_ptr.
  const NTSTATUS waited = KeWaitForSingleObject(&record->drained, Executive, KernelMode, FALSE, &limit);
  if (waited != STATUS_SUCCESS) Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "remove lock still held 30 s after removal began");
  // The record stays: a late acquire until the device is deleted gets STATUS_DELETE_PENDING.
  std::lock_guard guard(r.mutex);
  --record->waiters;
}
