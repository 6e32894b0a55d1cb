/*
 * Runs the whole program through wWinMain inside the test process and checks its start-up, its
 * shutdown and what it leaves in the registry store. A test sets a start-up hook before that call;
 * the hook receives the main window and can pass later checks to RunOnLoop, which a timer runs
 * from the message loop. A posted WM_CLOSE is what lets wWinMain return, so a hook or step that
 * opens the window must see to it that one is posted. XDG_CONFIG_HOME selects the store, and the
 * fixture puts it back after each test. The hand-over test starts this same binary again as a
 * second process, limited to the StartupChild test.
 */
#include "shell/CMainWnd.h"
#include "shell/WinMain.h"
#include "shell/InstalledEntries.h"
#include "shell/ProgramVersion.h"
#include "tests/shell/ShellTestSupport.h"

#include "platform/os/ComInitialization.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/Event.h"
#include "platform/os/LastError.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/Registry.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WaitableObject.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/os/WindowTimers.h"
#include "platform/ui/CControlFactory.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/render/PrivateFonts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using shelltest::kChildVariable;

// One program folder (skin linked in, one font) and one runtime folder for the whole binary, so
// the instance mutex of these tests never meets another test program's.
const fs::path& ProgramFolder() {
  // The static is filled on the first call and kept for the life of the process, since mkdtemp
  // would pick a new name each time. It writes that name over the X characters in place, so the
  // pattern must be a writable string.
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "shell-XXXXXX").string();
    fs::path made = ::mkdtemp(pattern.data());
    fs::create_directory_symlink(fs::path(CORVANE_SOURCE_DIR) / "skin", made / "skin");
    fs::create_directories(made / "Font");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", made / "Font" / "Simplified_Chinese.ttf");
    // A second program folder with the skin but no Font folder, for the test that starts without
    // fonts.
    fs::create_directories(made / "nofonts");
    fs::create_directory_symlink(fs::path(CORVANE_SOURCE_DIR) / "skin", made / "nofonts" / "skin");
    return made;
  }();
  return folder;
}

