/*
 * Answers vendor request frames against a device's memory and keeps a log of requests for
 * inspection. Answer validates the frame, Execute maps the command to a memory region or the
 * session count, and the result is sealed into a reply frame. Logging is separate: Answer does not
 * call Record, so the caller does both. One mutex guards the log, the counters and the session
 * count, while region reads and writes go to DeviceMemory without it.
 */
#include "sim/VendorProtocolEngine.h"

#include <algorithm>

namespace corvane::sim {

namespace vendor {

// Skips the report id and the checksum field itself. The largest sum is 61 x 255 = 15555, so the
// narrowing to 16 bits loses nothing.
std::uint16_t Checksum(std::span<const std::uint8_t, kFrameSize> frame) {
  std::uint32_t sum = 0;
  for (std::size_t i = 3; i < kFrameSize; ++i) sum += frame[i];
  return static_cast<std::uint16_t>(sum);
}

// Must follow the last change to bytes 3-63. The sum is stored low byte first: 0x0105 becomes
// 0x05, 0x01.
void SealChecksum(VendorFrame& frame) {
  std::uint16_t sum = Checksum(frame);
  frame[1] = static_cast<std::uint8_t>(sum);
  frame[2] = static_cast<std::uint8_t>(sum >> 8);
}

// Data past 56 bytes is cut and a shorter span leaves zeros. The length field is written as given
// and does not limit what is copied.
VendorFrame MakeFrame(std::uint8_t command, std::uint8_t length, std::uint16_t offset, std::uint8_t status,
                      std::span<const std::uint8_t> data) {
  VendorFrame frame{};
  frame[0] = kReportId;
  frame[3] = command;
  frame[4] = length;
  frame[5] = static_cast<std::uint8_t>(offset);
  frame[6] = static_cast<std::uint8_t>(offset >> 8);
  frame[7] = status;
  std::copy_n(data.begin(), std::min(data.size(), kMaxData), frame.begin() + kDataOffset);
  SealChecksum(frame);
  return frame;
}

}  // namespace vendor

CommandSet MakeCommandSet(std::initializer_list<std::uint8_t> commands) {
  CommandSet set;
  for (std::uint8_t c : commands) set.set(c);
  return set;
}

VendorFrame VendorProtocolEngine::StatusReply(std::span<const std::uint8_t> request, std::uint8_t status) {
  // Without a full 8-byte header there is nothing to echo, so command, length and offset are sent
  // as 0.
  if (request.size() < vendor::kDataOffset) return vendor::MakeFrame(0, 0, 0, status, {});
  std::uint16_t offset = static_cast<std::uint16_t>(request[5] | (request[6] << 8));
  return vendor::MakeFrame(request[3], request[4], offset, status, {});
}

// Does not validate: a short request is padded with zeros, a long one is cut to 64 bytes, and one
// with a wrong checksum counts too.
void VendorProtocolEngine::Record(std::span<const std::uint8_t> request) {
  VendorFrame frame{};
  std::copy_n(request.begin(), std::min(request.size(), frame.size()), frame.begin());
  std::lock_guard lock(m_lock);
  // Only the log is bounded. After 5000 requests it holds the newest 4096, while m_requestCount
  // says 5000.
  if (m_log.size() == kRequestLogSize) m_log.pop_front();
  m_log.push_back(frame);
  ++m_requestCount;
  ++m_counts[frame[3]];
}

std::vector<VendorFrame> VendorProtocolEngine::Requests() const {
  std::lock_guard lock(m_lock);
  return {m_log.begin(), m_log.end()};
}

std::size_t VendorProtocolEngine::RequestCount() const {
  std::lock_guard lock(m_lock);
  return m_requestCount;
}

std::size_t VendorProtocolEngine::CountOf(std::uint8_t command) const {
  std::lock_guard lock(m_lock);
  return m_counts[command];
}

// Open sessions are left as they are, since they are device state and not part of the log.
void VendorProtocolEngine::ClearLog() {
  std::lock_guard lock(m_lock);
  m_log.clear();
  m_requestCount = 0;
  m_counts.fill(0);
}

int VendorProtocolEngine::OpenSessions() const {
  std::lock_guard lock(m_lock);
  return m_sessions;
}

VendorFrame VendorProtocolEngine::Answer(std::span<const std::uint8_t> request) {
  // The exact size has to be checked before the fixed-size span below is formed, which is
  // undefined for any other size.
  if (request.size() != vendor::kFrameSize || request[0] != vendor::kReportId) {
    return vendor::MakeFrame(0, 0, 0, vendor::kStatusError, {});
  }
  std::span<const std::uint8_t, vendor::kFrameSize> frame(request.data(), vendor::kFrameSize);
  std::uint16_t sent = static_cast<std::uint16_t>(frame[1] | (frame[2] << 8));
  if (sent != vendor::Checksum(frame)) return StatusReply(request, vendor::kStatusChecksum);

  const std::uint8_t command = frame[3];
  const std::uint8_t length = frame[4];
  const std::uint16_t offset = static_cast<std::uint16_t>(frame[5] | (frame[6] << 8));
  // The length limit protects the subspan below and the first(length) in ReadRegion; both need
  // length to be at most 56.
  if (!m_commands.test(command) || length > vendor::kMaxData) return StatusReply(request, vendor::kStatusError);

  // Starts zeroed, so the reply to a successful write carries 56 zero bytes along with the
  // request's length and offset.
  std::array<std::uint8_t, vendor::kMaxData> replyData{};
  std::uint8_t status = Execute(command, length, offset, frame.subspan(vendor::kDataOffset, length), replyData);
  if (status != vendor::kStatusOk) return StatusReply(request, status);
  return vendor::MakeFrame(command, length, offset, status, replyData);
}

std::uint8_t VendorProtocolEngine::Execute(std::uint8_t command, std::uint8_t length, std::uint16_t offset,
                                           std::span<const std::uint8_t> data, std::span<std::uint8_t> replyData) {
  using namespace vendor;
  switch (command) {
    case kBegin: {
      std::lock_guard lock(m_lock);
      ++m_sessions;
      return kStatusOk;
    }
    case kEnd: {
      std::lock_guard lock(m_lock);
      // An end without a begin still succeeds, and the count never drops below 0.
      if (m_sessions > 0) --m_sessions;
      return kStatusOk;
    }
    case kReadInfo: return ReadRegion(MemoryRegion::InfoBlock, offset, length, replyData);
    case kReadAt: return ReadRegion(MemoryRegion::Main, offset, length, replyData);
    case kWriteAt: return WriteRegion(MemoryRegion::Main, offset, data);
    case kReadBlock: return ReadRegion(MemoryRegion::KeyTable, offset, length, replyData);
    case kWriteBlock: return WriteRegion(MemoryRegion::KeyTable, offset, data);
    case kLightData: return WriteRegion(MemoryRegion::LightFrame, offset, data);
    case kWriteBuffer: return WriteRegion(MemoryRegion::MacroBuffer, offset, data);
    case kReadSmall: return ReadRegion(MemoryRegion::PowerStatus, offset, length, replyData);
    case kReadThirdBlock: return ReadRegion(MemoryRegion::LedTable, offset, length, replyData);
    case kProbe:
      // Set whatever length was asked for; as MakeFrame copies the whole buffer, the byte is sent
      // even when length is 0.
      replyData[0] = 0xFF;
      return kStatusOk;
    default: return kStatusError;
  }
}

std::uint8_t VendorProtocolEngine::ReadRegion(MemoryRegion region, std::size_t offset, std::uint8_t length,
                                              std::span<std::uint8_t> replyData) const {
  // A read that DeviceMemory turns down becomes kStatusError, and Answer then replies without
  // data.
  return m_memory.Read(region, offset, replyData.first(length)) ? vendor::kStatusOk : vendor::kStatusError;
}

std::uint8_t VendorProtocolEngine::WriteRegion(MemoryRegion region, std::size_t offset,
                                               std::span<const std::uint8_t> data) {
  return m_memory.Write(region, offset, data) ? vendor::kStatusOk : vendor::kStatusError;
}

}  // namespace corvane::sim
