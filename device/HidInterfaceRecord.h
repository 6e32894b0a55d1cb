#pragma once
// One supported or found HID interface: its identifying numbers, the device kind it belongs to and
// its device path. Plain value type; copied freely between the discovery thread and the UI thread
// under their own rules.

#include <cstdint>
#include <string>
#include <string_view>

struct HidInterfaceRecord {
  HidInterfaceRecord() = default;
  HidInterfaceRecord(const HidInterfaceRecord& other);
  HidInterfaceRecord& operator=(const HidInterfaceRecord& other);

  // True when both name the same supported interface; presence, pairing and path do not count.
  bool IsSame(const HidInterfaceRecord& other) const;

  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t interfaceNumber = 0;
  std::uint16_t collectionNumber = 0;
  std::uint16_t kind = 0;
  std::uint16_t subkind = 0;
  std::uint16_t present = 0;
  std::uint16_t usagePage = 0;
  std::uint16_t usage = 0;
  std::uint16_t pairFlag = 0;
  std::uint16_t pairIndex = 0;
  std::wstring path;
};

enum class PathNumberBase { Hexadecimal, Decimal };

// The number right after marker in path (marker found case-blind), read like "%x" (or "%u"):
// 0 when the marker is missing or no digit follows. A longer number keeps its low 32 bits.
std::uint32_t ParsePathNumber(std::wstring_view path, std::wstring_view marker, PathNumberBase base);

std::uint16_t GetVidFromPath(std::wstring_view path);
std::uint16_t GetPidFromPath(std::wstring_view path);
std::uint16_t GetMiFromPath(std::wstring_view path);
std::uint16_t GetColFromPath(std::wstring_view path);
