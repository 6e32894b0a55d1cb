#include "device/BadFileCopy.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane::device {

namespace fs = std::filesystem;

Result<fs::path> KeepBadCopy(const fs::path& path) {
  for (int n = 1; n <= kMaxBadCopies; ++n) {
    fs::path copy = path;
    copy += n == 1 ? std::string(".bad") : ".bad" + std::to_string(n);
    struct stat st {};
    if (::lstat(copy.c_str(), &st) == 0) continue;
    // A second link needs no read access and keeps the bytes exactly; a copy is the fallback for
    // file systems without links.
    if (::link(path.c_str(), copy.c_str()) == 0) return copy;
    const int err = errno;
    if (err == EEXIST) continue;
    if (err == ENOENT)
      return MakeError(ErrorCode::NotFound, "keep a copy of " + path.string() + ": " + std::generic_category().message(err));
    std::error_code ec;
    if (fs::copy_file(path, copy, fs::copy_options::none, ec)) return copy;
    std::error_code ignored;
    if (ec != std::errc::file_exists) fs::remove(copy, ignored);
    return MakeError(ErrorCode::IoError, "keep a copy of " + path.string() + ": " + ec.message());
  }
  return MakeError(ErrorCode::LimitExceeded, "keep a copy of " + path.string() + ": too many copies already");
}

}  // namespace corvane::device
