/*
 * Sends window messages straight to the main window and checks their effect on its controls, its
 * size and visibility, its devices and the debug output. The common thread is the suspend state: a
 * power broadcast sets SystemAwake to 0, and from then until the resume sets it to 1 some messages
 * are ignored while others still act. The first group of tests calls the window procedure directly
 * and can check results at once. SleepSignalTest brings about the same change through a D-Bus
 * signal, which arrives by way of another thread, so its tests run the message queue until the
 * effect shows.
 */
#include "shell/CMainWnd.h"
#include "shell/WinMain.h"
#include "tests/shell/RealSkinWindowTest.h"
#include "tests/platform/desktop/PrivateBus.h"

#include "platform/desktop/SessionBus.h"
#include "platform/desktop/SleepSignal.h"

#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/Event.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/SentMessage.h"
#include "platform/os/SystemMetrics.h"
#include "platform/os/WaitableObject.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/os/WindowTimers.h"
#include "platform/ui/CMenuWnd.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CResourceManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {


constexpr int kFittedWidth = 1000;
constexpr int kFittedHeight = 640;

// The main window as start-up makes it.
class MessagesTest : public shelltest::RealSkinWindowTest {
protected:
  void SetUp() override {
    RealSkinWindowTest::SetUp();
    // An assertion that fails in the base SetUp leaves only that function, so the failure has to
    // be asked for here before m_window is used.
    if (HasFatalFailure()) return;
    SettleFirstDiscoveryPass();
    m_lightStatus = m_window->GetPaintManager().FindControl(L"control_light_status");
    m_progress = m_window->GetPaintManager().FindControl(L"setting_progress");
    ASSERT_NE(nullptr, m_lightStatus);
    ASSERT_NE(nullptr, m_progress);
  }
  // SendMessageW returns after the window procedure has handled the message, so the caller can
  // check the effect on its next line without pumping.
  LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return SendMessageW(Hwnd(), msg, wParam, lParam); }
  void Suspend() { Send(WM_POWERBROADCAST, PBT_APMSUSPEND); }
  void Resume() { Send(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC); }
  SIZE WindowSize() const {
    RECT rc{};
    GetWindowRect(Hwnd(), &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
  }
  // 1000 x 640 in 96-DPI units, at the DPI the window took.
  bool IsFitted() const {
    const SIZE size = WindowSize();
    // At 144 DPI the fitted size is 1000 * 144 / 96 = 1500 by 960. Multiplying comes first because
    // 144 / 96 alone would be cut to 1.
    const int dpi = m_window->Dpi();
    return size.cx == kFittedWidth * dpi / 96 && size.cy == kFittedHeight * dpi / 96;
  }
  // Returns -1 when no row matches; check for that before passing the result on as a WPARAM.
  int FirstRowOf(int kind, int subkind) const {
    const auto& rows = m_window->InterfaceRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].kind == kind && rows[i].subkind == subkind) return static_cast<int>(i);
    }
    return -1;
  }

  // Both controls belong to the window's control tree, so the pointers are good only as long as
  // the window is.
  CControlUI* m_lightStatus = nullptr;
  CControlUI* m_progress = nullptr;
};

