#include "platform/kernel/SpinLock.h"

#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/Irql.h"

#include <atomic>
#include <mutex>
#include <cstdio>
#include <thread>

namespace {

thread_local char t_tokenAnchor;
thread_local int t_held = 0;

// Each thread publishes its own count for the teardown check, so the packet path pays a plain
// store per lock instead of a read-modify-write on one shared counter.
struct HeldCount;
std::mutex g_countsMutex;
HeldCount* g_counts = nullptr;   // guarded by g_countsMutex
std::atomic<int> g_orphaned{0};  // held by threads that ended holding them

struct HeldCount {
  HeldCount() {
    std::lock_guard lock(g_countsMutex);
    next = g_counts;
    if (next != nullptr) next->prev = this;
    g_counts = this;
  }
  ~HeldCount() {
    std::lock_guard lock(g_countsMutex);
    if (prev != nullptr) prev->next = next;
    if (next != nullptr) next->prev = prev;
    if (g_counts == this) g_counts = next;
    g_orphaned.fetch_add(value.load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
  std::atomic<int> value{0};
  HeldCount* prev = nullptr;  // guarded by g_countsMutex
  HeldCount* next = nullptr;  // guarded by g_countsMutex
};

thread_local HeldCount t_published;

void Publish() { t_published.value.store(t_held, std::memory_order_relaxed); }
// The level KeAcquireSpinLock saved for the lock this thread holds; kNoSavedIrql when the lock
// was taken at DISPATCH_LEVEL without raising.
constexpr int kNoSavedIrql = -1;
thread_local int t_savedIrql = kNoSavedIrql;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

ULONG_PTR MyToken() { return reinterpret_cast<ULONG_PTR>(&t_tokenAnchor); }

void Take(PKSPIN_LOCK lock) {
  const ULONG_PTR me = MyToken();
  std::atomic_ref<ULONG_PTR> word(*lock);
  if (word.load(std::memory_order_relaxed) == me) {
    corvane::kernel::Bugcheck(SPIN_LOCK_ALREADY_OWNED, "spin lock acquired again by its owner");
  }
  if (t_held > 0) {
    corvane::kernel::Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, "a second spin lock acquired while one is held");
  }
  for (int spins = 0;; ++spins) {
    ULONG_PTR expected = 0;
    if (word.compare_exchange_weak(expected, me, std::memory_order_acquire, std::memory_order_relaxed)) break;
    // Spin on reads for a while (the holder is on another processor), then let it run.
    if (spins < 128) {
      CpuRelax();
    } else {
      std::this_thread::yield();
    }
  }
  ++t_held;
  Publish();
}

void CheckOwned(PKSPIN_LOCK lock) {
  const ULONG_PTR owner = std::atomic_ref<ULONG_PTR>(*lock).load(std::memory_order_relaxed);
  if (owner == 0) corvane::kernel::Bugcheck(SPIN_LOCK_NOT_OWNED, "release of a spin lock that is not held");
  if (owner != MyToken()) corvane::kernel::Bugcheck(SPIN_LOCK_NOT_OWNED, "spin lock released by a thread that does not own it");
}

void Give(PKSPIN_LOCK lock) {
  std::atomic_ref<ULONG_PTR> word(*lock);
  CheckOwned(lock);
  --t_held;
  Publish();
  word.store(0, std::memory_order_release);
}

}  // namespace

void KeInitializeSpinLock(PKSPIN_LOCK lock) { std::atomic_ref<ULONG_PTR>(*lock).store(0, std::memory_order_relaxed); }

void KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql) {
  corvane::kernel::CheckIrqlAtMost(DISPATCH_LEVEL, "KeAcquireSpinLock");
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  Take(lock);
  t_savedIrql = old;
  *oldIrql = old;
}

void KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL newIrql) {
  if (KeGetCurrentIrql() != DISPATCH_LEVEL) {
    corvane::kernel::Bugcheck(IRQL_NOT_LESS_OR_EQUAL, "KeReleaseSpinLock below DISPATCH_LEVEL");
  }
  CheckOwned(lock);
  // The level restored must be the one the acquire saved, or the caller's IRQL is lost.
  const int saved = t_savedIrql == kNoSavedIrql ? DISPATCH_LEVEL : t_savedIrql;
  if (newIrql != saved) {
    char text[160];
    std::snprintf(text, sizeof text, "KeReleaseSpinLock restores IRQL %d, the acquire saved %d", newIrql, saved);
    corvane::kernel::Bugcheck(IRQL_NOT_LESS_OR_EQUAL, text);
  }
  Give(lock);
  t_savedIrql = kNoSavedIrql;
  KeLowerIrql(newIrql);
}

void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock) {
  if (KeGetCurrentIrql() != DISPATCH_LEVEL) {
    corvane::kernel::Bugcheck(IRQL_NOT_LESS_OR_EQUAL, "KeAcquireSpinLockAtDpcLevel not at DISPATCH_LEVEL");
  }
  Take(lock);
  t_savedIrql = kNoSavedIrql;
}

void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock) {
  if (KeGetCurrentIrql() != DISPATCH_LEVEL) {
    corvane::kernel::Bugcheck(IRQL_NOT_LESS_OR_EQUAL, "KeReleaseSpinLockFromDpcLevel not at DISPATCH_LEVEL");
  }
  Give(lock);
}

namespace corvane::kernel {

int SpinLocksHeldByThisThread() { return t_held; }
int SpinLocksHeld() {
  std::lock_guard lock(g_countsMutex);
  int held = g_orphaned.load(std::memory_order_relaxed);
  for (const HeldCount* c = g_counts; c != nullptr; c = c->next) held += c->value.load(std::memory_order_relaxed);
  return held;
}

}  // namespace corvane::kernel
