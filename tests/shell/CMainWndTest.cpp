#include "shell/CMainWnd.h"
#include "shell/WinMain.h"
#include "tests/shell/RealSkinWindowTest.h"

#include "platform/os/DebugOutputSink.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/SystemMetrics.h"
#include "platform/os/WindowTimers.h"
#include "platform/os/WaitableObject.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CResourceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// A main window made the way start-up makes it, with the loop run by hand; discovery would show
// the window after its first pass, so these tests end it and drive the window themselves.
class CMainWndTest : public shelltest::RealSkinWindowTest {
protected:
  void SetUp() override {
    RealSkinWindowTest::SetUp();
    if (HasFatalFailure()) return;
    StopDiscovery();
  }
};

TEST_F(CMainWndTest, WindowInitRunsOnceAndLeavesTheWindowHidden) {
  EXPECT_EQ(1, m_window->WindowInitCount());
  // A repeated "windowinit" builds nothing twice.
  m_window->GetPaintManager().SendNotify(m_window->GetPaintManager().GetRoot(), L"windowinit");
  EXPECT_EQ(1, m_window->WindowInitCount());
  EXPECT_FALSE(IsWindowVisible(Hwnd()));
  EXPECT_EQ(Hwnd(), MainWindowHandle);
  EXPECT_EQ(corvane::os::SystemMetrics::kDefaultWidth, ScreenWidth);
  EXPECT_EQ(corvane::os::SystemMetrics::kDefaultHeight, ScreenHeight);
  EXPECT_EQ(0, m_window->LanguageIndex());  // applied at window init
}

TEST(CMainWnd, DpiFollowsTheMonitorSize) {
  const struct {
    int width, height, dpi;
  } cases[] = {{1500, 960, 96}, {1501, 961, 144}, {1501, 960, 96}, {1500, 961, 96}, {1920, 1080, 144}, {1280, 720, 96}};
  for (const auto& c : cases) EXPECT_EQ(c.dpi, CMainWnd::DpiForMonitor(c.width, c.height)) << c.width << "x" << c.height;
}

TEST_F(CMainWndTest, ApplyWindowDpiKeepsAVisibleWindowVisibleAndCentred) {
  ASSERT_TRUE(corvane::os::SystemMetrics::SetScreenSize(1280, 720));
  m_window->ShowAndActivate();
  ASSERT_TRUE(IsWindowVisible(Hwnd()));
  m_window->ApplyWindowDpi();
  EXPECT_EQ(96, m_window->Dpi());
  EXPECT_TRUE(IsWindowVisible(Hwnd()));
  RECT rc{};
  GetWindowRect(Hwnd(), &rc);
  EXPECT_EQ(1000, rc.right - rc.left);
  EXPECT_EQ(640, rc.bottom - rc.top);
  EXPECT_EQ((1280 - 1000) / 2, rc.left);
}

TEST_F(CMainWndTest, OnALargeScreenTheFittedSizeGrowsWithTheDpi) {
  ASSERT_TRUE(corvane::os::SystemMetrics::SetScreenSize(1920, 1080));
  m_window->ShowAndActivate();
  m_window->ApplyWindowDpi();
  EXPECT_EQ(144, m_window->Dpi());
  RECT rc{};
  GetWindowRect(Hwnd(), &rc);
  EXPECT_EQ(1500, rc.right - rc.left);  // 1000 x 640 in 96-DPI units
  EXPECT_EQ(960, rc.bottom - rc.top);
  EXPECT_EQ((1920 - 1500) / 2, rc.left);
  CPaintManagerUI::SetAllDPI(96);
}

TEST_F(CMainWndTest, ApplyWindowDpiLeavesAHiddenOrMinimisedWindowHidden) {
  ASSERT_TRUE(corvane::os::SystemMetrics::SetScreenSize(2560, 1440));
  m_window->ApplyWindowDpi();
  EXPECT_EQ(144, m_window->Dpi());
  EXPECT_FALSE(IsWindowVisible(Hwnd()));
  m_window->ShowAndActivate();
  ShowWindow(Hwnd(), SW_MINIMIZE);
  m_window->ApplyWindowDpi();
  EXPECT_FALSE(IsWindowVisible(Hwnd()));
  CPaintManagerUI::SetAllDPI(96);
}

