#pragma once
// Kernel pool with tags. Every block is tracked by tag and by the driver whose code took it, so
// a driver that unloads with blocks left is stopped; guard bytes around each block show writes
// past either end at free and at unload; a double free is told from the layer's own records.
// Allocations can be made to fail; fresh blocks from ExAllocatePoolWithTag hold a fill pattern,
// so code that relies on zeroed memory shows itself.

#include "platform/kernel/NtTypes.h"

struct DRIVER_OBJECT;

#include <cstddef>
#include <map>
#include <string>

enum POOL_TYPE { NonPagedPool = 0, PagedPool = 1, NonPagedPoolNx = 512 };
using POOL_FLAGS = ULONG64;
inline constexpr POOL_FLAGS POOL_FLAG_NON_PAGED = 0x40;
inline constexpr POOL_FLAGS POOL_FLAG_PAGED = 0x100;

PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag);
// Zero-filled.
PVOID ExAllocatePool2(POOL_FLAGS flags, SIZE_T bytes, ULONG tag);
void ExFreePoolWithTag(PVOID block, ULONG tag);
void ExFreePool(PVOID block);

// The tag as it reads in memory: PoolTag("MFlt") lays out the bytes M, F, l, t.
inline constexpr ULONG PoolTag(const char (&text)[5]) {
  return static_cast<ULONG>(static_cast<UCHAR>(text[0])) | static_cast<ULONG>(static_cast<UCHAR>(text[1])) << 8 |
         static_cast<ULONG>(static_cast<UCHAR>(text[2])) << 16 | static_cast<ULONG>(static_cast<UCHAR>(text[3])) << 24;
}

namespace corvane::kernel {

class PoolTracker {
public:
  // Live blocks of one tag, and of all tags by tag text.
  static std::size_t Outstanding(ULONG tag);
  static std::map<std::string, std::size_t> OutstandingByTag();
  // Stops the machine when the driver left blocks behind or wrote outside one.
  static void CheckAtUnload(DRIVER_OBJECT* driver);
  // The allocation after `skip` further successful ones of this tag fails (once).
  static void FailAllocation(ULONG tag, std::size_t skip = 0);
  static void ClearFaults();
  static std::string TagText(ULONG tag);
};

}  // namespace corvane::kernel
