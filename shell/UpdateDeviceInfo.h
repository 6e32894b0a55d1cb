#pragma once
// One updatable product: a row of the firmware catalogue and an entry of the update-device list.
// Plain value type.

#include <cstdint>
#include <string>

struct UpdateDeviceInfo {
  std::int32_t type = 0;  // 0 the application; non-zero a device's firmware (hex release numbers)
  std::int32_t one = 0;
  std::int32_t installedVersion = 0;
  std::wstring platform;
  std::wstring project;
  std::wstring model;
  std::wstring model2;
  std::wstring version;
};
