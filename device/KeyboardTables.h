#pragma once
// The keyboard's constant tables: each UI key's own key code, and the geometry its light effects
// walk (grid, LED orders, columns, rings, scan bars, patterns). LED index 126 is no LED; 255 is
// no LED in ColumnLeds and PatternSteps. Read-only; any thread.

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kKeyboardKeyCount = 126;
inline constexpr std::uint8_t kNoKeyboardLed = 126;
inline constexpr std::uint8_t kNoTableLed = 255;
inline constexpr std::size_t kGridColumns = 23;
inline constexpr std::size_t kGridRows = 6;
inline constexpr std::size_t kColumnSlots = 7;
inline constexpr std::size_t kRingCount = 12;
inline constexpr std::size_t kRingSize = 12;
inline constexpr std::size_t kScanBarSteps = 52;
inline constexpr std::size_t kScanBarSize = 12;
inline constexpr std::size_t kSparkPickCount = 104;
inline constexpr std::size_t kPatternStepCount = 20;
inline constexpr std::size_t kPatternStepSize = 6;
inline constexpr std::size_t kPatternPairCount = 16;
inline constexpr std::size_t kPulseCurveSize = 192;
inline constexpr std::size_t kGridLevelCount = 138;

// A key's own function: type, param1, param2.
struct KeyLayoutCode {
  std::uint8_t type;
  std::uint8_t param1;
  std::uint8_t param2;
};

extern const std::array<KeyLayoutCode, kKeyboardKeyCount> KeyboardDefaultLayout;
extern const std::array<std::array<std::uint8_t, kGridRows>, kGridColumns> KeyboardGrid;
extern const std::array<std::uint8_t, kKeyboardKeyCount> KeyboardLedOrder;
extern const std::array<std::uint8_t, kKeyboardKeyCount> SweepOrder;
extern const std::array<std::array<std::uint8_t, kColumnSlots>, kGridColumns> ColumnLeds;
extern const std::array<std::uint8_t, kGridLevelCount> GridLevels;
extern const std::array<std::uint8_t, kPulseCurveSize> PulseCurve;
extern const std::array<std::array<std::uint8_t, kRingSize>, kRingCount> RingGroups;
extern const std::array<std::array<std::uint8_t, kScanBarSize>, kScanBarSteps> ScanBars;
extern const std::array<std::uint8_t, kSparkPickCount> SparkPicks;
extern const std::array<std::array<std::uint8_t, kPatternStepSize>, kPatternStepCount> PatternSteps;
extern const std::array<std::array<std::uint8_t, 2>, kPatternPairCount> PatternPairs;
