// A 5 MiB loopback download through the update client into a row of the settings window, with the
// program's own progress callback, and how much of a core the UI thread spends on that progress
// (marshalled once per percentage step) meanwhile.

#include "shell/CSetWnd.h"

#include "bench/PrivateHomes.h"
#include "bench/RunThreadUntil.h"
#include "editors/CUpdateInfoListItemUI.h"
#include "platform/os/HandleTable.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/Thread.h"
#include "platform/os/WindowFunctions.h"
#include "shell/CUpdateClient.h"
#include "shell/WinMain.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <time.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Shifting by 20 multiplies by 1,048,576, so this is 5,242,880 bytes.
constexpr std::size_t kBytes = 5u << 20;
fs::path g_root;

// With the thread clock it measures the calling thread alone, so both readings of a pair must be
// taken on the UI thread.
double ThreadCpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The worker gets a pointer to this and through it borrows the context. Both live on the stack of
// one iteration, which does not end before the worker has.
struct Job {
  UpdateProgressContext* context;
  std::wstring url;
  std::wstring file;
};

// The settings window on the real skin, its workers stopped, with one row to download into.
std::unique_ptr<CSetWnd> OpenSettingsWindow() {
  const fs::path folder = g_root / "program";
  std::error_code error;
  fs::create_directories(folder, error);
  for (const char* sub : {"skin", "DefaultData"}) fs::create_directory_symlink(fs::path(CORVANE_SOURCE_DIR) / sub, folder / sub, error);
  corvane::os::ProgramPath::SetFileForTesting((folder / "Corvane").string());
  LoadSkinResources();
  auto window = std::make_unique<CSetWnd>();
  if (window->Create(nullptr, L"SetWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, CSetWnd::kWidth,
                     CSetWnd::kHeight) == nullptr)
    return nullptr;
  corvane::bench::PumpThreadMessages();
  window->StopThreads();
  UpdateInfo info;
  info.name = L"Tessel";
  info.status = 1;
  // The benchmark downloads into row 0, so any result other than 1 counts as a failed set-up,
  // reported like a failed Create by a null window.
  if (window->AddUpdateItem(info) != 1) return nullptr;
  return window;
}

void BM_UpdateDownload_FiveMiBLoopback(benchmark::State& state) {
  std::unique_ptr<CSetWnd> window = OpenSettingsWindow();
  if (!window) {
    state.SkipWithError("no settings window");
    return;
  }
  CUpdateInfoListItemUI* row = window->Row(0);
  httplib::Server server;
  const std::string body(kBytes, 'b');
  // The handler uses body by reference on the serving thread. That holds because the server is
  // stopped and its thread joined before body goes out of scope.
  server.Get("/fw.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  // Binding comes before the serving thread starts, so the port is already known when the address
  // is built.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();
  const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(port) + L"/fw.bin";
  const fs::path target = g_root / "tmp" / "bench-update.bin";

  // This thread is the window's UI thread: it answers the progress calls and paints.
  double uiCpu = 0;
  double wall = 0;
  for (auto _ : state) {
    // Puts the row back from the state the previous download left, so that the check for 5 at the
    // end speaks for this download alone.
    row->SetUpdateState(4);
    UpdateProgressContext context{window->GetHWND(), row, nullptr, -1};
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    Job job{&context, url, target.wstring()};
    HANDLE worker = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
      auto* j = static_cast<Job*>(p);
      CUpdateClient().DownloadFile(j->url, j->file, &UpdateProgressCallback, j->context);
      return 0;
    }, &job, 0, nullptr);
    // The zero timeout only asks whether the worker has ended. The inner wait then sleeps until a
    // message comes, the worker ends or 50 ms pass. Simply blocking on the worker here would leave
    // its progress calls unanswered, since this thread has to handle them.
    while (WaitForSingleObject(worker, 0) == WAIT_TIMEOUT) {
      MsgWaitForMultipleObjects(1, &worker, FALSE, 50, QS_ALLINPUT);
      corvane::bench::PumpThreadMessages();
    }
    uiCpu += ThreadCpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CloseHandle(worker);
    if (row->GetUpdateState() != 5) state.SkipWithError("the row did not end downloaded");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
  // Both sums run over the same iterations: 0.01 s of UI thread time in 0.2 s of wall time gives 5
  // percent. The test avoids dividing by zero when nothing was timed.
  state.counters["ui_core_share_pct"] = wall > 0 ? 100.0 * uiCpu / wall : 0;
  // Stopping makes the listening call return, which lets the join finish.
  server.stop();
  serving.join();
  DestroyWindow(window->GetHWND());
  corvane::bench::PumpThreadMessages();
}
BENCHMARK(BM_UpdateDownload_FiveMiBLoopback)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return corvane::bench::RunInPrivateHomes(argc, argv, "corvane-update-download-bench", &g_root);
}
