#pragma once
// The virtual HID device the driver installer puts on a machine (1CBE:0114): one root device
// with a vendor collection (Col01), a consumer collection (Col02) and a mouse (Col03), which
// the mouse filter package attaches to. The variant without the vendor collection numbers its
// two collections Col01 and Col02. No vendor command protocol.

#include "sim/SimHidDevice.h"

namespace corvane::sim {

class SimVirtualHidDevice final : public SimHidDevice {
public:
  static constexpr std::uint16_t kVendorId = 0x1CBE;
  static constexpr std::uint16_t kProductId = 0x0114;

  enum class Collections : std::uint8_t { All, WithoutVendor };

  explicit SimVirtualHidDevice(Collections collections = Collections::All, std::wstring instance = NextInstanceName());

  // "HID\Vid_1CBE&Pid_0114&ColNN" of each collection, in order: the hardware ids of the device
  // nodes that enumerate below the root device.
  std::vector<std::wstring> HardwareIds() const;

private:
  const std::size_t m_collectionCount;
};

}  // namespace corvane::sim
