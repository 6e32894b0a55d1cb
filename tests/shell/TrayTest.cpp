/*
 * Drives the main window through its tray icon's messages and checks what becomes of the window,
 * the tray menu and the workers. A left click is posted through the icon and handled when the
 * queue is run; a right click only arms a timer, whose message the fixture then sends itself, so
 * no test waits for it. Menu choices arrive either as real pointer messages on the menu window or
 * as a posted command record, and "exit" has to lead to a quit code of 0. The menu's position
 * beside the taskbar is checked by a direct call.
 */
#include "shell/CMainWnd.h"
#include "shell/WinMain.h"
#include "tests/shell/RealSkinWindowTest.h"

#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/Event.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/SentMessage.h"
#include "platform/os/SystemMetrics.h"
#include "platform/os/WaitableObject.h"
#include "platform/os/WindowClass.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/os/WindowTimers.h"
#include "platform/ui/CMenuWnd.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CResourceManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {


constexpr UINT kIconId = 107;

// "EXIT" and "exit" differ in case alone, which lets a test show that the name is matched exactly.
// "setwnd_menu" also serves to recognise the menu among the open paint managers.
const char* const kTrayMenu = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="140,90"><VerticalLayout>
  <MenuElement name="setwnd_menu" height="30"/>
  <MenuElement name="EXIT" height="30"/>
  <MenuElement name="exit" height="30"/>
</VerticalLayout></Window>)";

// The skin with a tray menu of the test's own; every other file is the real one.
class TrayTest : public shelltest::RealSkinWindowTest {
protected:
  void PrepareProgramFolder() override { shelltest::ReplaceFile(m_folder / "skin" / "menu.xml", kTrayMenu); }
  void SetUp() override {
    RealSkinWindowTest::SetUp();
    // A fatal assertion in the base set-up returns from that function alone, so it has to be asked
    // for here before the window is used.
    if (HasFatalFailure()) return;
    SettleFirstDiscoveryPass();
  }

  // The tray menu's paint manager, once the right click's delayed timer has fired.
  CPaintManagerUI* OpenTrayMenu() {
    const int before = CMenuWnd::OpenMenuCount();
    SendMessageW(Hwnd(), WM_TRAY_NOTIFY_MSG, kIconId, WM_RBUTTONUP);
    EXPECT_EQ(before, CMenuWnd::OpenMenuCount());  // not inside the click itself
    // Success proves that the click armed the timer, and removing it keeps it from firing a second
    // time after the message sent by hand below.
    EXPECT_TRUE(::KillTimer(Hwnd(), CMainWnd::kTimerTrayMenu));
    SendMessageW(Hwnd(), WM_TIMER, CMainWnd::kTimerTrayMenu, 0);
    for (CPaintManagerUI* manager : CPaintManagerUI::GetManagers()) {
      if (manager->FindControl(L"setwnd_menu") != nullptr) return manager;
    }
    return nullptr;
  }
  // Clicks a menu item the way the pointer would.
  static void ClickItem(CPaintManagerUI& menu, const wchar_t* name) {
    CControlUI* item = menu.FindControl(name);
    // A failed assertion leaves just this helper; the calling test goes on.
    ASSERT_NE(nullptr, item);
    menu.UpdateLayout();
    const RECT rc = item->GetPos();
    // The middle of the item: one laid out at 0, 0, 140, 30 is clicked at (70, 15). The layout is
    // brought up to date first, because the position is read from it.
    const LPARAM at = MAKELPARAM(static_cast<WORD>((rc.left + rc.right) / 2), static_cast<WORD>((rc.top + rc.bottom) / 2));
    const HWND hwnd = menu.GetPaintWindow();
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, at);
    SendMessageW(hwnd, WM_LBUTTONDOWN, 0x0001, at);
    // The press may already have destroyed the menu window, so the release is sent only if it
    // still exists.
    if (IsWindow(hwnd)) SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
  }
  void PostMenuCommand(const wchar_t* name) {
    // The message is handled after this function has returned, so the record is allocated on the
    // heap and not freed here.
    auto* record = new MenuCmd;
    record->szName = name;
    ASSERT_TRUE(PostMessageW(Hwnd(), WM_MENU_CLICK_MSG, reinterpret_cast<WPARAM>(record), 0));
  }

};

