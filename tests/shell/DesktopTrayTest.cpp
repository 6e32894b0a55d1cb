// The main window's tray icon on a session bus of the test's own, with a tray of the test's own.

#include "shell/CMainWnd.h"
#include "tests/platform/desktop/MenuReader.h"
#include "tests/platform/desktop/PrivateBus.h"
#include "tests/platform/desktop/StandInWatcher.h"
#include "tests/shell/RealSkinWindowTest.h"

#include "platform/desktop/SessionBus.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/MessagePump.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/os/WindowTimers.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CMenuWnd.h"
#include "platform/ui/CResourceManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace {

using corvane::desktop::SessionBus;

// Each test gets a daemon and a tray of its own. The shared SessionBus is pointed at that daemon
// before the base class builds the window, so the window's tray item registers with this tray and
// with no other.
class DesktopTrayTest : public shelltest::RealSkinWindowTest {
protected:
  // Upper limit in milliseconds for one wait. A wait ends as soon as its condition holds, so the
  // full time is spent only when a test fails.
  static constexpr ULONGLONG kBoundMs = 5000;

  void SetUp() override {
    ASSERT_TRUE(m_daemon->IsUp()) << "dbus-daemon did not start";
    m_tray = std::make_unique<desktoptest::StandInWatcher>(m_daemon->Address());
    ASSERT_TRUE(m_tray->IsUp());
    SessionBus::ResetShared(m_daemon->Address());
    RealSkinWindowTest::SetUp();
    // A failed assertion in the base SetUp returns only from that function. Without this check the
    // lines below would go on with a window that may not exist.
    if (HasFatalFailure()) return;
    SettleFirstDiscoveryPass();
    auto items = m_tray->WaitForItems(1);
    ASSERT_EQ(1u, items.size());
    // The name under which the tray knows the item; the later calls through the tray address it.
    m_item = items[0];
    // Registration at the tray does not yet mean that the window knows of it. The close button
    // hides or minimises by this state, so the tests start only once it is set.
    ASSERT_TRUE(WaitFor([&] { return m_window->TrayIcon().IsShownOnDesktop(); }));
  }
  void TearDown() override {
    // The window goes first, while its tray and bus still answer. The daemon is a member and ends
    // only with the fixture object, after this function.
    RealSkinWindowTest::TearDown();
    m_tray.reset();
    SessionBus::ResetShared(std::nullopt);
  }

