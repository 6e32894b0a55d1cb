#include "shell/CMainWnd.h"
#include "shell/CSetWnd.h"
#include "shell/WinMain.h"
#include "tests/shell/RealSkinWindowTest.h"

#include "device/DeviceKind.h"
#include "editors/CDeviceOptionUI.h"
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
#include <fstream>
#include <memory>
#include <vector>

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
HANDLE g_neverSet = nullptr;

// Marks the worker ended however its body is left, by return or by unwinding.
struct EndMark {
  ~EndMark() { g_stubbornEnded.store(true); }
};

// Ignores its stop event, sitting in a wait of the layer that nothing ends.
unsigned StubbornWaitingWorker(void*) {
  EndMark mark;
  (void)WaitForSingleObject(g_neverSet, 30000);
  return 0;
}

// Ignores its stop event outside any wait of the layer until the test lets it go.
unsigned StubbornBusyWorker(void*) {
  EndMark mark;
  for (int i = 0; i < 30000 && !g_release.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

TEST_F(CMainWndTest, AWorkerThatOverrunsItsStopWaitIsUnwoundAndHasEndedWhenTheStopReturns) {
  g_stubbornEnded = false;
  g_neverSet = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(m_window->StartWorkerThread(CMainWnd::kUpdateCheckSlot, &StubbornWaitingWorker));
  HANDLE thread = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), m_window->WorkerThread(CMainWnd::kUpdateCheckSlot),
                              GetCurrentProcess(), &thread, 0, FALSE, DUPLICATE_SAME_ACCESS));
  m_window->StopWorkerThreads();
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"所有对象处于非激发状态，超时"));
  EXPECT_EQ(nullptr, m_window->WorkerThread(CMainWnd::kUpdateCheckSlot));
  // Nothing the worker uses may go before it has ended.
  EXPECT_TRUE(g_stubbornEnded.load());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 0));
  CloseHandle(thread);
  CloseHandle(g_neverSet);
}

TEST_F(CMainWndTest, TheStopWaitsForAWorkerBusyOutsideTheLayerAndSaysSoEachSecond) {
  g_release = false;
  g_stubbornEnded = false;
  ASSERT_TRUE(m_window->StartWorkerThread(CMainWnd::kUpdateCheckSlot, &StubbornBusyWorker));
  std::atomic<bool> sawOverrunLine{false};
  std::thread releaser([&] {
    for (int i = 0; i < 30000 && !corvane::os::DebugOutputSink::Contains(L"still ending after 1 s"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sawOverrunLine = corvane::os::DebugOutputSink::Contains(L"still ending after 1 s");
    g_release = true;
  });
  m_window->StopWorkerThreads();
  const bool endedAtReturn = g_stubbornEnded.load();
  g_release = true;
  releaser.join();
  EXPECT_TRUE(sawOverrunLine.load());
  EXPECT_TRUE(endedAtReturn) << "the stop returned while the worker still ran";
}

TEST_F(CMainWndTest, TheStopEventsAreClosedWithTheWindow) {
  std::vector<HANDLE> events;
  for (int slot = 0; slot < CMainWnd::kWorkerSlots; ++slot) {
    ASSERT_NE(nullptr, m_window->StopEvent(slot));
    events.push_back(m_window->StopEvent(slot));
  }
  DestroyWindow(Hwnd());
  m_window.reset();
  for (HANDLE event : events) {
    EXPECT_EQ(nullptr, corvane::os::HandleTable::Instance().LookupAs<corvane::os::Event>(
                           event, corvane::os::ObjectType::Event).Get());
  }
}

// With the program's own language list beside it.
class CMainWndLanguagesTest : public CMainWndTest {
protected:
  void PrepareProgramFolder() override {
    fs::create_directory_symlink(fs::path(CORVANE_SOURCE_DIR) / "DefaultData", m_folder / "DefaultData");
  }
};

TEST_F(CMainWndLanguagesTest, DeviceBarTooltipsShowTheDeviceNameInEveryLanguage) {
  struct Row {
    int language;
    const wchar_t* keyboard;
  };
  for (const Row& row : {Row{0, L"Keyboard"}, Row{1, L"键盘"}}) {
    SCOPED_TRACE(row.language);
    m_window->ApplyLanguage(row.language);
    ASSERT_GT(m_window->DeviceItemCount(), 0);
    for (int item = 0; item < m_window->DeviceItemCount(); ++item) {
      CControlUI* select = CPaintManagerUI::FindSubControlByName(m_window->DeviceItem(item), L"device_select");
      ASSERT_NE(nullptr, select);
      const std::wstring tip = select->GetToolTip().Str();
      EXPECT_FALSE(tip.empty());
      EXPECT_EQ(std::wstring::npos, tip.find(L"_text")) << "a text id shown as the tooltip";
      if (m_window->DeviceItem(item)->GetDeviceKind() == DeviceKind::kKeyboard) {
        EXPECT_EQ(row.keyboard, tip);
      }
    }
  }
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

// A data folder that cannot exist (a file stands where its parent should be): no path at all,
// said on the debugger output, and no "Q204-1" made relative to the working folder.
TEST(CMainWndPaths, WithoutALocalDataFolderThereIsNoUserDataPath) {
  const char* before = std::getenv("XDG_DATA_HOME");
  const std::string saved = before != nullptr ? before : "";
  const fs::path folder = fs::temp_directory_path() / "no-data-folder";
  fs::create_directories(folder);
  std::ofstream(folder / "blocker") << "x";
  ::setenv("XDG_DATA_HOME", (folder / "blocker" / "data").c_str(), 1);
  const bool workingCopyBefore = fs::exists(fs::current_path() / "Q204-1");
  corvane::os::DebugOutputSink::Clear();

  const std::wstring path = CMainWnd::GetUserDataPath();
  const std::wstring updateTime = CSetWnd::UpdateTimePath();

  if (before != nullptr) {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  EXPECT_TRUE(path.empty()) << "a relative or rootless path";
  EXPECT_TRUE(updateTime.empty()) << "the update date would be kept beside the working folder";
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"no local application data folder"));
  EXPECT_EQ(fs::exists(fs::current_path() / "Q204-1"), workingCopyBefore);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace

namespace {

// Without a tray the dispatch minimises instead of hiding; either way the base never closes it.
TEST_F(CMainWndTest, TheCloseButtonActsOnceAndNeverClosesThroughTheBaseMap) {
  ::KillTimer(Hwnd(), CMainWnd::kTimerApplyDpi);
  for (const wchar_t* virtualWnd : {L"", L"mainpage"}) {
    SCOPED_TRACE(virtualWnd);
    m_window->ShowAndActivate();
    ::ShowWindow(Hwnd(), SW_RESTORE);
    CControlUI* close = m_window->GetPaintManager().FindControl(L"closebtn");
    ASSERT_NE(nullptr, close);
    close->SetVirtualWnd(virtualWnd);
    m_window->GetPaintManager().SendNotify(close, L"click");
    RunUntilIdle();
    EXPECT_TRUE(IsIconic(Hwnd()));  // minimised by the dispatch
    EXPECT_TRUE(IsWindow(Hwnd()));  // the base's click entry would have closed it
  }
}

}  // namespace
