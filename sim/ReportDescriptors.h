#pragma once
// Report descriptors of the simulated devices, shaped like the real firmware's: each interface
// descriptor holds one or more top-level collections, in the order their "&colNN" numbers count.

#include <cstdint>
#include <vector>

namespace corvane::sim {

// Report ids and lengths (report id byte included) the firmware models rely on.
inline constexpr std::uint8_t kVendorReportId = 0x04;
inline constexpr std::size_t kVendorReportLength = 64;
inline constexpr std::uint8_t kSystemReportId = 0x02;
inline constexpr std::uint8_t kEventReportId = 0x03;
inline constexpr std::size_t kEventReportLength = 3;
inline constexpr std::uint16_t kEventUsageMax = 0x7FF;
inline constexpr std::uint8_t kHeadsetLedReportId = 0xFF;
inline constexpr std::size_t kHeadsetLedReportLength = 17;

// Interface 0 of the keyboard: boot keyboard, no report ids (8-byte input, 1-byte LED output).
std::vector<std::uint8_t> BootKeyboardDescriptor();
// Interface 0 of the mouse: boot-style mouse, no report ids (buttons, x, y, wheel).
std::vector<std::uint8_t> BootMouseDescriptor();
// The control interface of keyboard, mouse and pad: vendor collection (page 0xFF00, usage 1,
// report 4 of 64 bytes both ways), system control collection (report 2) and the event
// collection (consumer page, usage 1, report 3: one 16-bit usage, array).
std::vector<std::uint8_t> ControlInterfaceDescriptor();
// The headset's HID interface: one consumer collection carrying the vendor report 4 both ways
// and the LED output report 0xFF of 17 bytes.
std::vector<std::uint8_t> HeadsetDescriptor();
// The virtual HID device: vendor collection (page 0xFF00, usage 1, report 4 both ways), consumer
// collection (report 3) and a relative mouse (report 5), in that order. Without the vendor
// collection when withVendor is false.
inline constexpr std::uint8_t kVirtualMouseReportId = 0x05;
std::vector<std::uint8_t> VirtualHidDescriptor(bool withVendor);

}  // namespace corvane::sim
