#pragma once
// The headset's LED output report: one colour of one LED group for one of the two LED targets.
// A live frame is twelve of them.

#include "device/ProfileRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kHeadsetLedReportSize = 17;
inline constexpr std::size_t kHeadsetSentLeds = 13;
inline constexpr std::size_t kHeadsetFirstGroupLeds = 7;
inline constexpr std::size_t kHeadsetFrameReports = 12;
inline constexpr std::uint8_t kHeadsetLedReportFirstByte = 0xFF;
// Values above this are sent as this.
inline constexpr std::uint8_t kHeadsetLedValueCap = 247;

struct HeadsetLedReport {
  std::uint8_t reportId;   // 0xFF
  std::uint8_t target;     // 0x22 or 0x44
  std::uint8_t selector;   // 0xAA-0xAC red/green/blue of LEDs 0-6, 0xAD-0xAF of LEDs 7-12
  std::uint8_t zero;
  std::uint8_t values[7];  // the group's LEDs; the second group repeats LED 6 in its last byte
  std::uint8_t tail[6];
};
static_assert(sizeof(HeadsetLedReport) == kHeadsetLedReportSize);

using HeadsetFrame = std::array<LedColor, kHeadsetSentLeds>;
using HeadsetFrameReports = std::array<HeadsetLedReport, kHeadsetFrameReports>;

// Colour x alpha / 256, capped for the headset's LED driver.
std::uint8_t HeadsetLedValue(std::uint8_t colour, std::uint8_t alpha);
// The twelve reports of one frame, in sending order: each colour to target 0x22 then 0x44, the
// first group before the second.
HeadsetFrameReports BuildHeadsetLedReports(const HeadsetFrame& frame);
