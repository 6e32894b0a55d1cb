// The light engine's cost: the time to compute one frame per device kind, and the share of one
// core that four light threads take while they animate.

#include "device/CLumoraHS6533Device.h"
#include "device/CLumoraKeyboardDevice.h"
#include "device/CLumoraMouseDevice.h"
#include "device/CLumoraMousePadDevice.h"
#include "device/HidDeviceContext.h"
#include "sim/SimHeadset.h"
#include "sim/SimKeyboard.h"
#include "sim/SimMouse.h"
#include "sim/SimMousePad.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

template <typename Device>
class BenchDevice : public Device {
public:
  explicit BenchDevice(int leds) { this->SetLedCount(leds); }
  using Device::RunLightMode;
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

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The process's CPU time over a stretch of wall time, in percent of one core.
double CpuPercentOver(std::chrono::seconds span) {
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpuSeconds();
  std::this_thread::sleep_for(span);
  const double cpu = ProcessCpuSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  return 100.0 * cpu / wall;
}

// Four connected devices animating: the process's CPU time over the wall time, in percent of one
// core (target below 1).
void BM_LightThreads_CpuShare(benchmark::State& state) {
  corvane::sim::SimKeyboard keyboard;
  corvane::sim::SimMouse mouse;
  corvane::sim::SimMousePad pad;
  corvane::sim::SimHeadset headset;
  BenchDevice<CLumoraKeyboardDevice> k(126);
  BenchDevice<CLumoraMouseDevice> m(6);
  BenchDevice<CLumoraMousePadDevice> p(15);
  BenchDevice<CLumoraHS6533Device> h(13);
  using corvane::sim::InterfaceRole;
  bool ok = keyboard.Plug().IsOk() && mouse.Plug().IsOk() && pad.Plug().IsOk() && headset.Plug().IsOk();
  ok = ok && k.Connect(keyboard.PathOf(InterfaceRole::Command)) && m.Connect(mouse.PathOf(InterfaceRole::Command)) &&
       p.Connect(pad.PathOf(InterfaceRole::Command)) && h.Connect(headset.PathOf(InterfaceRole::Command));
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
  // What the connected simulated devices cost by themselves, measured before the threads start.
  const double baseline = CpuPercentOver(std::chrono::seconds(1));
  k.StartLightThread();
  m.StartLightThread();
  p.StartLightThread();
  h.StartLightThread();
  double share = 0;
  for (auto _ : state) share = CpuPercentOver(std::chrono::seconds(2)) - baseline;
  k.StopLightThread();
  m.StopLightThread();
  p.StopLightThread();
  h.StopLightThread();
  k.Disconnect();
  m.Disconnect();
  p.Disconnect();
  h.Disconnect();
  state.counters["cpu_percent_of_one_core"] = share;
  state.counters["baseline_percent"] = baseline;
}

BENCHMARK(BM_LightThreads_CpuShare)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
