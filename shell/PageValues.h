#pragma once
// The numbers the device pages' handlers compute from what the user typed or chose: DPI codes
// and filter writes, typed colour components, the system settings' values. Pure functions.

#include "device/CHidCommandChannel.h"

#include <cstdint>
#include <optional>
#include <string>

// The mouse has four DPI stages; a control numbered past them names none.
inline constexpr int kMouseDpiStages = 4;
// The preset colour buttons and the sensor's colour indexes.
inline constexpr int kMaxColorIndex = 15;
inline constexpr int kSensorDpiCodeLimit = 20;
inline constexpr double kDpiScaleDivisor = 4200.0;
inline constexpr int kQorixDpiMin = 200;
inline constexpr int kQorixDpiMax = 6500;

// DPI = base + code x step; step is byte 11, base the little-endian word at bytes 14-15.
struct DpiScale {
  int base = 0;
  int step = 0;
};
DpiScale DpiScaleOf(const DeviceInfoBlock& info);

// The code for a typed DPI, truncating toward zero; none while the step is 0 (the information
// block was never read), so nothing is stored.
std::optional<int> DpiCodeForTyped(int typed, DpiScale scale);

// What reaches the filters for a stage's code: on the active stage, codes above the sensor's
// limit are sent as the limit and made up by the pointer scale (left alone while the step is 0).
struct DpiFilterWrite {
  int sensorCode = 0;
  std::optional<double> speedScale;  // none leaves the scale alone
};
DpiFilterWrite PlanDpiFilterWrite(int stage, int code, int activeStage, DpiScale scale);

bool IsDpiStageNumber(long n);

// Decimal text read with bounds: empty, negative or no number 0; above 255 (overflow
// included) 255.
std::uint8_t ReadColorComponent(const std::wstring& text);

// The "qorix" DPI edit's text clamped into 200 ... 6500 (no number counts as 0).
int ClampQorixDpi(const std::wstring& text);

// Double-click time for slider value d of maximum m: (m - d + 1) x 100 ms.
unsigned DoubleClickTimeMs(int maximum, int value);
// The pointer speed byte for a slider step: 2 x s + 2.
std::uint8_t MouseSpeedForSlider(int step);
// Wheel lines: 255 for scrolling by page, else speed + 1.
std::uint8_t WheelLinesFor(bool byPage, int speed);
