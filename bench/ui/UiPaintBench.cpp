// The time of one full paint pass of the sample window (buttons, options, slider, combo, list,
// edit and progress ring at 400x320): the device timers repaint pages every few milliseconds.

#include "platform/ui/CPaintManagerUI.h"
#include "platform/os/WindowState.h"
#include "platform/ui/UiTestDriver.h"
#include "platform/ui/WindowHost.h"
#include "tests/platform/ui/SampleSkin.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::filesystem::path ImageFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ui-paint-bench-XXXXXX").string();
  return mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
}

void BM_UiPaint_SampleWindowFullPass(benchmark::State& state) {
  const std::filesystem::path folder = ImageFolder();
  if (folder.empty() || !corvane::ui::sample::WriteImages(folder)) {
    state.SkipWithError("no image folder");
    return;
  }
  CPaintManagerUI::SetResourcePath((folder.wstring() + L"/").c_str());
  corvane::ui::sample::Callback callback;
  corvane::ui::UiTestDriver ui;
  if (!ui.BuildSkin(corvane::ui::sample::SkinXml(), corvane::ui::sample::kSize, &callback)) {
    state.SkipWithError("sample skin did not build");
    return;
  }
  corvane::ui::sample::SelectDefaults(ui.Manager());
  ui.RunUntilIdle();
  CPaintManagerUI& manager = ui.Manager();
  for (auto _ : state) {
    manager.Invalidate();
    manager.Paint(nullptr);
    benchmark::DoNotOptimize(manager.GetRenderTarget());
  }
  // Frames per second.
  state.SetItemsProcessed(state.iterations());
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_UiPaint_SampleWindowFullPass)->Unit(benchmark::kMicrosecond);

// The same pass shown in a real window (run under scripts/with-xvfb): painting and presenting the
// frame to the display. SDL_FRAMEBUFFER_ACCELERATION=1 in the environment compares the OpenGL path.
void BM_UiPaint_SampleWindowFullPassPresented(benchmark::State& state) {
  const std::filesystem::path folder = ImageFolder();
  if (folder.empty() || !corvane::ui::sample::WriteImages(folder)) {
    state.SkipWithError("no image folder");
    return;
  }
  if (!corvane::ui::WindowHost::Start()) {
    state.SkipWithError("no display: run under scripts/with-xvfb");
    return;
  }
  CPaintManagerUI::SetResourcePath((folder.wstring() + L"/").c_str());
  corvane::ui::sample::Callback callback;
  corvane::ui::UiTestDriver ui;
  if (!ui.BuildSkin(corvane::ui::sample::SkinXml(), corvane::ui::sample::kSize, &callback)) {
    state.SkipWithError("sample skin did not build");
    corvane::ui::WindowHost::Stop();
    return;
  }
  corvane::ui::sample::SelectDefaults(ui.Manager());
  ::ShowWindow(ui.Window(), SW_SHOW);
  corvane::ui::WindowHost::Pump();
  ui.RunUntilIdle();
  CPaintManagerUI& manager = ui.Manager();
  for (auto _ : state) {
    manager.Invalidate();
    manager.Paint(nullptr);
  }
  state.SetItemsProcessed(state.iterations());
  corvane::ui::WindowHost::Stop();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_UiPaint_SampleWindowFullPassPresented)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
