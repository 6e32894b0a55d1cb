#pragma once

#include <cstdint>

// Device kind codes as the interface table, the device bar and the lighting editor use them.
// Plain integer constants: the codes travel in table rows, records and control user data.
namespace DeviceKind {
inline constexpr std::int32_t kKeyboard = 1;
inline constexpr std::int32_t kMouse = 2;
inline constexpr std::int32_t kMousePad = 3;
// The device-bar entry and the lighting editor also take these two; no device table row does.
inline constexpr std::int32_t kHeadsetEditor = 4;
inline constexpr std::int32_t kHub = 5;
// A mouse interface that uses the long time-out.
inline constexpr std::int32_t kLongTimeoutMouse = 6;
inline constexpr std::int32_t kHeadset = 7;
}  // namespace DeviceKind