  // The shipped languages, Chinese first (the one applied at start).
  void PrepareProgramFolder() override {
    // The first entry has Language_ID 2, yet LanguageIndex() is 0 at start: the index is a
    // position in this list, not an ID.
    shelltest::ReplaceFile(m_folder / "DefaultData" / "Language.config",
                           R"({"Language": [{"Language_ID": 2, "Language_name": "zh-CN", "Language_file": "lan_cn.xml",)"
                           R"( "Language_text": "language_cn_text"}, {"Language_ID": 1, "Language_name": "en",)"
                           R"( "Language_file": "lan_en.xml", "Language_text": "language_en_text"}]})");
  }
  // Runs the window's messages until cond holds; the bus answers on a thread of its own.
  template <typename Cond>
  bool WaitFor(Cond cond) {
    const ULONGLONG giveUpAt = GetTickCount64() + kBoundMs;
    for (;;) {
      // Messages are run before the condition is tested, and the condition before the deadline, so
      // it is tested at least once and once more after the last sleep.
      RunUntilIdle();
      if (cond()) return true;
      if (GetTickCount64() >= giveUpAt) return false;
      // A change made on the bus thread may post no message here, so the sleep ends after 5 ms at
      // the latest and the condition is tested again.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
  }
  CPaintManagerUI* TrayMenu() {
    for (CPaintManagerUI* manager : CPaintManagerUI::GetManagers()) {
      // The open menu is recognised by its "exit" control. The main window's own manager is left
      // out, so the result is null while no menu is open.
      if (manager->FindControl(L"exit") != nullptr && manager != &m_window->GetPaintManager()) return manager;
    }
    return nullptr;
  }

  // Made with the fixture object, so it is up before SetUp asks for its address. Declared before
  // m_tray, it is also destroyed after it.
  std::unique_ptr<desktoptest::PrivateBus> m_daemon = std::make_unique<desktoptest::PrivateBus>();
  std::unique_ptr<desktoptest::StandInWatcher> m_tray;
  std::string m_item;
};

TEST_F(DesktopTrayTest, TheItemCarriesTheToolTipAndTheProgramIcon) {
  auto title = m_tray->Get(m_item, "Title");
  ASSERT_TRUE(title.IsOk()) << title.GetError().context;
  // The iterators only point into a message, so title and pixmaps must stay alive while they are
  // read.
  DBusMessageIter it;
  DBusMessageIter inner;
  dbus_message_iter_init(title.Value().get(), &it);
  ASSERT_TRUE(corvane::desktop::IntoVariant(it, inner));
  EXPECT_EQ(std::optional<std::string>("Q204-1"), corvane::desktop::StringAt(inner));

  auto pixmaps = m_tray->Get(m_item, "IconPixmap");
  ASSERT_TRUE(pixmaps.IsOk());
  DBusMessageIter array;
  DBusMessageIter entry;
  dbus_message_iter_init(pixmaps.Value().get(), &it);
  ASSERT_TRUE(corvane::desktop::IntoVariant(it, inner));
  // The property is an array of structs that begin with the width. The first step enters the
  // array; for an empty one the type check below fails before the second step enters a struct.
  dbus_message_iter_recurse(&inner, &array);
  ASSERT_EQ(DBUS_TYPE_STRUCT, dbus_message_iter_get_arg_type(&array)) << "no pixmap in the icon";
  dbus_message_iter_recurse(&array, &entry);
  dbus_int32_t width = 0;
  dbus_message_iter_get_basic(&entry, &width);
  EXPECT_EQ(32, width);  // the skin's icon_107.png
}

TEST_F(DesktopTrayTest, ActivateShowsTheHiddenWindowAndTheCloseButtonHidesItAgain) {
  ASSERT_FALSE(IsWindowVisible(Hwnd()));
  ASSERT_TRUE(m_tray->Click(m_item, "Activate", 0, 0).IsOk());
  // The answer to the call may come before the window is shown, so visibility is waited for.
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(Hwnd()) != FALSE; }));

  CControlUI* close = m_window->GetPaintManager().FindControl(L"closebtn");
  ASSERT_NE(nullptr, close);
  m_window->GetPaintManager().SendNotify(close, L"click");
  RunUntilIdle();
  EXPECT_FALSE(IsWindowVisible(Hwnd()));  // hidden into the tray, not minimised
  EXPECT_FALSE(IsIconic(Hwnd()));
}

TEST_F(DesktopTrayTest, TheExportedMenuListsMenuXmlInTheLanguageAndItsExitEndsTheProgram) {
  const std::string path = desktoptest::MenuPath(m_tray->Bus(), m_item);
  ASSERT_FALSE(path.empty());
  const auto items = desktoptest::MenuItems(m_tray->Bus(), m_item, path);
  ASSERT_EQ(3u, items.size());
  CResourceManager* texts = CResourceManager::GetInstance();
  const char* ids[] = {"menu_settings_text", "menu_about_text", "menu_exit_text"};
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    // The expected labels are looked up by resource id at run time, so the order of ids is the
    // expected order of the menu, whatever the language.
    EXPECT_EQ(corvane::os::WideToUtf8(texts->GetText(corvane::os::Utf8ToWide(ids[i]).c_str())), items[i].label);
  }

  // Another language: the tray is told and shows its texts.
  const std::string before = items[2].label;
  ASSERT_EQ(0, m_window->LanguageIndex());
  SendMessageW(Hwnd(), WM_LANGUAGE_CHANGED_MSG, 1, 0);
  // SendMessageW returns after the window has handled the change, so the menu is read again
  // without a wait.
  const auto translated = desktoptest::MenuItems(m_tray->Bus(), m_item, path);
  ASSERT_EQ(3u, translated.size());
  EXPECT_NE(before, translated[2].label);

  ASSERT_TRUE(desktoptest::ClickMenuItem(m_tray->Bus(), m_item, path, translated[2].id).IsOk());
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(Hwnd()); }));
  // Asked once, without a wait: the item must be gone by the time the window is.
  EXPECT_FALSE(m_tray->ItemPresent(m_item));
}

