/*
 * Runs the installer's entry point and its hidden window inside the test process and checks exit
 * codes, console commands, files and window state. The entry-point tests replace the process exit
 * with a hook that records the code and posts WM_CLOSE, so the message loop on the test thread
 * ends and the call returns. The window tests start no worker: they create the window themselves,
 * queue lambdas through a second window and pump the installer's loop until it quits. Both
 * fixtures rely on InstallerTest to reset process-wide state between tests.
 */
#include "installer/InstallerWinMain.h"

#include "installer/KestrunResources.h"
#include "installer/KestrunWindow.h"
#include "platform/os/DialogBox.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/Mutex.h"
#include "platform/os/PaintRecorder.h"
#include "platform/os/ProgramRegistry.h"
#include "platform/os/WinUser.h"
#include "sim/SimulatedMachine.h"
#include "tests/installer/InstallerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace corvane::installer::test {
namespace {

constexpr UINT kRunAction = WM_APP + 1;

// The simulated machine the installer runs on in process; the worker's end of the process
// closes the hidden window instead, which ends the test thread's message loop.
class InstallerWinMainTest : public InstallerTest {
protected:
  void SetUp() override {
    InstallerTest::SetUp();
    SetSimulatedMachine(true);
    // The hook captures this, so it must be gone before the fixture is; InstallerTest::TearDown
    // clears it. The code is stored before the post, so it is already there when the loop ends.
    os::SetExitProcessHookForTesting([this](UINT code) {
      m_exitCode = static_cast<int>(code);
      PostMessageW(FindWindowW(L"KESTRUN", nullptr), WM_CLOSE, 0, 0);
    });
  }
  void TearDown() override {
    // The machine goes first, while the device console it attached to is still installed. It is
    // null in a test that never called Machine.
    if (m_machine) m_machine->UnplugAll();
    m_machine.reset();
    InstallerTest::TearDown();
  }

  // The fixture owns the machine, so the reference holds until TearDown or another call. A failed
  // plug is an EXPECT because ASSERT cannot stand in a function that returns a value.
  sim::SimulatedMachine& Machine(std::string_view kinds) {
    m_machine = std::move(sim::SimulatedMachine::Create(kinds)).Value();
    m_machine->AttachDeviceConsole();
    EXPECT_TRUE(m_machine->PlugAll().IsOk());
    return *m_machine;
  }
  std::size_t CommandCount() const { return peers::DeviceConsole::Instance().Commands().size(); }

