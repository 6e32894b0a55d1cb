#pragma once
// Plain records of a device's light and key settings as profile files, device memory and the
// editors exchange them. Fixed widths; the byte order of each is that of the files and devices.

#include <cstddef>
#include <cstdint>
#include <string>

// Index ranges of the light tables: a value read from a file is kept inside them.
inline constexpr std::uint8_t kMaxBrightnessIndex = 4;
inline constexpr std::uint8_t kMaxSpeedIndex = 14;
inline constexpr std::uint8_t kMaxDpiColorIndex = 15;

inline constexpr std::size_t kLightParamsSize = 8;
inline constexpr std::size_t kLightSettingSize = 11;
inline constexpr std::size_t kLedEffectSize = 20;
inline constexpr std::size_t kKeyActionSize = 6;
inline constexpr std::size_t kKeyAssignmentSize = 12;
inline constexpr std::size_t kDpiStageSize = 9;
inline constexpr std::size_t kLedColorSize = 4;

// The first eight bytes of a LightSetting, the form the lighting editor takes.
struct LightParams {
  std::uint8_t mode;
  std::uint8_t brightness;
  std::uint8_t speed;
  std::uint8_t direction;
  std::uint8_t multiColor;
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};
static_assert(sizeof(LightParams) == kLightParamsSize);

// The light state of a device or of one LED.
struct LightSetting {
  std::uint8_t mode;
  std::uint8_t brightness;
  std::uint8_t speed;
  std::uint8_t direction;
  std::uint8_t multiColor;  // 0 or 1
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  std::uint8_t spare[2];
  std::uint8_t valid;  // 1 for a light list entry read from a file

  LightParams Params() const { return {mode, brightness, speed, direction, multiColor, red, green, blue}; }
  // As three 32-bit integers: bytes 0-3, 4-7 and 8-10, byte 0 in the lowest bits.
  void ToWords(std::uint32_t& word0, std::uint32_t& word1, std::uint32_t& word2) const;
  static LightSetting FromWords(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2);
};
static_assert(sizeof(LightSetting) == kLightSettingSize);

// One step of a custom light.
struct LedEffect {
  std::uint8_t mode;
  std::uint8_t brightness;
  std::uint8_t speed;
  std::uint8_t direction;
  std::uint8_t multiColor;
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  std::uint8_t spare[4];
  std::int32_t time;  // the step's duration in milliseconds
  std::int32_t cyle;  // stored as read
};
static_assert(sizeof(LedEffect) == kLedEffectSize);

// One button or key assignment. In a device's list the key field is the entry's position.
struct KeyAction {
  std::uint16_t key;
  std::uint8_t type;
  std::uint8_t param1;
  std::uint8_t param2;
  std::uint8_t spare;

  bool SameFunction(const KeyAction& other) const {
    return type == other.type && param1 == other.param1 && param2 == other.param2;
  }
  // The 24-bit code a profile stores: (type << 16) | (param1 << 8) | param2.
  std::uint32_t Code() const { return (std::uint32_t{type} << 16) | (std::uint32_t{param1} << 8) | param2; }
  static KeyAction FromCode(std::uint16_t key, std::int64_t code);
};
static_assert(sizeof(KeyAction) == kKeyActionSize);

struct KeyAssignment {
  KeyAction current;
  KeyAction defaultAction;
};
static_assert(sizeof(KeyAssignment) == kKeyAssignmentSize);

// One DPI stage of the mouse.
struct DpiStage {
  std::uint8_t active;
  std::uint8_t colorIndex;  // 0-15
  std::uint8_t dpiX[2];     // DPI code, little endian
  std::uint8_t dpiY[2];
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;

  std::uint16_t DpiX() const { return static_cast<std::uint16_t>(dpiX[0] | (dpiX[1] << 8)); }
  std::uint16_t DpiY() const { return static_cast<std::uint16_t>(dpiY[0] | (dpiY[1] << 8)); }
  void SetDpiX(std::uint16_t code);
  void SetDpiY(std::uint16_t code);
};
static_assert(sizeof(DpiStage) == kDpiStageSize);

// The colour of one LED; as a 32-bit LED value red is in the lowest bits and alpha in the highest.
struct LedColor {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  std::uint8_t alpha;

  std::uint32_t Packed() const {
    return red | (std::uint32_t{green} << 8) | (std::uint32_t{blue} << 16) | (std::uint32_t{alpha} << 24);
  }
  static LedColor FromPacked(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  }
};
static_assert(sizeof(LedColor) == kLedColorSize);

// One sensor correction row of the mouse.
struct CorrectInfoEntry {
  std::uint8_t pixThresh = 0;
  std::uint8_t minSq = 0;
  std::uint8_t select = 0;
  std::wstring name;
};