TEST_F(TrayTest, ALeftClickHidesAShownWindowAndShowsAHiddenOrMinimisedOne) {
  // A known screen width makes the centred position below computable: (1280 - 1000) / 2 = 140.
  ASSERT_TRUE(corvane::os::SystemMetrics::SetScreenSize(1280, 720));
  ASSERT_FALSE(IsWindowVisible(Hwnd()));
  ASSERT_TRUE(m_window->TrayIcon().PostMouseEvent(WM_LBUTTONUP));
  RunUntilIdle();
  ASSERT_TRUE(IsWindowVisible(Hwnd()));
  RECT rc{};
  GetWindowRect(Hwnd(), &rc);
  EXPECT_EQ(1000, rc.right - rc.left);  // fitted to the monitor on the way
  EXPECT_EQ((1280 - 1000) / 2, rc.left);
  // "No_device_Link" says whether anything is connected.
  CControlUI* link = m_window->GetPaintManager().FindControl(L"No_device_Link");
  ASSERT_NE(nullptr, link);
  EXPECT_TRUE(link->IsVisible());

  ASSERT_TRUE(m_window->TrayIcon().PostMouseEvent(WM_LBUTTONUP));
  RunUntilIdle();
  EXPECT_FALSE(IsWindowVisible(Hwnd()));

  ::ShowWindow(Hwnd(), SW_SHOW);
  ::ShowWindow(Hwnd(), SW_MINIMIZE);
  // A minimised window still counts as visible, so a click that went by visibility alone would
  // hide it instead of restoring it.
  ASSERT_TRUE(m_window->TrayIcon().PostMouseEvent(WM_LBUTTONUP));
  RunUntilIdle();
  EXPECT_TRUE(IsWindowVisible(Hwnd()));
  EXPECT_FALSE(IsIconic(Hwnd()));
}

TEST_F(TrayTest, OtherTrayMouseMessagesDoNothing) {
  for (LPARAM mouse : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MOUSEMOVE}) {
    SendMessageW(Hwnd(), WM_TRAY_NOTIFY_MSG, kIconId, mouse);
    // Failure to remove the timer shows that the message did not arm it.
    EXPECT_FALSE(::KillTimer(Hwnd(), CMainWnd::kTimerTrayMenu));
  }
  RunUntilIdle();
  EXPECT_FALSE(IsWindowVisible(Hwnd()));
}

TEST_F(TrayTest, ARightClickOpensTheTrayMenuAndANewOneReplacesTheOld) {
  ASSERT_NE(nullptr, OpenTrayMenu());
  EXPECT_EQ(1, CMenuWnd::OpenMenuCount());
  ASSERT_NE(nullptr, OpenTrayMenu());
  EXPECT_EQ(1, CMenuWnd::OpenMenuCount());
}

TEST_F(TrayTest, ExitInTheTrayMenuEndsTheProgramWithEveryWorkerStopped) {
  // A worker has to be there at the start, or finding the slots empty at the end would prove
  // nothing.
  ASSERT_NE(nullptr, m_window->WorkerThread(CMainWnd::kDeviceCaptureSlot));
  CPaintManagerUI* menu = OpenTrayMenu();
  ASSERT_NE(nullptr, menu);
  ClickItem(*menu, L"exit");
  // The close goes through posted messages and the workers' stop; a slow machine may see the
  // queue empty on the way, so wait (boundedly) for the quit itself.
  std::optional<int> quit = RunUntilIdle();
  const ULONGLONG giveUpAt = GetTickCount64() + kFirstPassBoundMs;
  while (!quit && GetTickCount64() < giveUpAt) {
    // Sleeps until a message arrives or 50 ms pass, so the loop neither spins nor misses the
    // deadline for long.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    quit = RunUntilIdle();
  }
  ASSERT_TRUE(quit.has_value());
  EXPECT_EQ(0, *quit);
  EXPECT_FALSE(IsWindow(Hwnd()));
  EXPECT_EQ(0, CMenuWnd::OpenMenuCount());
  for (int slot = 0; slot < CMainWnd::kWorkerSlots; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(nullptr, m_window->WorkerThread(slot));
    // A wait of zero just reads the event: the stop must have been signalled in each slot, and the
    // thread pointer cleared.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_window->StopEvent(slot), 0));
  }
  EXPECT_FALSE(m_window->TrayIcon().IsCreated());
  // The text is Chinese for a time-out; finding it in the debug output would mean that something
  // was not finished in time.
  EXPECT_FALSE(corvane::os::DebugOutputSink::Contains(L"超时"));
}

