/*
 * Hands out 16-byte-aligned blocks from the C heap and keeps a record of each by body address, so
 * that misuse stops the machine with a reason. The allocation calls meet in Allocate, which checks
 * the context, consults the injected faults, lays down guards and fill, then records the block.
 * The free calls meet in Free, which verifies tag, IRQL and guards against that record before the
 * memory goes back. PoolTracker reads the same State to count blocks, to arm faults and to check a
 * driver at unload. One mutex guards all of that state.
 */
#include "platform/kernel/Pool.h"

#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/DriverCode.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/PacketPath.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace corvane::kernel {
namespace {

// Each block sits between two guard areas that must still hold their pattern when it is freed.
constexpr std::size_t kFrontGuard = 16;
constexpr std::size_t kMinBackGuard = 16;
constexpr unsigned char kGuardByte = 0xFD;
// Freed addresses remembered to tell a double free from a wild one.
constexpr std::size_t kFreedMemory = 4096;

struct Block {
  ULONG tag;
  bool paged;
  SIZE_T bytes;
  DRIVER_OBJECT* driver;  // whose code allocated it; null outside any driver
};

struct Fault {
  ULONG tag;
  std::size_t skip;
};

// Two pairs must stay in step: live counts what blocks holds, and freedOrder gives the age order
// by which addresses leave freed.
struct State {
  std::mutex mutex;
  std::unordered_map<const void*, Block> blocks;  // live blocks by body address
  std::map<ULONG, std::size_t> live;              // live blocks by tag
  std::unordered_set<const void*> freed;
  std::deque<const void*> freedOrder;
  std::map<ULONG, Fault> faults;
};

State& TheState() {
  static State state;
  return state;
}

// Rounds the body up to 16 and adds a full guard, so the padding is watched too and the total is a
// multiple of the alignment, as aligned_alloc wants. For 20 bytes: 32 - 20 + 16 = 28, and 16 + 20
// + 28 = 64.
std::size_t BackGuard(SIZE_T bytes) { return ((bytes + 15) / 16) * 16 - bytes + kMinBackGuard; }
unsigned char* RawOf(const void* body) { return const_cast<unsigned char*>(static_cast<const unsigned char*>(body)) - kFrontGuard; }

// Reads the size from the record, so the block must still be live; callers hold the mutex so that
// it cannot be freed meanwhile.
bool GuardsIntact(const void* body, const Block& block) {
  const unsigned char* raw = RawOf(body);
  for (std::size_t i = 0; i < kFrontGuard; ++i) {
    if (raw[i] != kGuardByte) return false;
  }
  const unsigned char* back = static_cast<const unsigned char*>(body) + block.bytes;
  const std::size_t backLength = BackGuard(block.bytes);
  for (std::size_t i = 0; i < backLength; ++i) {
    if (back[i] != kGuardByte) return false;
  }
  return true;
}

[[noreturn]] void Overrun(const Block& block, const char* when) {
  char text[160];
  std::snprintf(text, sizeof text, "pool block of %zu bytes under tag \"%s\" written outside its bounds (seen %s)",
                static_cast<std::size_t>(block.bytes), PoolTracker::TagText(block.tag).c_str(), when);
  Bugcheck(BAD_POOL_CALLER, text);
}

// The caller holds the mutex, as this changes the fault. With skip 2, two calls pass while skip
// falls to 0, and the third fails and removes the fault, so the fourth passes again.
bool ShouldFail(State& s, ULONG tag) {
  auto it = s.faults.find(tag);
  if (it == s.faults.end()) return false;
  if (it->second.skip > 0) {
    --it->second.skip;
    return false;
  }
  s.faults.erase(it);
  return true;
}

PVOID Allocate(bool paged, SIZE_T bytes, ULONG tag, bool zero) {
  // Paged pool may be taken up to APC_LEVEL, nonpaged pool up to DISPATCH_LEVEL.
  CheckIrqlAtMost(paged ? APC_LEVEL : DISPATCH_LEVEL, "pool allocation");
  CheckNotOnPacketPath("pool allocation");
  if (tag == 0) Bugcheck(BAD_POOL_CALLER, "pool allocation with tag 0");
  State& s = TheState();
  {
    std::lock_guard lock(s.mutex);
    // An injected failure looks to the caller just like exhausted memory: null, with nothing
    // recorded.
    if (ShouldFail(s, tag)) return nullptr;
  }
  const std::size_t backLength = BackGuard(bytes);
  auto* raw = static_cast<unsigned char*>(std::aligned_alloc(16, kFrontGuard + bytes + backLength));
  if (raw == nullptr) return nullptr;
  unsigned char* body = raw + kFrontGuard;
  std::memset(raw, kGuardByte, kFrontGuard);
  std::memset(body, zero ? 0 : 0xA5, bytes);
  std::memset(body + bytes, kGuardByte, backLength);
  // The mutex is taken again only now, leaving the heap call and the fills outside it; no one else
  // knows the address yet.
  std::lock_guard lock(s.mutex);
  s.blocks[body] = Block{tag, paged, bytes, CurrentDriver()};
  ++s.live[tag];
  s.freed.erase(body);  // live again; its stale place in freedOrder ages out harmlessly
  return body;
}

// Forgets the oldest address once 4096 are kept, so memory stays bounded; a second free after that
// reads as a free of memory that is not a pool block.
void RememberFreed(State& s, const void* body) {
  if (s.freedOrder.size() >= kFreedMemory) {
    s.freed.erase(s.freedOrder.front());
    s.freedOrder.pop_front();
  }
  s.freed.insert(body);
  s.freedOrder.push_back(body);
}

// A null expectedTag accepts a block of whatever tag, which is how ExFreePool differs from
// ExFreePoolWithTag.
void Free(PVOID body, const ULONG* expectedTag) {
  CheckIrqlAtMost(DISPATCH_LEVEL, "ExFreePool");
  if (body == nullptr) Bugcheck(BAD_POOL_CALLER, "free of a null pool block");
  State& s = TheState();
  Block block;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.blocks.find(body);
    if (it == s.blocks.end()) {
      const bool twice = s.freed.count(body) != 0;
      Bugcheck(BAD_POOL_CALLER, twice ? "pool block freed twice" : "free of memory that is not a pool block");
    }
    // Copied, not referenced, because the record is erased below while its tag is still needed.
    block = it->second;
    if (expectedTag != nullptr && block.tag != *expectedTag) Bugcheck(BAD_POOL_CALLER, "pool block freed with another tag");
    if (block.paged && KeGetCurrentIrql() > APC_LEVEL) Bugcheck(BAD_POOL_CALLER, "paged pool freed at DISPATCH_LEVEL");
    if (!GuardsIntact(body, block)) Overrun(block, "at free");
    s.blocks.erase(it);
    auto live = s.live.find(block.tag);
    // A tag whose count reaches 0 is dropped, so OutstandingByTag lists only tags with live
    // blocks.
    if (live != s.live.end() && --live->second == 0) s.live.erase(live);
    RememberFreed(s, body);
  }
  // Last, after the record is gone: if the heap reused the address earlier, another thread's new
  // record could be the one erased. RawOf steps back over the front guard to the pointer
  // aligned_alloc gave.
  std::free(RawOf(body));
}

}  // namespace

