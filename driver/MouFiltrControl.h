#pragma once
// The control requests of the mouse filter "\\.\MouFiltr_Orv" and the records they carry,
// shared by the driver and the programs that talk to it. Byte layouts are fixed (little-endian).

#include "platform/os/Win32Types.h"

#include <cstdint>

namespace moufiltr {

inline constexpr std::uint32_t MakeControlCode(std::uint32_t function) {
  // Device type 0x22 (unknown), buffered transfer, any access.
  return (0x22u << 16) | (0u << 14) | (function << 2) | 0u;
}

}  // namespace moufiltr

inline constexpr DWORD IOCTL_MOUFILTR_NOP = moufiltr::MakeControlCode(0x801);
inline constexpr DWORD IOCTL_MOUFILTR_INJECT = moufiltr::MakeControlCode(0x802);
inline constexpr DWORD IOCTL_MOUFILTR_SET_EVENT1 = moufiltr::MakeControlCode(0x844);
inline constexpr DWORD IOCTL_MOUFILTR_SET_BUTTON_MAP = moufiltr::MakeControlCode(0x845);
inline constexpr DWORD IOCTL_MOUFILTR_SET_EVENT2 = moufiltr::MakeControlCode(0x849);
inline constexpr DWORD IOCTL_MOUFILTR_SELECT_DEVICE = moufiltr::MakeControlCode(0x84A);
inline constexpr DWORD IOCTL_MOUFILTR_SET_SPEED = moufiltr::MakeControlCode(0x8A3);
inline constexpr DWORD IOCTL_MOUFILTR_GET_SPEED = moufiltr::MakeControlCode(0x8A4);
inline constexpr DWORD IOCTL_MOUFILTR_SET_RATE = moufiltr::MakeControlCode(0x8A5);
inline constexpr DWORD IOCTL_MOUFILTR_GET_RATE = moufiltr::MakeControlCode(0x8A6);
static_assert(IOCTL_MOUFILTR_NOP == 0x222004);
static_assert(IOCTL_MOUFILTR_INJECT == 0x222008);
static_assert(IOCTL_MOUFILTR_SET_EVENT1 == 0x222110);
static_assert(IOCTL_MOUFILTR_SET_BUTTON_MAP == 0x222114);
static_assert(IOCTL_MOUFILTR_SET_EVENT2 == 0x222124);
static_assert(IOCTL_MOUFILTR_SELECT_DEVICE == 0x222128);
static_assert(IOCTL_MOUFILTR_SET_SPEED == 0x22228C);
static_assert(IOCTL_MOUFILTR_GET_SPEED == 0x222290);
static_assert(IOCTL_MOUFILTR_SET_RATE == 0x222294);
static_assert(IOCTL_MOUFILTR_GET_RATE == 0x222298);

// One button map entry (the set-button-map input is an array of them).
struct BUTTON_MAP_ENTRY {
  std::uint8_t HasEvent;       // 1: Event is an event handle to reference
  std::uint8_t Action;         // 0 keep, 1 replace, 2 drop; others act as keep
  std::uint16_t Reserved;
  std::uint16_t SourceFlags;   // ButtonFlags bits that make the entry fire
  std::uint16_t KeepData;      // ButtonData of a keep entry
  std::uint16_t TargetFlags;   // ButtonFlags written by a replace entry
  std::uint16_t TargetData;    // ButtonData of a replace entry
  std::int32_t EventStatus;    // written by the driver: status of the event reference
  std::uint64_t Event;         // the sender's handle (sign-extended); the driver's object once referenced
};
inline constexpr std::uint32_t kButtonMapEntrySize = 24;
static_assert(sizeof(BUTTON_MAP_ENTRY) == kButtonMapEntrySize);
static_assert(offsetof(BUTTON_MAP_ENTRY, SourceFlags) == 4);
static_assert(offsetof(BUTTON_MAP_ENTRY, EventStatus) == 12);
static_assert(offsetof(BUTTON_MAP_ENTRY, Event) == 16);

inline constexpr std::uint8_t kButtonActionKeep = 0;
inline constexpr std::uint8_t kButtonActionReplace = 1;
inline constexpr std::uint8_t kButtonActionDrop = 2;

// A mouse's identity (also the select-device input).
struct DEVICE_IDENTITY {
  std::int32_t Bus;             // 2 HID, 1 USB, -1 other; 0 in a selection: the global entries
  std::uint32_t VendorId;
  std::uint32_t ProductId;
  std::uint16_t ReleaseNumber;
  std::uint16_t ReleaseRange;   // width of a release range; 0 in a device's own identity
};
inline constexpr std::uint32_t kDeviceIdentitySize = 16;
static_assert(sizeof(DEVICE_IDENTITY) == kDeviceIdentitySize);

inline constexpr std::int32_t kBusHid = 2;
inline constexpr std::int32_t kBusUsb = 1;
inline constexpr std::int32_t kBusOther = -1;
inline constexpr std::int32_t kBusGlobal = 0;

// The inject input: one packet for the class driver.
struct INJECT_PACKET {
  std::uint16_t Reserved;
  std::uint16_t Flags;
  std::uint16_t ButtonFlags;
  std::uint16_t ButtonData;
  std::int32_t LastX;
  std::int32_t LastY;
};
inline constexpr std::uint32_t kInjectPacketSize = 16;
static_assert(sizeof(INJECT_PACKET) == kInjectPacketSize);

// Minimum lengths of the other requests.
inline constexpr std::uint32_t kEventHandleInputSize = 8;   // 64-bit handle
inline constexpr std::uint32_t kDeviceCountOutputSize = 4;  // 32-bit count
inline constexpr std::uint32_t kDoubleValueSize = 8;

// Limits the driver enforces, so a caller cannot grow nonpaged pool or the per-packet work
// without bound.
inline constexpr std::uint32_t kMaxButtonMapEntries = 64;
inline constexpr std::uint32_t kMaxIdentityNodes = 32;
// Speed scales must be finite and above 0, report rates finite (a rate at or below 0, or from
// 1 up, thins nothing); NaN and infinities are refused.

inline constexpr const wchar_t* kMouseFilterUserPath = L"\\\\.\\MouFiltr_Orv";