  // -1 means the exit hook never ran, which tells a start without a worker from a worker that
  // ended with 0. Atomic because the hook may write it on the worker's thread while the test
  // thread owns the loop.
  std::atomic<int> m_exitCode{-1};
  std::unique_ptr<sim::SimulatedMachine> m_machine;
};

TEST_F(InstallerWinMainTest, WithTheVirtualDevicePresentRunsNothingAndEndsWithZero) {
  Machine("mouse,virtualhid");
  AddDriverPackages();
  EXPECT_EQ(InstallerWinMain(nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(m_exitCode.load(), 0);
  EXPECT_EQ(CommandCount(), 0u);
}

TEST_F(InstallerWinMainTest, WithoutItInstallsBothAndTheNextRunFindsTheDevice) {
  sim::SimulatedMachine& machine = Machine("1");
  AddDriverPackages();
  EXPECT_EQ(InstallerWinMain(nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(m_exitCode.load(), 0);
  const auto commands = peers::DeviceConsole::Instance().Commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].exitCode, peers::DeviceConsole::kExitOk);
  EXPECT_EQ(commands[1].exitCode, peers::DeviceConsole::kExitOk) << "the update finds the third collection";
  EXPECT_EQ(machine.InstalledDeviceCount(), 1u);

  // Back to -1, so that a 0 below can only come from the second run. The command count is not
  // reset, so 2 means nothing was added.
  m_exitCode = -1;
  EXPECT_EQ(InstallerWinMain(nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(m_exitCode.load(), 0);
  EXPECT_EQ(CommandCount(), 2u) << "the second run counts the installed device and runs nothing";
  EXPECT_EQ(machine.InstalledDeviceCount(), 1u);
}

TEST_F(InstallerWinMainTest, EndsAtOnceWithZeroWhenTheMutexExistsOrCannotBeMade) {
  struct Row {
    const char* name;
    std::function<HANDLE()> takeName;
  };
  // Win32 named objects share one namespace: a taken mutex name still yields a handle, with
  // ERROR_ALREADY_EXISTS, while a name held by an event makes CreateMutexW return null. The two
  // rows cover both outcomes.
  const Row rows[] = {
      {"another instance holds it", [] { return CreateMutexW(nullptr, TRUE, kKestrunMutexName); }},
      {"the name is another kind of object", [] { return CreateEventW(nullptr, TRUE, FALSE, kKestrunMutexName); }},
  };
  Machine("1");
  AddDriverPackages();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HANDLE held = row.takeName();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(InstallerWinMain(nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(m_exitCode.load(), -1) << "no worker was started";
    EXPECT_EQ(CommandCount(), 0u);
    EXPECT_EQ(FindWindowW(L"KESTRUN", nullptr), nullptr);
    ReleaseMutex(held);
    // The name has to be free again, or the next row could not create its event under it.
    CloseHandle(held);
  }
}

TEST_F(InstallerWinMainTest, WithAStagingRootPutsTheRuleThereAndRemovesItWithoutCommands) {
  os::ProgramRegistry::Unregister(L"udevadm");
  std::atomic<int> udevadmRuns{0};
  (void)os::ProgramRegistry::Register(L"udevadm", [&](const std::vector<std::wstring>&, const std::wstring&) {
    ++udevadmRuns;
    return DWORD{0};
  });
  Machine("1");
  AddDriverPackages();
  WriteFile(ProgramFolder() / "70-corvane-hidraw.rules", ReadFile(KESTRUN_UDEV_RULES));
  const std::filesystem::path root = Home().Path("root");
  std::filesystem::create_directories(root);
  ::setenv("KESTRUN_ROOT", root.c_str(), 1);
  const std::filesystem::path rule = root / "etc/udev/rules.d/70-corvane-hidraw.rules";

  EXPECT_EQ(InstallerWinMain(nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(ReadFile(rule), ReadFile(KESTRUN_UDEV_RULES));
  EXPECT_EQ(CommandCount(), 2u);

  ::setenv("KESTRUN_REMOVE", "1", 1);
  m_machine->UnplugAll();  // even without the device, removal installs nothing
  EXPECT_EQ(InstallerWinMain(nullptr, nullptr, nullptr, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(rule));
  EXPECT_EQ(CommandCount(), 2u);
  EXPECT_EQ(udevadmRuns.load(), 0) << "a staging root never reloads the system's rules";
  // The handler refers to the local counter, so it must be unregistered before the counter goes
  // out of scope.
  os::ProgramRegistry::Unregister(L"udevadm");
}

// The hidden window on the test thread, driven through the installer's own message loop.
class KestrunWindowTest : public InstallerTest {
protected:
  void SetUp() override {
    InstallerTest::SetUp();
    ASSERT_NE(RegisterMainWindowClass(nullptr, L"KESTRUN"), 0);
    m_hwnd = CreateMainWindow(nullptr, L"Kestrun", L"KESTRUN");
    ASSERT_NE(m_hwnd, nullptr);
    // Runs test actions inside whatever loop is pumping, the dialog's included.
    WNDCLASSEXW actions{};
    actions.cbSize = sizeof(actions);
    actions.lpfnWndProc = &ActionProc;
    actions.lpszClassName = L"KestrunTestActions";
    RegisterClassExW(&actions);
    m_actions = CreateWindowExW(0, L"KestrunTestActions", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, this);
  }
  // Windows go before their classes, since Win32 refuses to unregister a class that still has a
  // window. The IsWindow checks cover a test that already closed the main window and a SetUp that
  // stopped early.
  void TearDown() override {
    if (IsWindow(m_actions)) DestroyWindow(m_actions);
    if (IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
    UnregisterClassW(L"KestrunTestActions", nullptr);
    UnregisterClassW(L"KESTRUN", nullptr);
    InstallerTest::TearDown();
  }

  void PostAction(std::function<void()> action) {
    m_queued.push_back(std::move(action));
    PostMessageW(m_actions, kRunAction, m_queued.size() - 1, 0);
  }
  static LRESULT ActionProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    if (message == kRunAction) {
      auto* self = reinterpret_cast<KestrunWindowTest*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      self->m_queued[wParam]();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  int RunLoop() {
    return RunMessageLoop(m_hwnd, LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(IDC_KESTRUN)));
  }

  HWND m_hwnd = nullptr;
  HWND m_actions = nullptr;
  // A deque's push_back leaves the existing elements in place, so the function being called does
  // not move; a vector could reallocate under it.
  std::deque<std::function<void()>> m_queued;  // a running action may queue more
};

struct DialogSeen {
  std::wstring title;
  std::wstring line;
  bool ownerDisabled = false;
};

std::wstring TextOf(HWND hwnd) {
  wchar_t text[128] = {};
  GetWindowTextW(hwnd, text, 128);
  return text;
}

TEST_F(KestrunWindowTest, TheAboutCommandAndItsAcceleratorOpenTheDialogUntilOkOrCancel) {
  struct Row {
    const char* name;
    MSG opener;  // sent to the main window
    UINT ender;
  };
  // Bit 29 of lParam is the flag Win32 sets while Alt is held.
  const LPARAM altDown = LPARAM{1} << 29;
  const Row rows[] = {
      {"command 104, OK", {nullptr, WM_COMMAND, IDM_ABOUT, 0, 0, {}}, IDOK},
      {"Alt+'/', Cancel", {nullptr, WM_SYSCHAR, L'/', altDown, 0, {}}, IDCANCEL},
      {"Alt+'?', OK", {nullptr, WM_SYSCHAR, L'?', altDown, 0, {}}, IDOK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<DialogSeen> seen;
    // Messages arrive in posting order: the opener starts the dialog, whose modal loop runs the
    // first action, which reads and ends it, and then the second quits with 7. If no dialog
    // opened, seen stays empty and the loop still ends.
    PostMessageW(m_hwnd, row.opener.message, row.opener.wParam, row.opener.lParam);
    PostAction([&] {
      HWND dialog = FindWindowW(nullptr, L"About");
      if (dialog == nullptr) return;
      seen = DialogSeen{TextOf(dialog), TextOf(GetDlgItem(dialog, IDC_STATIC)), !IsWindowEnabled(m_hwnd)};
      SendMessageW(dialog, WM_COMMAND, row.ender, 0);
    });
    PostAction([&] { PostQuitMessage(7); });
    EXPECT_EQ(RunLoop(), 7);
    ASSERT_TRUE(seen.has_value()) << "the dialog was open while the loop ran";
    EXPECT_EQ(seen->title, L"About");
    EXPECT_EQ(seen->line, L"Kestrun Version 1.0");
    EXPECT_TRUE(seen->ownerDisabled);
    EXPECT_EQ(FindWindowW(nullptr, L"About"), nullptr) << "ended and destroyed";
    EXPECT_TRUE(IsWindowEnabled(m_hwnd));
    // The indexes start at 0 again, and the stored lambdas refer to this row's seen.
    m_queued.clear();
  }
}

TEST_F(KestrunWindowTest, AnAltlessSlashIsNoAccelerator) {
  bool opened = false;
  PostMessageW(m_hwnd, WM_CHAR, L'/', 0);
  PostAction([&] { opened = FindWindowW(nullptr, L"About") != nullptr; });
  PostAction([&] { PostQuitMessage(7); });
  EXPECT_EQ(RunLoop(), 7);
  EXPECT_FALSE(opened);
}

TEST_F(KestrunWindowTest, ClickingOkEndsTheDialog) {
  // Neither 0 nor -1, which DialogBoxW returns on failure, nor a button's id.
  INT_PTR result = -2;
  PostAction([&] {
    // Queued before DialogBoxW, which does not return until the dialog has ended; its modal loop
    // delivers the click.
    PostAction([&] { SendMessageW(GetDlgItem(FindWindowW(nullptr, L"About"), IDOK), WM_LBUTTONUP, 0, 0); });
    result = DialogBoxW(nullptr, MAKEINTRESOURCEW(IDD_ABOUTBOX), m_hwnd, &AboutDlgProc);
    PostQuitMessage(0);
  });
  RunLoop();
  EXPECT_EQ(result, static_cast<INT_PTR>(IDOK));
}

TEST_F(KestrunWindowTest, ExitEndsTheLoopWithZero) {
  // No quit action is queued, so only the command itself can end the loop.
  PostMessageW(m_hwnd, WM_COMMAND, IDM_EXIT, 0);
  EXPECT_EQ(RunLoop(), 0);
  EXPECT_FALSE(IsWindow(m_hwnd));
}

TEST_F(KestrunWindowTest, StaysHiddenAndPaintsHelloWorldCentredOnTheTopLine) {
  EXPECT_FALSE(IsWindowVisible(m_hwnd));
  SendMessageW(m_hwnd, WM_PAINT, 0, 0);
  const auto drawn = os::PaintRecorder::LastPaint(m_hwnd);
  ASSERT_EQ(drawn.size(), 1u);
  RECT client{};
  GetClientRect(m_hwnd, &client);
  EXPECT_EQ(drawn[0].text, L"Hello World!");
  // DT_CENTER alone centres across the width; without DT_VCENTER the text stays at the top.
  EXPECT_EQ(drawn[0].format, DT_CENTER);
  EXPECT_EQ(drawn[0].rect.top, client.top);
  EXPECT_EQ(drawn[0].rect.left, client.left);
  EXPECT_EQ(drawn[0].rect.right, client.right);
}

}  // namespace
}  // namespace corvane::installer::test
