/*
 * Converts the light, key and DPI records to and from integers by explicit shifts, so the byte
 * order does not depend on the host.
 */
#include "device/ProfileRecords.h"

void LightSetting::ToWords(std::uint32_t& word0, std::uint32_t& word1, std::uint32_t& word2) const {
  // Widened before the shift, so a high byte of 0x80 or more cannot reach an int's sign bit. Mode
  // 1 with brightness 4 gives 0x0401 in the low half.
  word0 = mode | (std::uint32_t{brightness} << 8) | (std::uint32_t{speed} << 16) | (std::uint32_t{direction} << 24);
  word1 = multiColor | (std::uint32_t{red} << 8) | (std::uint32_t{green} << 16) | (std::uint32_t{blue} << 24);
  word2 = spare[0] | (std::uint32_t{spare[1]} << 8) | (std::uint32_t{valid} << 16);
}

LightSetting LightSetting::FromWords(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2) {
  auto byte = [](std::uint32_t word, int n) { return static_cast<std::uint8_t>(word >> (8 * n)); };
  return {byte(word0, 0), byte(word0, 1), byte(word0, 2), byte(word0, 3), byte(word1, 0), byte(word1, 1),
          byte(word1, 2), byte(word1, 3), {byte(word2, 0), byte(word2, 1)}, byte(word2, 2)};
}

KeyAction KeyAction::FromCode(std::uint16_t key, std::int64_t code) {
  // Bits above the 24-bit code are dropped: 0x010203 becomes type 1, param1 2, param2 3.
  return {key, static_cast<std::uint8_t>(code >> 16), static_cast<std::uint8_t>(code >> 8),
          static_cast<std::uint8_t>(code), 0};
}

void DpiStage::SetDpiX(std::uint16_t code) {
  dpiX[0] = static_cast<std::uint8_t>(code);
  dpiX[1] = static_cast<std::uint8_t>(code >> 8);
}

void DpiStage::SetDpiY(std::uint16_t code) {
  dpiY[0] = static_cast<std::uint8_t>(code);
  dpiY[1] = static_cast<std::uint8_t>(code >> 8);
}
