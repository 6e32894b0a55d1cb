// Nanoseconds per mouse packet through Mou_Vantor3's service callback, on one and on four
// threads at DISPATCH_LEVEL: with the program's ten-entry button map, and with speed scaling
// and report-rate thinning on as well.

#include "driver/MouFiltrControl.h"
#include "driver/MouseFilterDriver.h"
#include "driver/MouseFilterPackets.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/KernelMachine.h"
#include "platform/kernel/PacketPath.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using corvane::kernel::KernelMachine;
using corvane::kernel::MouseStack;

// Equals the largest thread count registered below, so in the four-thread runs each thread drives
// a stack of its own.
constexpr int kStacks = 4;

struct Bench {
  KernelMachine machine;
  HANDLE control = INVALID_HANDLE_VALUE;
  std::vector<HANDLE> events;
  std::vector<std::shared_ptr<MouseStack>> stacks;
};

// Borrowed from main, which sets it before SetUp because Send already reads the control handle
// through it.
Bench* g_bench = nullptr;

bool Send(DWORD code, const void* in, DWORD length) {
  DWORD returned = 0;
  return DeviceIoControl(g_bench->control, code, const_cast<void*>(in), length, nullptr, 0, &returned, nullptr) != FALSE;
}

// Both values go out on each call, so a benchmark doesn't inherit the speed or rate that the
// previous one left in the driver.
void SetMotion(double speed, double rate) {
  Send(IOCTL_MOUFILTR_SET_SPEED, &speed, sizeof speed);
  Send(IOCTL_MOUFILTR_SET_RATE, &rate, sizeof rate);
}

// Presses, releases and moves of the five buttons, as a mouse in use sends them.
std::array<MOUSE_INPUT_DATA, 16> PacketMix() {
  std::array<MOUSE_INPUT_DATA, 16> mix{};
  const USHORT buttons[] = {0x0001, 0x0002, 0, 0, 0x0004, 0x0008, 0, 0, 0x0400, 0, 0x0010, 0x0020, 0, 0x0040, 0x0080, 0};
  for (std::size_t i = 0; i < mix.size(); ++i) {
    mix[i].ButtonFlags = buttons[i];
    // Only the wheel packet carries data: 120 is one wheel notch.
    mix[i].ButtonData = buttons[i] == 0x0400 ? 120 : 0;
    // X cycles through -2 to 2 and Y through -1 to 1. Packet 7 gives 7 % 5 - 2 = 0 and 7 % 3 - 1 =
    // 0 with no button flags, so the mix also holds one entirely empty packet.
    mix[i].LastX = static_cast<LONG>(i % 5) - 2;
    mix[i].LastY = static_cast<LONG>(i % 3) - 1;
  }
  return mix;
}

void RunPackets(benchmark::State& state) {
  PDEVICE_OBJECT device = g_bench->stacks[static_cast<std::size_t>(state.thread_index()) % kStacks]->FilterDevice();
  const auto mix = PacketMix();
  std::size_t i = 0;
  // Raised once around the whole loop, so the cost of changing the level stays out of the
  // per-packet time.
  corvane::kernel::ScopedIrql dispatch(DISPATCH_LEVEL);
  corvane::kernel::ScopedPacketPath packetPath;
  for (auto _ : state) {
    // The callback takes a mutable pointer, so each iteration hands it a fresh copy and the mix
    // stays intact. The end pointer is exclusive: &packet + 1 means one packet.
    MOUSE_INPUT_DATA packet = mix[i++ % mix.size()];
    ULONG consumed = 0;
    MouseFilterServiceCallback(device, &packet, &packet + 1, &consumed);
    benchmark::DoNotOptimize(consumed);
  }
  // One packet per iteration: the time column is nanoseconds per packet.
  state.SetItemsProcessed(state.iterations());
}

void BM_ServiceCallback_TenEntryMap(benchmark::State& state) {
  // The settings are shared by all stacks, so one thread sends them. The library holds the threads
  // at a barrier when the loop starts, so they are in place before any packet is timed.
  if (state.thread_index() == 0) SetMotion(1.0, 1.0);
  RunPackets(state);
}

void BM_ServiceCallback_TenEntryMapScaledThinned(benchmark::State& state) {
  if (state.thread_index() == 0) SetMotion(1.5, 0.5);
  RunPackets(state);
}

BENCHMARK(BM_ServiceCallback_TenEntryMap)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_ServiceCallback_TenEntryMapScaledThinned)->Threads(1)->Threads(4)->UseRealTime();

bool SetUp(Bench& bench) {
  // The filter must be loaded before its control path can be opened, and the map goes through that
  // handle.
  if (bench.machine.LoadFilter(DriverEntry) != STATUS_SUCCESS) return false;
  bench.control = CreateFileW(kMouseFilterUserPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (bench.control == INVALID_HANDLE_VALUE) return false;
  std::vector<BUTTON_MAP_ENTRY> map(10);
  // Five press bits, then the five matching release bits. Entry 0 (0x0001) is the only one
  // dropped; its release, 0x0002 at entry 5, is kept.
  const USHORT flags[] = {0x0001, 0x0004, 0x0010, 0x0040, 0x0100, 0x0002, 0x0008, 0x0020, 0x0080, 0x0200};
  for (int i = 0; i < 10; ++i) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    bench.events.push_back(event);
    map[i].HasEvent = 1;
    map[i].Action = i == 0 ? kButtonActionDrop : kButtonActionKeep;
    map[i].SourceFlags = flags[i];
    map[i].Event = static_cast<std::uint64_t>(reinterpret_cast<std::intptr_t>(event));
  }
  if (!Send(IOCTL_MOUFILTR_SET_BUTTON_MAP, map.data(), static_cast<DWORD>(map.size() * sizeof map[0]))) return false;
  for (int i = 0; i < kStacks; ++i) {
    auto plugged = bench.machine.Plug();
    if (!plugged.stack) return false;
    plugged.stack->Class().SetRecording(false);
    bench.stacks.push_back(plugged.stack);
  }
  return true;
}

void TearDown(Bench& bench) {
  // Gives up this side's shared references before the machine unplugs the stacks; the events are
  // closed only after that, since the map sent to the driver names them.
  bench.stacks.clear();
  bench.machine.UnplugAll();
  CloseHandle(bench.control);
  for (HANDLE e : bench.events) CloseHandle(e);
  (void)bench.machine.UnloadFilter();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto bench = std::make_unique<Bench>();
  g_bench = bench.get();
  if (!SetUp(*bench)) {
    std::fprintf(stderr, "bench_driver_packets: the simulated machine could not be set up\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  TearDown(*bench);
  benchmark::Shutdown();
  return 0;
}
