#pragma once
// Firmware model of the lit mouse pad (0000:0000): vendor command, system control and event
// collections on interface 1. Its memory holds the profile index and light records (read at
// profile x 25, written at profile x 64, as the pad lays them out) and the power status.

#include "sim/SimHidDevice.h"

namespace corvane::sim {

class SimMousePad final : public SimHidDevice {
public:
  static constexpr std::uint16_t kVendorId = 0x0000;
  static constexpr std::uint16_t kProductId = 0x0000;

  explicit SimMousePad(std::wstring instance = NextInstanceName());
};

}  // namespace corvane::sim
