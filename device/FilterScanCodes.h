#pragma once
// Scan codes the mouse's filter tables and its software key strokes use: the virtual-key to
// set-1 scan code table (bit 7 marks an E0 key), the make code and key flags the keyboard filter
// matches, the scan codes of the consumer keys, and the macro events' codes as strokes. Codes
// above 0xFF stand for E0-prefixed keys. Pure; any thread.

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t kExtendedScanBit = 0x100;

std::uint16_t ExpandScanCode(std::uint8_t tableByte);
std::uint16_t KeyMakeCode(std::uint16_t code);
std::uint16_t KeyFlags(std::uint16_t code, std::uint16_t base);
std::uint16_t VirtualKeyToScanCode(std::uint16_t virtualKey);

// The mouse-button bits of a button action in filter-button order (left, right, middle, 4, 5).
extern const std::array<std::uint8_t, 5> FilterButtonOrderTable;
// One scan code per consumer-key row.
extern const std::array<std::uint16_t, 18> ConsumerScanCodes;

// A macro event's code as the playback sends it: type 1 the button's window message (0x201,
// 0x204, 0x207) or 8 / 16 for buttons 4 and 5; types 9 and 10 a scan code; 0 for nothing.
std::uint16_t TranslateMacroEvent(std::uint8_t type, std::uint8_t code);
