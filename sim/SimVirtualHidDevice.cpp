/*
 * Gives a virtual device two or three collections over one shared descriptor and derives its
 * hardware ids from the same count, so the two stay in step. Its command set is empty.
 */
#include "sim/SimVirtualHidDevice.h"

#include "sim/ReportDescriptors.h"

#include <cwchar>

namespace corvane::sim {

SimVirtualHidDevice::SimVirtualHidDevice(Collections collections, std::wstring instance)
    : SimHidDevice(SimDeviceKind::VirtualHid, kVendorId, kProductId, 0x0100, std::move(instance), MakeCommandSet({})),
      m_collectionCount(collections == Collections::All ? 3 : 2) {
  const std::vector<std::uint8_t> descriptor = VirtualHidDescriptor(collections == Collections::All);
  for (std::size_t i = 0; i < m_collectionCount; ++i) {
    AddInterface({std::nullopt, static_cast<unsigned>(i + 1), i, InterfaceRole::Other, descriptor});
  }
}

std::vector<std::wstring> SimVirtualHidDevice::HardwareIds() const {
  std::vector<std::wstring> ids;
  for (std::size_t i = 0; i < m_collectionCount; ++i) {
    wchar_t id[64];
    // Collections are numbered from 1 with two digits, so i = 2 ends in Col03.
    std::swprintf(id, 64, L"HID\\Vid_%04X&Pid_%04X&Col%02zu", kVendorId, kProductId, i + 1);
    ids.emplace_back(id);
  }
  return ids;
}

}  // namespace corvane::sim
