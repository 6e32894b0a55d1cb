#pragma once
// Firmware model of the keyboard (3938:1174): boot keyboard on interface 0; vendor command,
// system control and event collections on interface 1. Its memory holds the profile index and
// light records, a key table of 128 positions with the keyboard's own key codes, the LED table,
// a 4 KiB macro buffer and the last live light frame.

#include "sim/SimHidDevice.h"

namespace corvane::sim {

class SimKeyboard final : public SimHidDevice {
public:
  static constexpr std::uint16_t kVendorId = 0x3938;
  static constexpr std::uint16_t kProductId = 0x1174;
  static constexpr std::uint8_t kKeyPositions = 128;  // block of 384 bytes
  static constexpr std::uint8_t kMacroUnits = 32;     // 32 x 128 bytes
  static constexpr std::size_t kLightRecordSize = 25;

  explicit SimKeyboard(std::wstring instance = NextInstanceName());

  // Key positions in the order of the device's key table: function type, param1, param2.
  static std::array<std::uint8_t, 3> DefaultKeyCode(std::size_t position);
  // Sends a key-position event on the event interface: 0x500 + position down, 0x600 + up.
  bool SendKeyEvent(std::uint8_t position, bool down);
};

}  // namespace corvane::sim
