/*
 * Exercises the mouse hook library through InstallHook, UnInstallHook and the HookLibrary
 * singleton behind them. A test hooks a window, feeds a mouse event, and compares the returned
 * Report with the messages the window recorded. The mode given to InstallHook picks which
 * registered message carries the event, or none at all. The hooked window and the call log are
 * shared by the whole process, so the fixture installs the library before each test and removes it
 * afterwards.
 */
#include "platform/peers/HookLibrary.h"

#include "platform/os/LastError.h"
#include "platform/os/LowLevelMouseFeed.h"
#include "platform/os/ModuleRegistry.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/WindowMessages.h"
#include "tests/platform/os/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace corvane::peers {
namespace {

// Holds the record by value, so a test can still look at it when the sender's call, and the
// pointer passed with it, are gone.
struct Received {
  UINT message = 0;
  WPARAM wParam = 0;
  MOUSEHOOKSTRUCTEX record{};
};

class HookLibraryTest : public ::testing::Test {
protected:
  HookLibraryTest() : m_window([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    // Registered messages are numbered from 0xC000 up. Ordinary window traffic lies below that and
    // must leave here, before lParam is taken for a record pointer.
    if (message < 0xC000) return std::nullopt;
    std::lock_guard lock(m_mutex);
    // The record is read during the call, as the macro editor does.
    m_received.push_back({message, wParam, *reinterpret_cast<const MOUSEHOOKSTRUCTEX*>(lParam)});
    return 0;
  }) {
    InstallHookLibrary();
    m_window.Create();
  }
  // Some tests have already removed the library when this runs, so a second removal has to do no
  // harm.
  ~HookLibraryTest() override { UninstallHookLibrary(); }

  // Swaps in an empty list under the lock, so a call returns only what arrived since the last one.
  // The mode loop relies on that to judge each row alone.
  std::vector<Received> TakeReceived() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_received, {});
  }

  std::mutex m_mutex;
  std::vector<Received> m_received;
  // Declared last, so the mutex and the list its callback uses exist before the window and outlive
  // it.
  os::test::TestWindow m_window;
};

MOUSEHOOKSTRUCTEX Record(LONG x, LONG y, DWORD mouseData = 0) {
  MOUSEHOOKSTRUCTEX r{};
  r.pt = {x, y};
  r.mouseData = mouseData;
  return r;
}

