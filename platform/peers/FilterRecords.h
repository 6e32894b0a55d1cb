#pragma once
// Control codes and records of the keyboard and HID filter drivers' control devices. All
// little-endian; event handles travel as the caller's 32-bit handle value sign-extended to 64 bits.

#include "platform/os/Win32Types.h"

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the filter records are little-endian");

namespace corvane::peers {

// Device type 0x22, buffered, any access.
constexpr DWORD FilterControlCode(DWORD function) { return (0x22u << 16) | (function << 2); }

}  // namespace corvane::peers

inline constexpr DWORD IOCTL_KBFILTR_SET_KEY_MAP = corvane::peers::FilterControlCode(0x843);
inline constexpr DWORD IOCTL_HIDFILTR_SET_REPORT_MAP = corvane::peers::FilterControlCode(0x846);
inline constexpr DWORD IOCTL_HIDFILTR_CONTROL_TRANSFER = corvane::peers::FilterControlCode(0x8A2);
static_assert(IOCTL_KBFILTR_SET_KEY_MAP == 0x22210C);
static_assert(IOCTL_HIDFILTR_SET_REPORT_MAP == 0x222118);
static_assert(IOCTL_HIDFILTR_CONTROL_TRANSFER == 0x222288);

// Action values of both maps.
inline constexpr std::uint8_t FILTR_ACTION_KEEP = 0;
inline constexpr std::uint8_t FILTR_ACTION_REPLACE = 1;
inline constexpr std::uint8_t FILTR_ACTION_DROP = 2;

// Key flags of a keyboard stroke.
inline constexpr std::uint16_t KEY_FLAG_BREAK = 0x1;
inline constexpr std::uint16_t KEY_FLAG_E0 = 0x2;
inline constexpr std::uint16_t KEY_FLAG_E1 = 0x4;

struct KEY_MAP_ENTRY {
  std::uint8_t HasEvent;
  std::uint8_t Action;  // keep or drop
  std::uint16_t Pad;
  std::uint16_t MakeCode;
  std::uint16_t Flags;
  std::uint64_t Reserved;
  std::uint64_t Event;
};
inline constexpr std::size_t kKeyMapEntrySize = 24;
inline constexpr std::size_t kKeyMapEntries = 4;
inline constexpr std::size_t kKeyMapSize = kKeyMapEntries * kKeyMapEntrySize;
static_assert(sizeof(KEY_MAP_ENTRY) == kKeyMapEntrySize);
static_assert(offsetof(KEY_MAP_ENTRY, MakeCode) == 4 && offsetof(KEY_MAP_ENTRY, Event) == 16);

// One report pattern: a 32-bit byte count, then that many leading report bytes (id first).
inline constexpr std::size_t kHidPatternSize = 32;
inline constexpr std::size_t kHidPatternMaxBytes = kHidPatternSize - 4;
inline constexpr std::size_t kHidPatterns = 4;

struct HID_MAP_ENTRY {
  std::uint8_t HasEvent;
  std::uint8_t Action;
  std::uint8_t ReleaseFlag;  // the third flag: the release is reported too
  std::uint8_t Reserved[13];
  std::uint64_t Event1;  // set on the key's press (patterns 1 and 3)
  std::uint64_t Event2;  // set on its release (patterns 2 and 4)
  std::uint8_t Pattern[kHidPatterns][kHidPatternSize];
};
inline constexpr std::size_t kHidMapEntrySize = 160;
static_assert(sizeof(HID_MAP_ENTRY) == kHidMapEntrySize);
static_assert(offsetof(HID_MAP_ENTRY, Event1) == 16 && offsetof(HID_MAP_ENTRY, Pattern) == 32);

namespace corvane::peers {

// The USB 2.0 SETUP packet that starts every control transfer.
struct UsbSetupPacket {
  std::uint8_t bmRequestType;
  std::uint8_t bRequest;
  std::uint16_t wValue;
  std::uint16_t wIndex;
  std::uint16_t wLength;

  bool IsDeviceToHost() const { return (bmRequestType & 0x80) != 0; }
};
inline constexpr std::size_t kUsbSetupPacketSize = 8;
static_assert(sizeof(UsbSetupPacket) == kUsbSetupPacketSize);

// Whether a filtered input passes on or is taken out of the stream.
enum class FilterVerdict { Pass, Drop };

}  // namespace corvane::peers
