#pragma once
// Translations between the key codes of the program's input calls and the Linux input layer:
// set-1 scan codes (0x100 marks the E0 prefix), virtual-key codes, and Linux KEY_ and BTN_
// codes. 0 where a code has no counterpart. Pure functions; any thread.

#include <cstdint>
#include <optional>

namespace corvane::input {

std::uint16_t ScanCodeToLinuxKey(std::uint16_t scan);
std::uint16_t VirtualKeyToLinuxKey(std::uint16_t vk);

// The stroke a PC keyboard sends for a Linux key: make code and whether it carries E0.
struct ScanStroke {
  std::uint16_t makeCode = 0;
  bool e0 = false;
};
std::optional<ScanStroke> LinuxKeyToScan(std::uint16_t key);

// Filter buttons 0-4 (left, right, middle, 4 = back, 5 = forward) and their Linux buttons.
std::uint16_t ButtonToLinux(int button);
std::optional<int> LinuxToButton(std::uint16_t code);

// One wheel notch in the program's wheel deltas.
inline constexpr std::int32_t kWheelDelta = 120;
// The whole notches of a wheel delta; the part notch left over is carried into the next call.
std::int32_t WheelNotches(std::int32_t delta, std::int32_t& carry);

}  // namespace corvane::input