TEST_F(TrayTest, OnlyTheExactNameExitClosesTheWindow) {
  CPaintManagerUI* menu = OpenTrayMenu();
  ASSERT_NE(nullptr, menu);
  ClickItem(*menu, L"EXIT");
  EXPECT_FALSE(RunUntilIdle().has_value());
  EXPECT_TRUE(IsWindow(Hwnd()));
  // A command without its record is ignored.
  PostMessageW(Hwnd(), WM_MENU_CLICK_MSG, 0, 0);
  PostMenuCommand(L"no_such_menu");  // "setwnd_menu" opens the settings window
  EXPECT_FALSE(RunUntilIdle().has_value());
  EXPECT_TRUE(IsWindow(Hwnd()));
  PostMenuCommand(L"exit");
  EXPECT_EQ(std::optional<int>(0), RunUntilIdle());
  EXPECT_FALSE(IsWindow(Hwnd()));
}

LRESULT CALLBACK TaskbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(TrayTest, TheTrayMenuOpensBesideTheTaskbar) {
  WNDCLASSW taskbarClass{};
  taskbarClass.lpfnWndProc = &TaskbarProc;
  taskbarClass.lpszClassName = L"Shell_TrayWnd";
  // This is the class name of the Windows taskbar, so a window created with it can play that part.
  RegisterClassW(&taskbarClass);
  struct Row {
    const char* name;
    std::optional<RECT> taskbar;  // left, top, right, bottom
    POINT point;
    DWORD alignment;
  };
  const POINT cursor{500, 400};
  // Beside a taskbar one coordinate moves and the other stays the cursor's. With a bottom bar
  // starting at 1040, y becomes 1020, 20 above it; the other sides keep 1 pixel away, as 1860
  // gives 1859 and 40 gives 41. A square bar shows no side, so the cursor and alignment 6 come
  // back.
  const Row rows[] = {
      {"no taskbar", std::nullopt, cursor, 6},
      {"bottom", RECT{0, 1040, 1920, 1080}, POINT{500, 1020}, 24},
      {"right", RECT{1860, 0, 1920, 1080}, POINT{1859, 400}, 24},
      {"top", RECT{0, 0, 1920, 40}, POINT{500, 41}, 12},
      {"left", RECT{0, 0, 60, 1080}, POINT{61, 400}, 18},
      {"square at the corner", RECT{0, 0, 50, 50}, cursor, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HWND taskbar = nullptr;
    if (row.taskbar) {
      const RECT& rc = *row.taskbar;
      taskbar = CreateWindowExW(0, L"Shell_TrayWnd", L"", WS_POPUP, rc.left, rc.top, rc.right - rc.left,
                                rc.bottom - rc.top, nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(nullptr, taskbar);
    }
    // Both arguments go in and come out, so they are set afresh for each row; two rows expect them
    // back unchanged.
    POINT point = cursor;
    DWORD alignment = 6;
    m_window->GetTrayMenuPosition(point, alignment);
    EXPECT_EQ(row.point.x, point.x);
    EXPECT_EQ(row.point.y, point.y);
    EXPECT_EQ(row.alignment, alignment);
    // Removed before the next row, which would otherwise have two taskbars, or one where it
    // expects none.
    if (taskbar) DestroyWindow(taskbar);
  }
}

}  // namespace
