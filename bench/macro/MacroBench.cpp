// The keyboard's macro page with a macro of 1,999 events: one key event recorded through the
// hooks (the window host's feed, the hook's message to the main window, the row inserted and the
// delay of the row before it set), and the macro's 2,000 events loaded and saved as the page
// does. The main window is built as start-up builds it, from the real skin and default data, on
// the simulated machine; its messages run on the benchmark's thread, the program's UI thread.

#include "bench/PrivateHomes.h"
#include "bench/RunThreadUntil.h"
#include "device/CLumoraKeyboardDevice.h"
#include "editors/CDeviceOptionUI.h"
#include "editors/CMacroControlUI.h"
#include "platform/os/KeyboardHook.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/TextConvert.h"
#include "platform/os/WindowFunctions.h"
#include "platform/peers/ProgramPeers.h"
#include "platform/ui/CListExUI.h"
#include "platform/ui/CListUI.h"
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
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr int kKeyboardItem = 1;
constexpr int kMacroPage = 3;
constexpr int kHookAppend = 4;

// main passes this variable's address to RunInPrivateHomes. It must hold a folder before a
// MacroPage is built, since each page makes its own program folder under it.
fs::path g_root;

using corvane::bench::PumpThreadMessages;
using corvane::bench::RunThreadUntil;

// A recorded macro: key A pressed and released, again and again.
std::string EventFile(int events) {
  std::string text = "{\"Events\":[";
  for (int i = 0; i < events; ++i) {
    if (i > 0) text += ',';
    // Even indexes press and odd ones release: 1,999 events end with a press (index 1998), 2,000
    // with a release. The comma goes before each event but the first, so the array stays valid
    // JSON.
    text += std::string("{\"Action\":\"") + (i % 2 == 0 ? "down" : "up") + "\",\"Button\":4,\"Delay\":\"35\",\"Type\":10}";
  }
  return text + "],\"Guid\":\"g0\",\"MacroName\":\"m\",\"Version\":64}";
}

