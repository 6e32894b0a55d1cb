#pragma once
// The main of a benchmark whose program writes files: private homes for all of it (HOME, XDG
// folders, TMPDIR), made before anything starts and removed at exit, so a run never touches the
// user's own settings.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace corvane::bench {

// Makes the homes under a fresh folder named after prefix, stores it in *root, runs the
// benchmarks and removes the folder.
inline int RunInPrivateHomes(int argc, char** argv, const char* prefix, std::filesystem::path* root) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "no private folders for the benchmark\n");
    return 1;
  }
  *root = pattern;
  std::error_code error;
  for (const char* sub : {"home", "data", "config", "runtime", "tmp"}) fs::create_directories(*root / sub, error);
  if (error) {
    std::fprintf(stderr, "no private folders for the benchmark\n");
    return 1;
  }
  ::setenv("HOME", (*root / "home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (*root / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (*root / "config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (*root / "runtime").c_str(), 1);
  ::setenv("TMPDIR", (*root / "tmp").c_str(), 1);
  ::unsetenv("CORVANE_SIMULATE");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(*root, error);
  return 0;
}

}  // namespace corvane::bench
