#include "platform/os/SystemMetrics.h"

#include <atomic>
#include <cstdint>

namespace corvane::os {
namespace {

constexpr std::uint64_t Pack(int width, int height) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(width)) << 32) | static_cast<std::uint32_t>(height);
}

// Width in the high half, height in the low half, so readers never see a torn pair.
std::atomic<std::uint64_t>& ScreenSize() {
  static std::atomic<std::uint64_t> size{Pack(SystemMetrics::kDefaultWidth, SystemMetrics::kDefaultHeight)};
  return size;
}

}  // namespace

bool SystemMetrics::SetScreenSize(int width, int height) {
  if (width < 1 || height < 1) return false;
  ScreenSize().store(Pack(width, height));
  return true;
}

void SystemMetrics::Reset() { ScreenSize().store(Pack(kDefaultWidth, kDefaultHeight)); }

}  // namespace corvane::os

int GetSystemMetrics(int index) {
  std::uint64_t size = corvane::os::ScreenSize().load();
  switch (index) {
    case SM_CXSCREEN: return static_cast<int>(size >> 32);
    case SM_CYSCREEN: return static_cast<int>(size & 0xFFFFFFFFu);
    default: return 0;
  }
}
