// Microseconds from an event a real mouse's node delivers to the event the virtual mouse emits:
// the node's reader, the packet translation, Mou_Vantor3 with the ten-entry button map the
// program builds and sends, and the class stand-in, on the fake input system (a socket pair for
// the node, a recorder for uinput). Reports the median and the 99th percentile; the goal is a median under 200 us.

#include "device/CInputFiltrChannel.h"
#include "driver/MouFiltrControl.h"
#include "driver/MouseFilterDriver.h"
#include "platform/input/VirtualDevices.h"
#include "platform/kernel/LinuxMouseStacks.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "tests/platform/input/FakeInputSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using corvane::input::test::FakeInputSystem;
using Clock = std::chrono::steady_clock;

constexpr unsigned kPointer = 4;
constexpr auto kGuard = std::chrono::seconds(5);

double Percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
  return samples[index];
}

void BM_NodeToVirtualMouse_TenEntryMap(benchmark::State& state) {
  FakeInputSystem fake;
  fake.AddUsbDevice(2, 0x320F, 0x2003, 7, {{kPointer, 0, true}});
  corvane::input::VirtualDevices devices;
  corvane::kernel::LinuxMouseStacks stacks(fake, devices, {{0x320F, 0x2003}});
  if (!devices.Open(fake).IsOk() ||
      !stacks.Start(&DriverEntry, corvane::kernel::LinuxMouseStacks::RescanThread::No).IsOk()) {
    state.SkipWithError("the fake machine could not be set up");
    return;
  }
  // The map as the program builds and sends it for a mouse whose buttons keep their meaning.
  CInputFiltrChannel channel;
  channel.SetMouseFilterHandle(
      CreateFileW(kMouseFilterUserPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  channel.BuildButtonTable();
  if (!channel.SendButtonMap()) {
    state.SkipWithError("the filter refused the program's button map");
    channel.CloseHandles();
    (void)stacks.Stop();
    devices.Close();
    return;
  }
  std::vector<double> samples;
  samples.reserve(1 << 16);
  int i = 0;
  for (auto _ : state) {
    // A press with motion, then its release: every packet meets the map.
    const std::int32_t down = (i++ & 1) == 0 ? 1 : 0;
    const std::size_t before = fake.Writes();
    const Clock::time_point start = Clock::now();
    if (!fake.Report(kPointer, {{EV_KEY, BTN_LEFT, down}, {EV_REL, REL_X, 1}})) {
      state.SkipWithError("the node refused the event");
      break;
    }
    while (fake.Writes() == before) {
      if (Clock::now() - start > kGuard) {
        state.SkipWithError("the virtual mouse emitted nothing");
        break;
      }
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    state.SetIterationTime(us / 1e6);
    samples.push_back(us);
    if ((i & 1023) == 0) fake.ClearWritten();
  }
  state.counters["median_us"] = Percentile(samples, 0.5);
  state.counters["p99_us"] = Percentile(samples, 0.99);
  channel.CloseHandles();
  (void)stacks.Stop();
  devices.Close();
}

BENCHMARK(BM_NodeToVirtualMouse_TenEntryMap)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
