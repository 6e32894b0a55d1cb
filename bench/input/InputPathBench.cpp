// Microseconds from an event a real mouse's node delivers to the event the virtual mouse emits:
// the node's reader, the packet translation, Mou_Vantor3 with the program's ten-entry button map
// and the class stand-in, on the fake input system (a socket pair for the node, a recorder for
// uinput). Reports the median and the 99th percentile; the goal is a median under 200 us.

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

bool SendButtonMap(HANDLE control, std::vector<HANDLE>& events) {
  std::vector<BUTTON_MAP_ENTRY> map(10);
  const USHORT flags[] = {0x0001, 0x0004, 0x0010, 0x0040, 0x0100, 0x0002, 0x0008, 0x0020, 0x0080, 0x0200};
  for (int i = 0; i < 10; ++i) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    events.push_back(event);
    map[i].HasEvent = 1;
    map[i].Action = kButtonActionKeep;
    map[i].SourceFlags = flags[i];
    map[i].Event = static_cast<std::uint64_t>(reinterpret_cast<std::intptr_t>(event));
  }
  DWORD returned = 0;
  return DeviceIoControl(control, IOCTL_MOUFILTR_SET_BUTTON_MAP, map.data(), static_cast<DWORD>(map.size() * sizeof map[0]),
                         nullptr, 0, &returned, nullptr) != FALSE;
}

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
  HANDLE control = INVALID_HANDLE_VALUE;
  std::vector<HANDLE> events;
  if (!devices.Open(fake).IsOk() ||
      !stacks.Start(&DriverEntry, corvane::kernel::LinuxMouseStacks::RescanThread::No).IsOk() ||
      (control = CreateFileW(kMouseFilterUserPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                             nullptr)) == INVALID_HANDLE_VALUE ||
      !SendButtonMap(control, events)) {
    state.SkipWithError("the fake machine could not be set up");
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
  CloseHandle(control);
  (void)stacks.Stop();
  for (HANDLE e : events) CloseHandle(e);
  devices.Close();
}

BENCHMARK(BM_NodeToVirtualMouse_TenEntryMap)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
