// One captured key on the keyboard's key page: from the key event the window host hands to the
// low-level hooks to the record assigned to the chosen key and every key button's text rebuilt.
// The main window is built as start-up builds it, from the real skin and default data, on the
// simulated machine; its messages run on the benchmark's thread, the program's UI thread.

#include "bench/PrivateHomes.h"
#include "bench/RunThreadUntil.h"
#include "device/CLumoraKeyboardDevice.h"
#include "editors/CDeviceOptionUI.h"
#include "editors/CKeySetControlUI.h"
#include "platform/os/KeyboardHook.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowFunctions.h"
#include "platform/peers/ProgramPeers.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/SdlEventTranslation.h"
#include "shell/CMainWnd.h"
#include "shell/WinMain.h"
#include "sim/SimKeyboard.h"
#include "sim/SimulatedMachine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Index handed to DeviceItem when the benchmark looks for the plugged keyboard. The same slot is
// asked for again on each try until it holds the right kind of device.
constexpr int kKeyboardItem = 1;
constexpr int kKeyPage = 2;
constexpr int kKeyboardKeyFunction = 6;

// main hands its address to RunInPrivateHomes, and the benchmark makes its own program folder
// beneath it.
fs::path g_root;

using corvane::bench::PumpThreadMessages;
using corvane::bench::RunThreadUntil;

void BM_CapturedKey_AssignedAndTextsRebuilt(benchmark::State& state) {
  std::string pattern = (g_root / "program-XXXXXX").string();
  // mkdtemp writes the final name over the X characters in place, so the path is copied into
  // folder only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) return state.SkipWithError("no program folder");
  const fs::path folder = pattern;
  std::error_code error;
  for (const char* sub : {"skin", "DefaultData"}) fs::create_directory_symlink(fs::path(CORVANE_SOURCE_DIR) / sub, folder / sub, error);
  ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  corvane::os::ProgramPath::SetFileForTesting((folder / "Corvane").string());
  auto machine = corvane::sim::SimulatedMachine::Create("keyboard");
  if (!machine.IsOk()) return state.SkipWithError("no simulated machine");
  corvane::peers::InstallProgramPeers();
  LoadSkinResources();
  InstanceActivateMsg = RegisterWindowMessageW(kInstanceName);
  auto window = std::make_unique<CMainWnd>();
  if (window->Create(nullptr, kInstanceName, 0x96CA0000u, 0, 0, 0, 800, 572) == nullptr)
    return state.SkipWithError("no main window");
  PumpThreadMessages();

  CLumoraKeyboardDevice* keyboard = nullptr;
  // A failed plug skips the wait altogether. The condition runs again and again and sets keyboard
  // afresh each time, so after success it holds the device seen by the last try. A non-null
  // keyboard implies a non-null item, which is why item can be used without another test.
  const bool opened = machine.Value()->Keyboard()->Plug().IsOk() && RunThreadUntil([&] {
    CDeviceOptionUI* item = window->DeviceItem(kKeyboardItem);
    keyboard = item != nullptr ? dynamic_cast<CLumoraKeyboardDevice*>(item->GetDevice()) : nullptr;
    return keyboard != nullptr && item->IsShown() && keyboard->IsLightThreadRunning();
  });
  CKeySetControlUI* editor = keyboard != nullptr ? keyboard->GetKeySetControl() : nullptr;
  corvane::ui::sdl::LowLevelKey c{};
  // A non-null editor implies a non-null keyboard, so the other branch can use both without
  // testing them again.
  if (!opened || editor == nullptr || !corvane::ui::sdl::LowLevelKeyOfVirtualKey('C', &c)) {
    state.SkipWithError("the keyboard's key page did not open");
  } else {
    // Key A chosen, the keyboard-key function with Ctrl, and the key-name edit capturing.
    keyboard->ShowFunctionPage(kKeyPage);
    // The record read back after the loop has this same index, 64, so the two must change
    // together.
    window->OnKeyButtonClick(64);
    editor->SelectFunctionComboItem(editor->FindFunctionIndex(kKeyboardKeyFunction));
    window->OnKeyFunctionSelected();
    window->OnKeyComboCheck(1);
    // Sent rather than posted: the call returns only after the window has handled it, so capturing
    // is already on when the first key arrives. The matching message with 0 follows the loop.
    SendMessageW(window->GetHWND(), WM_KEY_HOOK_MSG, 1, 0);
    std::size_t texts = keyboard->GetKeyAssignments().size();
    for (auto _ : state) {
      const bool taken = corvane::ui::sdl::FeedLowLevelKeyHooks(WM_KEYDOWN, c);
      benchmark::DoNotOptimize(taken);
    }
    // Tested once, outside the timed loop. A run whose keys never reached the chosen record then
    // ends as an error instead of reporting a time for work that was not done.
    if (keyboard->GetKeyAssignments()[64].current.Code() != 0x200106u) state.SkipWithError("the key was not assigned");
    state.counters["key_texts"] = static_cast<double>(texts);
    state.SetItemsProcessed(state.iterations());
    SendMessageW(window->GetHWND(), WM_KEY_HOOK_MSG, 0, 0);
  }
  // Both branches above come through here. The window goes first, then its object, then the
  // messages still queued, and only after that the simulated devices and the peers it was working
  // with.
  DestroyWindow(window->GetHWND());
  window.reset();
  PumpThreadMessages();
  machine.Value()->UnplugAll();
  machine.Value().reset();
  corvane::peers::UninstallProgramPeers();
  corvane::os::ProgramPath::SetFileForTesting("");
  CResourceManager::GetInstance()->Release();
  fs::remove_all(folder, error);
}
BENCHMARK(BM_CapturedKey_AssignedAndTextsRebuilt)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return corvane::bench::RunInPrivateHomes(argc, argv, "corvane-keyset-bench", &g_root);
}