// The program with the keyboard's macro page open and macro "m" (events) selected and loaded.
class MacroPage {
public:
  // A step seen to fail returns early and leaves m_ready false, so callers must test Ready()
  // before they use the window, the editor or the lists, which the accessors dereference
  // unchecked. The destructor copes with a page built only part-way.
  explicit MacroPage(int events) {
    std::string pattern = (g_root / "program-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    m_folder = pattern;
    std::error_code error;
    // Links, not copies: remove_all in the destructor deletes the links themselves and does not
    // follow them into the source tree.
    for (const char* sub : {"skin", "DefaultData"}) fs::create_directory_symlink(fs::path(CORVANE_SOURCE_DIR) / sub, m_folder / sub, error);
    ::setenv("XDG_DATA_HOME", (m_folder / "data").c_str(), 1);
    corvane::os::ProgramPath::SetFileForTesting((m_folder / "Corvane").string());
    auto machine = corvane::sim::SimulatedMachine::Create("keyboard");
    if (!machine.IsOk()) return;
    m_machine = std::move(machine).Value();
    corvane::peers::InstallProgramPeers();
    LoadSkinResources();
    InstanceActivateMsg = RegisterWindowMessageW(kInstanceName);
    m_window = std::make_unique<CMainWnd>();
    if (m_window->Create(nullptr, kInstanceName, 0x96CA0000u, 0, 0, 0, 800, 572) == nullptr) return;
    PumpThreadMessages();
    // The condition looks the device item up afresh on each check, as it may not be there yet, and
    // sets m_keyboard on the way. It holds once the item carries a keyboard, is shown, has its
    // light thread running and is the window's current device.
    const bool opened = m_machine->Keyboard()->Plug().IsOk() && RunThreadUntil([&] {
      CDeviceOptionUI* item = m_window->DeviceItem(kKeyboardItem);
      m_keyboard = item != nullptr ? dynamic_cast<CLumoraKeyboardDevice*>(item->GetDevice()) : nullptr;
      return m_keyboard != nullptr && item->IsShown() && m_keyboard->IsLightThreadRunning() &&
             m_window->GetCurrentDevice() == m_keyboard;
    });
    if (!opened) return;
    m_keyboard->ShowFunctionPage(kMacroPage);
    CControlUI* found = CPaintManagerUI::FindSubControlByName(m_keyboard, L"MacroControlItem");
    m_editor = found != nullptr ? static_cast<CMacroControlUI*>(found->GetInterface(L"MacroControl")) : nullptr;
    if (m_editor == nullptr) return;
    const fs::path user = corvane::os::WideToUtf8(m_editor->GetMacroDir().Str());
    fs::create_directories(user, error);
    // Both files must be in place before LoadMacroList runs. The Guid g0 in the list is also the
    // name of the event file, g0.mac.
    std::ofstream(user / "macro.config") << R"({"MacroInfo":[{"MacroName":"m","Guid":"g0"}]})";
    std::ofstream(user / "g0.mac") << EventFile(events);
    m_editor->LoadMacroList();
    auto* names = static_cast<CListExUI*>(Sub(L"macro_name_list")->GetInterface(L"ListEx"));
    if (names->GetCount() != 1 || !names->SelectItem(0, false, false)) return;
    // Brings the selected macro's events into the action list; the page counts as ready only if
    // the number of rows equals the number of events written.
    m_window->OnMacroSelected();
    m_ready = Rows() == events;
  }
  ~MacroPage() {
    if (m_window != nullptr) {
      // The window goes while its CMainWnd still exists, because destroying it sends messages to
      // its window procedure. The pump then drains what is left in the queue before the machine
      // and the peers are taken down.
      DestroyWindow(m_window->GetHWND());
      m_window.reset();
      PumpThreadMessages();
    }
    if (m_machine != nullptr) m_machine->UnplugAll();
    m_machine.reset();
    corvane::peers::UninstallProgramPeers();
    corvane::os::ProgramPath::SetFileForTesting("");
    CResourceManager::GetInstance()->Release();
    std::error_code error;
    if (!m_folder.empty()) fs::remove_all(m_folder, error);
  }
  MacroPage(const MacroPage&) = delete;
  MacroPage& operator=(const MacroPage&) = delete;

  bool Ready() const { return m_ready; }
  CMainWnd& Window() { return *m_window; }
  CMacroControlUI& Editor() { return *m_editor; }
  CControlUI* Sub(const wchar_t* name) { return CPaintManagerUI::FindSubControlByName(m_keyboard, name); }
  CListUI& Actions() { return *static_cast<CListUI*>(Sub(L"macro_action_list")->GetInterface(L"List")); }
  int Rows() { return Actions().GetCount(); }
  std::uintmax_t FileBytes() {
    std::error_code error;
    return fs::file_size(fs::path(corvane::os::WideToUtf8(m_editor->GetMacroDir().Str())) / "g0.mac", error);
  }

private:
  fs::path m_folder;
  std::unique_ptr<corvane::sim::SimulatedMachine> m_machine;
  std::unique_ptr<CMainWnd> m_window;
  // m_keyboard and m_editor are borrowed pointers found through the window; this class never
  // deletes them, and they must not be used once m_window is reset.
  CLumoraKeyboardDevice* m_keyboard = nullptr;
  CMacroControlUI* m_editor = nullptr;
  bool m_ready = false;
};

void BM_MacroRecord_OneKeyEventAt1999Rows(benchmark::State& state) {
  // One row short of the limit, so a single recorded event brings the list to exactly
  // kMaxRecordedRows.
  MacroPage page(CMacroControlUI::kMaxRecordedRows - 1);
  corvane::ui::sdl::LowLevelKey a{};
  if (!page.Ready() || !corvane::ui::sdl::LowLevelKeyOfVirtualKey('A', &a)) return state.SkipWithError("the macro page did not open");
  page.Window().StartMacroRecord(1, kHookAppend);
  if (corvane::os::InstalledKeyboardHooks() != 1) return state.SkipWithError("the hook is not installed");
  // The recording remembers the last input for the program's life, across these runs too.
  static bool down = true;
  bool recorded = true;
  for (auto _ : state) {
    // Press and release take turns, so each event is a new input the recording takes.
    const bool taken = corvane::ui::sdl::FeedLowLevelKeyHooks(down ? WM_KEYDOWN : WM_KEYUP, a);
    state.PauseTiming();
    // Checked before the queue is pumped: the row has to be in the list by the time the feed call
    // returns. One miss keeps recorded false for the rest of the run.
    recorded = recorded && taken && page.Rows() == CMacroControlUI::kMaxRecordedRows;
    // Takes the new last row out again, untimed, so that each iteration inserts into a list of
    // 1,999 rows; otherwise the second event would meet a list already at the limit.
    page.Actions().RemoveAt(page.Rows() - 1);
    PumpThreadMessages();
    // After an odd number of iterations, say 1, the next run begins with a release. Starting each
    // run with a press would repeat the last input.
    down = !down;
    state.ResumeTiming();
  }
  page.Window().OnMacroRecordStop();
  if (!recorded) state.SkipWithError(("an event was not recorded; rows " + std::to_string(page.Rows())).c_str());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MacroRecord_OneKeyEventAt1999Rows)->Unit(benchmark::kMicrosecond);

void BM_MacroFile_Load2000Events(benchmark::State& state) {
  MacroPage page(CMacroControlUI::kMaxRecordedRows);
  if (!page.Ready()) return state.SkipWithError("the macro page did not open");
  for (auto _ : state) {
    page.Window().OnMacroSelected();
    benchmark::DoNotOptimize(page.Rows());
  }
  if (page.Rows() != CMacroControlUI::kMaxRecordedRows) state.SkipWithError("the events did not load");
  state.SetItemsProcessed(state.iterations() * CMacroControlUI::kMaxRecordedRows);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.FileBytes()));
}
BENCHMARK(BM_MacroFile_Load2000Events)->Unit(benchmark::kMillisecond);

void BM_MacroFile_Save2000Events(benchmark::State& state) {
  MacroPage page(CMacroControlUI::kMaxRecordedRows);
  if (!page.Ready()) return state.SkipWithError("the macro page did not open");
  for (auto _ : state) page.Window().SaveSelectedMacro();
  // Loads the macro again outside the timed loop, so the row count tests what the saves left
  // behind.
  page.Window().OnMacroSelected();
  if (page.Rows() != CMacroControlUI::kMaxRecordedRows) state.SkipWithError("the saved events did not load back");
  state.SetItemsProcessed(state.iterations() * CMacroControlUI::kMaxRecordedRows);
  // The size is taken after the saves, so it is that of the saved file, not of the text EventFile
  // made.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.FileBytes()));
}
BENCHMARK(BM_MacroFile_Save2000Events)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return corvane::bench::RunInPrivateHomes(argc, argv, "corvane-macro-bench", &g_root);
}
