#pragma once
// The seam between the mouse family's Linux forms and the system: every call that reaches an
// event node, /dev/uinput or a USB device goes through one of these, so tests run against
// fakes and never touch a real node. Handles are small integers of the implementation; -1 is
// none. Implementations may be called from any thread.

#include "platform/os/Result.h"

#include <linux/input.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace corvane::input {

// A USB device's vendor and product.
struct ProductId {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

// An input event code a virtual device can send.
struct EventCode {
  std::uint16_t type;
  std::uint16_t code;
};

struct VirtualDeviceLayout {
  std::string name;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::vector<EventCode> codes;
};

// The USB 2.0 SETUP packet of one control transfer.
struct UsbSetup {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;
  bool IsDeviceToHost() const { return (requestType & 0x80) != 0; }
};

// Why a USB transfer failed, as the caller reports it.
enum class UsbFailure { None, Stall, Gone, Timeout, Other };

struct UsbTransferResult {
  UsbFailure failure = UsbFailure::None;
  std::size_t transferred = 0;
};

class InputSystem {
public:
  virtual ~InputSystem() = default;

  // The sysfs root ("/sys") and the device folder ("/dev") this system's nodes live in.
  virtual std::filesystem::path SysfsRoot() const = 0;
  virtual std::filesystem::path DeviceRoot() const = 0;

  // Only when the node, once open, still carries these ids: a node number freed by an unplug
  // may belong to another device by the time it is opened.
  virtual Result<int> OpenEventNode(const std::filesystem::path& node, ProductId expected) = 0;
  // Takes the node for this process alone (EVIOCGRAB), or lets it go.
  virtual Status GrabEventNode(int node, bool grab) = 0;
  // Up to out.size() events, waiting at most timeoutMs; 0 on time-out. Disconnected once the
  // node is gone. Hands out whole frames, each closed by its SYN_REPORT (a long one may be
  // split between two calls), and never a SYN_DROPPED: after the kernel dropped events, the
  // state change that makes up for them comes as a frame of its own, to be used, not skipped.
  virtual Result<std::size_t> ReadEvents(int node, std::span<input_event> out, int timeoutMs) = 0;
  // Also ends a grab.
  virtual void CloseEventNode(int node) = 0;

  virtual Result<int> CreateVirtualDevice(const VirtualDeviceLayout& layout) = 0;
  // The events as given, each written whole; the caller adds the SYN_REPORT.
  virtual Status WriteEvents(int device, std::span<const input_event> events) = 0;
  virtual void DestroyVirtualDevice(int device) = 0;

  // The USB device at bus/address, only when its descriptor carries vendor and product.
  virtual Result<int> OpenUsbDevice(std::uint8_t bus, std::uint8_t address, std::uint16_t vendorId,
                                    std::uint16_t productId) = 0;
  // data holds the host-to-device data stage, or receives the device-to-host one.
  virtual UsbTransferResult ControlTransfer(int device, const UsbSetup& setup, std::span<std::uint8_t> data,
                                            unsigned timeoutMs) = 0;
  virtual void CloseUsbDevice(int device) = 0;
};

// One input event with no time stamp (the system stamps what a virtual device sends).
inline input_event MakeInputEvent(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  input_event event{};
  event.type = type;
  event.code = code;
  event.value = value;
  return event;
}

}  // namespace corvane::input