std::size_t PoolTracker::Outstanding(ULONG tag) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  auto it = s.live.find(tag);
  return it == s.live.end() ? 0 : it->second;
}

std::map<std::string, std::size_t> PoolTracker::OutstandingByTag() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  std::map<std::string, std::size_t> out;
  for (const auto& [tag, count] : s.live) out[TagText(tag)] = count;
  return out;
}

void PoolTracker::CheckAtUnload(DRIVER_OBJECT* driver) {
  State& s = TheState();
  std::map<ULONG, std::size_t> leaked;
  {
    std::lock_guard lock(s.mutex);
    for (const auto& [body, block] : s.blocks) {
      if (block.driver != driver) continue;
      // Guards are checked while collecting, so a damaged block is reported ahead of the leak
      // itself.
      if (!GuardsIntact(body, block)) Overrun(block, "at the driver's unload");
      ++leaked[block.tag];
    }
  }
  if (leaked.empty()) return;
  std::string text = "driver unloaded without freeing its pool:";
  for (const auto& [tag, count] : leaked) text += " " + std::to_string(count) + " block(s) under tag \"" + TagText(tag) + "\"";
  Bugcheck(DRIVER_VERIFIER_DETECTED_VIOLATION, text.c_str());
}

void PoolTracker::FailAllocation(ULONG tag, std::size_t skip) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  // Replaces a fault already armed for this tag, so its remaining skips are lost.
  s.faults[tag] = Fault{tag, skip};
}

void PoolTracker::ClearFaults() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.faults.clear();
}

std::string PoolTracker::TagText(ULONG tag) {
  std::string text;
  // Takes the low byte first, the reverse of PoolTag: 0x746C464D reads as "MFlt".
  for (int i = 0; i < 4; ++i) text.push_back(static_cast<char>((tag >> (8 * i)) & 0xFF));
  return text;
}

}  // namespace corvane::kernel

PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag) {
  // Only PagedPool counts as paged; NonPagedPool and NonPagedPoolNx are treated alike.
  return corvane::kernel::Allocate(type == PagedPool, bytes, tag, false);
}

PVOID ExAllocatePool2(POOL_FLAGS flags, SIZE_T bytes, ULONG tag) {
  return corvane::kernel::Allocate((flags & POOL_FLAG_PAGED) != 0, bytes, tag, true);
}

void ExFreePoolWithTag(PVOID block, ULONG tag) { corvane::kernel::Free(block, &tag); }

void ExFreePool(PVOID block) { corvane::kernel::Free(block, nullptr); }