TEST_F(DesktopTrayTest, OnceTheBusIsLostTheCloseButtonMinimisesInstead) {
  ::ShowWindow(Hwnd(), SW_SHOW);
  m_tray.reset();
  m_daemon.reset();
  // Until the window has noticed the loss it still counts on a tray, and a click would hide it
  // with no icon to bring it back.
  ASSERT_TRUE(WaitFor([&] { return !m_window->TrayIcon().IsShownOnDesktop(); }));
  CControlUI* close = m_window->GetPaintManager().FindControl(L"closebtn");
  ASSERT_NE(nullptr, close);
  m_window->GetPaintManager().SendNotify(close, L"click");
  RunUntilIdle();
  EXPECT_TRUE(IsIconic(Hwnd()));  // still on the screen, with a way back
}

TEST_F(DesktopTrayTest, ContextMenuOpensTheTrayMenuAtThePointAndExitEndsTheProgram) {
  const POINT at{300, 200};
  ASSERT_TRUE(m_tray->Click(m_item, "ContextMenu", at.x, at.y).IsOk());
  // KillTimer succeeds only if the timer exists, so it shows that the request arrived and also
  // stops the timer. The next line then delivers the tick by hand, once.
  ASSERT_TRUE(WaitFor([&] { return ::KillTimer(Hwnd(), CMainWnd::kTimerTrayMenu) != FALSE; }));
  SendMessageW(Hwnd(), WM_TIMER, CMainWnd::kTimerTrayMenu, 0);
  CPaintManagerUI* menu = TrayMenu();
  ASSERT_NE(nullptr, menu);
  RECT rc{};
  GetWindowRect(menu->GetPaintWindow(), &rc);
  // The menu may open to either side of the point, so it has to contain the point rather than
  // start there.
  EXPECT_TRUE(rc.left <= at.x && at.x <= rc.right && rc.top <= at.y && at.y <= rc.bottom)
      << rc.left << "," << rc.top << " " << rc.right << "," << rc.bottom;

  CControlUI* exit = menu->FindControl(L"exit");
  // The layout is brought up to date first; otherwise GetPos() could give a rectangle that is not
  // yet computed.
  menu->UpdateLayout();
  const RECT item = exit->GetPos();
  const LPARAM point = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  // Taken before the clicks, because the menu may be destroyed by them and its manager must not be
  // asked afterwards.
  const HWND menuWnd = menu->GetPaintWindow();
  SendMessageW(menuWnd, WM_MOUSEMOVE, 0, point);
  SendMessageW(menuWnd, WM_LBUTTONDOWN, 0x0001, point);
  if (IsWindow(menuWnd)) SendMessageW(menuWnd, WM_LBUTTONUP, 0, point);
  // The close goes through posted messages and the workers' stop.
  std::optional<int> quit = RunUntilIdle();
  const ULONGLONG giveUpAt = GetTickCount64() + kBoundMs;
  // WaitFor would drop the value of RunUntilIdle(), which is the exit code needed here, so the
  // wait is written out.
  while (!quit && GetTickCount64() < giveUpAt) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    quit = RunUntilIdle();
  }
  ASSERT_TRUE(quit.has_value());
  EXPECT_EQ(0, *quit);
  EXPECT_FALSE(IsWindow(Hwnd()));
  EXPECT_FALSE(m_tray->ItemPresent(m_item));  // unregistered with the window
}

}  // namespace
