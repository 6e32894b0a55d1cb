/*
 * Converts between a profile's light settings and the 25-byte record the keyboard stores. Packing
 * takes the flags and the polling rate out of system words 1 and 2; merging puts the flags of a
 * record read back into the same words, so both must use the same bit positions.
 */
#include "device/KeyboardLightRecord.h"

#include <algorithm>

namespace {

std::uint8_t LowByte(std::uint32_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
std::uint8_t HighHalfLowByte(std::uint32_t word) { return static_cast<std::uint8_t>((word >> 16) & 0xFF); }

}  // namespace

std::uint8_t StoredSpeed(std::uint8_t speed) { return static_cast<std::uint8_t>(2 - speed); }

std::uint8_t SpeedFromStored(std::uint8_t stored) {
  const auto speed = static_cast<std::uint8_t>(2 - stored);
  // A stored 3 wraps to 255 above, which the clamp brings down to kMaxSpeedIndex.
  return std::min(speed, kMaxSpeedIndex);
}

KeyboardLightRecord PackKeyboardLightRecord(const LightSetting& light, const KeyboardSystemWords& words,
                                            std::uint8_t firstByte) {
  KeyboardLightRecord record{};
  record.profile = firstByte;
  record.mode = light.mode >= kKeyboardStoredModeLimit ? 0 : light.mode;
  record.brightness = light.brightness;
  record.speed = StoredSpeed(light.speed);
  record.direction = light.direction;
  record.multiColor = light.multiColor;
  record.red = light.red;
  record.green = light.green;
  record.blue = light.blue;
  record.wFlag = LowByte(words[2]);
  record.key6Flag = LowByte(words[1]);
  record.winFlag = HighHalfLowByte(words[2]);
  record.pollingRate = HighHalfLowByte(words[1]);
  return record;
}

KeyboardSystemWords MergeStoredFlags(const KeyboardSystemWords& words, const KeyboardLightRecord& record) {
  KeyboardSystemWords merged = words;
  merged[1] = (words[1] & 0xFFFF0000u) | record.key6Flag;
  // Word 2 is rebuilt whole, so its bits outside the two flag bytes become 0.
  merged[2] = (std::uint32_t{record.winFlag} << 16) | record.wFlag;
  return merged;
}
