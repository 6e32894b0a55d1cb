// The device road of the whole program on the simulated machine, in real time: how long a
// plugged mouse pad takes to show its device-bar item and to be opened, and how much of one core
// the UI thread spends while four devices are open and animating. The main window is built as
// start-up builds it, from the real skin and default data, and its messages are pumped here on
// the benchmark's thread, which is the program's UI thread.

#include "device/CLumoraUSBDevice.h"
#include "editors/CDeviceOptionUI.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/peers/AudioConfigLibrary.h"
#include "platform/peers/HidFilterDriver.h"
#include "platform/peers/HookLibrary.h"
#include "platform/peers/InputSimulationLibrary.h"
#include "platform/peers/KeyboardFilterDriver.h"
#include "platform/ui/CResourceManager.h"
#include "shell/CMainWnd.h"
#include "shell/WinMain.h"
#include "sim/SimulatedMachine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Items of the device bar, in the order the main window builds them.
constexpr int kMouseItem = 0;
constexpr int kKeyboardItem = 1;
constexpr int kMousePadItem = 2;
constexpr int kHeadsetItem = 3;
constexpr int kAllItems[] = {kMouseItem, kKeyboardItem, kMousePadItem, kHeadsetItem};

constexpr auto kStepBound = milliseconds(5000);
constexpr auto kMeasureWindow = milliseconds(3000);

fs::path g_root;  // every folder the benchmarks write, removed at exit

double CpuSeconds(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double MsSince(WallClock::time_point start) {
  return std::chrono::duration<double, std::milli>(WallClock::now() - start).count();
}

double LoadAverage() {
  std::ifstream file("/proc/loadavg");
  double oneMinute = -1.0;
  file >> oneMinute;
  return oneMinute;
}

// UI-thread CPU spent inside DispatchMessage, by message (and timer id for WM_TIMER). What is
// not in here was spent waiting, peeking, or handling messages sent from other threads.
struct DispatchCost {
  double cpuSeconds = 0.0;
  long count = 0;
};
using DispatchCosts = std::map<std::pair<UINT, WPARAM>, DispatchCost>;

void InstallPeers() {
  using namespace corvane::peers;
  InstallHookLibrary();
  (void)InstallInputSimulationLibrary();
  (void)InstallCommonFunctionLibrary();
  InstallAudioConfigLibrary();
  InstallKeyboardFilterDriver();
  InstallHidFilterDriver();
}

void UninstallPeers() {
  using namespace corvane::peers;
  UninstallHidFilterDriver();
  UninstallKeyboardFilterDriver();
  UninstallAudioConfigLibrary();
  UninstallCommonFunctionLibrary();
  UninstallInputSimulationLibrary();
  UninstallHookLibrary();
}

// One run of the program: its folder, machine, peers and main window, on the calling thread.
class Program {
public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() { Stop(); }

  // Empty on success, otherwise what went wrong.
  std::string Start(const char* kinds) {
    std::string pattern = (g_root / "program-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return "no program folder";
    m_folder = pattern;
    std::error_code error;
    for (const char* sub : {"skin", "DefaultData"}) {
      fs::create_directory_symlink(fs::path(CORVANE_SOURCE_DIR) / sub, m_folder / sub, error);
      if (error) return "cannot link " + std::string(sub);
    }
    fs::create_directories(m_folder / "data", error);
    ::setenv("XDG_DATA_HOME", (m_folder / "data").c_str(), 1);
    corvane::os::ProgramPath::SetFileForTesting((m_folder / "Corvane").string());
    auto machine = corvane::sim::SimulatedMachine::Create(kinds);
    if (!machine.IsOk()) return "no simulated machine";
    m_machine = std::move(machine.Value());
    InstallPeers();
    m_peers = true;
    LoadSkinResources();
    InstanceActivateMsg = RegisterWindowMessageW(kInstanceName);
    m_uiThread = ::pthread_self();
    m_window = std::make_unique<CMainWnd>();
    if (m_window->Create(nullptr, kInstanceName, 0x96CA0000u, 0, 0, 0, 800, 572) == nullptr) return "no main window";
    Pump();
    if (!m_window->IsInitDone()) return "the main window did not finish its start-up";
    // Discovery's first pass shows the window.
    if (!RunUntil([&] { return IsWindowVisible(m_window->GetHWND()); }, kStepBound)) return "the window never showed";
    return {};
  }

  void Stop() {
    if (m_window && IsWindow(m_window->GetHWND())) DestroyWindow(m_window->GetHWND());
    m_window.reset();
    Pump();
    if (m_machine) m_machine->UnplugAll();
    m_machine.reset();
    if (m_peers) UninstallPeers();
    m_peers = false;
    if (!m_folder.empty()) {
      corvane::os::ProgramPath::SetFileForTesting("");
      CResourceManager::GetInstance()->Release();
      std::error_code ignored;
      fs::remove_all(m_folder, ignored);
      m_folder.clear();
    }
  }

  // Runs the UI thread's messages until cond holds or the bound of wall time has passed.
  template <typename Cond>
  bool RunUntil(Cond cond, WallClock::duration bound) {
    const WallClock::time_point end = WallClock::now() + bound;
    for (;;) {
      Pump();
      if (cond()) return true;
      const WallClock::time_point now = WallClock::now();
      if (now >= end) return false;
      const auto left = std::chrono::duration_cast<milliseconds>(end - now).count();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::clamp<long long>(left, 1, 50)), QS_ALLINPUT);
    }
  }
  void RunFor(WallClock::duration span) {
    RunUntil([] { return false; }, span);
  }

  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;
      if (!m_costs) {
        DispatchMessageW(&msg);
        continue;
      }
      const double before = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      DispatchMessageW(&msg);
      DispatchCost& cost = (*m_costs)[{msg.message, msg.message == WM_TIMER ? msg.wParam : 0}];
      cost.cpuSeconds += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
      ++cost.count;
    }
  }

  // Null stops the accounting.
  void CountDispatchesInto(DispatchCosts* costs) { m_costs = costs; }

  // The UI thread's own CPU clock, readable from any thread.
  clockid_t UiThreadClock() const {
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    if (::pthread_getcpuclockid(m_uiThread, &clock) != 0) return CLOCK_THREAD_CPUTIME_ID;
    return clock;
  }

  CDeviceOptionUI* Item(int item) { return m_window->DeviceItem(item); }
  CLumoraUSBDevice* DeviceOf(int item) {
    CDeviceOptionUI* entry = Item(item);
    return entry != nullptr ? entry->GetDevice() : nullptr;
  }
  bool Shown(int item) { return Item(item) != nullptr && Item(item)->IsShown(); }
  bool Opened(int item) {
    CLumoraUSBDevice* device = DeviceOf(item);
    return Shown(item) && device != nullptr && device->IsLightThreadRunning();
  }
  corvane::sim::SimulatedMachine& Machine() { return *m_machine; }

