/*
 * Carries out device commands as pairs of a 64-byte request and a reply, and splits longer buffers
 * into numbered chunks. Public commands go through ReadWriteChunked or SingleFrame to Transact,
 * which serialises the report I/O with ioLock and raises busy while it runs. Light data takes its
 * own path through TransactQuiet and gives way: WriteLightData drops a chunk when busy is set. The
 * owner must set open before anything is sent, and both transaction methods test it again each
 * time they take ioLock.
 */
#include "device/CHidCommandChannel.h"

#include "device/DebugOutput.h"
#include "platform/os/Clock.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr std::uint8_t kStatusFF = 0xFF;
constexpr std::uint8_t kStatusFE = 0xFE;
constexpr DWORD kEndSessionPauseMs = 10;

// Only these two status values count as errors; any other byte, zero included, is a success.
int StatusResult(std::uint8_t status) {
  if (status == kStatusFF) return kHidResultStatusFF;
  if (status == kStatusFE) return kHidResultStatusFE;
  return kHidResultOk;
}

// "%02x" per byte, groups of four; built by hand because every command is dumped.
std::wstring FormatHalf(const std::uint8_t* bytes) {
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring line;
  line.reserve(104);
  for (int i = 0; i < 32; ++i) {
    line += kDigits[bytes[i] >> 4];
    line += kDigits[bytes[i] & 0x0F];
    if (i == 31) break;
    if (i % 4 != 3) {
      line += L' ';
    } else {
      // The wider gap is used after bytes 3, 7 and 11, the narrower one after 15, 19, 23 and 27.
      line += i < 15 ? L"   " : L"  ";
    }
  }
  return line;
}

void DumpFrame(const wchar_t* title, const std::uint8_t* frame) {
  std::wstring first;
  std::wstring second;
  FormatHidFrameLines(frame, &first, &second);
  DebugOutput(title);
  DebugOutput(first);
  DebugOutput(second);
}

}  // namespace

void BuildHidCommandFrame(std::uint8_t* frame, std::uint8_t command, std::uint8_t length, std::uint16_t offset,
                          const std::uint8_t* data) {
  frame[0] = kHidCommandReportId;
  frame[3] = command;
  frame[4] = length;
  frame[5] = static_cast<std::uint8_t>(offset);
  frame[6] = static_cast<std::uint8_t>(offset >> 8);
  frame[7] = 0;
  // The copy is capped at 56 bytes, so it ends at the frame's last byte even if length is larger.
  // With null data the header is still filled in, which is how read requests are built.
  if (data != nullptr) std::memcpy(frame + kHidCommandDataOffset, data, std::min<std::size_t>(length, 56));
  std::uint32_t sum = 0;
  // The sum starts after the checksum's own two bytes and covers the whole rest of the frame,
  // including bytes past length, so it has to come after all other writes. A request 0x05 with
  // length 56, offset 56 and zero data gives 5 + 56 + 56 = 117, stored as 0x75 and 0x00.
  for (std::size_t i = 3; i < kHidCommandFrameSize; ++i) sum += frame[i];
  frame[1] = static_cast<std::uint8_t>(sum);
  frame[2] = static_cast<std::uint8_t>(sum >> 8);
}

void FormatHidFrameLines(const std::uint8_t* frame, std::wstring* first, std::wstring* second) {
  *first = FormatHalf(frame);
  *second = FormatHalf(frame + 32);
}

CHidCommandChannel::CHidCommandChannel() { InitHidContext(&context); }

CHidCommandChannel::~CHidCommandChannel() {
  open.store(FALSE);
  FreeHidContext(&context);
}

