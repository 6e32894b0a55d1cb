/*
 * Turns one frame of LED colours into the headset's output reports. BuildHeadsetLedReports walks a
 * fixed order table, derives LED group and colour from each selector, and scales the values by
 * alpha on the way in.
 */
#include "device/HeadsetLedReport.h"

#include <algorithm>

namespace {

struct ReportSlot {
  std::uint8_t target;
  std::uint8_t selector;
};

constexpr ReportSlot kReportOrder[kHeadsetFrameReports] = {
    {0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD},  // red
    {0x22, 0xAB}, {0x22, 0xAE}, {0x44, 0xAB}, {0x44, 0xAE},  // green
    {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF},  // blue
};

std::uint8_t ColourOf(const LedColor& led, int colour) {
  const std::uint8_t value = colour == 0 ? led.red : colour == 1 ? led.green : led.blue;
  return HeadsetLedValue(value, led.alpha);
}

}  // namespace

std::uint8_t HeadsetLedValue(std::uint8_t colour, std::uint8_t alpha) {
  // Full colour at full alpha gives 255 * 255 >> 8 = 254, which the cap lowers to 247; 128 at
  // alpha 128 gives 64.
  const unsigned scaled = (unsigned{colour} * alpha) >> 8;
  return static_cast<std::uint8_t>(std::min(scaled, unsigned{kHeadsetLedValueCap}));
}

HeadsetFrameReports BuildHeadsetLedReports(const HeadsetFrame& frame) {
  // Value-initialised, so the zero and tail bytes, which the loop does not set, go out as 0.
  HeadsetFrameReports reports{};
  for (std::size_t r = 0; r < kHeadsetFrameReports; ++r) {
    HeadsetLedReport& report = reports[r];
    report.reportId = kHeadsetLedReportFirstByte;
    report.target = kReportOrder[r].target;
    report.selector = kReportOrder[r].selector;
    const bool secondGroup = report.selector >= 0xAD;
    // Selectors run red, green, blue within each group: 0xAE - 0xAA = 4, and 4 % 3 = 1 is green.
    const int colour = (report.selector - 0xAA) % 3;
    if (!secondGroup) {
      for (std::size_t i = 0; i < kHeadsetFirstGroupLeds; ++i) report.values[i] = ColourOf(frame[i], colour);
    } else {
      for (std::size_t i = kHeadsetFirstGroupLeds; i < kHeadsetSentLeds; ++i) {
        report.values[i - kHeadsetFirstGroupLeds] = ColourOf(frame[i], colour);
      }
      // LEDs 7 to 12 fill values 0 to 5, which leaves this last byte for LED 6.
      report.values[6] = ColourOf(frame[6], colour);
    }
  }
  return reports;
}
