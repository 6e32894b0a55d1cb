// The sensor register channel on the simulated mouse: one DPI stage write with its twelve 1 ms
// pauses (the system clock), the same write on a clock whose pauses take no time, and the UI
// thread's time for one state re-read of a mouse whose stage did not change.

#include "device/CHidFiltrChannel.h"
#include "device/CLumoraMouseDevice.h"
#include "platform/os/Clock.h"
#include "platform/os/FileObject.h"
#include "platform/peers/HidFilterDriver.h"
#include "sim/SimMouse.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

struct Rig {
  Rig() {
    corvane::peers::InstallHidFilterDriver();
    (void)sim.Plug();
    channel.SetHandle(CreateFileW(kHidFilterDevicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
  }
  ~Rig() {
    channel.CloseHandle();
    sim.Unplug();
    corvane::peers::UninstallHidFilterDriver();
  }
  corvane::sim::SimMouse sim;
  CHidFiltrChannel channel;
};

void BM_WriteStageDpi(benchmark::State& state) {
  Rig rig;
  int code = 0;
  for (auto _ : state) benchmark::DoNotOptimize(rig.channel.WriteStageDpi(2, code++ % 21));
}
BENCHMARK(BM_WriteStageDpi)->Unit(benchmark::kMillisecond);

// A clock whose every reading is a millisecond on from the last, so each pause of the register
// sequence is over as soon as it begins.
class NoSleepClock final : public corvane::os::Clock {
public:
  std::uint64_t NowMs() const override { return m_now.fetch_add(1, std::memory_order_relaxed); }
  SYSTEMTIME LocalTime() const override { return corvane::os::FromEpochMs(0); }
  bool IsVirtual() const override { return true; }

private:
  mutable std::atomic<std::uint64_t> m_now{1000};
};

// The same stage write, its twelve transfers without the time of their pauses.
void BM_WriteStageDpi_PausesSkipped(benchmark::State& state) {
  Rig rig;
  NoSleepClock clock;
  corvane::os::SetClock(&clock);
  int code = 0;
  for (auto _ : state) benchmark::DoNotOptimize(rig.channel.WriteStageDpi(2, code++ % 21));
  corvane::os::SetClock(nullptr);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteStageDpi_PausesSkipped)->Unit(benchmark::kMicrosecond);

class BenchMouse : public CLumoraMouseDevice {
public:
  BenchMouse() { SetDeviceFolder(L"BenchMouse"); }
};

void BM_ReadStateFromDeviceUnchanged(benchmark::State& state) {
  Rig rig;
  BenchMouse mouse;
  mouse.HidChannel().SetHandle(CreateFileW(kHidFilterDevicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
  rig.sim.SetRegister(0, 0x02, 0);  // the stage the profile has active
  for (auto _ : state) mouse.ReadStateFromDevice();
  mouse.HidChannel().CloseHandle();
}
BENCHMARK(BM_ReadStateFromDeviceUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
