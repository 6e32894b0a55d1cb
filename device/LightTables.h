#pragma once
// The constant light tables shared by the device light engine, the keyboard effects and the
// software light sync. Lookups by brightness or speed clamp the index into the table.

#include <array>
#include <cstddef>
#include <cstdint>

struct WheelColour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

inline constexpr std::size_t kBrightnessLevelCount = 5;
inline constexpr std::size_t kSpeedTickCount = 15;
inline constexpr std::size_t kColourWheelSize = 256;
inline constexpr std::size_t kBreathingCurveSize = 128;
inline constexpr std::size_t kBrightnessRampSize = 96;
inline constexpr std::size_t kPresetColourCount = 4;
inline constexpr std::size_t kPairChaseCount = 7;
inline constexpr std::size_t kMouseChaseGroupCount = 9;
// The wheel's own colours; indices 192-255 repeat 0-63.
inline constexpr std::uint8_t kColourWheelPeriod = 192;
inline constexpr std::uint8_t kNoLed = 255;

extern const std::array<std::uint8_t, kBrightnessLevelCount> BrightnessLevels;
extern const std::array<std::uint8_t, kSpeedTickCount> SpeedTicks;
extern const std::array<WheelColour, kColourWheelSize> ColourWheel;
extern const std::array<std::uint8_t, kBreathingCurveSize> BreathingCurve;
extern const std::array<std::uint8_t, kBrightnessRampSize> BrightnessRamp;
extern const std::array<WheelColour, kPresetColourCount> PresetColours;
extern const std::array<std::array<std::uint8_t, 2>, kPairChaseCount> PairChaseTable;
extern const std::array<std::array<std::uint8_t, 3>, kMouseChaseGroupCount> MouseChaseGroups;

// Alpha of a brightness index; indices past the table read its last entry.
std::uint8_t BrightnessAlpha(std::uint8_t brightness);
// Tick limit of a speed index; speeds past the table read its last entry.
std::uint8_t SpeedTickLimit(std::uint8_t speed);
// level x alpha, scaled back to a byte.
inline std::uint8_t ScaleLevel(std::uint8_t level, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((unsigned{level} * alpha) >> 8);
}
