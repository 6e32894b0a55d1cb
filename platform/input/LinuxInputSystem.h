#pragma once
// The real InputSystem: event nodes through libevdev, virtual devices through libevdev's uinput
// support, USB devices through libusb-1.0. Refuses the system's folders while the tests forbid
// real devices (CORVANE_FORBID_REAL_HIDRAW=1). Any thread; one node is read by one thread.

#include "platform/input/InputSystem.h"

#include <map>
#include <memory>
#include <mutex>

namespace corvane::input {

class LinuxInputSystem final : public InputSystem {
public:
  // The process's system: /sys and /dev.
  static LinuxInputSystem& Instance();
  ~LinuxInputSystem() override;

  std::filesystem::path SysfsRoot() const override { return "/sys"; }
  std::filesystem::path DeviceRoot() const override { return "/dev"; }

  Result<int> OpenEventNode(const std::filesystem::path& node, ProductId expected) override;
  Status GrabEventNode(int node, bool grab) override;
  Result<std::size_t> ReadEvents(int node, std::span<input_event> out, int timeoutMs) override;
  void CloseEventNode(int node) override;

  Result<int> CreateVirtualDevice(const VirtualDeviceLayout& layout) override;
  Status WriteEvents(int device, std::span<const input_event> events) override;
  void DestroyVirtualDevice(int device) override;

  Result<int> OpenUsbDevice(std::uint8_t bus, std::uint8_t address, std::uint16_t vendorId,
                            std::uint16_t productId) override;
  UsbTransferResult ControlTransfer(int device, const UsbSetup& setup, std::span<std::uint8_t> data,
                                    unsigned timeoutMs) override;
  void CloseUsbDevice(int device) override;

private:
  LinuxInputSystem() = default;
  struct Node;
  struct Virtual;
  struct Usb;
  template <typename T>
  std::shared_ptr<T> Find(const std::map<int, std::shared_ptr<T>>& table, int handle) const;
  Status CheckAllowed() const;

  mutable std::mutex m_mutex;
  int m_next = 1;                                         // guarded by m_mutex
  std::map<int, std::shared_ptr<Node>> m_nodes;           // guarded by m_mutex
  std::map<int, std::shared_ptr<Virtual>> m_virtuals;     // guarded by m_mutex
  std::map<int, std::shared_ptr<Usb>> m_usbDevices;       // guarded by m_mutex
  void* m_usbContext = nullptr;                           // guarded by m_mutex; a libusb_context
};

}  // namespace corvane::input
