// A button press of the mouse from the packet the port hands the real mouse filter to the input
// library's call that carries out the button's key stroke: the filter drops the press and
// signals its event, a button thread wakes, takes the entry and sends the stroke. Microseconds
// per press (median and 99th percentile over the run).

#include "device/CInputFiltrChannel.h"
#include "driver/MouseFilterDriver.h"
#include "platform/kernel/KernelMachine.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"
#include "platform/peers/InputSimulationLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Rig {
  corvane::kernel::KernelMachine machine;
  std::shared_ptr<corvane::kernel::MouseStack> stack;
  CInputFiltrChannel channel;
  HANDLE stop = nullptr;
  HANDLE thread = nullptr;
  std::atomic<std::uint64_t> strokes{0};
};

unsigned ButtonThread(void* arg) {
  auto* rig = static_cast<Rig*>(arg);
  HANDLE handles[3] = {rig->channel.ButtonEvent(3), rig->channel.ButtonEvent(8), rig->stop};
  CInputFiltrChannel::ButtonThreadState state;
  for (;;) {
    const DWORD r = WaitForMultipleObjects(3, handles, FALSE, 1000);
    if (r == WAIT_TIMEOUT) continue;
    if (r == WAIT_OBJECT_0 + 2 || r == WAIT_FAILED) break;
    rig->channel.PerformEntry(CInputFiltrChannel::Table::Buttons, 3, r == WAIT_OBJECT_0, state);
  }
  return 0;
}

void BM_ButtonPressToKeyStroke(benchmark::State& state) {
  Rig rig;
  if (rig.machine.LoadFilter(DriverEntry) != STATUS_SUCCESS) {
    state.SkipWithError("filter did not load");
    return;
  }
  rig.stack = rig.machine.Plug().stack;
  rig.stack->Class().SetRecording(false);
  (void)corvane::peers::InstallInputSimulationLibrary();
  (void)corvane::peers::InstallCommonFunctionLibrary();
  auto& library = corvane::peers::InputSimulationLibrary::Instance();
  library.SetSink([&rig](const corvane::peers::InputEvent&) { rig.strokes.fetch_add(1, std::memory_order_release); });
  (void)rig.channel.LoadInputLibrary();
  rig.channel.SetMouseFilterHandle(
      CreateFileW(kMouseFilterDevicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  rig.channel.SetButtonFunction(3, {filter_function::kKeyStroke, 0, 0x1E});
  rig.channel.BuildButtonTable();
  (void)rig.channel.SendButtonMap();
  rig.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  rig.thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ButtonThread, &rig, 0, nullptr));

  std::vector<double> micros;
  MOUSE_INPUT_DATA down{};
  down.ButtonFlags = MOUSE_BUTTON_4_DOWN;
  MOUSE_INPUT_DATA up{};
  up.ButtonFlags = MOUSE_BUTTON_4_UP;
  for (auto _ : state) {
    for (const MOUSE_INPUT_DATA* p : {&down, &up}) {
      const std::uint64_t before = rig.strokes.load(std::memory_order_acquire);
      const Clock::time_point t0 = Clock::now();
      rig.stack->Port().Deliver(std::span<const MOUSE_INPUT_DATA>(p, 1));
      while (rig.strokes.load(std::memory_order_acquire) == before) std::this_thread::yield();
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
  }
  SetEvent(rig.stop);
  WaitForSingleObject(rig.thread, 5000);
  CloseHandle(rig.thread);
  CloseHandle(rig.stop);
  library.SetSink(nullptr);
  library.ClearEvents();
  rig.channel.CloseHandles();
  rig.machine.UnplugAll();
  (void)rig.machine.UnloadFilter();
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
}
BENCHMARK(BM_ButtonPressToKeyStroke)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
