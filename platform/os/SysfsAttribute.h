#pragma once
// Small kernel attribute files (sysfs): read whole within a bound, and their numbers parsed
// strictly. Any thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::os {

// At most limit + 1 bytes, so a caller can tell a file longer than it allows; none when the
// file cannot be opened.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, std::size_t limit);
// The text without the line end and blanks the kernel leaves after a value.
std::string TrimValueEnd(std::string text);
// The whole text as an unsigned number in the base, at most max; none for anything else
// (empty, a sign, a prefix, a trailing character, too large).
std::optional<unsigned> ParseUnsigned(std::string_view text, int base, unsigned max);

}  // namespace corvane::os
