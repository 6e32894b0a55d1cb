#pragma once
// The keyboard's stored light record: one per profile in keyboard memory at profile x 25,
// written and read whole. Its system flags are the keyboard's packed system words.

#include "device/ProfileRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kKeyboardLightRecordSize = 25;
// Modes from here on are custom lights, which the keyboard cannot play itself.
inline constexpr std::uint8_t kKeyboardStoredModeLimit = 25;

struct KeyboardLightRecord {
  std::uint8_t profile;     // 0: the caller's byte; the current profile index when read back
  std::uint8_t mode;        // 1
  std::uint8_t brightness;  // 2
  std::uint8_t speed;       // 3: stored as 2 - speed
  std::uint8_t direction;   // 4
  std::uint8_t multiColor;  // 5
  std::uint8_t red;         // 6
  std::uint8_t green;       // 7
  std::uint8_t blue;        // 8
  std::uint8_t reserved[10];  // 9-18 (byte 16 is cleared in the copy kept)
  std::uint8_t wFlag;         // 19
  std::uint8_t key6Flag;      // 20
  std::uint8_t winFlag;       // 21
  std::uint8_t pollingRate;   // 22: written, not read back
  std::uint8_t tail[2];       // 23-24
};
static_assert(sizeof(KeyboardLightRecord) == kKeyboardLightRecordSize);

using KeyboardSystemWords = std::array<std::uint32_t, 3>;

// The record written for a light state and the keyboard's system words.
KeyboardLightRecord PackKeyboardLightRecord(const LightSetting& light, const KeyboardSystemWords& words,
                                            std::uint8_t firstByte);
// A speed as the devices store it, and back; a stored byte that no speed of the tables gives
// reads as the fastest table speed.
std::uint8_t StoredSpeed(std::uint8_t speed);
std::uint8_t SpeedFromStored(std::uint8_t stored);
// The keyboard's flags of a record read back: WFlag, Key6Flag and WinFlag replace their halves of
// the words; the repeat settings and the report rate stay.
KeyboardSystemWords MergeStoredFlags(const KeyboardSystemWords& words, const KeyboardLightRecord& record);