private:
  fs::path m_folder;
  std::unique_ptr<corvane::sim::SimulatedMachine> m_machine;
  std::unique_ptr<CMainWnd> m_window;
  pthread_t m_uiThread{};
  bool m_peers = false;
  DispatchCosts* m_costs = nullptr;
};

double Mean(const std::vector<double>& values) {
  return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}
double Max(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// Plug to item shown and plug to device opened (its light thread running). The first plug
// builds the item; later ones find it again. Iteration time is plug to opened.
void BM_PlugMousePadToOpened(benchmark::State& state) {
  Program program;
  if (const std::string error = program.Start("mousepad"); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  corvane::sim::SimHidDevice& pad = *program.Machine().MousePad();
  std::vector<double> shownMs;
  std::vector<double> openedMs;
  for (auto _ : state) {
    if (!pad.Plug().IsOk()) {
      state.SkipWithError("the mouse pad could not be plugged");
      break;
    }
    const WallClock::time_point plugged = WallClock::now();
    if (!program.RunUntil([&] { return program.Shown(kMousePadItem); }, kStepBound)) {
      state.SkipWithError("the mouse pad's item did not show within 5 s");
      break;
    }
    shownMs.push_back(MsSince(plugged));
    if (!program.RunUntil([&] { return program.Opened(kMousePadItem); }, kStepBound)) {
      state.SkipWithError("the mouse pad was not opened within 5 s");
      break;
    }
    openedMs.push_back(MsSince(plugged));
    state.SetIterationTime(openedMs.back() / 1000.0);
    // Back to the state before the plug, outside the measured time.
    pad.Unplug();
    if (!program.RunUntil([&] { return !program.Shown(kMousePadItem) && !program.Opened(kMousePadItem); },
                          kStepBound)) {
      state.SkipWithError("the mouse pad's item did not go after the unplug");
      break;
    }
    program.RunFor(milliseconds(300));
  }
  state.counters["shown_ms_first"] = shownMs.empty() ? 0.0 : shownMs.front();
  state.counters["shown_ms_mean"] = Mean(shownMs);
  state.counters["shown_ms_max"] = Max(shownMs);
  state.counters["opened_ms_first"] = openedMs.empty() ? 0.0 : openedMs.front();
  state.counters["opened_ms_mean"] = Mean(openedMs);
  state.counters["opened_ms_max"] = Max(openedMs);
  state.counters["load1"] = LoadAverage();
}
BENCHMARK(BM_PlugMousePadToOpened)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void PrintCosts(const DispatchCosts& costs, double wallSeconds, double uiCpuSeconds) {
  std::vector<std::pair<std::pair<UINT, WPARAM>, DispatchCost>> rows(costs.begin(), costs.end());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.cpuSeconds > b.second.cpuSeconds; });
  double dispatched = 0.0;
  for (const auto& row : rows) dispatched += row.second.cpuSeconds;
  std::fprintf(stderr, "UI thread over %.2f s wall: %.1f ms CPU, %.1f ms of it in DispatchMessage\n", wallSeconds,
               uiCpuSeconds * 1e3, dispatched * 1e3);
  std::fprintf(stderr, "  %-8s %-8s %10s %10s %10s\n", "message", "timer", "count/s", "cpu ms/s", "us each");
  for (const auto& [key, cost] : rows) {
    std::fprintf(stderr, "  0x%04x   %-8lu %10.1f %10.3f %10.2f\n", key.first, static_cast<unsigned long>(key.second),
                 static_cast<double>(cost.count) / wallSeconds, cost.cpuSeconds * 1e3 / wallSeconds,
                 cost.cpuSeconds * 1e6 / static_cast<double>(cost.count));
  }
}

