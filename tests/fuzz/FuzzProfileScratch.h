#pragma once
// The profile, recoil and macro fuzz targets write and sync files for every input they take
// through files. On a disk each sync waits for the disk, which made those inputs most of a
// target's time; in memory (/dev/shm, when the machine has it) the same writes, syncs and renames
// run without the wait. Called once from the targets' LLVMFuzzerInitialize; the replay tests keep
// their own folder.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace corvane::fuzz {

// The folder scripts/fuzz makes for the targets' files and removes however a target ends
// (libFuzzer skips exit handlers when it stops at a crash, a timeout or out of memory).
inline constexpr const char* kFuzzScratchEnv = "CORVANE_FUZZ_SCRATCH";

inline std::string& FuzzScratchFolder() {
  static std::string folder;
  return folder;
}

// Points TMPDIR at a fresh folder of this process's own (side-by-side workers share nothing),
// inside the folder scripts/fuzz names, else in /dev/shm. An ordinary end removes it; a target run
// by hand that stops at a finding leaves its folder in /dev/shm.
inline void UseMemoryScratchFolder() {
  const char* given = std::getenv(kFuzzScratchEnv);
  const std::string parent = given != nullptr && *given != '\0' ? given : "/dev/shm";
  std::error_code ec;
  if (!std::filesystem::is_directory(parent, ec) || ::access(parent.c_str(), W_OK) != 0) return;
  std::string pattern = parent + "/corvane-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return;
  FuzzScratchFolder() = pattern;
  ::setenv("TMPDIR", pattern.c_str(), 1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(FuzzScratchFolder(), ignored);
  });
}

// Whether this input also goes through files: the first, then one in kFileRoundTripEvery (each
// write is synced, so these few cost as much as all the rest on a disk). libFuzzer runs one input
// at a time in a process, so the count is the fuzzing thread's own.
inline constexpr unsigned kFileRoundTripEvery = 1024;

inline bool FuzzThroughFilesThisInput() {
  static unsigned s_inputs = 0;
  return s_inputs++ % kFileRoundTripEvery == 0;
}

}  // namespace corvane::fuzz
