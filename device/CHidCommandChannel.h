#pragma once
// The vendor command protocol over one HID interface: 64-byte request and reply reports with
// report id 4, a checksum and a command byte; larger transfers go in 56-byte chunks. Commands
// come from the UI thread; light data from the light loop; the locks keep it correct for any
// thread. Lock order: commandLock or lightLock, then ioLock.

#include "device/HidDeviceContext.h"
#include "platform/os/CriticalSection.h"
#include "platform/os/Win32Types.h"

#include <atomic>
#include <cstdint>

inline constexpr std::uint8_t HIDCMD_BEGIN = 0x01;
inline constexpr std::uint8_t HIDCMD_END = 0x02;
inline constexpr std::uint8_t HIDCMD_READ_INFO = 0x03;
inline constexpr std::uint8_t HIDCMD_READ_AT = 0x05;
inline constexpr std::uint8_t HIDCMD_WRITE_AT = 0x06;
inline constexpr std::uint8_t HIDCMD_READ_BLOCK = 0x07;
inline constexpr std::uint8_t HIDCMD_WRITE_BLOCK = 0x09;
inline constexpr std::uint8_t HIDCMD_LIGHT_DATA = 0x12;
inline constexpr std::uint8_t HIDCMD_WRITE_BUFFER = 0x15;
inline constexpr std::uint8_t HIDCMD_READ_SMALL = 0x1A;
inline constexpr std::uint8_t HIDCMD_READ_THIRD_BLOCK = 0x1B;
inline constexpr std::uint8_t HIDCMD_PROBE = 0xAA;

inline constexpr std::size_t kHidCommandFrameSize = 64;
inline constexpr std::size_t kHidCommandDataOffset = 8;
inline constexpr std::size_t kHidCommandDataSize = 56;
inline constexpr std::uint8_t kHidCommandReportId = 0x04;
inline constexpr std::uint16_t kMaxHidBlockSize = 512;

inline constexpr DWORD kHidReportTimeoutMs = 1000;
inline constexpr DWORD kHidLongReportTimeoutMs = 5000;

// Result codes of the command operations.
inline constexpr int kHidResultOk = 1;
inline constexpr int kHidResultNoReply = 0;
inline constexpr int kHidResultWriteFailed = -1;
inline constexpr int kHidResultStatusFF = -102;
inline constexpr int kHidResultStatusFE = -103;
inline constexpr int kHidResultBadBlock = -201;

// The device information of command 0x03.
struct DeviceInfoBlock {
  std::uint8_t bytes[32];
  std::uint16_t word;  // little-endian on the wire
};
static_assert(sizeof(DeviceInfoBlock) == 34);

class CHidCommandChannel {
public:
  CHidCommandChannel();
  ~CHidCommandChannel();
  CHidCommandChannel(const CHidCommandChannel&) = delete;
  CHidCommandChannel& operator=(const CHidCommandChannel&) = delete;

  // One transaction: 1 when the matching reply was read, 0 closed, failed or timed out, -1 when
  // the request was not written.
  int Transact(const std::uint8_t* request, DWORD requestLength, std::uint8_t* reply, DWORD replyLength,
               DWORD* bytesRead);
  // The light-data transaction: no dump, busy untouched, 1000 ms, one read without check.
  int TransactQuiet(const std::uint8_t* request, DWORD requestLength, std::uint8_t* reply, DWORD replyLength,
                    DWORD* bytesRead);

  int BeginSession();
  int EndSession();
  int ReadDeviceInfo(DeviceInfoBlock* block);
  int ReadAt(std::uint8_t* buffer, std::uint16_t length, std::uint16_t offset);
  int WriteAt(const std::uint8_t* buffer, std::uint16_t length, std::uint16_t offset);
  int ReadBlock(std::uint8_t* buffer);
  int WriteBlock(const std::uint8_t* buffer, int index);
  int WriteLightData(const std::uint8_t* buffer, std::uint16_t length);
  int WriteBuffer(const std::uint8_t* buffer, std::uint16_t length);
  int ReadSmall(std::uint8_t* buffer, std::uint8_t length, std::uint16_t offset);
  int ReadThirdBlock(std::uint8_t* buffer);
  bool Probe();

  int SetBlockSize(std::uint16_t size);
  BOOL IsOpen() const { return open.load(); }

  // Read by every thread without a lock; written by the owner (open, longTimeout), by the
  // lighting features (syncLighting) and by Transact (busy).
  std::atomic<std::uint16_t> blockSize{kMaxHidBlockSize};
  std::atomic<std::uint8_t> busy{0};
  std::atomic<BOOL> open{FALSE};
  std::atomic<BOOL> syncLighting{FALSE};
  HidDeviceContext context;
  CCriticalSection ioLock;
  CCriticalSection commandLock;
  CCriticalSection lightLock;
  std::atomic<BOOL> longTimeout{FALSE};
  std::uint8_t chunkSize = kHidCommandDataSize;

private:
  int ReadWriteChunked(std::uint8_t command, std::uint8_t* readInto, const std::uint8_t* writeFrom,
                       std::uint32_t total, std::uint16_t baseOffset);
  int SingleFrame(std::uint8_t command, std::uint8_t length, std::uint16_t offset, std::uint8_t* reply);
  std::uint32_t ChunkBytes() const;
};

// Fills the header, the data and the checksum of a request frame; data past `length` is left as
// it is (the previous chunk's bytes in a chunked transfer).
void BuildHidCommandFrame(std::uint8_t* frame, std::uint8_t command, std::uint8_t length, std::uint16_t offset,
                          const std::uint8_t* data);
// The two debugger lines of a 64-byte frame.
void FormatHidFrameLines(const std::uint8_t* frame, std::wstring* first, std::wstring* second);