TEST_F(HookLibraryTest, ModesReportWithTheirMessage) {
  struct Row {
    int mode;
    const wchar_t* message;  // null: the mode reports nothing
  } rows[] = {{4, L"WM_HOOK_KEY_MSMACRO_MSG"},         {8, L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG"},
              {16, L"WM_HOOK_KEY_MSMACROLATER_MSG"},   {32, L"WM_HOOK_KEY_MSMACROSINGLE_MSG"},
              {1, nullptr},                            {64, nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    // Each round hooks again without unhooking, so a new InstallHook must replace the mode of the
    // one before. Modes 1 and 64 still return 1: the install succeeds although they have no
    // message.
    ASSERT_EQ(InstallHook(m_window.Hwnd(), row.mode), 1);
    HookLibrary::Report report = HookLibrary::Instance().ReportMouseEvent(WM_LBUTTONDOWN, Record(10, 20));
    std::vector<Received> received = TakeReceived();
    if (row.message == nullptr) {
      EXPECT_EQ(report, HookLibrary::Report::NoMessage);
      EXPECT_TRUE(received.empty());
      continue;
    }
    EXPECT_EQ(report, HookLibrary::Report::Delivered);
    ASSERT_EQ(received.size(), 1u);
    // Windows gives the same number for the same string, so the test can look up the expected
    // message by itself.
    EXPECT_EQ(received[0].message, RegisterWindowMessageW(row.message));
    EXPECT_EQ(received[0].wParam, WM_LBUTTONDOWN);
    EXPECT_EQ(received[0].record.pt.x, 10);
    EXPECT_EQ(received[0].record.pt.y, 20);
  }
}

TEST_F(HookLibraryTest, SideButtonNumberTravelsInTheMouseData) {
  ASSERT_EQ(InstallHook(m_window.Hwnd(), 4), 1);
  ASSERT_EQ(HookLibrary::Instance().ReportMouseEvent(WM_XBUTTONDOWN, Record(1, 2, 0x00020000)),
            HookLibrary::Report::Delivered);
  std::vector<Received> received = TakeReceived();
  ASSERT_EQ(received.size(), 1u);
  // The sixth 32-bit field, as the editor reads it.
  std::uint32_t words[6];
  // Word 5 starts at byte 20, so the fields before mouseData must fill exactly five 32-bit words.
  // 0x00020000 >> 16 is 2, the second side button.
  std::memcpy(words, &received[0].record, sizeof(words));
  EXPECT_EQ(words[5] >> 16, 2u);
}

TEST_F(HookLibraryTest, UninstallEndsTheReports) {
  EXPECT_EQ(UnInstallHook(nullptr), 0);  // nothing installed yet
  ASSERT_EQ(InstallHook(m_window.Hwnd(), 4), 1);
  EXPECT_EQ(UnInstallHook(m_window.Hwnd()), 1);
  EXPECT_EQ(HookLibrary::Instance().ReportMouseEvent(WM_LBUTTONUP, Record(0, 0)), HookLibrary::Report::NotHooked);
  EXPECT_TRUE(TakeReceived().empty());
  ASSERT_EQ(InstallHook(m_window.Hwnd(), 8), 1);
  EXPECT_EQ(UnInstallHook(nullptr), 1);  // a null window removes whichever hook is in force
  EXPECT_EQ(HookLibrary::Instance().HookedWindow(), nullptr);
  // The five are the refused uninstall, then install, uninstall, install, uninstall. Refused calls
  // are logged too, and the log has to start empty in each test.
  ASSERT_EQ(HookLibrary::Instance().Calls().size(), 5u);
  EXPECT_EQ(HookLibrary::Instance().Calls()[0].kind, HookLibrary::Call::Kind::Uninstall);
  EXPECT_EQ(HookLibrary::Instance().Calls()[0].result, 0);
}

TEST_F(HookLibraryTest, BadInputIsRefused) {
  EXPECT_EQ(InstallHook(nullptr, 4), 0);
  EXPECT_EQ(InstallHook(os::HwndFromValue(0x7FFF0), 4), 0);  // no such window
  ASSERT_EQ(InstallHook(m_window.Hwnd(), 4), 1);
  // A hook is in force, so the message number alone causes the refusal: WM_KEYDOWN lies below the
  // mouse range and WM_MOUSELAST + 1 just above it.
  EXPECT_EQ(HookLibrary::Instance().ReportMouseEvent(WM_KEYDOWN, Record(0, 0)), HookLibrary::Report::Refused);
  EXPECT_EQ(HookLibrary::Instance().ReportMouseEvent(WM_MOUSELAST + 1, Record(0, 0)), HookLibrary::Report::Refused);
  EXPECT_TRUE(TakeReceived().empty());
  // A hook whose window is gone reports nothing and is dropped.
  DestroyWindow(m_window.Hwnd());
  EXPECT_EQ(HookLibrary::Instance().ReportMouseEvent(WM_LBUTTONDOWN, Record(0, 0)), HookLibrary::Report::Failed);
  EXPECT_EQ(HookLibrary::Instance().HookedWindow(), nullptr);
}

TEST_F(HookLibraryTest, ReportsCrossToTheWindowsThread) {
  std::atomic<int> seen{0};
  // Declared after the counter its callback captures by reference, so it is destroyed first.
  os::test::UiThread ui([&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message == RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACRO_MSG") && wParam == WM_RBUTTONUP &&
        reinterpret_cast<const MOUSEHOOKSTRUCTEX*>(lParam)->pt.x == 7)
      seen.fetch_add(1);
    return std::nullopt;
  });
  ASSERT_EQ(InstallHook(ui.Hwnd(), 4), 1);
  EXPECT_EQ(HookLibrary::Instance().ReportMouseEvent(WM_RBUTTONUP, Record(7, 0)), HookLibrary::Report::Delivered);
  // Read without waiting: Delivered has to mean that the other thread's window procedure has
  // already run.
  EXPECT_EQ(seen.load(), 1);
}

TEST_F(HookLibraryTest, TheMouseFeedReportsToTheHookedWindowOnlyWhileTheLibraryIsThere) {
  os::LowLevelMouseEvent event;
  // A negative x, as on a monitor left of the primary one, shows up a coordinate that loses its
  // sign on the way.
  event.pt = {-30, 1200};
  event.window = m_window.Hwnd();
  event.mouseData = 0x00010000;
  EXPECT_TRUE(os::FeedLowLevelMouse(WM_XBUTTONUP, event));  // the library watches, nothing hooked yet
  EXPECT_TRUE(TakeReceived().empty());
  ASSERT_EQ(InstallHook(m_window.Hwnd(), 16), 1);
  EXPECT_TRUE(os::FeedLowLevelMouse(WM_XBUTTONUP, event));
  std::vector<Received> received = TakeReceived();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, RegisterWindowMessageW(L"WM_HOOK_KEY_MSMACROLATER_MSG"));
  EXPECT_EQ(received[0].wParam, WM_XBUTTONUP);
  EXPECT_EQ(received[0].record.pt.x, -30);
  EXPECT_EQ(received[0].record.pt.y, 1200);
  EXPECT_EQ(received[0].record.mouseData, 0x00010000u);
  EXPECT_EQ(received[0].record.hwnd, static_cast<std::uint32_t>(os::HwndValue(m_window.Hwnd())));
  UninstallHookLibrary();
  // The same event gave true before anything was hooked. The result follows the presence of the
  // library, not of a hooked window.
  EXPECT_FALSE(os::FeedLowLevelMouse(WM_XBUTTONUP, event));
  EXPECT_TRUE(TakeReceived().empty());
}

TEST_F(HookLibraryTest, AbsentLibraryHooksNothing) {
  HMODULE module = LoadLibraryW(L"HookDLL.dll");
  ASSERT_NE(module, nullptr);
  auto install = reinterpret_cast<int (*)(HWND, int)>(GetProcAddress(module, "InstallHook"));
  ASSERT_NE(install, nullptr);
  EXPECT_NE(GetProcAddress(module, "UnInstallHook"), nullptr);
  EXPECT_EQ(install(m_window.Hwnd(), 4), 1);
  FreeLibrary(module);

  UninstallHookLibrary();
  EXPECT_EQ(LoadLibraryW(L"HookDLL.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(InstallHook(m_window.Hwnd(), 4), 0);
  // The hook made through the bound pointer went with the library, and the refused InstallHook put
  // none in its place.
  EXPECT_EQ(HookLibrary::Instance().ReportMouseEvent(WM_LBUTTONDOWN, Record(0, 0)), HookLibrary::Report::NotHooked);
}

}  // namespace
}  // namespace corvane::peers
