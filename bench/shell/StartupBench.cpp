// Start-up of the whole program on the simulated machine without a display (headless): time
// from process start until the main window has shown itself and been painted (the snapshot it
// writes then), and its resident memory at that moment. Each iteration starts a fresh process
// with its own home folders. What users see with a real window is RealWindowBench.

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kStartBound = std::chrono::seconds(20);

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

pid_t StartProgram(const fs::path& home, const fs::path& snapshot) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (const char* sub : {"data", "config", "runtime", "tmp"}) fs::create_directories(home / sub);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
  ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
  ::setenv("CORVANE_SIMULATE", "1", 1);
  ::setenv("CORVANE_HEADLESS", "1", 1);
  ::setenv("CORVANE_SNAPSHOT", snapshot.c_str(), 1);
  ::execl(CORVANE_PROGRAM, CORVANE_PROGRAM, static_cast<char*>(nullptr));
  ::_exit(127);
}

void BM_Headless_StartToFirstPaint(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("corvane-startup-bench-" + std::to_string(::getpid()));
  long rssKiB = 0;
  for (auto _ : state) {
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path snapshot = root / "main.png";
    const auto start = Clock::now();
    const pid_t pid = StartProgram(root / "home", snapshot);
    bool shown = false;
    while (Clock::now() - start < kStartBound) {
      if (fs::exists(snapshot) && fs::file_size(snapshot) > 0) {
        shown = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    rssKiB = ResidentKiB(pid);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    if (!shown) {
      state.SkipWithError("the main window did not show within 20 s");
      break;
    }
    state.SetIterationTime(elapsed);
  }
  state.counters["resident_MiB"] = static_cast<double>(rssKiB) / 1024.0;
  fs::remove_all(root);
}
BENCHMARK(BM_Headless_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