TEST_F(CMainWndTest, InstanceActivationShowsTheWindow) {
  ASSERT_FALSE(IsWindowVisible(Hwnd()));
  PostMessageW(Hwnd(), InstanceActivateMsg, 0, 1);
  RunUntilIdle();
  EXPECT_TRUE(IsWindowVisible(Hwnd()));
}

// Tests run without a session bus, so there is no tray to come back from.
TEST_F(CMainWndTest, WithoutATrayTheCloseButtonMinimisesTheWindowAndSaysWhy) {
  // The start-up fit would hide a minimised window; on a slow machine it could fire meanwhile.
  ::KillTimer(Hwnd(), CMainWnd::kTimerApplyDpi);
  m_window->ShowAndActivate();
  CControlUI* close = m_window->GetPaintManager().FindControl(L"closebtn");
  ASSERT_NE(nullptr, close);
  corvane::os::DebugOutputSink::Clear();
  m_window->GetPaintManager().SendNotify(close, L"click");
  RunUntilIdle();
  EXPECT_TRUE(IsWindow(Hwnd()));
  EXPECT_TRUE(IsWindowVisible(Hwnd()));
  EXPECT_TRUE(IsIconic(Hwnd()));
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"closebtn: the window is minimised, not hidden: no session bus"));
}

std::atomic<bool> g_release{false};
std::atomic<bool> g_stubbornEnded{false};

// Ignores its stop event until the test lets it go.
unsigned StubbornWorker(void*) {
  for (int i = 0; i < 30000 && !g_release.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_stubbornEnded = true;
  return 0;
}

TEST_F(CMainWndTest, AWorkerThatDoesNotStopInTimeIsReportedAndLeftToEndOnItsOwn) {
  g_release = false;
  g_stubbornEnded = false;
  ASSERT_TRUE(m_window->StartWorkerThread(CMainWnd::kUpdateCheckSlot, &StubbornWorker));
  HANDLE thread = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), m_window->WorkerThread(CMainWnd::kUpdateCheckSlot),
                              GetCurrentProcess(), &thread, 0, FALSE, DUPLICATE_SAME_ACCESS));
  m_window->StopWorkerThreads();
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"所有对象处于非激发状态，超时"));
  EXPECT_EQ(nullptr, m_window->WorkerThread(CMainWnd::kUpdateCheckSlot));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_window->StopEvent(CMainWnd::kUpdateCheckSlot), 0));
  // Not killed: it runs on and ends by itself.
  EXPECT_FALSE(g_stubbornEnded.load());
  g_release = true;
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
  EXPECT_TRUE(g_stubbornEnded.load());
  CloseHandle(thread);
}

TEST(CMainWndPaths, UserDataFolderIsCreatedOnceAndDefaultDataIsBesideTheProgram) {
  const std::wstring first = CMainWnd::GetUserDataPath();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(L"Q204-1/", first.substr(first.size() - 7));
  EXPECT_TRUE(fs::is_directory(fs::path(first)));
  EXPECT_EQ(first, CMainWnd::GetUserDataPath());
  const std::wstring data = CMainWnd::GetDefaultDataPath();
  EXPECT_EQ(CPaintManagerUI::GetInstancePath().Str() + L"DefaultData/", data);
}

}  // namespace

namespace {

TEST_F(CMainWndTest, ClicksInTheMainPageVirtualWindowAreSwallowed) {
  m_window->ShowAndActivate();
  CControlUI* close = m_window->GetPaintManager().FindControl(L"closebtn");
  ASSERT_NE(nullptr, close);
  close->SetVirtualWnd(L"mainpage");
  m_window->GetPaintManager().SendNotify(close, L"click");
  RunUntilIdle();
  EXPECT_TRUE(IsWindowVisible(Hwnd()));  // the close button's hiding did not run
}

}  // namespace