// Each message is ignored from a suspend until the resume, and acts again after it.
TEST_F(MessagesTest, AfterASuspendTheWindowsOwnMessagesWaitForTheResume) {
  // One message and how to see its effect: reset brings about a state in which acted is false,
  // send delivers the message, acted tells whether it took effect. The loop sends twice, suspended
  // and awake, but resets once, since the first send must change nothing.
  struct Row {
    const char* name;
    std::function<void()> reset;
    std::function<void()> send;
    std::function<bool()> acted;
  };
  CControlUI* setBtn = m_window->GetPaintManager().FindControl(L"setbtn");
  ASSERT_NE(nullptr, setBtn);
  // At 96 DPI a hidden 800 x 572 window fails both IsWindowVisible and IsFitted, so the same reset
  // serves the tray row and the two fitting rows.
  auto hideUnfitted = [&] {
    ::ShowWindow(Hwnd(), SW_HIDE);
    SetWindowPos(Hwnd(), nullptr, 0, 0, 800, 572, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  const Row rows[] = {
      {"update badge cleared", [&] { setBtn->SetForeImage(L"file='set/new.png'"); },
       [&] { Send(WM_CLEAR_UPDATE_BADGE_MSG); }, [&] { return setBtn->GetForeImage().IsEmpty(); }},
      {"settings progress shown", [&] { m_progress->SetVisible(false); }, [&] { Send(WM_SETTING_PROGRESS_MSG); },
       [&] { return m_progress->IsVisible(); }},
      {"tray click shows the window", hideUnfitted, [&] { Send(WM_TRAY_NOTIFY_MSG, 107, WM_LBUTTONUP); },
       [&] { return IsWindowVisible(Hwnd()) != FALSE; }},
      {"display change fits the window", hideUnfitted, [&] { Send(WM_DISPLAYCHANGE); }, [&] { return IsFitted(); }},
      {"dpi timer fits the window", hideUnfitted, [&] { Send(WM_TIMER, CMainWnd::kTimerApplyDpi); },
       [&] { return IsFitted(); }},
      {"language change applied", [] {}, [&] { Send(WM_LANGUAGE_CHANGED_MSG, 3); },
       [&] { return m_window->LanguageIndex() == 3; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.reset();
    Suspend();
    // Confirms that the suspend took hold; without it a message that acted would say nothing about
    // the suspend state.
    ASSERT_EQ(0, SystemAwake);
    row.send();
    EXPECT_FALSE(row.acted());
    Resume();
    ASSERT_EQ(1, SystemAwake);
    row.send();
    EXPECT_TRUE(row.acted());
  }
}

// The counterpart of the test above: these two messages act while SystemAwake is still 0. No
// resume is sent, so the effects cannot come from one.
TEST_F(MessagesTest, WhileSuspendedActivationAndTheLightHandOverStillWork) {
  Suspend();
  ASSERT_FALSE(IsWindowVisible(Hwnd()));
  Send(InstanceActivateMsg, 0, 1);
  EXPECT_TRUE(IsWindowVisible(Hwnd()));
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"软件标示 " + std::to_wstring(InstanceActivateMsg)));
  Send(LightControlStateMsg, 1, 0);
  EXPECT_EQ(0, m_window->LightControlEnabled());
  EXPECT_EQ(L"不控制灯光", m_lightStatus->GetText().Str());
}

TEST_F(MessagesTest, ADeviceReplugDuringASuspendReachesItsHandlers) {
  const int keyboard = FirstRowOf(1, 0);
  // The row travels in wParam, where the -1 of a failed search would become a huge index.
  ASSERT_GE(keyboard, 0);
  Suspend();
  ASSERT_FALSE(IsWindowVisible(Hwnd()));
  // Start-up may have logged the same texts, so they are cleared away before the sink is searched.
  corvane::os::DebugOutputSink::Clear();
  Send(WM_DEVICE_REMOVE_MSG, static_cast<WPARAM>(keyboard));
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"删除一个键盘设备"));
  Send(WM_DEVICE_ADD_MSG, static_cast<WPARAM>(keyboard));
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"添加一个键盘设备"));
  // Every arrival brings the window to the front.
  EXPECT_TRUE(IsWindowVisible(Hwnd()));
}

