#pragma once
// Firmware model of the mouse (320F:2003): boot mouse on interface 0; vendor command, system
// control and event collections on interface 1. Its memory holds the device information with
// the DPI code fields, a 2 KiB macro buffer and the wireless power status; it answers the
// presence probe of the long time-out interface.

#include "sim/SimHidDevice.h"

namespace corvane::sim {

class SimMouse final : public SimHidDevice {
public:
  static constexpr std::uint16_t kVendorId = 0x320F;
  static constexpr std::uint16_t kProductId = 0x2003;
  static constexpr std::uint8_t kMacroUnits = 16;

  explicit SimMouse(std::wstring instance = NextInstanceName());
};

}  // namespace corvane::sim
