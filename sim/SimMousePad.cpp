/*
 * Sets up a mouse pad model in its constructor: identity and supported commands go to
 * SimHidDevice, three collections are added on interface 1, and the device memory is then given
 * its starting contents.
 */
#include "sim/SimMousePad.h"

#include "sim/ReportDescriptors.h"

namespace corvane::sim {

namespace {

// Sizes the regions, then writes their first bytes. Main has room for both record layouts: the
// fifth profile starts at 4 x 25 = 100 when read and at 4 x 64 = 256 when written, well inside
// 1024.
void FillMemory(DeviceMemory& memory) {
  memory.Resize(MemoryRegion::Main, 1024);
  memory.Resize(MemoryRegion::InfoBlock, kInfoBlockSize);
  memory.Resize(MemoryRegion::PowerStatus, kPowerStatusSize);
  const std::uint8_t info[kInfoBlockSize] = {
      0x01, 0x01,  // firmware version 1.01
      0x03,        // device type: mouse pad
      0x05,        // profiles
      15,          // LEDs
  };
  (void)memory.Write(MemoryRegion::InfoBlock, 0, info);
  // Profile 0: rainbow wave, full brightness, middle speed.
  const std::uint8_t record[25] = {0, 2, 4, 0, 0, 1, 0x00, 0xFF, 0x00};
  (void)memory.Write(MemoryRegion::Main, 0, record);
  const std::uint8_t power[kPowerStatusSize] = {100, 0, 0, 0, 0, 0};
  (void)memory.Write(MemoryRegion::PowerStatus, 0, power);
}

}  // namespace

SimMousePad::SimMousePad(std::wstring instance)
    : SimHidDevice(SimDeviceKind::MousePad, kVendorId, kProductId, 0x0101, std::move(instance),
                   MakeCommandSet({vendor::kBegin, vendor::kEnd, vendor::kReadInfo, vendor::kReadAt, vendor::kWriteAt,
                                   vendor::kReadSmall})) {
  AddInterface({1u, 1u, 0, InterfaceRole::Command, ControlInterfaceDescriptor()});
  AddInterface({1u, 2u, 1, InterfaceRole::Other, ControlInterfaceDescriptor()});
  AddInterface({1u, 3u, 2, InterfaceRole::Event, ControlInterfaceDescriptor()});
  FillMemory(Memory());
}

}  // namespace corvane::sim
