// The device road of the whole program on the simulated machine, in real time: how long a
// plugged mouse pad takes to show its device-bar item and to be opened, and how much of one core
// the UI thread spends while four devices are open and animating. The main window is built as
// start-up builds it, from the real skin and default data, and its messages are pumped here on
// the benchmark's thread, which is the program's UI thread.

#include "bench/PrivateHomes.h"
#include "device/CLumoraUSBDevice.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CDeviceOptionUI.h"
#include "editors/CDeviceProfileUI.h"
#include "platform/ui/CComboUI.h"
#include "platform/peers/ProgramPeers.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/MessagePump.h"
#include "platform/os/TextConvert.h"
#include "platform/os/SentMessage.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "device/DeviceLightRecord.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CSliderUI.h"
#include "sim/DeviceMemory.h"
#include "sim/SimHidDevice.h"
#include "sim/VendorProtocolEngine.h"
#include "platform/ui/CResourceManager.h"
#include "shell/CMainWnd.h"
#include "shell/SyncLightState.h"
#include "sim/SimHeadset.h"
#include "platform/os/Event.h"
#include "shell/WinMain.h"
#include "sim/SimulatedMachine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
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

// UI-thread CPU spent inside DispatchMessage, by message. What is not in here was spent waiting,
// peeking, or handling messages sent from other threads.
struct DispatchCost {
  double cpuSeconds = 0.0;
  long count = 0;
};
using DispatchCosts = std::map<UINT, DispatchCost>;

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
    corvane::peers::InstallProgramPeers();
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
    if (m_peers) corvane::peers::UninstallProgramPeers();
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
      if (msg.message == WM_PAINT && m_watched != nullptr) WatchFrame();
      const double before = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      DispatchMessageW(&msg);
      // Timer ids are handed out afresh each time a timer is armed, so timers count as one.
      DispatchCost& cost = (*m_costs)[msg.message];
      cost.cpuSeconds += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
      ++cost.count;
    }
  }

  // Null stops the accounting.
  void CountDispatchesInto(DispatchCosts* costs) { m_costs = costs; }

  // Before each paint, whether the LED buttons of the panel show anything new since the last
  // paint; the CPU this takes is kept apart.
  void WatchPanel(CControlUI* panel) {
    m_watched = panel;
    m_lastFrame.clear();
    m_changedPaints = 0;
    m_watchCpuSeconds = 0.0;
  }
  long ChangedPaints() const { return m_changedPaints; }
  double WatchCpuSeconds() const { return m_watchCpuSeconds; }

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
  bool Connected(int item) {
    CLumoraUSBDevice* device = DeviceOf(item);
    return Shown(item) && device != nullptr && device->IsCommandChannelOpen();
  }
  // Shows the item's page and makes its device current, as the main window does for a selection.
  void SelectItem(int item) { m_window->SelectDevice(item, true, true); }
  CLumoraUSBDevice* CurrentDevice() { return m_window->GetCurrentDevice(); }
  CMainWnd& Window() { return *m_window; }
  corvane::sim::SimulatedMachine& Machine() { return *m_machine; }

private:
  fs::path m_folder;
  std::unique_ptr<corvane::sim::SimulatedMachine> m_machine;
  std::unique_ptr<CMainWnd> m_window;
  pthread_t m_uiThread{};
  bool m_peers = false;
  DispatchCosts* m_costs = nullptr;
  CControlUI* m_watched = nullptr;
  std::vector<std::uint64_t> m_lastFrame;
  long m_changedPaints = 0;
  double m_watchCpuSeconds = 0.0;

  static void CollectLeds(CControlUI* control, std::vector<std::uint64_t>& out) {
    auto* button = static_cast<CDeviceKeyButtonUI*>(control->GetInterface(L"DeviceKeyButton"));
    if (button != nullptr) {
      out.push_back(button->GetColor());
      out.push_back(static_cast<std::uint64_t>(button->GetLevel()) << 8 | button->IsLit());
    }
    auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"));
    if (container == nullptr) return;
    for (int i = 0; i < container->GetCount(); ++i) CollectLeds(container->GetItemAt(i), out);
  }
  void WatchFrame() {
    const double before = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    std::vector<std::uint64_t> frame;
    CollectLeds(m_watched, frame);
    if (frame != m_lastFrame) ++m_changedPaints;
    m_lastFrame = std::move(frame);
    m_watchCpuSeconds += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
  }
};

