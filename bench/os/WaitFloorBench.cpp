// What the program's pacing costs before any work: threads that only wait on their stop event in
// the layer's 10 ms timer steps, as the four light loops and the UI thread's device ticks do. The
// process's CPU share of this empty pacing is the floor under the running program's idle figure.

#include "editors/CDeviceOptionUI.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/WaitableObject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

double ProcessCpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One thread's waits on its stop event, taken in turn, as one of the program's loops waits.
using Pattern = std::vector<DWORD>;

// A light loop's pass waits the platform's 10 ms timer floor on its stop event, on all four
// devices alike. The light code keeps that wait to itself, so it is repeated here.
constexpr DWORD kLightPassWaitMs = 10;
constexpr DWORD kDeviceTickMs = CDeviceOptionUI::kTickGridMs;

// The discovery and update-check workers: a 1 ms look at the stop event, then the 100 ms poll.
const std::vector<Pattern> kNoDevicePacing = {{1, 100}, {1, 100}};
// With the four devices: their light loops and the UI thread's device tick, whose timers of all
// devices fall due on one grid, beside the two polls.
const std::vector<Pattern> kFourDevicePacing = {{1, 100},           {1, 100},           {kLightPassWaitMs},
                                                {kLightPassWaitMs}, {kLightPassWaitMs}, {kLightPassWaitMs},
                                                {kDeviceTickMs}};

// Runs one thread per pattern for span, and reports the process's CPU share meanwhile.
void RunPacing(benchmark::State& state, const std::vector<Pattern>& patterns, std::chrono::seconds span) {
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<std::thread> loops;
  for (const Pattern& pattern : patterns) {
    loops.emplace_back([stop, pattern] {
      for (std::size_t i = 0; WaitForSingleObject(stop, pattern[i]) == WAIT_TIMEOUT; i = (i + 1) % pattern.size()) {
      }
    });
  }
  double cpu = 0.0;
  double wall = 0.0;
  for (auto _ : state) {
    const double cpu0 = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(span);
    const double slept = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += ProcessCpuSeconds() - cpu0;
    wall += slept;
    state.SetIterationTime(slept);
  }
  SetEvent(stop);
  for (auto& t : loops) t.join();
  CloseHandle(stop);
  if (wall > 0.0) state.counters["cpu_pct_of_a_core"] = 100.0 * cpu / wall;
}

// Threads that each wait in steps of the second argument, the first argument of them, for 3 s.
// Five: the four devices' light loops and the UI thread's device tick.
void BM_EmptyPacingLoops(benchmark::State& state) {
  const Pattern step = {static_cast<DWORD>(state.range(1))};
  RunPacing(state, std::vector<Pattern>(static_cast<std::size_t>(state.range(0)), step), std::chrono::seconds(3));
}
BENCHMARK(BM_EmptyPacingLoops)->Args({5, 10})->Args({1, 10})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The pacing the program's own loops keep, with nothing else done: the floor under its idle
// figure with no device and with the four simulated devices. The argument is the span in seconds.
void BM_ProgramPacing_NoDevice(benchmark::State& state) {
  RunPacing(state, kNoDevicePacing, std::chrono::seconds(state.range(0)));
}
void BM_ProgramPacing_FourDevices(benchmark::State& state) {
  RunPacing(state, kFourDevicePacing, std::chrono::seconds(state.range(0)));
}
BENCHMARK(BM_ProgramPacing_NoDevice)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProgramPacing_FourDevices)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
