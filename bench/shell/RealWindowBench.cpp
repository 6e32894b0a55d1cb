// The program as users run it: a real window under X (run with scripts/with-xvfb), all four
// simulated devices plugged. Measured from outside the process: exec to the first mapped
// top-level window (the X server's MapNotify), exec to the first painted pixels in it (read
// back from the server), then resident memory, thread count and render threads 3 s after the
// window showed, the CPU share over the next 10 s while the lights animate, and whether any
// OpenGL or LLVM library is mapped.

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The skip messages spell this bound out as 20 s, and the counter names carry the 3 s and 10 s of
// the next two values, so a change here needs those texts changed too.
constexpr auto kStartBound = std::chrono::seconds(20);
constexpr auto kSettle = std::chrono::seconds(3);
constexpr auto kCpuWindow = std::chrono::seconds(10);

// The -1 values mean that the line was not found in the process's status, which keeps a failed
// reading apart from a real zero.
struct ProcessFigures {
  long residentKiB = -1;
  long threads = -1;
  int renderThreads = 0;
  bool glMapped = false;
};

// Reads the kernel's text files for the process, so the program needs no support for being
// measured. If the process has already gone, the streams yield no lines and the defaults stay.
ProcessFigures Figures(pid_t pid) {
  ProcessFigures f;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The offset 6 is the length of the label. strtol skips the blanks after it and stops at the
    // unit, so "VmRSS:   51200 kB" gives 51200.
    if (line.rfind("VmRSS:", 0) == 0) f.residentKiB = std::strtol(line.c_str() + 6, nullptr, 10);
    if (line.rfind("Threads:", 0) == 0) f.threads = std::strtol(line.c_str() + 8, nullptr, 10);
  }
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  // The task folder has one entry per thread, and comm holds that thread's name. Render threads
  // are recognised by name alone, so "llvmpipe-0" adds one.
  for (const auto& task : fs::directory_iterator(tasks, ec)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name.find("llvmpipe") != std::string::npos || name.find("gallium") != std::string::npos) ++f.renderThreads;
  }
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  while (std::getline(maps, line)) {
    if (line.find("libLLVM") != std::string::npos || line.find("libGLX") != std::string::npos ||
        line.find("libGL.so") != std::string::npos || line.find("swrast") != std::string::npos) {
      f.glMapped = true;
    }
  }
  return f;
}

// User and system time of the process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The second field is the command name in parentheses, which may itself hold spaces or a closing
  // parenthesis. Searching from the end finds the real end of it.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  // Counting starts at 3 because the text now begins with the third field. For "1234 (a b) S 1
  // ..." the S is read at i = 3, and the two times follow at 14 and 15. A time that is not reached
  // stays 0.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::strtol(field.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtol(field.c_str(), nullptr, 10);
  }
  return utime + stime;
}

// The parent returns at once with the child's id, and everything after that runs in the child, so
// the environment changes never touch the benchmark itself. The caller's clock is already running,
// so making the folders counts towards the start time. Exit code 127 means the program could not
// be executed.
pid_t StartProgram(const fs::path& home) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (const char* sub : {"data", "config", "runtime", "tmp"}) fs::create_directories(home / sub);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
  ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
  ::setenv("CORVANE_SIMULATE", "1", 1);
  ::unsetenv("CORVANE_HEADLESS");
  ::unsetenv("CORVANE_SNAPSHOT");
  ::execl(CORVANE_PROGRAM, CORVANE_PROGRAM, static_cast<char*>(nullptr));
  ::_exit(127);
}

// Whether the window shows anything but the server's unpainted black.
bool Painted(Display* display, Window window) {
  XWindowAttributes attributes;
  // Reading back a window that is not viewable is an X error, so such a window simply counts as
  // not painted yet.
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
  // Only a centred square of at most 64 by 64 pixels is fetched, which keeps each poll cheap. In a
  // window of 800 by 572 it starts at (368, 254).
  const int w = std::min(attributes.width, 64);
  const int h = std::min(attributes.height, 64);
  XImage* image = XGetImage(display, window, (attributes.width - w) / 2, (attributes.height - h) / 2, w, h,
                            AllPlanes, ZPixmap);
  if (!image) return false;
  bool any = false;
  for (int y = 0; y < h && !any; ++y) {
    // Both loops test the flag, so the scan ends at the first pixel that is not zero.
    for (int x = 0; x < w && !any; ++x) any = XGetPixel(image, x, y) != 0;
  }
  XDestroyImage(image);
  return any;
}

// Xlib's default handler ends the process on an error. With this one the failed request just
// returns zero or null, which Painted turns into false.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

struct StartTimes {
  double mappedMs = -1;
  double paintedMs = -1;
};

