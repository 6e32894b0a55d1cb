// The light engine's cost: the time to compute one frame per device kind, and the share of one
// core that the four light threads take while they animate (their own CPU time, not the
// simulator's).

#include "device/CLumoraHS6533Device.h"
#include "device/CLumoraKeyboardDevice.h"
#include "device/CLumoraMouseDevice.h"
#include "device/CLumoraMousePadDevice.h"
#include "device/HidDeviceContext.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/WaitableObject.h"
#include "sim/SimHeadset.h"
#include "sim/SimKeyboard.h"
#include "sim/SimMouse.h"
#include "sim/SimMousePad.h"
#include "sim/SimulatedMachine.h"

#include <benchmark/benchmark.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

template <typename Device>
class BenchDevice : public Device {
public:
  explicit BenchDevice(int leds) { this->SetLedCount(leds); }
  using typename Device::LightTicking;
  // Counts the generator steps, to show the speed's rate in real time; the frame benchmarks
  // call it directly.
  void RunLightMode(std::uint8_t mode) override {
    m_steps.fetch_add(1, std::memory_order_relaxed);  // a counter only; orders nothing
    Device::RunLightMode(mode);
  }
  std::uint64_t Steps() const { return m_steps.load(std::memory_order_relaxed); }
  bool HasCpuClock() const { return m_hasCpuClock.load(); }
  clockid_t CpuClock() const { return m_cpuClock.load(); }
  std::uint64_t Passes() const { return m_passes.load(std::memory_order_relaxed); }
  void SetRecords(std::vector<LightSetting> records) {
    CSingleLock lock(&this->frameLock, TRUE);
    this->ledRecords = std::move(records);
  }
  bool Connect(const std::wstring& path) {
    CHidCommandChannel& channel = this->commandChannel;
    CSingleLock lock(&channel.ioLock, TRUE);
    const BOOL opened = OpenHidDevice(&channel.context, path.c_str(), TRUE, TRUE, TRUE, FALSE);
    channel.open.store(opened);
    return opened != FALSE;
  }
  void Disconnect() {
    CHidCommandChannel& channel = this->commandChannel;
    CSingleLock lock(&channel.ioLock, TRUE);
    channel.open.store(FALSE);
    CloseHidDevice(&channel.context);
  }

protected:
  // Asked once by the light loop, on the light thread: remember that thread's CPU clock.
  LightTicking GetLightTicking() const override {
    clockid_t clock{};
    if (pthread_getcpuclockid(pthread_self(), &clock) == 0) {
      m_cpuClock.store(clock);
      m_hasCpuClock.store(true);
    }
    return Device::GetLightTicking();
  }
  // Asked once per pass that animates: counts the passes, to show the loop's pace.
  typename Device::LightLoopSelection GetLightLoopSelection() override {
    m_passes.fetch_add(1, std::memory_order_relaxed);  // a counter only; orders nothing
    return Device::GetLightLoopSelection();
  }

private:
  mutable std::atomic<clockid_t> m_cpuClock{};
  mutable std::atomic<bool> m_hasCpuClock{false};
  std::atomic<std::uint64_t> m_passes{0};
  std::atomic<std::uint64_t> m_steps{0};
};

LightSetting Light(std::uint8_t mode, std::uint8_t multi) {
  LightSetting s{};
  s.mode = mode;
  s.brightness = 3;
  s.speed = 4;
  s.direction = 1;
  s.multiColor = multi;
  s.red = 200;
  s.green = 100;
  s.blue = 50;
  s.valid = 1;
  return s;
}

// Per-LED records cycling through the five overlay modes.
std::vector<LightSetting> MixedRecords(int leds) {
  std::vector<LightSetting> records;
  for (int i = 0; i < leds; ++i) records.push_back(Light(static_cast<std::uint8_t>(i % 5), i % 2));
  return records;
}

// One frame: the mode's generator, then the overlay where the device composes each pass.
template <typename Device>
void FrameBench(benchmark::State& state, int leds, std::uint8_t mode, bool composes) {
  BenchDevice<Device> device(leds);
  device.SetLightState(Light(mode, 1));
  if (composes) device.SetRecords(MixedRecords(leds));
  for (auto _ : state) {
    device.RunLightMode(mode);
    if (composes) device.ComposeLedFrame();
    benchmark::DoNotOptimize(device.GetLedColor(0));
  }
  state.SetItemsProcessed(state.iterations() * leds);
}

