/*
 * Carries a SETUP packet to an opened USB device and reports the outcome as a Win32 error code.
 * Open obtains the handle, Transfer uses it for both directions through one stage buffer, and the
 * destructor closes it. The InputSystem is held by reference and must outlive the path.
 */
#include "platform/peers/UsbControlPath.h"

#include "platform/peers/FilterRecords.h"

#include <algorithm>
#include <vector>

namespace corvane::peers {
namespace {

constexpr DWORD kErrorSemTimeout = 121;

DWORD ErrorOf(input::UsbFailure failure) {
  switch (failure) {
    case input::UsbFailure::None: return ERROR_SUCCESS;
    case input::UsbFailure::Gone: return ERROR_DEVICE_NOT_CONNECTED;
    case input::UsbFailure::Timeout: return kErrorSemTimeout;
    case input::UsbFailure::Stall:
    case input::UsbFailure::Other: return ERROR_GEN_FAILURE;
  }
  // Reached only by a value outside the enumerators.
  return ERROR_GEN_FAILURE;
}

}  // namespace

Result<std::unique_ptr<UsbControlPath>> UsbControlPath::Open(input::InputSystem& system, std::uint8_t bus,
                                                             std::uint8_t address, std::uint16_t vendorId,
                                                             std::uint16_t productId) {
  Result<int> handle = system.OpenUsbDevice(bus, address, vendorId, productId);
  // No path exists yet on failure, so no destructor runs and nothing is closed.
  if (!handle.IsOk()) return handle.GetError();
  return std::unique_ptr<UsbControlPath>(new UsbControlPath(system, handle.Value()));
}

UsbControlPath::~UsbControlPath() { m_system.CloseUsbDevice(m_handle); }

DWORD UsbControlPath::Transfer(const UsbSetupPacket& setup, std::span<const std::uint8_t> data,
                               std::span<std::uint8_t> reply, DWORD* replied) {
  *replied = 0;
  const input::UsbSetup usb{setup.bmRequestType, setup.bRequest, setup.wValue, setup.wIndex, setup.wLength};
  std::vector<std::uint8_t> stage;
  // The read stage is capped by the caller's buffer: wLength 64 with a 16-byte reply gives 16
  // bytes, so the copy below fits.
  if (setup.IsDeviceToHost()) stage.resize(std::min<std::size_t>(setup.wLength, reply.size()));
  else stage.assign(data.begin(), data.end());
  const input::UsbTransferResult result = m_system.ControlTransfer(m_handle, usb, stage, kTimeoutMs);
  // Nothing resets this flag; later transfers are still attempted.
  if (result.failure == input::UsbFailure::Gone) m_gone.store(true);
  if (result.failure != input::UsbFailure::None) return ErrorOf(result.failure);
  if (setup.IsDeviceToHost()) {
    // A short answer is a success, and replied tells how many bytes of reply are valid.
    const std::size_t n = std::min(result.transferred, stage.size());
    std::copy_n(stage.begin(), n, reply.begin());
    *replied = static_cast<DWORD>(n);
  }
  return ERROR_SUCCESS;
}

}  // namespace corvane::peers
