/*
 * Holds one compile-time constant with a driver file's names and version.
 */
#pragma once
// The driver file's version resource.

namespace moufiltr {

struct VersionResource {
  const wchar_t* fileDescription;
  const wchar_t* fileVersion;
  const wchar_t* productVersion;
  const wchar_t* productName;
  const wchar_t* internalName;
  const wchar_t* originalFilename;
  unsigned short version[4];
};

inline constexpr VersionResource kVersionResource{
    L"Vantor Mouse Driver", L"1.0.0.0", L"1.0.0.0", L"Mou_Vantor3", L"Mou_Vantor3.sys", L"Mou_Vantor3.sys", {1, 0, 0, 0}};

}  // namespace moufiltr
