#pragma once
// UTF-8 <-> wide text. UTF-8 is the narrow code page of this platform, so both the "OEM" and the
// "ANSI" code pages map here. Invalid input becomes U+FFFD instead of failing.

#include <string>
#include <string_view>

namespace corvane::os {

std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

}  // namespace corvane::os