class StartupTest : public ::testing::Test {
protected:
  void SetUp() override {
    shelltest::UsePrivateRuntimeFolder();
    corvane::os::ProgramPath::SetFileForTesting((ProgramFolder() / "Corvane").string());
    corvane::os::DebugOutputSink::Clear();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string because a later setenv may invalidate the pointer from getenv. An empty
    // optional keeps "not set" apart from "set to nothing", so TearDown can choose between setenv
    // and unsetenv.
    m_savedConfig = config ? std::optional<std::string>(config) : std::nullopt;
  }
  void TearDown() override {
    if (m_savedConfig) ::setenv("XDG_CONFIG_HOME", m_savedConfig->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    // The hook holds references to locals of the finished test, so it must be gone before another
    // start could call it.
    SetStartupHook(nullptr);
    corvane::os::ComInitialization::SetFailureForTesting(S_OK);
    corvane::os::ProgramPath::SetFileForTesting("");
  }

  std::optional<std::string> m_savedConfig;
};

// Runs a callback on the UI thread once the loop has delivered what start-up queued.
std::function<void()> g_onLoop;
// There is one slot for the callback, because the timer procedure is a plain function pointer and
// can capture nothing. A second call before the timer fires replaces the first callback, so steps
// are chained from inside a callback, not queued side by side.
void RunOnLoop(HWND hwnd, std::function<void()> callback) {
  g_onLoop = std::move(callback);
  SetTimer(hwnd, 4711, 10, [](HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    // The callback is moved out and the timer killed before the call, so the callback may itself
    // call RunOnLoop, as the second-instance poll does. Otherwise it would overwrite the function
    // that is still running, or have its new timer killed.
    auto callback = std::move(g_onLoop);
    g_onLoop = nullptr;
    if (callback) callback();
  });
}

// Raised by each test worker as its last act, so the count tells how many have run to their end.
std::atomic<int> g_workersEnded{0};

unsigned IdleWorker(void* arg) {
  auto* param = static_cast<WorkerThreadParam*>(arg);
  // The 30 second limit lets the thread end even if the stop event is never set.
  WaitForSingleObject(param->stopEvent, 30000);
  g_workersEnded.fetch_add(1);
  return 0;
}

// Keeps sending to the main window until stopped, so the UI side's stop wait must answer it.
unsigned SendingWorker(void* arg) {
  auto* param = static_cast<WorkerThreadParam*>(arg);
  // The 1 ms wait is both the check for the stop event and the pace of the loop: WAIT_TIMEOUT
  // means nobody has asked it to stop yet. With 30000 rounds the loop ends by itself after some 30
  // seconds of waiting.
  for (int i = 0; i < 30000 && WaitForSingleObject(param->stopEvent, 1) == WAIT_TIMEOUT; ++i) {
    SendMessageW(MainWindowHandle, WM_NULL, 0, 0);
  }
  g_workersEnded.fetch_add(1);
  return 0;
}

TEST_F(StartupTest, StartsInOrderRunsTheWindowAndStopsEveryWorkerAtShutdown) {
  // The font count belongs to the process, so the checks compare with its value before the start
  // and not with a fixed number.
  const std::size_t fontsBefore = corvane::render::PrivateFonts::ApplicationFontCount();
  g_workersEnded = 0;
  bool hookRan = false;
  bool loopRan = false;
  SetStartupHook([&](CMainWnd& window) {
    hookRan = true;
    // Fonts, COM and OLE, the instance message, the skin and the registrations come first.
    EXPECT_EQ(fontsBefore + 1, corvane::render::PrivateFonts::ApplicationFontCount());
    EXPECT_GE(corvane::os::ComInitialization::ThreadCount(), 1);
    EXPECT_NE(0u, InstanceActivateMsg);
    EXPECT_EQ(InstanceActivateMsg, corvane::os::RegisteredMessages::Find(L"Q204-1"));
    EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"软件标示：" + std::to_wstring(InstanceActivateMsg)));
    EXPECT_EQ(UpdaterProgressMsg, corvane::os::RegisteredMessages::Find(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}"));
    EXPECT_EQ(LightControlClaimMsg, corvane::os::RegisteredMessages::Find(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF16}"));
    EXPECT_EQ(LightControlStateMsg, corvane::os::RegisteredMessages::Find(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}"));
    EXPECT_TRUE(UpdaterProgressMsg < LightControlClaimMsg && LightControlClaimMsg < LightControlStateMsg);
    EXPECT_NE(nullptr, CResourceManager::GetInstance()->GetXmlPath(L"XML_MAIN"));
    EXPECT_EQ((ProgramFolder() / "skin/").wstring(), CPaintManagerUI::GetResourcePath().Str());
    int count = 0;
    const wchar_t* const* names = RegisteredControlClassNames(&count);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(CControlFactory::GetInstance()->IsRegistered(names[i])) << i;
    EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"InitWindow"));
    EXPECT_EQ(window.GetHWND(), MainWindowHandle);
    EXPECT_FALSE(window.IsInitDone());  // "windowinit" arrives from the loop

    RunOnLoop(window.GetHWND(), [&] {
      loopRan = true;
      EXPECT_TRUE(window.IsInitDone());
      EXPECT_EQ(1, window.WindowInitCount());
      EXPECT_EQ(7u, window.InterfaceRows().size());
      for (int slot = 0; slot < CMainWnd::kWorkerSlots; ++slot) EXPECT_NE(nullptr, window.StopEvent(slot)) << slot;
      EXPECT_NE(nullptr, window.WorkerThread(CMainWnd::kDeviceCaptureSlot));  // discovery runs
      EXPECT_NE(nullptr, window.WorkerThread(CMainWnd::kUpdateCheckSlot));  // the update check runs
      EXPECT_NE(nullptr, window.WorkerThread(CMainWnd::kLightSyncSlot));    // and the light sync
      // The update check already holds its slot, so a second worker is refused there. The slots
      // after it and after the light sync are free and take the two test workers, while
      // kWorkerSlots itself is one past the last valid index and is refused.
      EXPECT_FALSE(window.StartWorkerThread(CMainWnd::kUpdateCheckSlot, &IdleWorker));
      EXPECT_TRUE(window.StartWorkerThread(CMainWnd::kUpdateCheckSlot + 1, &IdleWorker));
      EXPECT_TRUE(window.StartWorkerThread(CMainWnd::kLightSyncSlot + 1, &SendingWorker));
      EXPECT_FALSE(window.StartWorkerThread(CMainWnd::kLightSyncSlot, &IdleWorker));  // slot taken
      EXPECT_FALSE(window.StartWorkerThread(CMainWnd::kWorkerSlots, &IdleWorker));
      PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
  });

  EXPECT_EQ(0, wWinMain(nullptr, nullptr, nullptr, 0));
  EXPECT_TRUE(hookRan);
  EXPECT_TRUE(loopRan);
  // Only the two accepted workers count here; a 2 shows that both had ended by the time wWinMain
  // returned.
  EXPECT_EQ(2, g_workersEnded.load());
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"同步灯光线程设定退出"));
  // The text means "timeout": no wait for a worker may have run out, even with SendingWorker
  // blocked in a send to the UI thread.
  EXPECT_FALSE(corvane::os::DebugOutputSink::Contains(L"超时"));
  EXPECT_EQ(0, corvane::os::ComInitialization::ThreadCount());
  EXPECT_EQ(fontsBefore, corvane::render::PrivateFonts::ApplicationFontCount());
  EXPECT_EQ(nullptr, MainWindowHandle);
}

