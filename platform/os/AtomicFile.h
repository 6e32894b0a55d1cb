#pragma once
// Whole-file reads and crash-safe whole-file rewrites: the new bytes go to a temporary file in
// the same folder, which is flushed and renamed over the old one, so a crash or a full disk
// never leaves half a file. Safe from any thread (no shared state).

#include "platform/os/Result.h"

#include <cstddef>
#include <string>

namespace corvane::os {

class AtomicFile {
public:
  // NotFound when the file does not exist; LimitExceeded past maxBytes.
  static Result<std::string> Read(const std::string& path, std::size_t maxBytes);
  // Replaces path with bytes. An existing file keeps its permission bits; a new one gets mode.
  static Status Write(const std::string& path, const std::string& bytes, unsigned mode = 0644);
  // Creates path and its missing parents (mode for the new ones).
  static Status CreateFolders(const std::string& path, unsigned mode = 0700);
  // Removes the file at path; a missing file counts as removed.
  static Status Remove(const std::string& path);
  // Tests: every Write and Remove of exactly path fails with IoError until cleared (empty path),
  // as a full disk would; file modes do not stop a process that runs as root.
  static void FailPathForTesting(const std::string& path);
  // The folder part of path, without the final '/' ("." for a bare name).
  static std::string FolderOf(const std::string& path);
};

}  // namespace corvane::os