TEST_F(MessagesTest, TheLightHandOverObeysOnlyWParamOneWithLParamZeroOrOne) {
  struct Row {
    WPARAM wParam;
    LPARAM lParam;
    int before;
    int after;
    const wchar_t* text;  // null: the text stays as it was
  };
  // The pair 1,2 runs from both starting values, so a handler that forced the flag to either 0 or
  // 1 would fail in one of the two rows.
  const Row rows[] = {
      {1, 0, 1, 0, L"不控制灯光"}, {1, 1, 0, 1, L"控制灯光"}, {1, 2, 0, 0, nullptr},
      {1, 2, 1, 1, nullptr},       {0, 0, 1, 1, nullptr},     {2, 1, 0, 0, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.wParam) + "," + std::to_string(row.lParam) + " from " + std::to_string(row.before));
    m_window->SetLightControlEnabled(row.before);
    // Neither accepted message writes this placeholder, so finding it afterwards shows that the
    // label was left alone, even where the flag's value could not tell.
    m_lightStatus->SetText(L"-");
    Send(LightControlStateMsg, row.wParam, row.lParam);
    EXPECT_EQ(row.after, m_window->LightControlEnabled());
    EXPECT_EQ(row.text ? row.text : L"-", m_lightStatus->GetText().Str());
  }
}

TEST_F(MessagesTest, TheFlagsReachMicePadsAndKeyboardsButNotHeadsets) {
  // Gathers the devices that are expected to follow the window's flags; a headset is kept aside as
  // the one that must not change.
  std::vector<CLumoraUSBDevice*> driven;
  for (const auto* list : {&m_window->Mice(), &m_window->MousePads(), &m_window->Keyboards()}) {
    driven.insert(driven.end(), list->begin(), list->end());
  }
  ASSERT_FALSE(driven.empty()) << "the device pages are built at window init";
  ASSERT_FALSE(m_window->Headsets().empty());
  CLumoraUSBDevice* headset = m_window->Headsets().front();
  // Checks both sides each time: the gathered devices must have the expected value, while the
  // headset stays enabled.
  auto expectLight = [&](BOOL expected) {
    for (CLumoraUSBDevice* device : driven) EXPECT_EQ(expected, device->IsLightControlEnabled());
    EXPECT_TRUE(headset->IsLightControlEnabled());
  };
  Send(LightControlStateMsg, 1, 0);
  expectLight(FALSE);
  Send(LightControlStateMsg, 1, 1);
  expectLight(TRUE);
  // No hand-over message is sent here: the suspend alone turns the flag off, and the resume brings
  // back the enabled state set just before.
  Suspend();
  expectLight(FALSE);
  Resume();
  expectLight(TRUE);

  Send(WM_ACTIVATE, 1);
  for (CLumoraUSBDevice* device : driven) EXPECT_TRUE(device->IsWindowActive());
  Send(WM_ACTIVATE, WA_INACTIVE);
  for (CLumoraUSBDevice* device : driven) EXPECT_FALSE(device->IsWindowActive());
  // Hover counts only while the window is not active.
  Send(WM_MOUSEHOVER);
  for (CLumoraUSBDevice* device : driven) EXPECT_TRUE(device->IsWindowActive());
  Send(WM_MOUSELEAVE);
  for (CLumoraUSBDevice* device : driven) EXPECT_FALSE(device->IsWindowActive());
  // The same leave message that cleared the flag above must now have no effect, because the window
  // is active.
  Send(WM_ACTIVATE, 1);
  Send(WM_MOUSELEAVE);
  for (CLumoraUSBDevice* device : driven) EXPECT_TRUE(device->IsWindowActive());
  EXPECT_TRUE(headset->IsWindowActive());  // as constructed
}

TEST_F(MessagesTest, ADpiChangeTakesTheSuggestedSizeAndCentresTheWindow) {
  ASSERT_TRUE(corvane::os::SystemMetrics::SetScreenSize(1920, 1080));
  // 1500 x 960, with its corner at 100,100. The size is kept but the corner is not: centring on a
  // 1920 pixel wide screen puts the left edge at 210.
  RECT suggested{100, 100, 1600, 1060};
  Send(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(144, m_window->GetPaintManager().GetDPIObj()->GetDPI());
  RECT rc{};
  GetWindowRect(Hwnd(), &rc);
  EXPECT_EQ(1500, rc.right - rc.left);
  EXPECT_EQ(960, rc.bottom - rc.top);
  EXPECT_EQ((1920 - 1500) / 2, rc.left);
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"界面 DPI 发生变化"));
}

