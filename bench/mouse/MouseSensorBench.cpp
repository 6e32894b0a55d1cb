// The sensor register channel on the simulated mouse: one DPI stage write with its twelve 1 ms
// pauses (the system clock), the same twelve transfers without pauses, and the UI thread's time
// for one state re-read of a mouse whose stage did not change.

#include "device/CHidFiltrChannel.h"
#include "device/CLumoraMouseDevice.h"
#include "platform/os/FileObject.h"
#include "platform/peers/HidFilterDriver.h"
#include "sim/SimMouse.h"

#include <benchmark/benchmark.h>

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

// The twelve transfers of one stage write, without the pauses between them.
void BM_WriteStageDpiTransfersOnly(benchmark::State& state) {
  Rig rig;
  std::uint8_t v = 0;
  for (auto _ : state) {
    (void)rig.channel.WriteRegister(0x09, 0x5A);  // start request stands in as a write
    (void)rig.channel.WriteRegister(0x09, 0x5A);
    (void)rig.channel.ReadRegister(0x10, &v);
    (void)rig.channel.ReadRegister(0x11, &v);
    (void)rig.channel.WriteRegister(0x7F, 1);
    (void)rig.channel.ReadRegister(0x04, &v);
    (void)rig.channel.ReadRegister(0x08, &v);
    (void)rig.channel.WriteRegister(0x04, v);
    (void)rig.channel.WriteRegister(0x08, v);
    (void)rig.channel.WriteRegister(0x7F, 0);
    (void)rig.channel.WriteRegister(0x09, 0);
    (void)rig.channel.WriteRegister(0x09, 0);
  }
}
BENCHMARK(BM_WriteStageDpiTransfersOnly)->Unit(benchmark::kMicrosecond);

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
