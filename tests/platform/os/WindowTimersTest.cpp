/*
 * Timers are tested against a virtual clock, so no test sleeps for an interval. A test arms a
 * timer, advances the clock by exact amounts and pumps the queue, usually through Fired, which
 * returns the ids of the WM_TIMER messages found at that moment. Advancing to one millisecond
 * before the due time and then over it pins each deadline exactly. Two tests add a second thread,
 * to wake a blocked message loop and to check window ownership.
 */
#include "WindowTestSupport.h"

#include "platform/os/Clock.h"
#include "platform/os/LastError.h"

#include <gtest/gtest.h>

namespace corvane::os::test {
namespace {

class WindowTimersTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(m_window.Create(), nullptr); }
  void TearDown() override { DestroyWindow(m_window.Hwnd()); }

  // The timer ids that fire now, in order, dispatching everything else.
  std::vector<UINT_PTR> Fired() {
    std::vector<UINT_PTR> ids;
    MSG msg;
    // Dispatching also runs timer procedures, so a call made just for that effect can ignore the
    // ids.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_TIMER) ids.push_back(msg.wParam);
      DispatchMessageW(&msg);
    }
    return ids;
  }
  HWND Hwnd() const { return m_window.Hwnd(); }

  // Declared before the window, so the virtual clock is in place first and is removed last.
  ScopedVirtualClock m_clock;
  TestWindow m_window;
};

using Ids = std::vector<UINT_PTR>;

TEST_F(WindowTimersTest, FiresAfterItsIntervalAndAgainOneIntervalLater) {
  ASSERT_EQ(SetTimer(Hwnd(), 1, 100, nullptr), 1u);
  m_clock->Advance(99);
  EXPECT_EQ(Fired(), Ids{});
  m_clock->Advance(1);
  EXPECT_EQ(Fired(), Ids{1});
  // A second look at the same instant finds nothing: one elapsed interval gives one message.
  EXPECT_EQ(Fired(), Ids{});
  m_clock->Advance(100);
  EXPECT_EQ(Fired(), Ids{1});
  EXPECT_TRUE(KillTimer(Hwnd(), 1));
  m_clock->Advance(1000);
  EXPECT_EQ(Fired(), Ids{});
  SetLastError(0);
  EXPECT_FALSE(KillTimer(Hwnd(), 1));
}

TEST_F(WindowTimersTest, ArmingAgainRestartsTheInterval) {
  SetTimer(Hwnd(), 7, 100, nullptr);
  m_clock->Advance(60);
  SetTimer(Hwnd(), 7, 100, nullptr);
  m_clock->Advance(60);
  // 120 ms have passed since the first arming but 60 since the second; a timer that kept its old
  // deadline would have fired at 100.
  EXPECT_EQ(Fired(), Ids{});
  m_clock->Advance(40);
  EXPECT_EQ(Fired(), Ids{7});
}

TEST_F(WindowTimersTest, IntervalsBelowTenMillisecondsRunEveryTen) {
  struct Row {
    const char* name;
    UINT requested;
    std::uint64_t firstFire;
  };
  // Requests below 10 are raised to 10, while 15 stays as it is. For that last row nothing fires
  // at 14 ms and the timer fires at 15.
  const Row rows[] = {{"zero", 0, 10}, {"one", 1, 10}, {"five", 5, 10}, {"ten", 10, 10}, {"fifteen", 15, 15}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetTimer(Hwnd(), 3, row.requested, nullptr);
    m_clock->Advance(row.firstFire - 1);
    EXPECT_EQ(Fired(), Ids{});
    m_clock->Advance(1);
    EXPECT_EQ(Fired(), Ids{3});
    KillTimer(Hwnd(), 3);
  }
}

TEST_F(WindowTimersTest, ATimerThatFellBehindFiresOnceAndReAnchors) {
  SetTimer(Hwnd(), 2, 10, nullptr);
  // Five intervals of 10 ms have passed, but they collapse into one message. The next deadline
  // counts from the moment of firing, 55 + 10 = 65, and not from the old grid at 60; hence nothing
  // at 64 and a message at 65.
  m_clock->Advance(55);
  EXPECT_EQ(Fired(), Ids{2});
  m_clock->Advance(9);
  EXPECT_EQ(Fired(), Ids{});
  m_clock->Advance(1);
  EXPECT_EQ(Fired(), Ids{2});
}

TEST_F(WindowTimersTest, TimerMessagesComeOnlyWhenTheQueueIsOtherwiseEmpty) {
  SetTimer(Hwnd(), 4, 10, nullptr);
  m_clock->Advance(10);
  PostMessageW(Hwnd(), WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  // Peeking without removal leaves the timer message in place, so the next peek returns it again;
  // removing it uses up the firing.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

std::atomic<int> g_procCalls{0};
void CALLBACK CountingProc(HWND, UINT, UINT_PTR, DWORD) { g_procCalls.fetch_add(1); }
std::atomic<int> g_forgedCalls{0};
void CALLBACK ForgedTarget(HWND, UINT, UINT_PTR, DWORD) { g_forgedCalls.fetch_add(1); }

TEST_F(WindowTimersTest, DispatchCallsTheTimerProcedureButNeverAForgedOne) {
  g_procCalls = 0;
  g_forgedCalls = 0;
  // Without a window the requested id is not used; the returned one identifies the timer and is
  // needed to kill it.
  UINT_PTR id = SetTimer(nullptr, 0, 20, &CountingProc);
  ASSERT_NE(id, 0u);
  // Imitates a timer message by hand, with a function address in lParam that was not armed with
  // any timer. Dispatch must not call it.
  PostMessageW(Hwnd(), WM_TIMER, 99, reinterpret_cast<LPARAM>(&ForgedTarget));
  m_clock->Advance(20);
  Fired();
  EXPECT_EQ(g_procCalls.load(), 1);
  EXPECT_EQ(g_forgedCalls.load(), 0);
  KillTimer(nullptr, id);
}

TEST_F(WindowTimersTest, DestroyingTheWindowKillsItsTimers) {
  SetTimer(Hwnd(), 5, 10, nullptr);
  DestroyWindow(Hwnd());
  m_clock->Advance(10);
  EXPECT_EQ(Fired(), Ids{});
}

TEST_F(WindowTimersTest, GetMessageWaitingForATimerWakesWhenTheVirtualClockAdvances) {
  auto armed = MakeEvent();
  std::atomic<UINT_PTR> firedId{0};
  RefPtr<Thread> ui = Thread::Start(
      [&]() -> DWORD {
        TestWindow window;
        window.Create();
        SetTimer(window.Hwnd(), 9, 50, nullptr);
        // Signalled after arming. If the clock moved first, the 50 ms would count from the later
        // time and the loop would wait for an advance that does not come.
        armed->Set();
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
          if (msg.message == WM_TIMER) {
            firedId.store(msg.wParam);
            break;
          }
        }
        return 0;
      },
      false);
  WaitFor(*armed);
  m_clock->Advance(50);
  WaitableObject* done[1] = {ui.Get()};
  // Also joins the thread before the event and the atomic it refers to go out of scope.
  ASSERT_EQ(WaitForObjects(done, WaitMode::Any, std::nullopt), WAIT_OBJECT_0);
  EXPECT_EQ(firedId.load(), 9u);
}

TEST_F(WindowTimersTest, SetTimerOnAnotherThreadsWindowFails) {
  UiThread ui;
  SetLastError(0);
  EXPECT_EQ(SetTimer(ui.Hwnd(), 1, 10, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace corvane::os::test