TEST_F(MessagesTest, EachWindowTimerKillsItselfBeforeItsAction) {
  // The timers are set with a period of 100000 ms, too long to fire during the test, and WM_TIMER
  // is sent by hand instead.
  for (UINT id : {CMainWnd::kTimerApplyDpi, CMainWnd::kTimerTrayMenu, CMainWnd::kTimerProfileSwitch}) {
    SCOPED_TRACE(id);
    ::SetTimer(Hwnd(), id, 100000, nullptr);
    Send(WM_TIMER, id);
    // KillTimer returns FALSE when there is no such timer, so FALSE means that the handler had
    // already removed it.
    EXPECT_FALSE(::KillTimer(Hwnd(), id));
  }
  // Closes the menu that the tray menu timer may have opened, so it does not stay on for later
  // tests.
  CMenuWnd::DestroyMenu();
}

TEST_F(MessagesTest, DestroyingTheWindowWhileSuspendedStillStopsEveryWorker) {
  // Makes sure that a worker is running, as the null checks below would otherwise prove nothing.
  ASSERT_NE(nullptr, m_window->WorkerThread(CMainWnd::kDeviceCaptureSlot));
  Suspend();
  DestroyWindow(Hwnd());
  for (int slot = 0; slot < CMainWnd::kWorkerSlots; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(nullptr, m_window->WorkerThread(slot));
    // A timeout of 0 only polls: WAIT_OBJECT_0 means that the slot's stop event is signalled at
    // this moment.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_window->StopEvent(slot), 0));
  }
  EXPECT_FALSE(m_window->TrayIcon().IsCreated());
  EXPECT_EQ(nullptr, MainWindowHandle);
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"退出测试"));
  MSG msg{};
  // The filter lets only WM_QUIT through, whatever else is queued. Taking it out also keeps it
  // from ending a later message loop; its wParam is the exit code.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(0u, msg.wParam);
}

// logind on a bus of the test's own standing in for the system bus.
class SleepSignalTest : public MessagesTest {
protected:
  static constexpr ULONGLONG kBoundMs = 5000;