// Watches the root for the new top-level window, then reads it back until it is painted.
std::optional<StartTimes> WatchStart(Display* display, Clock::time_point start) {
  StartTimes times;
  Window window = 0;
  // One bound covers both mapping and painting, counted from the start of the program. XPending
  // guards XNextEvent, which would otherwise block past that bound.
  while (Clock::now() - start < kStartBound) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      // The window host opens a new X window each time the window is shown again.
      if (event.type == MapNotify) {
        window = event.xmap.window;
        // Only the first mapping is timed, while window follows the newest one. The painted time
        // may therefore belong to a later window than the mapped time.
        if (times.mappedMs < 0) times.mappedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
    }
    if (window != 0 && Painted(display, window)) {
      times.paintedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      return times;
    }
    // The pause limits how often the server is asked, and it also sets how finely the paint time
    // can be resolved.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return std::nullopt;
}

// An empty times means the bound passed without a painted window. The process and its folder exist
// all the same, so each Run has to be passed to End.
struct Run {
  pid_t pid = -1;
  fs::path root;
  std::optional<StartTimes> times;
};

Run StartAndWatch(Display* display, const std::string& tag) {
  Run run;
  run.root = fs::temp_directory_path() / ("corvane-window-bench-" + tag + std::to_string(::getpid()));
  fs::remove_all(run.root);
  fs::create_directories(run.root);
  // This mask on the root reports the mapping of its direct children, the top-level windows. It is
  // selected before the program starts, so an early mapping cannot be missed.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, True);  // drops what came before this start
  const auto start = Clock::now();
  run.pid = StartProgram(run.root / "home");
  run.times = WatchStart(display, start);
  XSelectInput(display, DefaultRootWindow(display), NoEventMask);
  return run;
}

// The process is killed and reaped before its home is removed, so it cannot write there during the
// removal.
void End(Run& run) {
  ::kill(run.pid, SIGKILL);
  ::waitpid(run.pid, nullptr, 0);
  fs::remove_all(run.root);
}

Display* OpenDisplay(benchmark::State& state) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) state.SkipWithError("no X display: run under scripts/with-xvfb");
  else XSetErrorHandler(&IgnoreErrors);  // the window may go away under a read-back
  return display;
}

void BM_RealWindow_StartToMappedAndPainted(benchmark::State& state) {
  Display* display = OpenDisplay(state);
  if (!display) return;
  double mapped = 0;
  double painted = 0;
  int runs = 0;
  for (auto _ : state) {
    Run run = StartAndWatch(display, "start-");
    // Ending the run before looking at its result cleans up after a timeout as well. The times
    // live in the Run itself and stay readable afterwards.
    End(run);
    if (!run.times) {
      state.SkipWithError("the window was not painted within 20 s");
      break;
    }
    mapped += run.times->mappedMs;
    painted += run.times->paintedMs;
    ++runs;
    // Manual time is given in seconds, so a paint after 850 ms is reported as 0.85.
    state.SetIterationTime(run.times->paintedMs / 1000.0);
  }
  if (runs > 0) {
    state.counters["exec_to_mapped_ms"] = mapped / runs;
    state.counters["exec_to_first_paint_ms"] = painted / runs;
  }
  XCloseDisplay(display);
}
BENCHMARK(BM_RealWindow_StartToMappedAndPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RealWindow_SteadyState(benchmark::State& state) {
  Display* display = OpenDisplay(state);
  if (!display) return;
  for (auto _ : state) {
    Run run = StartAndWatch(display, "steady-");
    if (!run.times) {
      End(run);
      state.SkipWithError("the window was not painted within 20 s");
      break;
    }
    std::this_thread::sleep_for(kSettle);
    const ProcessFigures after = Figures(run.pid);
    const long ticksBefore = CpuTicks(run.pid);
    const auto cpuStart = Clock::now();
    std::this_thread::sleep_for(kCpuWindow);
    const long ticks = CpuTicks(run.pid) - ticksBefore;
    // The real elapsed time is the divisor, not the planned 10 s, because a sleep may last longer
    // than asked.
    const double wall = std::chrono::duration<double>(Clock::now() - cpuStart).count();
    End(run);
    state.SetIterationTime(wall);
    state.counters["resident_MiB_after_3s"] = static_cast<double>(after.residentKiB) / 1024.0;
    state.counters["threads_after_3s"] = static_cast<double>(after.threads);
    state.counters["render_threads"] = after.renderThreads;
    state.counters["gl_or_llvm_mapped"] = after.glMapped ? 1 : 0;
    // Ticks divided by ticks per second give CPU seconds. For example, 50 ticks at 100 per second
    // over 10 s make 5 percent. Several busy threads together can exceed 100.
    state.counters["cpu_percent_of_a_core_10s"] =
        100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / wall;
  }
  XCloseDisplay(display);
}
BENCHMARK(BM_RealWindow_SteadyState)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
