#pragma once
// The HID filter's control transfers on a real machine: each SETUP packet goes to the mouse's
// USB device as a control transfer through libusb (vendor requests to the device need no
// claimed interface). A stall fails the request, as does a gone device or a transfer that took
// longer than kTimeoutMs. Once a transfer finds the device gone the handle stays dead (a
// replugged mouse needs a new one), which Gone() tells. Any thread; transfers are serialised by
// the USB stack.

#include "platform/input/InputSystem.h"
#include "platform/os/Win32Types.h"

#include <atomic>
#include <memory>
#include <span>

namespace corvane::peers {

struct UsbSetupPacket;

class UsbControlPath {
public:
  static constexpr unsigned kTimeoutMs = 1000;

  // Opens the device at bus/address when it carries these ids; the path owns the handle.
  static Result<std::unique_ptr<UsbControlPath>> Open(input::InputSystem& system, std::uint8_t bus,
                                                      std::uint8_t address, std::uint16_t vendorId,
                                                      std::uint16_t productId);
  ~UsbControlPath();
  UsbControlPath(const UsbControlPath&) = delete;
  UsbControlPath& operator=(const UsbControlPath&) = delete;

  // The HID filter's transfer: data is the host-to-device stage, reply receives the other one.
  DWORD Transfer(const UsbSetupPacket& setup, std::span<const std::uint8_t> data, std::span<std::uint8_t> reply,
                 DWORD* replied);
  // A transfer found the device gone.
  bool Gone() const { return m_gone.load(); }

private:
  UsbControlPath(input::InputSystem& system, int handle) : m_system(system), m_handle(handle) {}

  input::InputSystem& m_system;
  const int m_handle;
  std::atomic<bool> m_gone{false};
};

}  // namespace corvane::peers