  // The bus address must be in the environment and logind's name taken before the base SetUp makes
  // the window, since the window has to find both when it begins to watch.
  void SetUp() override {
    ASSERT_TRUE(m_daemon.IsUp()) << "dbus-daemon did not start";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_daemon.Address().c_str(), 1);
    m_logind = Connect();
    ASSERT_NE(nullptr, m_logind);
    auto owned = m_logind->RequestName(corvane::desktop::SleepSignal::kLogindName);
    ASSERT_TRUE(owned.IsOk() && owned.Value());
    MessagesTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_window->WatchesSystemSleep());
  }
  // The window goes first, so the bus address stays in place for as long as the window exists.
  void TearDown() override {
    MessagesTest::TearDown();
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
  std::unique_ptr<corvane::desktop::SessionBus> Connect() {
    auto bus = corvane::desktop::SessionBus::Connect(m_daemon.Address());
    return bus.IsOk() ? std::move(bus).Value() : nullptr;
  }
  // to: sent to that name alone, which no match rule of the receiver's stops.
  static void PrepareForSleep(corvane::desktop::SessionBus& from, bool sleeping, const char* path,
                              const std::string& to = "") {
    using corvane::desktop::SleepSignal;
    corvane::desktop::Message signal = corvane::desktop::NewSignal(path, SleepSignal::kManagerInterface, SleepSignal::kSignalName);
    if (!to.empty()) dbus_message_set_destination(signal.get(), to.c_str());
    // libdbus reads a boolean argument through a pointer to its own 32-bit type, so the address of
    // a C++ bool would not do.
    dbus_bool_t value = sleeping ? TRUE : FALSE;
    dbus_message_append_args(signal.get(), DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID);
    ASSERT_TRUE(from.Send(std::move(signal)));
  }
  // Runs the window's messages until cond holds or the bound passes.
  template <typename Cond>
  bool WaitFor(Cond cond, ULONGLONG boundMs = kBoundMs) {
    // The condition is tested before the deadline, so it gets at least one try even with a bound
    // of 0. The wait ends at a new message or after 5 ms, which also catches a change that came
    // without a message.
    const ULONGLONG giveUpAt = GetTickCount64() + boundMs;
    for (;;) {
      RunUntilIdle();
      if (cond()) return true;
      if (GetTickCount64() >= giveUpAt) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
  }
  // Also true when the lists are empty, so it proves something only if the window has built its
  // devices.
  bool LightsDriven(BOOL expected) const {
    for (const auto* list : {&m_window->Mice(), &m_window->MousePads(), &m_window->Keyboards()}) {
      for (CLumoraUSBDevice* device : *list) {
        if (device->IsLightControlEnabled() != expected) return false;
      }
    }
    return true;
  }

  // Declared before m_logind, so the connection closes while its bus is still running.
  desktoptest::PrivateBus m_daemon;
  std::unique_ptr<corvane::desktop::SessionBus> m_logind;
};

TEST_F(SleepSignalTest, LogindsSuspendReleasesTheLightsAndItsResumeRestoresThem) {
  ASSERT_TRUE(LightsDriven(TRUE));
  PrepareForSleep(*m_logind, true, corvane::desktop::SleepSignal::kLogindPath);
  // The signal is handled some time after it was sent, so the test waits for SystemAwake before it
  // looks at the lights.
  ASSERT_TRUE(WaitFor([&] { return SystemAwake == 0; }));
  EXPECT_TRUE(LightsDriven(FALSE));
  PrepareForSleep(*m_logind, false, corvane::desktop::SleepSignal::kLogindPath);
  ASSERT_TRUE(WaitFor([&] { return SystemAwake == 1; }));
  EXPECT_TRUE(LightsDriven(TRUE));
}

// A peer's ping is answered by the program's bus thread after everything that peer sent before it.
void Ping(corvane::desktop::SessionBus& from, const std::string& to) {
  auto call = corvane::desktop::NewMethodCall(to, "/", "org.freedesktop.DBus.Peer", "Ping");
  ASSERT_TRUE(from.Call(std::move(call)).IsOk());
}

TEST_F(SleepSignalTest, ASuspendFromAnotherPeerOrPathIsNotObeyed) {
  auto other = Connect();
  ASSERT_NE(nullptr, other);
  // Signals addressed to this unique name arrive without any match rule, so it is the receiver's
  // own check of sender and path that has to turn them down.
  const std::string program = m_window->SleepWatch()->UniqueName();
  // Right path, wrong sender: this connection does not own logind's name.
  PrepareForSleep(*other, true, corvane::desktop::SleepSignal::kLogindPath, program);
  Ping(*other, program);
  // The peer's own word, sent to the program alone, that it now owns logind's name.
  auto forged = corvane::desktop::NewSignal("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged");
  dbus_message_set_destination(forged.get(), program.c_str());
  // The arguments are the name, its old owner and its new owner; the empty one says that the name
  // had no owner before.
  corvane::desktop::AppendStrings(forged.get(),
                                  {corvane::desktop::SleepSignal::kLogindName, "", other->UniqueName()});
  ASSERT_TRUE(other->Send(std::move(forged)));
  // Repeats the first signal: had the claim above been believed, this peer would now pass for
  // logind.
  PrepareForSleep(*other, true, corvane::desktop::SleepSignal::kLogindPath, program);
  Ping(*other, program);
  // The reverse case: the sender does own logind's name, but the object path is not the manager's.
  PrepareForSleep(*m_logind, true, "/org/freedesktop/login1/session/self", program);
  Ping(*m_logind, program);
  // The pings show only that the bus thread is done with the signals. Anything it passed on to the
  // window would still be queued, so the queue is run before the state is checked.
  RunUntilIdle();
  EXPECT_EQ(1, SystemAwake);
  EXPECT_TRUE(LightsDriven(TRUE));
}

}  // namespace