// Starts the program on the pad alone and plugs it until its entry has opened it: the error, or
// empty.
std::string StartWithOpenedPad(Program& program) {
  if (std::string error = program.Start("mousepad"); !error.empty()) return error;
  corvane::sim::SimHidDevice& pad = *program.Machine().Device(corvane::sim::SimDeviceKind::MousePad);
  if (!pad.Plug().IsOk() || !program.RunUntil([&] { return program.Opened(kMousePadItem); }, kStepBound))
    return "the mouse pad was not opened within 5 s";
  return {};
}

double Mean(const std::vector<double>& values) {
  return values.empty() ? 0.0 : std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}
double Max(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// Plug to item shown and plug to device opened (its light thread running), each time on a
// freshly started program, so the item is built and the device opened for the first time.
// Iteration time is plug to opened. A device keeps its light thread while it is unplugged, so a
// replug is timed to its item showing again only.
void BM_PlugMousePadToOpened(benchmark::State& state) {
  std::vector<double> shownMs;
  std::vector<double> openedMs;
  std::vector<double> reshownMs;
  for (auto _ : state) {
    Program program;
    if (const std::string error = program.Start("mousepad"); !error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    corvane::sim::SimHidDevice& pad = *program.Machine().Device(corvane::sim::SimDeviceKind::MousePad);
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

    pad.Unplug();
    if (!program.RunUntil([&] { return !program.Shown(kMousePadItem); }, kStepBound)) {
      state.SkipWithError("the mouse pad's item did not go after the unplug");
      break;
    }
    program.RunFor(milliseconds(300));
    if (!pad.Plug().IsOk()) {
      state.SkipWithError("the mouse pad could not be plugged again");
      break;
    }
    const WallClock::time_point replugged = WallClock::now();
    if (!program.RunUntil([&] { return program.Shown(kMousePadItem); }, kStepBound)) {
      state.SkipWithError("the mouse pad's item did not show again within 5 s");
      break;
    }
    reshownMs.push_back(MsSince(replugged));
  }
  state.counters["shown_ms_mean"] = Mean(shownMs);
  state.counters["shown_ms_max"] = Max(shownMs);
  state.counters["opened_ms_mean"] = Mean(openedMs);
  state.counters["opened_ms_max"] = Max(openedMs);
  state.counters["reshown_ms_mean"] = Mean(reshownMs);
  state.counters["load1"] = LoadAverage();
}
BENCHMARK(BM_PlugMousePadToOpened)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void PrintCosts(const DispatchCosts& costs, double wallSeconds, double uiCpuSeconds) {
  std::vector<std::pair<UINT, DispatchCost>> rows(costs.begin(), costs.end());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.cpuSeconds > b.second.cpuSeconds; });
  double dispatched = 0.0;
  for (const auto& row : rows) dispatched += row.second.cpuSeconds;
  std::fprintf(stderr, "UI thread over %.2f s wall: %.1f ms CPU, %.1f ms of it in DispatchMessage\n", wallSeconds,
               uiCpuSeconds * 1e3, dispatched * 1e3);
  std::fprintf(stderr, "  %-8s %10s %10s %10s\n", "message", "count/s", "cpu ms/s", "us each");
  for (const auto& [message, cost] : rows) {
    char name[16];
    if (message == WM_PAINT) std::snprintf(name, sizeof name, "WM_PAINT");
    else if (message == WM_TIMER) std::snprintf(name, sizeof name, "WM_TIMER");
    else std::snprintf(name, sizeof name, "0x%04x", message);
    std::fprintf(stderr, "  %-8s %10.1f %10.3f %10.2f\n", name, static_cast<double>(cost.count) / wallSeconds,
                 cost.cpuSeconds * 1e3 / wallSeconds,
                 cost.cpuSeconds * 1e6 / static_cast<double>(cost.count));
  }
}