TEST_F(StartupTest, FailedComInitialisationEndsWithCodeZeroBeforeAnyWindow) {
  const std::size_t fontsBefore = corvane::render::PrivateFonts::ApplicationFontCount();
  // The literal does not fit a signed HRESULT, hence the cast. Its top bit makes it a failure
  // code.
  corvane::os::ComInitialization::SetFailureForTesting(static_cast<HRESULT>(0x80004005));
  bool hookRan = false;
  SetStartupHook([&](CMainWnd&) { hookRan = true; });
  EXPECT_EQ(0, wWinMain(nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(hookRan);
  EXPECT_EQ(fontsBefore, corvane::render::PrivateFonts::ApplicationFontCount());
}

TEST_F(StartupTest, MissingFontFolderStillStarts) {
  corvane::os::ProgramPath::SetFileForTesting((ProgramFolder() / "nofonts" / "Corvane").string());
  const std::size_t fontsBefore = corvane::render::PrivateFonts::ApplicationFontCount();
  bool hookRan = false;
  SetStartupHook([&](CMainWnd& window) {
    hookRan = true;
    EXPECT_EQ(fontsBefore, corvane::render::PrivateFonts::ApplicationFontCount());
    // The message is posted, not sent, so it stays in the queue until the loop runs and the
    // start-up can finish first.
    PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(0, wWinMain(nullptr, nullptr, nullptr, 0));
  EXPECT_TRUE(hookRan);
}

// A program folder with the shipped default data, for the language list.
const fs::path& ProgramFolderWithData() {
  // Lies inside ProgramFolder() and has no Font folder, so the language tests also start without
  // private fonts.
  static const fs::path folder = [] {
    const fs::path made = ProgramFolder() / "withdata";
    fs::create_directories(made);
    fs::create_directory_symlink(fs::path(CORVANE_SOURCE_DIR) / "skin", made / "skin");
    fs::create_directory_symlink(fs::path(CORVANE_SOURCE_DIR) / "DefaultData", made / "DefaultData");
    return made;
  }();
  return folder;
}

// A registry store of its own, as on a machine where the program has never run.
void UseFreshHome(const std::string& name) {
  const fs::path config = ProgramFolder() / ("config-" + name);
  // Emptied first, so a name used twice still begins with nothing stored.
  fs::remove_all(config);
  fs::create_directories(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

// Returns nullopt for a missing key, a missing value and a text too long for the buffer alike. The
// size passed in leaves out the last character of the zeroed buffer, so the result ends in a null
// even if the stored data has none.
std::optional<std::wstring> StoredText(const wchar_t* keyPath, const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  wchar_t text[64] = {};
  DWORD size = sizeof(text) - sizeof(wchar_t);
  const LONG result = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(text);
}

// Starts the program, runs step on the loop once window-init is done, and closes it.
void RunProgramOnce(const std::function<void(CMainWnd&)>& step) {
  // The flag is set before step runs, so it tells only that the loop got there. A failed ASSERT
  // inside step returns from step alone; WM_CLOSE is still posted and the program still ends.
  bool ran = false;
  SetStartupHook([&](CMainWnd& window) {
    RunOnLoop(window.GetHWND(), [&] {
      ran = true;
      step(window);
      PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
  });
  EXPECT_EQ(0, wWinMain(nullptr, nullptr, nullptr, 0));
  EXPECT_TRUE(ran);
}

// "zh-CN" in the shipped Language.config.
constexpr int kChineseIndex = 1;

TEST_F(StartupTest, OnAFreshHomeTheChosenLanguageOutlivesARestartAndTheProgramIsAskedAbout) {
  corvane::os::ProgramPath::SetFileForTesting((ProgramFolderWithData() / "Corvane").string());
  UseFreshHome("fresh");
  const int chinese = kChineseIndex;
  // The first run starts at index 0 and is switched to 1 by the message. The second run sends
  // nothing, so finding 1 and "zh-CN" there means that the choice was read back from the store.
  RunProgramOnce([&](CMainWnd& window) {
    EXPECT_EQ(0, window.LanguageIndex());
    SendMessageW(window.GetHWND(), WM_LANGUAGE_CHANGED_MSG, static_cast<WPARAM>(chinese), 0);
    ASSERT_EQ(chinese, window.LanguageIndex());
    bool asked = false;
    for (const UpdateDeviceInfo& entry : window.TakeUpdateDeviceList()) {
      if (entry.type == 0) asked = entry.installedVersion > 0;
    }
    EXPECT_TRUE(asked) << "the update list has no row for the program itself";
  });
  // The fresh store had no such value, so the first run must have written it.
  EXPECT_EQ(std::optional<std::wstring>(ProgramVersion()), StoredText(kUninstallKeyPath, kDisplayVersionValue));
  RunProgramOnce([&](CMainWnd& window) {
    EXPECT_EQ(chinese, window.LanguageIndex());
    EXPECT_EQ(std::wstring(L"zh-CN"), CResourceManager::GetInstance()->GetLanguage());
  });
}

TEST_F(StartupTest, WhatTheStoreAlreadyHoldsIsKept) {
  corvane::os::ProgramPath::SetFileForTesting((ProgramFolderWithData() / "Corvane").string());
  UseFreshHome("kept");
  ASSERT_TRUE(corvane::os::Registry::CreateKey(kUninstallKeyPath).IsOk());
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKeyPath, 0, KEY_ALL_ACCESS, &key));
  // Written before the first start and without the writer mark, so the program must treat the
  // entry as somebody else's and leave it alone. The size of a REG_SZ is in bytes and includes the
  // null: 7 characters for "999.01".
  const std::wstring installed = L"999.01";
  RegSetValueExW(key, kDisplayVersionValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(installed.c_str()),
                 static_cast<DWORD>((installed.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  RunProgramOnce([](CMainWnd&) {});
  EXPECT_EQ(std::optional<std::wstring>(installed), StoredText(kUninstallKeyPath, kDisplayVersionValue));
  EXPECT_TRUE(StoredText(kSettingsKeyPath, L"LANGUAGE").has_value());
}

// Opens the key but does not create it, so the program must have run once in this store. A failed
// ASSERT leaves only this helper, and the calling test goes on.
void SetStoredText(const wchar_t* keyPath, const wchar_t* name, const std::wstring& text) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS, &key));
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
  RegCloseKey(key);
}

// The entry the program made itself is marked, so a newer build that starts brings it up to date.
TEST_F(StartupTest, TheVersionTheProgramWroteFollowsTheBuildThatRuns) {
  corvane::os::ProgramPath::SetFileForTesting((ProgramFolderWithData() / "Corvane").string());
  UseFreshHome("upgraded");
  RunProgramOnce([](CMainWnd&) {});
  // The rest depends on this mark: it is what sets this entry apart from the one in the test
  // above, which a start must not change.
  ASSERT_EQ(std::optional<std::wstring>(kVersionWriterName), StoredText(kUninstallKeyPath, kVersionWriterValue));
  // As an older build left it.
  SetStoredText(kUninstallKeyPath, kDisplayVersionValue, L"0.01");
  // The update check asks about the build that runs: "1000.02" is asked about as 100002.
  std::wstring digits = ProgramVersion();
  std::erase(digits, L'.');
  const std::int32_t running = std::stoi(digits);
  // Stays 0 if the list has no row of type 0, so a missing row fails the comparison below as well.
  std::int32_t asked = 0;
  RunProgramOnce([&](CMainWnd& window) {
    for (const UpdateDeviceInfo& entry : window.TakeUpdateDeviceList()) {
      if (entry.type == 0) asked = entry.installedVersion;
    }
  });
  EXPECT_EQ(running, asked);
  EXPECT_EQ(std::optional<std::wstring>(ProgramVersion()), StoredText(kUninstallKeyPath, kDisplayVersionValue));
  EXPECT_EQ(std::optional<std::wstring>(kVersionWriterName), StoredText(kUninstallKeyPath, kVersionWriterValue));
}

// The strings and both arrays are built before the fork, because the program's worker threads are
// running and a forked child may then make only async-signal-safe calls until it execs. The arrays
// hold pointers into the local strings, which live until execve has copied them.
pid_t SpawnSecondInstance() {
  std::string filter = "--gtest_filter=StartupChild.*";
  std::string variable = std::string(kChildVariable) + "=1";
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(variable.data());
  env.push_back(nullptr);
  char exe[] = "/proc/self/exe";
  char* argv[] = {exe, filter.data(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    execve(exe, argv, env.data());
    // Reached only if execve fails. _exit skips the exit handlers and buffered output copied from
    // the parent, and 127 fails the exit status check in the test.
    _exit(127);
  }
  return pid;
}

TEST_F(StartupTest, SecondInstanceHandsOverAndTheFirstShowsItself) {
  pid_t child = -1;
  int status = -1;
  bool childExited = false;
  bool shown = false;
  // Real time across processes: a generous bound that only stops a broken test from hanging.
  const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Each round looks once and books the next through RunOnLoop instead of looping here, so the
  // message loop keeps running and can receive the second process's broadcast. The lambda refers
  // to itself and to the test's locals, which outlive the wWinMain call.
  std::function<void(HWND)> poll = [&](HWND hwnd) {
    // With WNOHANG the call returns 0 while the child runs and its pid once it has ended. The flag
    // is tested first, because a child that has been collected cannot be waited for again.
    if (!childExited && waitpid(child, &status, WNOHANG) == child) childExited = true;
    // The hand-over broadcast carries lParam 1; discovery's first pass also shows the window,
    // with lParam 0, so only the former counts here.
    shown = IsWindowVisible(hwnd) != FALSE &&
            corvane::os::DebugOutputSink::Contains(L"软件标示 " + std::to_wstring(InstanceActivateMsg) + L"，0d1d");
    // Running out of time closes the window too; the flags then stay false and the checks at the
    // end fail.
    if ((childExited && shown) || std::chrono::steady_clock::now() > giveUpAt) {
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
      return;
    }
    RunOnLoop(hwnd, [&poll, hwnd] { poll(hwnd); });
  };
  SetStartupHook([&](CMainWnd& window) {
    HWND hwnd = window.GetHWND();
    // The window handle is a local of the hook, gone when the timer fires, so it is copied; the
    // other names live in the test body and are captured by reference.
    RunOnLoop(hwnd, [&, hwnd] {
      EXPECT_TRUE(window.IsInitDone());  // the window-init step hid the window
      child = SpawnSecondInstance();
      poll(hwnd);
    });
  });
  EXPECT_EQ(0, wWinMain(nullptr, nullptr, nullptr, 0));
  // The check for a positive pid matters, as kill with -1 would signal every process this user may
  // signal. The wait after it collects the killed child, and childExited stays false so that the
  // test still fails.
  if (!childExited && child > 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(childExited);
  // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first. The child's
  // test run ends with a code other than 0 when one of its checks fails.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second instance's checks failed";
  EXPECT_TRUE(shown);
}

// The second process of the test above; skipped unless started by it.
TEST(StartupChild, FindsTheMutexTakenBroadcastsAndEndsWithoutAWindow) {
  // Without a first instance to hand over to, wWinMain would open the window, and this hook posts
  // no WM_CLOSE to end it.
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs only as the second instance";
  shelltest::UsePrivateRuntimeFolder();
  // After execve the statics start afresh, so this process makes a program folder of its own.
  corvane::os::ProgramPath::SetFileForTesting((ProgramFolder() / "Corvane").string());
  bool hookRan = false;
  SetStartupHook([&](CMainWnd&) { hookRan = true; });
  EXPECT_EQ(0, wWinMain(nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(hookRan);
  EXPECT_EQ(0, corvane::os::ComInitialization::ThreadCount());
}

}  // namespace
