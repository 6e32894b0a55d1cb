// What the program's pacing costs before any work: threads that only wait on their stop event in
// the layer's 10 ms timer steps, as the four light loops and the UI thread's device ticks do. The
// process's CPU share of this empty pacing is the floor under the running program's idle figure.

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

void BM_EmptyPacingLoops(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const DWORD stepMs = static_cast<DWORD>(state.range(1));
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<std::thread> loops;
  for (int i = 0; i < threads; ++i)
    loops.emplace_back([stop, stepMs] {
      while (WaitForSingleObject(stop, stepMs) == WAIT_TIMEOUT) {
      }
    });
  double cpu = 0.0;
  double wall = 0.0;
  for (auto _ : state) {
    const double cpu0 = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += ProcessCpuSeconds() - cpu0;
    wall += span;
    state.SetIterationTime(span);
  }
  SetEvent(stop);
  for (auto& t : loops) t.join();
  CloseHandle(stop);
  if (wall > 0.0) state.counters["cpu_pct_of_a_core"] = 100.0 * cpu / wall;
}
// Five loops: the four devices' light threads and the UI thread's shared tick grid.
BENCHMARK(BM_EmptyPacingLoops)->Args({5, 10})->Args({1, 10})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
