#pragma once
// Copies of user files as the program imports and exports them (macro and recoil files): every
// line end becomes CR LF, as a text-mode copy writes it. Any thread; no shared state.

#include "platform/os/Result.h"

#include <cstddef>
#include <string>

namespace corvane::device {

// Larger sources count as files that cannot be opened.
inline constexpr std::size_t kMaxCopiedFileBytes = 8u << 20;

// A line feed not preceded by a carriage return gains one; everything else stays as it is.
std::string WithCrLfLineEnds(const std::string& bytes);

enum class CopyStep { Read, Write };

// Copies source to target with CR LF line ends. The bytes go to a temporary file renamed over
// the target, so copying a file onto itself keeps it whole. A source that cannot be read (or is
// past the limit) writes nothing and leaves the target as it was. On failure *failed, when
// given, names the step that failed: a caller may go on without a source it could not read.
Status CopyTextFile(const std::string& source, const std::string& target, CopyStep* failed = nullptr);

}  // namespace corvane::device