// Sends one request, padded with zeros or cut to 64 bytes, and waits for the reply that carries
// the same command byte. busy is raised on entry and must be cleared on every return path, because
// WriteLightData drops its chunks for as long as it stays set.
int CHidCommandChannel::Transact(const std::uint8_t* request, DWORD requestLength, std::uint8_t* reply,
                                 DWORD replyLength, DWORD* bytesRead) {
  busy.store(1);
  if (bytesRead != nullptr) *bytesRead = 0;
  if (!open.load()) {
    busy.store(0);
    return kHidResultNoReply;
  }
  std::uint8_t frame[kHidCommandFrameSize] = {};
  if (request != nullptr) std::memcpy(frame, request, std::min<DWORD>(requestLength, kHidCommandFrameSize));
  DumpFrame(L"命令", frame);

  // The limit is passed separately to the write and to each read; it does not bound the
  // transaction as a whole.
  const DWORD timeout = longTimeout.load() ? kHidLongReportTimeoutMs : kHidReportTimeoutMs;
  // The owner closes the channel under ioLock: open is tested again under it.
  ioLock.Lock();
  if (!open.load()) {
    ioLock.Unlock();
    busy.store(0);
    return kHidResultNoReply;
  }
  const BOOL written = WriteHidReport(&context, frame, kHidCommandFrameSize, nullptr, timeout);
  ioLock.Unlock();
  if (!written) {
    busy.store(0);
    return kHidResultWriteFailed;
  }

  // Byte 3 is what ties a reply to its request: after sending 0x03, a reply with 0x12 there causes
  // a second read. A reply buffer shorter than four bytes can never match.
  auto answers = [&] { return replyLength > 3 && reply[3] == frame[3]; };
  ioLock.Lock();
  if (!open.load()) {
    ioLock.Unlock();
    busy.store(0);
    return kHidResultNoReply;
  }
  BOOL read = ReadHidReport(&context, reply, replyLength, bytesRead, timeout);
  // A reply to another command (a light frame's, taken between our phases) is read past once.
  // A read that timed out has already waited its whole bound: waiting again would hold the UI
  // thread for two time-outs on a device that stopped answering.
  if (read && !answers()) read = ReadHidReport(&context, reply, replyLength, bytesRead, timeout);
  // A reply to another command is no answer, even when it was read whole.
  const bool matched = answers();
  ioLock.Unlock();

  std::uint8_t shown[kHidCommandFrameSize] = {};
  std::memcpy(shown, reply, std::min<DWORD>(replyLength, kHidCommandFrameSize));
  DumpFrame(L"返回", shown);
  busy.store(0);
  return read && matched ? kHidResultOk : kHidResultNoReply;
}

// busy stays untouched here so that it means a command is running, not light data. Any report that
// arrives counts as the reply, and the caller judges it by its status byte.
int CHidCommandChannel::TransactQuiet(const std::uint8_t* request, DWORD requestLength, std::uint8_t* reply,
                                      DWORD replyLength, DWORD* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (!open.load()) return kHidResultNoReply;
  std::uint8_t frame[kHidCommandFrameSize] = {};
  if (request != nullptr) std::memcpy(frame, request, std::min<DWORD>(requestLength, kHidCommandFrameSize));
  ioLock.Lock();
  if (!open.load()) {
    ioLock.Unlock();
    return kHidResultNoReply;
  }
  const BOOL written = WriteHidReport(&context, frame, kHidCommandFrameSize, nullptr, kHidReportTimeoutMs);
  ioLock.Unlock();
  if (!written) return kHidResultWriteFailed;
  ioLock.Lock();
  if (!open.load()) {
    ioLock.Unlock();
    return kHidResultNoReply;
  }
  const BOOL read = ReadHidReport(&context, reply, replyLength, bytesRead, kHidReportTimeoutMs);
  ioLock.Unlock();
  return read ? kHidResultOk : kHidResultNoReply;
}

// chunkSize is a public field, so it is clamped on use. At least 1 keeps the chunk loops
// advancing, and at most 56 keeps a chunk inside the data area: 0 becomes 1 and 200 becomes 56.
std::uint32_t CHidCommandChannel::ChunkBytes() const {
  return std::clamp<std::uint32_t>(chunkSize, 1, kHidCommandDataSize);
}

