/*
 * Reads the power status block and hands it to the power control and the host window; a closed
 * channel or failed read updates neither.
 */
#include "device/CLumoraUSBDevice.h"

#include "editors/CMpDevicePowerUI.h"
#include "platform/os/SentMessage.h"

#include <array>

namespace {

// Command 0x1A: the power status block at offset 0.
constexpr std::uint8_t kPowerStatusBytes = 6;
constexpr std::size_t kPowerWirelessByte = 3;
constexpr std::size_t kPowerHostByte = 4;

}  // namespace

void CLumoraUSBDevice::QueryPowerStatus() {
  if (!commandChannel.IsOpen()) return;
  std::array<std::uint8_t, kPowerStatusBytes> status{};
  if (commandChannel.ReadSmall(status.data(), kPowerStatusBytes, 0) != kHidResultOk) return;
  // Whatever the device sent in byte 3 is replaced by the channel's time-out flag.
  status[kPowerWirelessByte] = commandChannel.longTimeout.load() ? 1 : 0;
  if (powerControl) powerControl->UpdatePowerStatus(status.data(), kPowerStatusBytes);
  if (hostWindow) SendMessageW(hostWindow, WM_DEVICE_POWER_STATUS, status[kPowerHostByte], 0);
}
