#include "sim/SimMouse.h"

#include "sim/ReportDescriptors.h"

namespace corvane::sim {

namespace {

void FillMemory(DeviceMemory& memory) {
  memory.Resize(MemoryRegion::Main, 1024);
  memory.Resize(MemoryRegion::InfoBlock, kInfoBlockSize);
  memory.Resize(MemoryRegion::MacroBuffer, std::size_t{SimMouse::kMacroUnits} * 128);
  memory.Resize(MemoryRegion::PowerStatus, kPowerStatusSize);

  const std::uint8_t info[kInfoBlockSize] = {
      0x05, 0x01,            // firmware version 1.05
      0x02,                  // device type: mouse
      0x05,                  // profiles
      6,                     // LEDs
      0,                     // no key table
      SimMouse::kMacroUnits,  // macro memory in 128-byte units
      0, 0, 0, 0,
      50,                    // DPI step of the DPI codes
      0x1F, 0x02,            // highest DPI code 0x021F
      50, 0,                 // DPI of code 0
  };
  (void)memory.Write(MemoryRegion::InfoBlock, 0, info);
  const std::uint8_t power[kPowerStatusSize] = {80, 2, 0, 0, 1, 0};  // 80 %, on battery
  (void)memory.Write(MemoryRegion::PowerStatus, 0, power);
}

}  // namespace

SimMouse::SimMouse(std::wstring instance)
    : SimHidDevice(SimDeviceKind::Mouse, kVendorId, kProductId, 0x0105, std::move(instance),
                   MakeCommandSet({vendor::kBegin, vendor::kEnd, vendor::kReadInfo, vendor::kReadAt, vendor::kWriteAt,
                                   vendor::kWriteBuffer, vendor::kReadSmall, vendor::kProbe})) {
  AddInterface({0u, std::nullopt, 0, InterfaceRole::Other, BootMouseDescriptor()});
  AddInterface({1u, 1u, 0, InterfaceRole::Command, ControlInterfaceDescriptor()});
  AddInterface({1u, 2u, 1, InterfaceRole::Other, ControlInterfaceDescriptor()});
  AddInterface({1u, 3u, 2, InterfaceRole::Event, ControlInterfaceDescriptor()});
  FillMemory(Memory());
  m_sensor = NewSensor();
  SetPlugListener([this](bool plugged) { OnPlug(plugged); });
}

SimMouse::~SimMouse() {
  // The stack and the filter's device go before this object does.
  Unplug();
}

}  // namespace corvane::sim