void BM_LightFrame_Keyboard(benchmark::State& state) {
  // Spectrum breathing over all 126 keys with a per-key overlay on every key.
  FrameBench<CLumoraKeyboardDevice>(state, 126, 2, true);
}
void BM_LightFrame_Mouse(benchmark::State& state) { FrameBench<CLumoraMouseDevice>(state, 6, 5, false); }
void BM_LightFrame_MousePad(benchmark::State& state) { FrameBench<CLumoraMousePadDevice>(state, 15, 6, true); }
void BM_LightFrame_Headset(benchmark::State& state) {
  BenchDevice<CLumoraHS6533Device> device(13);
  device.SetLightState(Light(7, 1));
  device.SetRecords(MixedRecords(13));
  for (auto _ : state) {
    device.RunLightMode(7);
    device.ComposeLedFrame();
    benchmark::DoNotOptimize(device.BuildLedReports());
  }
  state.SetItemsProcessed(state.iterations() * 13);
}

BENCHMARK(BM_LightFrame_Keyboard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightFrame_Mouse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightFrame_MousePad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightFrame_Headset)->Unit(benchmark::kMicrosecond);

// CPU time of one thread, in seconds; 0 once the clock is gone.
double CpuSeconds(clockid_t clock) {
  timespec t{};
  if (clock_gettime(clock, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Each device's own light thread, by its CPU clock; the light-sync and UI threads do not run here.
struct LightThreadClocks {
  std::vector<const char*> names;
  std::vector<clockid_t> clocks;
  std::vector<std::function<std::uint64_t()>> passes;
  std::vector<std::function<std::uint64_t()>> steps;
};

struct ThreadShare {
  double cpuPercent = 0;
  double passesPerSecond = 0;
  double stepsPerSecond = 0;
};

// The light threads' CPU time over a stretch of wall time, per thread in percent of one core,
// with the passes and generator steps each made per second.
std::vector<ThreadShare> ShareOver(const LightThreadClocks& threads, std::chrono::seconds span) {
  const std::size_t n = threads.clocks.size();
  std::vector<double> cpuStart;
  std::vector<std::uint64_t> passStart;
  std::vector<std::uint64_t> stepStart;
  for (std::size_t i = 0; i < n; ++i) {
    cpuStart.push_back(CpuSeconds(threads.clocks[i]));
    passStart.push_back(threads.passes[i]());
    stepStart.push_back(threads.steps[i]());
  }
  const auto wallStart = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(span);
  std::vector<ThreadShare> shares(n);
  for (std::size_t i = 0; i < n; ++i) {
    shares[i].cpuPercent = CpuSeconds(threads.clocks[i]) - cpuStart[i];
    shares[i].passesPerSecond = static_cast<double>(threads.passes[i]() - passStart[i]);
    shares[i].stepsPerSecond = static_cast<double>(threads.steps[i]() - stepStart[i]);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  for (ThreadShare& share : shares) {
    share.cpuPercent = 100.0 * share.cpuPercent / wall;
    share.passesPerSecond /= wall;
    share.stepsPerSecond /= wall;
  }
  return shares;
}

// Waits (bounded) until every device's light thread has told its CPU clock.
template <typename... Devices>
bool CollectClocks(LightThreadClocks* out, Devices&... devices) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!(devices.HasCpuClock() && ...)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  (out->clocks.push_back(devices.CpuClock()), ...);
  (out->passes.push_back([&devices] { return devices.Passes(); }), ...);
  (out->steps.push_back([&devices] { return devices.Steps(); }), ...);
  return true;
}

// Four devices on the simulated machine, each with its command channel open (the interface the
// keyboard and headset write their frames to), animating a built-in mode at speed 4 with a
// per-LED overlay: the CPU time of their four light threads, in percent of one core (target
// below 1), and the generator steps each takes a second (a step every 14 ms: about 71).
void BM_LightThreads_CpuShare(benchmark::State& state) {
  auto machine = corvane::sim::SimulatedMachine::Create("1");
  if (!machine.IsOk() || !machine.Value()->PlugAll().IsOk()) {
    state.SkipWithError("the simulated machine could not be plugged");
    return;
  }
  corvane::sim::SimulatedMachine& sim = *machine.Value();
  using corvane::sim::InterfaceRole;
  BenchDevice<CLumoraKeyboardDevice> k(126);
  BenchDevice<CLumoraMouseDevice> m(6);
  BenchDevice<CLumoraMousePadDevice> p(15);
  BenchDevice<CLumoraHS6533Device> h(13);
  const bool ok = k.Connect(sim.Keyboard()->PathOf(InterfaceRole::Command)) &&
                  m.Connect(sim.Mouse()->PathOf(InterfaceRole::Command)) &&
                  p.Connect(sim.MousePad()->PathOf(InterfaceRole::Command)) &&
                  h.Connect(sim.Headset()->PathOf(InterfaceRole::Command));
  if (!ok) {
    state.SkipWithError("simulated devices could not be opened");
    return;
  }
  k.ProfileData().SetLightInfo(Light(2, 1));
  m.ProfileData().SetLightInfo(Light(5, 1));
  p.ProfileData().SetLightInfo(Light(6, 1));
  h.ProfileData().SetLightInfo(Light(7, 1));
  (void)k.ApplyLightSettingsFromProfile();
  (void)m.ApplyLightSettingsFromProfile();
  (void)p.ApplyLightSettingsFromProfile();
  (void)h.ApplyLightSettingsFromProfile();
  k.SetRecords(MixedRecords(126));
  p.SetRecords(MixedRecords(15));
  h.SetRecords(MixedRecords(13));
  k.StartLightThread();
  m.StartLightThread();
  p.StartLightThread();
  h.StartLightThread();
  LightThreadClocks threads{{"keyboard", "mouse", "mousepad", "headset"}, {}, {}, {}};
  if (!CollectClocks(&threads, k, m, p, h)) {
    state.SkipWithError("a light thread did not start");
  } else {
    std::vector<ThreadShare> shares;
    for (auto _ : state) shares = ShareOver(threads, std::chrono::seconds(3));
    double total = 0;
    for (std::size_t i = 0; i < shares.size(); ++i) {
      state.counters[std::string(threads.names[i]) + "_percent"] = shares[i].cpuPercent;
      state.counters[std::string(threads.names[i]) + "_passes_per_s"] = shares[i].passesPerSecond;
      state.counters[std::string(threads.names[i]) + "_steps_per_s"] = shares[i].stepsPerSecond;
      total += shares[i].cpuPercent;
    }
    state.counters["light_threads_percent_of_one_core"] = total;
  }
  k.StopLightThread();
  m.StopLightThread();
  p.StopLightThread();
  h.StopLightThread();
  k.Disconnect();
  m.Disconnect();
  p.Disconnect();
  h.Disconnect();
}

// The floor under the figure above: four threads that only wait as the light loops wait (10 ms
// a pass) and do nothing else.
void BM_LightThreads_WaitFloor(benchmark::State& state) {
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const DWORD passWaits[] = {10, 10, 10, 10};
  std::atomic<int> ready{0};
  std::vector<clockid_t> clocks(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      (void)pthread_getcpuclockid(pthread_self(), &clocks[static_cast<std::size_t>(i)]);
      ++ready;
      while (WaitForSingleObject(stop, passWaits[i]) == WAIT_TIMEOUT) {
      }
    });
  }
  while (ready.load() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  LightThreadClocks waiting{{"keyboard", "mouse", "mousepad", "headset"}, clocks, {}, {}};
  for (int i = 0; i < 4; ++i) {
    waiting.passes.push_back([] { return std::uint64_t{0}; });
    waiting.steps.push_back([] { return std::uint64_t{0}; });
  }
  double total = 0;
  for (auto _ : state) {
    total = 0;
    for (const ThreadShare& share : ShareOver(waiting, std::chrono::seconds(3))) total += share.cpuPercent;
  }
  SetEvent(stop);
  for (std::thread& thread : threads) thread.join();
  CloseHandle(stop);
  state.counters["wait_only_percent_of_one_core"] = total;
}

BENCHMARK(BM_LightThreads_CpuShare)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightThreads_WaitFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
