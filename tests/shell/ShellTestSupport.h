#pragma once
// One runtime folder for the whole test program, set before any window or mutex exists, so the
// instance mutex and the broadcasts of these tests never meet another test program's. A second
// instance started by a test inherits it.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace shelltest {

inline constexpr const char* kChildVariable = "CORVANE_SHELL_TEST_CHILD";

inline void UsePrivateRuntimeFolder() {
  static const bool done = [] {
    if (std::getenv(kChildVariable) != nullptr) return true;
    std::string pattern = (std::filesystem::temp_directory_path() / "shell-run-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    return true;
  }();
  (void)done;
}

}  // namespace shelltest
