#pragma once
// Keeps a file that cannot be used before anything replaces it. Any thread; no shared state.

#include "platform/os/Result.h"

#include <filesystem>

namespace corvane::device {

inline constexpr int kMaxBadCopies = 100;

// Keeps the current bytes of path under a second name beside it ("<name>.bad", then "<name>.bad2"
// and so on, never over an earlier copy) and returns that name. The original stays in place.
Result<std::filesystem::path> KeepBadCopy(const std::filesystem::path& path);

}  // namespace corvane::device
