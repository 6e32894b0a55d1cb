/*
 * Defines the light effects' lookup tables and two clamped lookups into them. The colour wheel,
 * breathing curve and brightness ramp are computed by constexpr functions from three listed
 * curves, the ramp being cut from the breathing curve. The initializers are constant expressions,
 * so the tables are filled before any dynamic initialization runs.
 */
#include "device/LightTables.h"

namespace {

// Ends at 255, the level WheelEntry then holds while kFall lowers another channel, so neighbouring
// segments join without a jump.
constexpr std::array<std::uint8_t, 32> kRise = {1,   3,   5,   7,   10,  14,  18,  22,  26,  32,  38,
                                                44,  50,  57,  65,  73,  81,  89,  99,  109, 119, 129,
                                                140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
constexpr std::array<std::uint8_t, 32> kFall = {248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124,
                                                114, 104, 94,  85,  77,  69,  61,  53,  47,  41,  35,
                                                29,  24,  20,  16,  12,  8,   6,   4,   2,   0};

constexpr std::array<std::uint8_t, 64> kBreathRise = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,  22,  24,  27,  30,  33,  36,
    39,  42,  45,  49,  53,  57,  61,  65,  69,  73,  77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129,
    134, 140, 146, 152, 158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

// Six segments of 32 entries, each moving one channel while the other two stay at 0 or 255. Index
// 40 is segment 1 with k 8 and gives {146, 255, 0}; index 200 wraps to 8 and gives {255, 26, 0}.
constexpr WheelColour WheelEntry(unsigned index) {
  const unsigned i = index % kColourWheelPeriod;
  const unsigned k = i % 32;
  switch (i / 32) {
    case 0: return {255, kRise[k], 0};
    case 1: return {kFall[k], 255, 0};
    case 2: return {0, 255, kRise[k]};
    case 3: return {0, kFall[k], 255};
    case 4: return {kRise[k], 0, 255};
    default: return {255, 0, kFall[k]};
  }
}

constexpr std::array<WheelColour, kColourWheelSize> BuildWheel() {
  std::array<WheelColour, kColourWheelSize> wheel{};
  for (unsigned i = 0; i < kColourWheelSize; ++i) wheel[i] = WheelEntry(i);
  return wheel;
}

constexpr std::array<std::uint8_t, kBreathingCurveSize> BuildBreathing() {
  std::array<std::uint8_t, kBreathingCurveSize> curve{};
  for (unsigned i = 0; i < 64; ++i) {
    curve[i] = kBreathRise[i];
    // Mirrors the rise, so entries 63 and 64 both hold 255 and the curve starts and ends at 0.
    curve[127 - i] = kBreathRise[i];
  }
  return curve;
}

constexpr std::array<std::uint8_t, kBreathingCurveSize> kBreathing = BuildBreathing();

constexpr std::array<std::uint8_t, kBrightnessRampSize> BuildRamp() {
  std::array<std::uint8_t, kBrightnessRampSize> ramp{};
  // Takes entries 16 to 111, leaving out the darkest 16 at either end: the ramp climbs from 22 to
  // 255 and returns to 22.
  for (unsigned i = 0; i < kBrightnessRampSize; ++i) ramp[i] = kBreathing[16 + i];
  return ramp;
}

}  // namespace

const std::array<std::uint8_t, kBrightnessLevelCount> BrightnessLevels = {30, 80, 135, 195, 255};
// Speeds from 5 up have limit 0, with which TakeDueStep reports a step on every call.
const std::array<std::uint8_t, kSpeedTickCount> SpeedTicks = {28, 23, 18, 13, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const std::array<WheelColour, kColourWheelSize> ColourWheel = BuildWheel();
const std::array<std::uint8_t, kBreathingCurveSize> BreathingCurve = kBreathing;
const std::array<std::uint8_t, kBrightnessRampSize> BrightnessRamp = BuildRamp();
const std::array<WheelColour, kPresetColourCount> PresetColours = {
    {{0, 255, 180}, {0, 255, 0}, {255, 255, 255}, {255, 0, 0}}};
const std::array<std::array<std::uint8_t, 2>, kPairChaseCount> PairChaseTable = {
    {{1, 14}, {2, 13}, {3, 12}, {4, 11}, {5, 10}, {6, 9}, {7, 8}}};
const std::array<std::array<std::uint8_t, 3>, kMouseChaseGroupCount> MouseChaseGroups = {
    {{0, 18, 18}, {1, 255, 17}, {2, 255, 16}, {3, 255, 15}, {4, 255, 14}, {5, 255, 13}, {6, 255, 12},
     {7, 9, 11}, {8, 9, 10}}};

std::uint8_t BrightnessAlpha(std::uint8_t brightness) {
  return BrightnessLevels[brightness < kBrightnessLevelCount ? brightness : kBrightnessLevelCount - 1];
}

std::uint8_t SpeedTickLimit(std::uint8_t speed) {
  return SpeedTicks[speed < kSpeedTickCount ? speed : kSpeedTickCount - 1];
}
