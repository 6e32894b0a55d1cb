#pragma once
// Finding and reading skin files below the resource folder. Skins may write '\' or '/'; a name
// that would leave the resource folder (absolute, or with "..") is refused.

#include "platform/os/Result.h"

#include <cstddef>
#include <string>

namespace corvane::ui {

inline constexpr std::size_t kMaxSkinFileBytes = 8u * 1024u * 1024u;

// The file's path below the resource folder, as UTF-8.
Result<std::string> ResolveSkinPath(const std::wstring& name);
// The whole file; fails past kMaxSkinFileBytes.
Result<std::string> ReadSkinFile(const std::wstring& name);
// XML text is given inline when it starts with '<' (after blanks).
bool IsInlineXml(const wchar_t* text);

}  // namespace corvane::ui
