// The small windows, headless, on the real skin: a colour chosen in the skin chooser until the
// main window has painted itself again with it, and a message box from the call until its own
// modal loop has painted it. The main window is built as start-up builds it; its messages are
// pumped on this thread.

#include "bench/PrivateHomes.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowTimers.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/UiTestDriver.h"
#include "shell/CMainWnd.h"
#include "shell/CMsgWnd.h"
#include "shell/CSkinFrame.h"
#include "shell/WinMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

fs::path g_root;

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT) DispatchMessageW(&msg);
  }
}

// The window whose next paint of its own a measurement ends at: the program's paint pass hands
// each painted window to the present hook (headless, no window host holds it). This thread only.
struct PaintWatch {
  CPaintManagerUI* manager = nullptr;
  bool closeOnPaint = false;
  bool painted = false;
  WallClock::time_point at;

  void Arm(CPaintManagerUI* watched, bool close) {
    manager = watched;
    closeOnPaint = close;
    painted = false;
  }
};
PaintWatch g_watch;

void OnPresent(CPaintManagerUI& manager, const RECT&) {
  if (&manager != g_watch.manager || g_watch.painted) return;
  g_watch.painted = true;
  g_watch.at = WallClock::now();
  if (g_watch.closeOnPaint) PostMessageW(manager.GetPaintWindow(), WM_CLOSE, 0, 0);
}

// Runs the program's messages until the watched window has painted itself; false after 2 s.
bool PumpUntilPainted() {
  const auto giveUp = WallClock::now() + std::chrono::seconds(2);
  while (!g_watch.painted && WallClock::now() < giveUp) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      continue;
    }
    if (msg.message != WM_QUIT) DispatchMessageW(&msg);
  }
  return g_watch.painted;
}

// A message box that never paints is closed after 5 s, so its modal loop cannot hold the run.
constexpr UINT_PTR kGiveUpTimer = 0xB0C5;
void GiveUp(HWND hwnd, UINT, UINT_PTR, DWORD) { PostMessageW(hwnd, WM_CLOSE, 0, 0); }

void CollectNamed(CControlUI* control, const wchar_t* name, std::vector<CControlUI*>& out) {
  if (control == nullptr) return;
  if (control->GetName() == name) out.push_back(control);
  if (auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"))) {
    for (int i = 0; i < container->GetCount(); ++i) CollectNamed(container->GetItemAt(i), name, out);
  }
}

// The main window on the real skin, without discovery.
class Program {
public:
  std::string Start() {
    std::string pattern = (g_root / "program-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return "no program folder";
    const fs::path folder = pattern;
    std::error_code error;
    for (const char* sub : {"skin", "DefaultData"}) {
      fs::create_directory_symlink(fs::path(CORVANE_SOURCE_DIR) / sub, folder / sub, error);
      if (error) return "cannot link " + std::string(sub);
    }
    corvane::os::ProgramPath::SetFileForTesting((folder / "Corvane").string());
    LoadSkinResources();
    m_window = std::make_unique<CMainWnd>();
    if (m_window->Create(nullptr, kInstanceName, 0x96CA0000u, 0, 0, 0, 800, 572) == nullptr) return "no main window";
    Pump();
    m_window->StopWorkerThreads();
    // The start-up's DPI fit runs now, not in the middle of a measurement.
    if (::KillTimer(m_window->GetHWND(), CMainWnd::kTimerApplyDpi)) {
      SendMessageW(m_window->GetHWND(), WM_TIMER, CMainWnd::kTimerApplyDpi, 0);
    }
    ::ShowWindow(m_window->GetHWND(), SW_SHOW);
    Pump();
    return {};
  }
  ~Program() {
    if (m_window && IsWindow(m_window->GetHWND())) DestroyWindow(m_window->GetHWND());
    m_window.reset();
    Pump();
    corvane::os::ProgramPath::SetFileForTesting("");
    CResourceManager::GetInstance()->Release();
  }
  CMainWnd& Window() { return *m_window; }

private:
  std::unique_ptr<CMainWnd> m_window;
};

void BM_ColourChoiceToRepaintedMainWindow(benchmark::State& state) {
  Program program;
  if (const std::string failed = program.Start(); !failed.empty()) {
    state.SkipWithError(failed.c_str());
    return;
  }
  corvane::os::VirtualClock unused;
  corvane::ui::UiTestDriver ui(unused);
  CPaintManagerUI& main = program.Window().GetPaintManager();
  main.Paint(nullptr);
  const bool clicked = ui.ClickIn(main, L"skinbtn");
  if (!clicked || CSkinFrame::OpenFrame() == nullptr) {
    state.SkipWithError(clicked ? "the skin chooser did not open" : "skinbtn cannot be clicked");
    return;
  }
  CPaintManagerUI& chooser = CSkinFrame::OpenFrame()->GetPaintManager();
  (void)ui.ClickIn(chooser, L"skin_color");
  std::vector<CControlUI*> colours;
  CollectNamed(chooser.GetRoot(), L"skin_color_btn", colours);
  if (colours.size() < 2) {
    state.SkipWithError("fewer than two colours");
    return;
  }
  Pump();
  CPaintManagerUI::SetPresentHook(&OnPresent);
  std::size_t next = 0;
  for (auto _ : state) {
    g_watch.Arm(&main, false);
    const auto start = WallClock::now();
    if (!ui.ClickIn(chooser, colours[next])) {
      state.SkipWithError("a colour cannot be clicked");
      break;
    }
    if (!g_watch.painted && !main.IsPaintPending()) {
      state.SkipWithError("the choice did not ask the main window to repaint");
      break;
    }
    if (!PumpUntilPainted()) {
      state.SkipWithError("the main window did not repaint");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(g_watch.at - start).count());
    next = (next + 1) % colours.size();
  }
  CPaintManagerUI::SetPresentHook(nullptr);
  g_watch.Arm(nullptr, false);
  state.SetItemsProcessed(state.iterations());
  (void)CSkinFrame::CloseOpenFrame();
}
BENCHMARK(BM_ColourChoiceToRepaintedMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ShowMessageBoxToFirstPaint(benchmark::State& state) {
  Program program;
  if (const std::string failed = program.Start(); !failed.empty()) {
    state.SkipWithError(failed.c_str());
    return;
  }
  // The box closes once its own modal loop has painted it.
  CWindowWnd::SetModalScript([](CWindowWnd& window) {
    auto& box = dynamic_cast<WindowImplBase&>(window);
    g_watch.Arm(&box.GetPaintManager(), true);
    SetTimer(box.GetHWND(), kGiveUpTimer, 5000, &GiveUp);
  });
  CPaintManagerUI::SetPresentHook(&OnPresent);
  for (auto _ : state) {
    g_watch.Arm(nullptr, false);
    const auto start = WallClock::now();
    (void)ShowMessageBox(program.Window().GetHWND(), L"", L"message_text_2", 96, true, 1);
    if (!g_watch.painted) {
      state.SkipWithError("the message box closed without painting");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(g_watch.at - start).count());
  }
  CPaintManagerUI::SetPresentHook(nullptr);
  g_watch.Arm(nullptr, false);
  CWindowWnd::SetModalScript(nullptr);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShowMessageBoxToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  return corvane::bench::RunInPrivateHomes(argc, argv, "corvane-small-windows-bench", &g_root);
}
