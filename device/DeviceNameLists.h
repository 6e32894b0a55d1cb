#pragma once
// The name lists a device page needs, read from the list files all device classes share: the
// macro names of the device's macro list file, and its entry (by profile index) of the default
// light names and of the custom light names. Read only; UI thread.

#include "device/CJsonFile.h"
#include "platform/ui/CDuiString.h"

#include <string>
#include <vector>

inline constexpr wchar_t kDefaultLightFileName[] = L"default_light.json";
inline constexpr wchar_t kCustomLightFileName[] = L"qorix_light.config";
inline constexpr wchar_t kKeyboardMacroFileName[] = L"macro.config";
inline constexpr wchar_t kSharedMacroFileName[] = L"qorix_macro.config";

// Always refilled: empty when the file or its "MacroInfo" is missing.
void ReadMacroNames(const CJsonFile& json, const std::wstring& path, std::vector<CDuiString>& names);
// Refilled only when the file has an entry for profileIndex; otherwise the lists stay as they are.
void ReadDefaultLightNames(const CJsonFile& json, const std::wstring& path, int profileIndex,
                           std::vector<CDuiString>& names, std::vector<int>& visible);
void ReadCustomLightNames(const CJsonFile& json, const std::wstring& path, int profileIndex,
                          std::vector<CDuiString>& names);
