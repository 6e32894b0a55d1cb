#pragma once
// The byte-addressable memory of a simulated device, split into the regions its vendor commands
// reach. Every access is bounds-checked and the whole memory has one lock, so tests may inspect
// it from their own thread while the firmware serves requests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace corvane::sim {

enum class MemoryRegion : std::uint8_t {
  Main,         // read/write at a 16-bit offset: profile index at 0, stored light records
  KeyTable,     // the key-table block (3 bytes per key position)
  LedTable,     // the LED table (one byte per key position), a third of the key-table block
  MacroBuffer,  // the macro image
  InfoBlock,    // the 34-byte device information block
  PowerStatus,  // the power status block
  LightFrame,   // the last live light frame
};
inline constexpr std::size_t kMemoryRegionCount = 7;

inline constexpr std::size_t kInfoBlockSize = 34;
inline constexpr std::size_t kPowerStatusSize = 6;
inline constexpr std::size_t kLightFrameSize = 512;

class DeviceMemory {
public:
  DeviceMemory() = default;

  // Sets a region's size, zero-filling new bytes.
  void Resize(MemoryRegion region, std::size_t size);
  std::size_t Size(MemoryRegion region) const;

  // False, and nothing copied, when [offset, offset + size) leaves the region.
  bool Read(MemoryRegion region, std::size_t offset, std::span<std::uint8_t> out) const;
  bool Write(MemoryRegion region, std::size_t offset, std::span<const std::uint8_t> in);
  bool WriteByte(MemoryRegion region, std::size_t offset, std::uint8_t value);

  std::vector<std::uint8_t> Snapshot(MemoryRegion region) const;
  std::uint8_t Byte(MemoryRegion region, std::size_t offset) const;  // 0 outside the region

private:
  static std::size_t Index(MemoryRegion region) { return static_cast<std::size_t>(region); }

  mutable std::mutex m_lock;
  std::array<std::vector<std::uint8_t>, kMemoryRegionCount> m_regions;  // guarded by m_lock
};

}  // namespace corvane::sim
