// The settings window's download and install workers while nothing is to do: their share of a
// core.

#include "shell/CSetWnd.h"

#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/Thread.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <thread>

namespace {

// Sums user and system time over all threads of this process, so the workers' use shows although
// the calling thread only sleeps. 1 s and 500000 µs give 1.5.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Passed to a worker by address, so it has to stay in place while that thread runs.
struct Job {
  CSetWnd* window;
  HANDLE stop;
  bool install;
};

void BM_SetWnd_IdleWorkers(benchmark::State& state) {
  CSetWnd window;
  double share = 0;
  for (auto _ : state) {
    // A manual-reset event, initially unset: once set it stays set, however often the worker tests
    // it.
    Job jobs[2] = {{&window, CreateEventW(nullptr, TRUE, FALSE, nullptr), false},
                   {&window, CreateEventW(nullptr, TRUE, FALSE, nullptr), true}};
    HANDLE threads[2];
    for (int i = 0; i < 2; ++i) {
      threads[i] = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
        auto* job = static_cast<Job*>(p);
        if (job->install) job->window->RunInstalls(job->stop);
        else job->window->RunDownloads(job->stop);
        return 0;
      }, &jobs[i], 0, nullptr);
    }
    const double cpu = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // 0.02 s of CPU time over 2 s gives 1 percent.
    share = 100.0 * (ProcessCpuSeconds() - cpu) /
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Each worker is told to stop and given up to 5 s to end before its handles are closed.
    for (int i = 0; i < 2; ++i) {
      SetEvent(jobs[i].stop);
      WaitForSingleObject(threads[i], 5000);
      CloseHandle(threads[i]);
      CloseHandle(jobs[i].stop);
    }
  }
  state.counters["core_share_pct"] = share;
}
BENCHMARK(BM_SetWnd_IdleWorkers)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
