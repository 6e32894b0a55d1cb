#pragma once
// Typed readers for skin attribute values. Each returns nothing on a malformed value, so the
// caller can report it instead of applying a guess.

#include "platform/ui/UIDefs.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::ui {

std::optional<bool> ParseBool(std::wstring_view value);
std::optional<int> ParseInt(std::wstring_view value);
// "#AARRGGBB", "#RRGGBB" (opaque), "0xAARRGGBB" or decimal.
std::optional<ARGB> ParseColor(std::wstring_view value);
// "l,t,r,b".
std::optional<RECT> ParseRect(std::wstring_view value);
// "cx,cy".
std::optional<SIZE> ParseSize(std::wstring_view value);
// An attribute list as a style holds it: name="value" name='value' ...
std::optional<std::vector<std::pair<std::wstring, std::wstring>>> ParseAttributeList(std::wstring_view list);

}  // namespace corvane::ui