// The UI thread's share of one core while the four devices are connected, opened and animating.
// Goal: under 2 %.
void BM_UiThreadCpuFourDevicesAnimating(benchmark::State& state) {
  Program program;
  if (const std::string error = program.Start("1"); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (!program.Machine().PlugAll().IsOk()) {
    state.SkipWithError("the devices could not be plugged");
    return;
  }
  const bool allOpen = program.RunUntil(
      [&] { return std::all_of(std::begin(kAllItems), std::end(kAllItems), [&](int i) { return program.Opened(i); }); },
      kStepBound);
  if (!allOpen) {
    state.SkipWithError("not all four devices were opened within 5 s");
    return;
  }
  program.RunFor(milliseconds(1000));  // first frames, first re-reads

  const clockid_t uiClock = program.UiThreadClock();
  DispatchCosts costs;
  program.CountDispatchesInto(&costs);
  double uiCpu = 0.0;
  double processCpu = 0.0;
  double wall = 0.0;
  for (auto _ : state) {
    const double ui0 = CpuSeconds(uiClock);
    const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const WallClock::time_point start = WallClock::now();
    program.RunFor(kMeasureWindow);
    const double span = MsSince(start) / 1000.0;
    uiCpu += CpuSeconds(uiClock) - ui0;
    processCpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    wall += span;
    state.SetIterationTime(span);
  }
  program.CountDispatchesInto(nullptr);
  const bool stillOpen =
      std::all_of(std::begin(kAllItems), std::end(kAllItems), [&](int i) { return program.Opened(i); });
  if (!stillOpen) state.SkipWithError("a device closed while it was measured");
  if (wall <= 0.0) return;
  long timers = 0;
  long paints = 0;
  for (const auto& [key, cost] : costs) {
    if (key.first == WM_TIMER) timers += cost.count;
    if (key.first == WM_PAINT) paints += cost.count;
  }
  state.counters["ui_cpu_pct"] = 100.0 * uiCpu / wall;
  state.counters["process_cpu_pct"] = 100.0 * processCpu / wall;
  state.counters["timers_per_s"] = static_cast<double>(timers) / wall;
  state.counters["paints_per_s"] = static_cast<double>(paints) / wall;
  state.counters["load1"] = LoadAverage();
  PrintCosts(costs, wall, uiCpu);
}
BENCHMARK(BM_UiThreadCpuFourDevicesAnimating)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Private homes for everything the program writes, set before anything starts.
bool MakeHomes() {
  std::string pattern = (fs::temp_directory_path() / "corvane-road-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  g_root = pattern;
  std::error_code error;
  for (const char* sub : {"home", "data", "config", "runtime", "tmp"}) fs::create_directories(g_root / sub, error);
  if (error) return false;
  ::setenv("HOME", (g_root / "home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (g_root / "runtime").c_str(), 1);
  ::setenv("TMPDIR", (g_root / "tmp").c_str(), 1);
  ::unsetenv("CORVANE_SIMULATE");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!MakeHomes()) {
    std::fprintf(stderr, "no private folders for the benchmark\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(g_root, ignored);
  return 0;
}