// The UI thread's share of one core while the four devices are connected, opened and animating.
// Goal: under 2 %. Argument 0: the page of the device that arrived first is shown, as the program
// leaves it; 1: the mouse pad's item is selected, so its page shows (and repaints) its frames.
void BM_UiThreadCpuFourDevicesAnimating(benchmark::State& state) {
  const bool padPage = state.range(0) != 0;
  Program program;
  if (const std::string error = program.Start("1"); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (!program.Machine().PlugAll().IsOk()) {
    state.SkipWithError("the devices could not be plugged");
    return;
  }
  const auto allConnected = [&] {
    return std::all_of(std::begin(kAllItems), std::end(kAllItems), [&](int i) { return program.Connected(i); });
  };
  if (!program.RunUntil(allConnected, kStepBound)) {
    state.SkipWithError("not all four devices were connected within 5 s");
    return;
  }
  if (padPage) {
    program.SelectItem(kMousePadItem);
    if (!program.RunUntil([&] { return program.CurrentDevice() == program.DeviceOf(kMousePadItem); }, kStepBound)) {
      state.SkipWithError("selecting the mouse pad's item did not make it current");
      return;
    }
  }
  // Each item opens its device 500 ms after it showed; then the first frames and re-reads.
  program.RunFor(milliseconds(1500));
  const long lightThreads =
      std::count_if(std::begin(kAllItems), std::end(kAllItems), [&](int i) { return program.Opened(i); });

  const clockid_t uiClock = program.UiThreadClock();
  DispatchCosts costs;
  program.CountDispatchesInto(&costs);
  CLumoraUSBDevice* current = program.CurrentDevice();
  if (current != nullptr && current->GetDevicePanel() != nullptr) program.WatchPanel(current->GetDevicePanel());
  double uiCpu = 0.0;
  double processCpu = 0.0;
  double wall = 0.0;
  for (auto _ : state) {
    const double watched0 = program.WatchCpuSeconds();
    const double ui0 = CpuSeconds(uiClock);
    const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const WallClock::time_point start = WallClock::now();
    program.RunFor(kMeasureWindow);
    const double span = MsSince(start) / 1000.0;
    uiCpu += CpuSeconds(uiClock) - ui0 - (program.WatchCpuSeconds() - watched0);
    processCpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    wall += span;
    state.SetIterationTime(span);
  }
  program.CountDispatchesInto(nullptr);
  const long newFramePaints = program.ChangedPaints();
  program.WatchPanel(nullptr);
  if (!allConnected()) state.SkipWithError("a device went while it was measured");
  if (wall <= 0.0) return;
  long timers = 0;
  long paints = 0;
  for (const auto& [key, cost] : costs) {
    if (key == WM_TIMER) timers += cost.count;
    if (key == WM_PAINT) paints += cost.count;
  }
  state.counters["ui_cpu_pct"] = 100.0 * uiCpu / wall;
  state.counters["process_cpu_pct"] = 100.0 * processCpu / wall;
  state.counters["timers_per_s"] = static_cast<double>(timers) / wall;
  state.counters["paints_per_s"] = static_cast<double>(paints) / wall;
  // Paints after which the current page's LEDs show a different frame than at the paint before.
  state.counters["new_frame_paints_per_s"] = static_cast<double>(newFramePaints) / wall;
  // Devices whose open started a light thread (not every device class starts one).
  state.counters["current_panel"] = program.CurrentDevice() != nullptr && program.CurrentDevice()->GetDevicePanel() != nullptr ? 1.0 : 0.0;
  state.counters["light_threads"] = static_cast<double>(lightThreads);
  state.counters["load1"] = LoadAverage();
  PrintCosts(costs, wall, uiCpu);
}
BENCHMARK(BM_UiThreadCpuFourDevicesAnimating)
    ->ArgName("pad_page")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One live frame of the opened keyboard as its entry's tick presents it on the UI thread: the
// page's LED buttons, the frame's bytes and its 7 chunks of command 0x12, the simulated
// firmware's answer included. Counts the chunks the keyboard got per frame.
void BM_KeyboardLiveFrame(benchmark::State& state) {
  Program program;
  if (const std::string error = program.Start("keyboard"); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  corvane::sim::SimHidDevice& keyboard = *program.Machine().Device(corvane::sim::SimDeviceKind::Keyboard);
  if (!keyboard.Plug().IsOk() || !program.RunUntil([&] { return program.Opened(kKeyboardItem); }, kStepBound)) {
    state.SkipWithError("the keyboard was not opened within 5 s");
    return;
  }
  program.RunFor(milliseconds(200));
  CLumoraUSBDevice* device = program.DeviceOf(kKeyboardItem);
  const std::size_t before = keyboard.Engine().CountOf(corvane::sim::vendor::kLightData);
  for (auto _ : state) device->PresentLightFrame();
  state.counters["chunks_per_frame"] =
      static_cast<double>(keyboard.Engine().CountOf(corvane::sim::vendor::kLightData) - before) / static_cast<double>(state.iterations());
  state.counters["load1"] = LoadAverage();
}
BENCHMARK(BM_KeyboardLiveFrame)->Unit(benchmark::kMicrosecond);

// One lighting edit on the mouse pad's page, from the slider's "valuechanged" notification to the
// record in the pad's memory, the profile file rewritten on the way. Goal: under 16 ms.
void BM_LightEditToDeviceMemory(benchmark::State& state) {
  Program program;
  if (const std::string error = StartWithOpenedPad(program); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  corvane::sim::SimHidDevice& pad = *program.Machine().Device(corvane::sim::SimDeviceKind::MousePad);
  CLumoraUSBDevice* device = program.DeviceOf(kMousePadItem);
  auto* slider = static_cast<CSliderUI*>(
      CPaintManagerUI::FindSubControlByName(device, L"deng_light_slider")->GetInterface(L"Slider"));
  if (slider == nullptr) {
    state.SkipWithError("the pad's page has no brightness slider");
    return;
  }
  int value = 0;
  long wrong = 0;
  for (auto _ : state) {
    value = value == 1 ? 2 : 1;
    slider->SetValue(value);
    TNotifyUI msg;
    msg.sType = L"valuechanged";
    msg.pSender = slider;
    program.Window().Notify(msg);
    const std::vector<std::uint8_t> memory = pad.Memory().Snapshot(corvane::sim::MemoryRegion::Main);
    if (memory.size() <= light_record::kBrightness || memory[light_record::kBrightness] != value) ++wrong;
  }
  state.counters["records_not_in_memory"] = static_cast<double>(wrong);
  state.counters["load1"] = LoadAverage();
}
BENCHMARK(BM_LightEditToDeviceMemory)->Unit(benchmark::kMillisecond)->Iterations(50);

// Where the edit's wall time goes, one step of it at a time on the same opened pad: the profile
// save (read, parse, styled write, one fsync, rename), the light data taken from the profile
// (which reads the light configuration) and the stored record's write (0x01, 0x06, then 0x02
// after its 10 ms pause). A bare rewrite of a file of the profile's size in the same folder shows
// what the disk's fsync alone costs.
enum class LightEditStep { ProfileSave, ApplyFromProfile, RecordWrite, BareFileRewrite };

void BM_LightEdit_Step(benchmark::State& state) {
  Program program;
  if (const std::string error = StartWithOpenedPad(program); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  CLumoraUSBDevice* device = program.DeviceOf(kMousePadItem);
  const std::string profilePath = corvane::os::WideToUtf8(device->GetProfilePath().Str());
  const std::string barePath = profilePath + ".bare";
  const std::string bareBytes(fs::file_size(profilePath), 'x');
  const auto step = static_cast<LightEditStep>(state.range(0));
  long failed = 0;
  for (auto _ : state) {
    switch (step) {
      case LightEditStep::ProfileSave: device->SaveProfile(); break;
      case LightEditStep::ApplyFromProfile: (void)device->ApplyLightSettingsFromProfile(); break;
      case LightEditStep::RecordWrite:
        if (device->WriteLightSettings(0, 0, 1, 1920, 1080) != 1) ++failed;
        break;
      case LightEditStep::BareFileRewrite:
        if (!corvane::os::AtomicFile::Write(barePath, bareBytes).IsOk()) ++failed;
        break;
    }
  }
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["load1"] = LoadAverage();
}
BENCHMARK(BM_LightEdit_Step)
    ->ArgName("step")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

// The light-sync worker as the window starts it, with its own CPU clock kept for the bench.
std::atomic<clockid_t> g_syncClock{CLOCK_THREAD_CPUTIME_ID};
std::atomic<bool> g_syncClockSet{false};
unsigned MeasuredLightSyncThread(void* param) {
  clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
  if (::pthread_getcpuclockid(::pthread_self(), &clock) == 0) {
    g_syncClock.store(clock);
    g_syncClockSet.store(true);
  }
  return LightSyncThread(param);
}

// The four devices connected and opened, all synchronised on the colour cycle at speed 14 (a
// step every pass), with the light-sync worker restarted so its CPU clock can be read.
std::string StartSynchronised(Program& program) {
  if (std::string error = program.Start("1"); !error.empty()) return error;
  if (!program.Machine().PlugAll().IsOk()) return "the devices could not be plugged";
  const auto allConnected = [&] {
    return std::all_of(std::begin(kAllItems), std::end(kAllItems), [&](int i) { return program.Connected(i); });
  };
  if (!program.RunUntil(allConnected, kStepBound)) return "not all four devices were connected within 5 s";
  // Each item opens its device 500 ms after it showed.
  program.RunFor(milliseconds(1500));
  SyncLightState::Store(SyncLightState{3, 4, 14, 1, 0, 0, 0, 0});
  for (int item : kAllItems) program.DeviceOf(item)->GetCommandChannel().syncLighting.store(TRUE);
  CMainWnd& window = program.Window();
  window.StopWorkerThreads();
  g_syncClockSet.store(false);
  if (!window.StartWorkerThread(CMainWnd::kLightSyncSlot, &MeasuredLightSyncThread)) return "no light-sync worker";
  if (!program.RunUntil([] { return g_syncClockSet.load(); }, kStepBound)) return "the worker did not start";
  return {};
}

// The light-sync worker's share of one core by its own thread clock over 5 s, four devices
// synchronised at speed 14 (a broadcast every pass). Goal: under 1 %.
void BM_LightSyncWorkerCpuFourDevices(benchmark::State& state) {
  Program program;
  if (const std::string error = StartSynchronised(program); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  double cpu = 0.0;
  double wall = 0.0;
  for (auto _ : state) {
    const double cpu0 = CpuSeconds(g_syncClock.load());
    const WallClock::time_point start = WallClock::now();
    program.RunFor(milliseconds(5000));
    const double span = MsSince(start) / 1000.0;
    cpu += CpuSeconds(g_syncClock.load()) - cpu0;
    wall += span;
    state.SetIterationTime(span);
  }
  if (wall > 0.0) state.counters["worker_cpu_pct"] = 100.0 * cpu / wall;
  state.counters["load1"] = LoadAverage();
}
BENCHMARK(BM_LightSyncWorkerCpuFourDevices)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// One broadcast into the four devices' frames. Goal: under 5 us.
void BM_LightSyncBroadcastFourFrames(benchmark::State& state) {
  Program program;
  if (const std::string error = StartSynchronised(program); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  program.Window().StopWorkerThreads();  // only the calls below write the frames
  long leds = 0;
  for (int item : kAllItems) leds += program.DeviceOf(item)->GetLedCount();
  std::uint8_t red = 0;
  for (auto _ : state) program.Window().BroadcastLightColor(++red, 2, 3, 255);
  state.counters["leds"] = static_cast<double>(leds);
  state.SetItemsProcessed(state.iterations() * leds);
}
BENCHMARK(BM_LightSyncBroadcastFourFrames)->Unit(benchmark::kMicrosecond);

// A step's broadcast until the keyboard's frame in the device and the headset's LED reports
// carry it, pumped as the program's UI thread. Goal: under 12 ms.
void BM_LightSyncBroadcastToPresented(benchmark::State& state) {
  Program program;
  if (const std::string error = StartSynchronised(program); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  program.Window().StopWorkerThreads();
  corvane::sim::SimHidDevice& keyboard = *program.Machine().Device(corvane::sim::SimDeviceKind::Keyboard);
  corvane::sim::SimHeadset& headset = *program.Machine().Headset();
  std::uint8_t red = 100;
  long late = 0;
  std::vector<double> times;
  for (auto _ : state) {
    red = red == 100 ? 200 : 100;
    const std::uint8_t expected = static_cast<std::uint8_t>((unsigned{red} * 255) >> 8);
    // The devices' own state re-reads take them out of the shared effect; each step puts them back.
    for (int item : kAllItems) program.DeviceOf(item)->GetCommandChannel().syncLighting.store(TRUE);
    const std::size_t reports = headset.LedReports();
    const WallClock::time_point start = WallClock::now();
    program.Window().BroadcastLightColor(red, 0, 0, 255);
    const bool shown = program.RunUntil(
        [&] {
          return keyboard.Memory().Byte(corvane::sim::MemoryRegion::LightFrame, 0) == expected &&
                 headset.LedReports() >= reports + 12;
        },
        milliseconds(1000));
    if (!shown) ++late;
    times.push_back(MsSince(start));
    state.SetIterationTime(times.back() / 1000.0);
  }
  std::sort(times.begin(), times.end());
  state.counters["not_presented"] = static_cast<double>(late);
  if (!times.empty()) state.counters["median_ms"] = times[times.size() / 2];
  if (!times.empty()) state.counters["p90_ms"] = times[times.size() * 9 / 10];
  state.counters["load1"] = LoadAverage();
}
BENCHMARK(BM_LightSyncBroadcastToPresented)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
// The profile switch of the mouse pad: from timer 1055 firing to the chosen profile's light record
// in the pad's memory, alternating between two profiles of different brightness.
void BM_ProfileSwitchToPadMemory(benchmark::State& state) {
  Program program;
  if (const std::string error = StartWithOpenedPad(program); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  corvane::sim::SimHidDevice& pad = *program.Machine().Device(corvane::sim::SimDeviceKind::MousePad);
  CLumoraUSBDevice* device = program.DeviceOf(kMousePadItem);
  CControlUI* found = CPaintManagerUI::FindSubControlByName(device, L"DeviceProfileItem");
  auto* panel = found ? static_cast<CDeviceProfileUI*>(found->GetInterface(L"DeviceProfile")) : nullptr;
  CControlUI* comboControl = CPaintManagerUI::FindSubControlByName(device, L"device_profile_combo");
  auto* combo = comboControl ? static_cast<CComboUI*>(comboControl->GetInterface(L"Combo")) : nullptr;
  if (panel == nullptr || combo == nullptr || !panel->AddProfile()) {
    state.SkipWithError("the pad's page has no profile panel");
    return;
  }
  const HWND window = program.Window().GetHWND();
  auto switchTo = [&](int row) {
    combo->SelectItem(row, false, false);
    SendMessageW(window, WM_TIMER, CMainWnd::kTimerProfileSwitch, 0);
  };
  // Profile row r gets brightness r + 1.
  for (int row = 0; row < 2; ++row) {
    switchTo(row);
    LightSetting light = device->GetLightState();
    light.brightness = static_cast<std::uint8_t>(row + 1);
    std::uint32_t w0 = 0, w1 = 0, w2 = 0;
    light.ToWords(w0, w1, w2);
    device->SetLightSetting(w0, w1, w2);
    device->SaveProfile();
  }
  auto brightness = [&] {
    const std::vector<std::uint8_t> memory = pad.Memory().Snapshot(corvane::sim::MemoryRegion::Main);
    return memory.size() > light_record::kBrightness ? memory[light_record::kBrightness] : -1;
  };
  int row = 1;
  long late = 0;
  for (auto _ : state) {
    row = 1 - row;
    const WallClock::time_point start = WallClock::now();
    switchTo(row);
    if (!program.RunUntil([&] { return brightness() == row + 1; }, kStepBound)) ++late;
    state.SetIterationTime(MsSince(start) / 1000.0);
  }
  state.counters["records_not_in_memory"] = static_cast<double>(late);
  state.counters["load1"] = LoadAverage();
}
BENCHMARK(BM_ProfileSwitchToPadMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
  return corvane::bench::RunInPrivateHomes(argc, argv, "corvane-road-bench", &g_root);
}
