#pragma once
// The vendor command protocol as the devices' firmware answers it: one 64-byte request report
// (id 4, checksum over bytes 3-63, command, length, offset, status, 56 data bytes) gives one
// 64-byte reply of the same layout. Shared by the four firmware models; each says which
// commands it knows. Thread-safe.

#include "sim/DeviceMemory.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

namespace corvane::sim {

using VendorFrame = std::array<std::uint8_t, 64>;

namespace vendor {
inline constexpr std::size_t kFrameSize = 64;
inline constexpr std::size_t kDataOffset = 8;
inline constexpr std::size_t kMaxData = 56;
inline constexpr std::uint8_t kReportId = 0x04;
inline constexpr std::uint8_t kStatusOk = 0x00;
inline constexpr std::uint8_t kStatusError = 0xFF;     // unknown command, bad length or address
inline constexpr std::uint8_t kStatusChecksum = 0xFE;  // the request's checksum is wrong

inline constexpr std::uint8_t kBegin = 0x01;
inline constexpr std::uint8_t kEnd = 0x02;
inline constexpr std::uint8_t kReadInfo = 0x03;
inline constexpr std::uint8_t kReadAt = 0x05;
inline constexpr std::uint8_t kWriteAt = 0x06;
inline constexpr std::uint8_t kReadBlock = 0x07;
inline constexpr std::uint8_t kWriteBlock = 0x09;
inline constexpr std::uint8_t kLightData = 0x12;
inline constexpr std::uint8_t kWriteBuffer = 0x15;
inline constexpr std::uint8_t kReadSmall = 0x1A;
inline constexpr std::uint8_t kReadThirdBlock = 0x1B;
inline constexpr std::uint8_t kProbe = 0xAA;

// Sum of bytes 3-63.
std::uint16_t Checksum(std::span<const std::uint8_t, kFrameSize> frame);
void SealChecksum(VendorFrame& frame);
// A frame as the firmware sends it: report id, command, length, offset, status, data, checksum.
VendorFrame MakeFrame(std::uint8_t command, std::uint8_t length, std::uint16_t offset, std::uint8_t status,
                      std::span<const std::uint8_t> data);
}  // namespace vendor

using CommandSet = std::bitset<256>;
CommandSet MakeCommandSet(std::initializer_list<std::uint8_t> commands);

class VendorProtocolEngine {
public:
  static constexpr std::size_t kRequestLogSize = 4096;

  VendorProtocolEngine(DeviceMemory& memory, CommandSet commands) : m_memory(memory), m_commands(commands) {}

  // Carries out one request and returns the reply. A request that is not a whole frame of
  // report 4 gets status 0xFF with command 0.
  VendorFrame Answer(std::span<const std::uint8_t> request);
  // The reply a failing device sends: the request's header with the given status, no data.
  static VendorFrame StatusReply(std::span<const std::uint8_t> request, std::uint8_t status);

  // Every request taken, oldest first (the newest kRequestLogSize).
  void Record(std::span<const std::uint8_t> request);
  std::vector<VendorFrame> Requests() const;
  std::size_t RequestCount() const;
  std::size_t CountOf(std::uint8_t command) const;
  void ClearLog();
  // Sessions opened by command 0x01 and not yet closed by 0x02.
  int OpenSessions() const;

private:
  std::uint8_t Execute(std::uint8_t command, std::uint8_t length, std::uint16_t offset,
                       std::span<const std::uint8_t> data, std::span<std::uint8_t> replyData);
  std::uint8_t ReadRegion(MemoryRegion region, std::size_t offset, std::uint8_t length,
                          std::span<std::uint8_t> replyData) const;
  std::uint8_t WriteRegion(MemoryRegion region, std::size_t offset, std::span<const std::uint8_t> data);

  DeviceMemory& m_memory;
  const CommandSet m_commands;
  mutable std::mutex m_lock;
  std::deque<VendorFrame> m_log;           // guarded by m_lock
  std::size_t m_requestCount = 0;          // guarded by m_lock
  std::array<std::size_t, 256> m_counts{};  // guarded by m_lock
  int m_sessions = 0;                      // guarded by m_lock
};

}  // namespace corvane::sim
