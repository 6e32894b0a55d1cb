/*
 * Turns typed text, slider positions and device bytes into bounded or scaled numbers. Typed text
 * goes through ReadBoundedDecimal and then a clamp, so unusable text yields a limit and not an
 * error. The DPI functions share a DpiScale, whose step of 0 means the scale is unknown.
 */
#include "shell/PageValues.h"

#include <climits>
#include <cwchar>
#include <cwctype>

namespace {

constexpr std::size_t kStepByte = 11;
constexpr std::size_t kBaseLowByte = 14;
constexpr std::size_t kBaseHighByte = 15;
constexpr int kComponentMax = 255;
constexpr int kMaxWheelLines = 255;

// Leading blanks, an optional sign and digits; saturates instead of overflowing.
long long ReadBoundedDecimal(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    // Once the value reaches INT_MAX, further digits are skipped, which keeps it far inside long
    // long yet above every clamp used here.
    if (value < INT_MAX) value = value * 10 + (text[i] - L'0');
  }
  return negative ? -value : value;
}

}  // namespace

DpiScale DpiScaleOf(const DeviceInfoBlock& info) {
  return {info.bytes[kBaseLowByte] | (info.bytes[kBaseHighByte] << 8), info.bytes[kStepByte]};
}

std::optional<int> DpiCodeForTyped(int typed, DpiScale scale) {
  if (scale.step == 0) return std::nullopt;
  // With base 200 and step 200, 1100 gives 900 / 200 = 4. A DPI well below the base gives a
  // negative code.
  return (typed - scale.base) / scale.step;
}

DpiFilterWrite PlanDpiFilterWrite(int stage, int code, int activeStage, DpiScale scale) {
  DpiFilterWrite write{code, std::nullopt};
  if (stage != activeStage) return write;
  if (code > kSensorDpiCodeLimit) {
    write.sensorCode = kSensorDpiCodeLimit;
    // Without a step the DPI is unknown: a scale of it would stop the pointer.
    if (scale.step != 0) write.speedScale = (code * scale.step + scale.base) / kDpiScaleDivisor;
  } else {
    // Clears a scale left by an earlier code above the limit.
    write.speedScale = 1.0;
  }
  return write;
}

bool IsDpiStageNumber(long n) { return n >= 0 && n < kMouseDpiStages; }

std::uint8_t ReadColorComponent(const std::wstring& text) {
  const long long value = ReadBoundedDecimal(text);
  if (value <= 0) return 0;
  return static_cast<std::uint8_t>(value > kComponentMax ? kComponentMax : value);
}

int ClampQorixDpi(const std::wstring& text) {
  const long long value = ReadBoundedDecimal(text);
  if (value < kQorixDpiMin) return kQorixDpiMin;
  if (value > kQorixDpiMax) return kQorixDpiMax;
  return static_cast<int>(value);
}

unsigned DoubleClickTimeMs(int maximum, int value) {
  // Maximum 9 and value 4 give 6 steps, or 600 ms.
  const int steps = maximum - value + 1;
  return steps > 0 ? static_cast<unsigned>(steps) * 100u : 0u;
}

std::uint8_t MouseSpeedForSlider(int step) {
  const int speed = 2 * step + 2;
  // Step 4 gives 10; from step 127 on the result stays at 255.
  return static_cast<std::uint8_t>(speed < 0 ? 0 : (speed > 255 ? 255 : speed));
}

std::uint8_t WheelLinesFor(bool byPage, int speed) {
  if (byPage) return kMaxWheelLines;
  const int lines = speed + 1;
  // A speed of 254 or more gives the same 255 as scrolling by page.
  return static_cast<std::uint8_t>(lines < 0 ? 0 : (lines > kMaxWheelLines ? kMaxWheelLines : lines));
}