// Moves total bytes in one direction: readInto is null for a write and writeFrom is null for a
// read. With 56-byte chunks, 512 bytes take nine full frames and a tenth of 8 bytes at offset 504.
// The first failure ends the transfer, and chunks already moved stay moved. A total of 0 sends
// nothing and returns success.
int CHidCommandChannel::ReadWriteChunked(std::uint8_t command, std::uint8_t* readInto, const std::uint8_t* writeFrom,
                                         std::uint32_t total, std::uint16_t baseOffset) {
  // Frame offsets are 16 bits: a transfer that would wrap past them would land elsewhere.
  if (std::uint32_t{baseOffset} + total > 0x10000u) return kHidResultNoReply;
  std::uint8_t frame[kHidCommandFrameSize] = {};
  const std::uint32_t chunk = ChunkBytes();
  for (std::uint32_t position = 0; position < total; position += chunk) {
    const auto length = static_cast<std::uint8_t>(std::min(chunk, total - position));
    BuildHidCommandFrame(frame, command, length, static_cast<std::uint16_t>(baseOffset + position),
                         writeFrom != nullptr ? writeFrom + position : nullptr);
    std::uint8_t reply[kHidCommandFrameSize] = {};
    DWORD bytesRead = 0;
    // The lock is held for one chunk, not for the whole transfer, so another thread's command can
    // run between two chunks. Each frame carries its own offset and does not depend on the frame
    // before it.
    commandLock.Lock();
    const int result = Transact(frame, kHidCommandFrameSize, reply, kHidCommandFrameSize, &bytesRead);
    commandLock.Unlock();
    if (result != kHidResultOk) return result;
    // Requests leave byte 7 zero; in the reply it holds the device's status.
    const int status = StatusResult(reply[7]);
    if (status != kHidResultOk) return status;
    if (readInto != nullptr) std::memcpy(readInto + position, reply + kHidCommandDataOffset, length);
  }
  return kHidResultOk;
}

int CHidCommandChannel::SingleFrame(std::uint8_t command, std::uint8_t length, std::uint16_t offset,
                                    std::uint8_t* reply) {
  std::uint8_t frame[kHidCommandFrameSize] = {};
  BuildHidCommandFrame(frame, command, length, offset, nullptr);
  DWORD bytesRead = 0;
  commandLock.Lock();
  const int result = Transact(frame, kHidCommandFrameSize, reply, kHidCommandFrameSize, &bytesRead);
  commandLock.Unlock();
  return result;
}

// The transfer methods do not open a session themselves, so pairing this with EndSession is up to
// the caller.
int CHidCommandChannel::BeginSession() {
  std::uint8_t reply[kHidCommandFrameSize] = {};
  const int result = SingleFrame(HIDCMD_BEGIN, 0, 0, reply);
  return result == kHidResultOk ? StatusResult(reply[7]) : result;
}

int CHidCommandChannel::EndSession() {
  Sleep(kEndSessionPauseMs);
  std::uint8_t reply[kHidCommandFrameSize] = {};
  const int result = SingleFrame(HIDCMD_END, 0, 0, reply);
  return result == kHidResultOk ? StatusResult(reply[7]) : result;
}

// The data is gathered in a local buffer first, so block is unchanged if any chunk fails. Bytes
// 0x34, 0x12 at the end give the word 0x1234.
int CHidCommandChannel::ReadDeviceInfo(DeviceInfoBlock* block) {
  std::uint8_t bytes[sizeof(DeviceInfoBlock)] = {};
  const int result = ReadWriteChunked(HIDCMD_READ_INFO, bytes, nullptr, sizeof(bytes), 0);
  if (result != kHidResultOk) return result;
  std::memcpy(block->bytes, bytes, sizeof(block->bytes));
  block->word = static_cast<std::uint16_t>(bytes[32] | (bytes[33] << 8));
  return kHidResultOk;
}

int CHidCommandChannel::ReadAt(std::uint8_t* buffer, std::uint16_t length, std::uint16_t offset) {
  return ReadWriteChunked(HIDCMD_READ_AT, buffer, nullptr, length, offset);
}

int CHidCommandChannel::WriteAt(const std::uint8_t* buffer, std::uint16_t length, std::uint16_t offset) {
  return ReadWriteChunked(HIDCMD_WRITE_AT, nullptr, buffer, length, offset);
}

