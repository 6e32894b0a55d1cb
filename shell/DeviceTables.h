#pragma once
// The static tables of supported HID interfaces, device-bar rows, device pages and updatable
// products. Built before main, read-only afterwards; read from any thread.

#include "device/HidInterfaceRecord.h"
#include "shell/UpdateDeviceInfo.h"

#include <cstdint>
#include <string>

struct DeviceOptionRow {
  std::wstring optionXml;
  std::wstring tabHeader;
  std::wstring powerSwitch;
  std::wstring typeName;
  std::int32_t profileDeviceIndex = 0;
  std::int32_t vid = 0;
  std::int32_t pid = 0;
  std::int32_t kind = 0;
  std::int32_t subkind = 0;
};

struct DevicePageRow {
  std::int32_t ledCount = 0;
  std::int32_t keyCount = 0;
  std::int32_t powerValue = 0;
  std::int32_t previewLedIndex = -1;
  std::wstring pageXml;
  std::wstring lightConfigName;
};

inline constexpr int kHidInterfaceTableCount = 7;
inline constexpr int kDeviceTypeOptionTableCount = 4;
inline constexpr int kFirmwareCatalogTableCount = 4;

extern const HidInterfaceRecord HidInterfaceTable[kHidInterfaceTableCount];
extern const int HidInterfaceTableCount;
extern const DeviceOptionRow DeviceTypeOptionTable[kDeviceTypeOptionTableCount];
extern const int DeviceTypeOptionTableCount;
// Indexed by the DeviceTypeOptionTable row; row k of both describes the same kind.
extern const DevicePageRow DevicePageTable[kDeviceTypeOptionTableCount];
extern const UpdateDeviceInfo FirmwareCatalogTable[kFirmwareCatalogTableCount];
extern const int FirmwareCatalogTableCount;

// First DeviceTypeOptionTable row with these identifiers, -1 when none matches.
int FindDeviceTypeOptionRow(std::int32_t vid, std::int32_t pid, std::int32_t kind, std::int32_t subkind);
