#pragma once
// Finding the virtual HID device's vendor collection among the present HID interfaces, and
// installing the device and the mouse filter package with the device-console tool from the
// program's own folder. Worker thread.

#include "device/HidDeviceContext.h"

#include <cstdint>
#include <string>

inline constexpr std::uint16_t kVirtualHidVendorId = 0x1CBE;
inline constexpr std::uint16_t kVirtualHidProductId = 0x0114;
inline constexpr std::uint16_t kVirtualHidUsagePage = 0xFF00;
inline constexpr std::uint16_t kVirtualHidUsage = 0x0001;

// The program's path is read into a buffer of this many characters; a longer one starts nothing.
inline constexpr DWORD kMaxProgramPathChars = 520;
// A command still running after this long is left running and the installer goes on.
inline constexpr DWORD kCommandTimeLimitMs = 10 * 60 * 1000;
// One bounded wait of the command loop.
inline constexpr DWORD kCommandWaitSliceMs = 1000;

extern const wchar_t kInstallVirtualHidParameters[];
extern const wchar_t kUpdateMouseFilterParameters[];

int CountVirtualHidControl();
// The matching interfaces among those the context's scan listed; interfaces that cannot be
// opened (gone since the scan) are skipped.
int CountListedVirtualHidControl(HidDeviceContext* context);

void InstallVirtualHidDriver();
