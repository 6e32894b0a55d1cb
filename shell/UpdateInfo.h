#pragma once
// The result of one update query and one entry of the settings window's update list. Plain value.

#include <cstdint>
#include <string>

struct UpdateInfo {
  // A record no reply was parsed for claims nothing newer.
  std::int32_t status = 7;
  std::int32_t device_id = 0;
  std::wstring name;
  std::wstring curVersion;
  std::wstring versionName;
  std::wstring newVersion;
  std::wstring url;
  std::wstring localFile;
};
