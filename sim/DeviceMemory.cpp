/*
 * Stores each region as its own byte vector and serves reads, writes and whole copies under one
 * mutex. A region starts empty, so Read and Write of even one byte fail until Resize has given it
 * a size. The range check and the copy share one lock hold, so a concurrent Resize cannot
 * invalidate the iterators between them.
 */
#include "sim/DeviceMemory.h"

#include <algorithm>

namespace corvane::sim {

namespace {

// Subtracting instead of adding keeps a huge offset from wrapping round. In a region of 34 bytes,
// offset 30 with size 4 fits and size 5 does not; an empty access at offset 34 passes.
bool Fits(std::size_t regionSize, std::size_t offset, std::size_t size) {
  return offset <= regionSize && size <= regionSize - offset;
}

}  // namespace

void DeviceMemory::Resize(MemoryRegion region, std::size_t size) {
  std::lock_guard lock(m_lock);
  m_regions[Index(region)].resize(size, 0);
}

std::size_t DeviceMemory::Size(MemoryRegion region) const {
  std::lock_guard lock(m_lock);
  return m_regions[Index(region)].size();
}

bool DeviceMemory::Read(MemoryRegion region, std::size_t offset, std::span<std::uint8_t> out) const {
  std::lock_guard lock(m_lock);
  const auto& bytes = m_regions[Index(region)];
  if (!Fits(bytes.size(), offset, out.size())) return false;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

bool DeviceMemory::Write(MemoryRegion region, std::size_t offset, std::span<const std::uint8_t> in) {
  std::lock_guard lock(m_lock);
  auto& bytes = m_regions[Index(region)];
  if (!Fits(bytes.size(), offset, in.size())) return false;
  std::copy(in.begin(), in.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return true;
}

bool DeviceMemory::WriteByte(MemoryRegion region, std::size_t offset, std::uint8_t value) {
  // No lock is taken here: Write takes the mutex, which is not recursive.
  return Write(region, offset, std::span<const std::uint8_t>(&value, 1));
}

std::vector<std::uint8_t> DeviceMemory::Snapshot(MemoryRegion region) const {
  std::lock_guard lock(m_lock);
  return m_regions[Index(region)];
}

std::uint8_t DeviceMemory::Byte(MemoryRegion region, std::size_t offset) const {
  std::lock_guard lock(m_lock);
  const auto& bytes = m_regions[Index(region)];
  return offset < bytes.size() ? bytes[offset] : 0;
}

}  // namespace corvane::sim
