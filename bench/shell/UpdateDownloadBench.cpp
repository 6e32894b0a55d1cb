// A 5 MiB loopback download through the update client, and how much of a core the UI thread
// spends on its progress (marshalled once per percentage step) meanwhile.

#include "shell/CUpdateClient.h"

#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/MessagePump.h"
#include "platform/os/RunOnThread.h"
#include "platform/os/Thread.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <time.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace {

constexpr std::size_t kBytes = 5u << 20;

double ThreadCpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Progress {
  DWORD uiThread;
  int lastPercent = -1;
  std::atomic<int> marshalled{0};
};

struct Job {
  Progress* progress;
  std::wstring url;
  std::wstring file;
};

void OnProgress(double total, double received, void* item) {
  auto* progress = static_cast<Progress*>(item);
  if (total <= 0) return;
  const int percent = static_cast<int>(received * 100 / total);
  if (percent == progress->lastPercent) return;
  progress->lastPercent = percent;
  (void)corvane::os::RunOnThread(progress->uiThread, [progress] { progress->marshalled.fetch_add(1); });
}

void BM_UpdateDownload_FiveMiBLoopback(benchmark::State& state) {
  httplib::Server server;
  const std::string body(kBytes, 'b');
  server.Get("/fw.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();
  const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(port) + L"/fw.bin";
  const std::filesystem::path target = std::filesystem::temp_directory_path() / "bench-update.bin";

  // The calling thread plays the UI thread: it only answers the progress calls.
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  double uiCpu = 0;
  double wall = 0;
  for (auto _ : state) {
    Progress progress{GetCurrentThreadId()};
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    Job job{&progress, url, target.wstring()};
    HANDLE worker = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
      auto* j = static_cast<Job*>(p);
      CUpdateClient().DownloadFile(j->url, j->file, &OnProgress, j->progress);
      return 0;
    }, &job, 0, nullptr);
    while (WaitForSingleObject(worker, 0) == WAIT_TIMEOUT) MsgWaitForMultipleObjects(1, &worker, FALSE, 50, QS_ALLINPUT);
    uiCpu += ThreadCpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CloseHandle(worker);
    state.counters["marshalled"] = progress.marshalled.load();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
  state.counters["ui_core_share_pct"] = wall > 0 ? 100.0 * uiCpu / wall : 0;
  server.stop();
  serving.join();
  std::filesystem::remove(target);
}
BENCHMARK(BM_UpdateDownload_FiveMiBLoopback)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
