#include "platform/kernel/Pool.h"

#include "platform/kernel/Bugcheck.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/PacketPath.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace corvane::kernel {
namespace {

constexpr ULONG64 kMagic = 0x4C4F4F50534C4E4Bull;  // live block
constexpr ULONG64 kFreedMagic = 0x44454552464C4E4Bull;

struct alignas(16) BlockHeader {
  ULONG64 magic;
  ULONG tag;
  ULONG type;
  SIZE_T bytes;
  ULONG64 reserved;
};
static_assert(sizeof(BlockHeader) == 32);

struct Fault {
  ULONG tag;
  std::size_t skip;
};

struct State {
  std::mutex mutex;
  std::map<ULONG, std::size_t> live;
  std::map<ULONG, Fault> faults;
};

State& TheState() {
  static State state;
  return state;
}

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
  CheckIrqlAtMost(paged ? APC_LEVEL : DISPATCH_LEVEL, "pool allocation");
  CheckNotOnPacketPath("pool allocation");
  if (tag == 0) Bugcheck(BAD_POOL_CALLER, "pool allocation with tag 0");
  State& s = TheState();
  {
    std::lock_guard lock(s.mutex);
    if (ShouldFail(s, tag)) return nullptr;
    ++s.live[tag];
  }
  auto* header = static_cast<BlockHeader*>(std::aligned_alloc(16, sizeof(BlockHeader) + ((bytes + 15) / 16) * 16));
  if (header == nullptr) {
    std::lock_guard lock(s.mutex);
    if (--s.live[tag] == 0) s.live.erase(tag);
    return nullptr;
  }
  *header = BlockHeader{kMagic, tag, paged ? 1u : 0u, bytes, 0};
  void* body = header + 1;
  std::memset(body, zero ? 0 : 0xA5, bytes);
  return body;
}

void Free(PVOID block, const ULONG* expectedTag) {
  CheckIrqlAtMost(DISPATCH_LEVEL, "ExFreePool");
  if (block == nullptr) Bugcheck(BAD_POOL_CALLER, "free of a null pool block");
  auto* header = static_cast<BlockHeader*>(block) - 1;
  if (header->magic == kFreedMagic) Bugcheck(BAD_POOL_CALLER, "pool block freed twice");
  if (header->magic != kMagic) Bugcheck(BAD_POOL_CALLER, "free of memory that is not a pool block");
  if (expectedTag != nullptr && header->tag != *expectedTag) {
    Bugcheck(BAD_POOL_CALLER, "pool block freed with another tag");
  }
  State& s = TheState();
  {
    std::lock_guard lock(s.mutex);
    auto it = s.live.find(header->tag);
    if (it != s.live.end() && --it->second == 0) s.live.erase(it);
  }
  header->magic = kFreedMagic;
  std::free(header);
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

void PoolTracker::FailAllocation(ULONG tag, std::size_t skip) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.faults[tag] = Fault{tag, skip};
}

void PoolTracker::ClearFaults() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.faults.clear();
}

std::string PoolTracker::TagText(ULONG tag) {
  std::string text;
  for (int i = 0; i < 4; ++i) text.push_back(static_cast<char>((tag >> (8 * i)) & 0xFF));
  return text;
}

}  // namespace corvane::kernel

PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag) {
  return corvane::kernel::Allocate(type == PagedPool, bytes, tag, false);
}

PVOID ExAllocatePool2(POOL_FLAGS flags, SIZE_T bytes, ULONG tag) {
  return corvane::kernel::Allocate((flags & POOL_FLAG_PAGED) != 0, bytes, tag, true);
}

void ExFreePoolWithTag(PVOID block, ULONG tag) { corvane::kernel::Free(block, &tag); }

void ExFreePool(PVOID block) { corvane::kernel::Free(block, nullptr); }