// The buffer must have room for the current blockSize, which is 512 bytes unless SetBlockSize
// changed it.
int CHidCommandChannel::ReadBlock(std::uint8_t* buffer) {
  return ReadWriteChunked(HIDCMD_READ_BLOCK, buffer, nullptr, blockSize.load(), 0);
}

// Block 0 is the only one accepted; another index is refused before any frame is sent.
int CHidCommandChannel::WriteBlock(const std::uint8_t* buffer, int index) {
  if (index != 0) return kHidResultBadBlock;
  return ReadWriteChunked(HIDCMD_WRITE_BLOCK, nullptr, buffer, blockSize.load(), 0);
}

int CHidCommandChannel::WriteBuffer(const std::uint8_t* buffer, std::uint16_t length) {
  return ReadWriteChunked(HIDCMD_WRITE_BUFFER, nullptr, buffer, length, 0);
}

// The division rounds down: a block size of 512 reads 170 bytes, in three full chunks and one of 2
// bytes.
int CHidCommandChannel::ReadThirdBlock(std::uint8_t* buffer) {
  return ReadWriteChunked(HIDCMD_READ_THIRD_BLOCK, buffer, nullptr, blockSize.load() / 3u, 0);
}

// Chunks met while a command is running or longTimeout is set are skipped and not sent again, yet
// the result can still be success. Later chunks land correctly because each frame holds its own
// offset.
int CHidCommandChannel::WriteLightData(const std::uint8_t* buffer, std::uint16_t length) {
  std::uint8_t frame[kHidCommandFrameSize] = {};
  const std::uint32_t chunk = ChunkBytes();
  for (std::uint32_t position = 0; position < length; position += chunk) {
    const auto size = static_cast<std::uint8_t>(std::min<std::uint32_t>(chunk, length - position));
    BuildHidCommandFrame(frame, HIDCMD_LIGHT_DATA, size, static_cast<std::uint16_t>(position), buffer + position);
    if (busy.load()) {
      DebugOutput(L"放弃灯光数据");
      continue;
    }
    if (longTimeout.load()) continue;
    std::uint8_t reply[kHidCommandFrameSize] = {};
    DWORD bytesRead = 0;
    lightLock.Lock();
    const int result = TransactQuiet(frame, kHidCommandFrameSize, reply, kHidCommandFrameSize, &bytesRead);
    lightLock.Unlock();
    if (result != kHidResultOk) return result;
    const int status = StatusResult(reply[7]);
    if (status != kHidResultOk) return status;
  }
  return kHidResultOk;
}

int CHidCommandChannel::ReadSmall(std::uint8_t* buffer, std::uint8_t length, std::uint16_t offset) {
  // The reply carries at most one data area; a longer copy would run past it.
  if (length > kHidCommandDataSize) return kHidResultNoReply;
  std::uint8_t reply[kHidCommandFrameSize] = {};
  const int result = SingleFrame(HIDCMD_READ_SMALL, length, offset, reply);
  if (result != kHidResultOk) return result;
  const int status = StatusResult(reply[7]);
  if (status != kHidResultOk) return status;
  std::memcpy(buffer, reply + kHidCommandDataOffset, length);
  return kHidResultOk;
}

// Besides a good status, the first data byte must be 0xFF, a value the zeroed reply buffer cannot
// supply by itself.
bool CHidCommandChannel::Probe() {
  std::uint8_t reply[kHidCommandFrameSize] = {};
  const int result = SingleFrame(HIDCMD_PROBE, 0, 0, reply);
  return result == kHidResultOk && reply[7] != kStatusFF && reply[7] != kStatusFE &&
         reply[kHidCommandDataOffset] == 0xFF;
}

// A size above 512 is refused and the old one stays. A new size applies from the next block
// transfer, as each transfer loads it once at its start.
int CHidCommandChannel::SetBlockSize(std::uint16_t size) {
  if (size > kMaxHidBlockSize) return 0;
  blockSize.store(size);
  return 1;
}
