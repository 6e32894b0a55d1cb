// A button press of the mouse from the packet the port hands the real mouse filter to the input
// library's call that carries out the button's key stroke: the filter drops the press and
// signals its event, the mouse's own button thread wakes, takes the entry and sends the stroke.
// Microseconds per press (median and 99th percentile over the run).

#include "bench/mouse/FilterMachine.h"
#include "device/CInputFiltrChannel.h"
#include "device/CLumoraMouseDevice.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/peers/InputSimulationLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kGuard = std::chrono::seconds(5);

class BenchMouse : public CLumoraMouseDevice {
public:
  BenchMouse() { SetDeviceFolder(L"BenchMouse"); }
};

struct Rig {
  corvane::bench::FilterMachine filter;
  BenchMouse mouse;
  std::atomic<std::uint64_t> strokes{0};
};

void BM_ButtonPressToKeyStroke(benchmark::State& state) {
  Rig rig;
  if (!rig.filter.Load()) {
    state.SkipWithError("filter did not load");
    return;
  }
  (void)corvane::peers::InstallInputSimulationLibrary();
  (void)corvane::peers::InstallCommonFunctionLibrary();
  auto& library = corvane::peers::InputSimulationLibrary::Instance();
  library.SetSink([&rig](const corvane::peers::InputEvent&) { rig.strokes.fetch_add(1, std::memory_order_release); });
  CInputFiltrChannel& channel = rig.mouse.InputChannel();
  (void)channel.LoadInputLibrary();
  channel.SetMouseFilterHandle(
      CreateFileW(kMouseFilterDevicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  channel.SetButtonFunction(3, {filter_function::kKeyStroke, 0, 0x1E});
  channel.BuildButtonTable();
  (void)channel.SendButtonMap();
  rig.mouse.StartTertiaryKeyThread();

  std::vector<double> micros;
  bool lost = false;
  for (auto _ : state) {
    for (const bool down : {true, false}) {
      const std::uint64_t before = rig.strokes.load(std::memory_order_acquire);
      const Clock::time_point t0 = Clock::now();
      rig.filter.DeliverButton4(down);
      while (rig.strokes.load(std::memory_order_acquire) == before) {
        if (Clock::now() - t0 > kGuard) {
          lost = true;
          break;
        }
        std::this_thread::yield();
      }
      if (lost) break;
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    if (lost) {
      state.SkipWithError("the button thread sent no stroke");
      break;
    }
  }
  rig.mouse.StopTertiaryKeyThread();
  library.SetSink(nullptr);
  library.ClearEvents();
  channel.CloseHandles();
  rig.filter.Unload();
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
}
BENCHMARK(BM_ButtonPressToKeyStroke)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
