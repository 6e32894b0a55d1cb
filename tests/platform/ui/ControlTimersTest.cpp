/*
 * Drives control timers on a test window whose clock moves only when a test calls Advance, so due
 * times are exact to the millisecond. The fixture puts one control into a built skin; the paint
 * manager arms its timers, and each firing reaches it as an event it records by id. Arming from
 * another thread only queues a request, which takes effect once the window's thread runs.
 */
#include "platform/ui/ControlTimers.h"

#include "UiTestSupport.h"
#include "platform/os/WindowTimers.h"
#include "platform/ui/StandardControls.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace corvane::ui;

namespace {

// Counts its timer events; the handler kills and re-arms as the device timers do when asked.
class CTickUI : public CControlUI {
public:
  void DoEvent(TEventUI& event) override {
    if (event.Type == UIEVENT_TIMER) {
      fired.push_back(static_cast<UINT>(event.wParam));
      if (oneShot) m_pManager->KillTimer(this, static_cast<UINT>(event.wParam));
      return;
    }
    CControlUI::DoEvent(event);
  }
  std::vector<UINT> fired;
  bool oneShot = false;
};

// Global because the timer callback is a plain function with nowhere to carry a pointer; the test
// that uses it resets it first.
std::atomic<int> g_windowTimerFires{0};
void CountWindowTimer(HWND, UINT, UINT_PTR, DWORD) { g_windowTimerFires.fetch_add(1); }

class ControlTimersTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ui.BuildSkin(L"<VerticalLayout name=\"root\"/>", SIZE{100, 100}));
    tick = new CTickUI;
    static_cast<CContainerUI*>(ui.Find(L"root"))->Add(tick);
  }
  UiTestDriver ui;
  CTickUI* tick = nullptr;
};

TEST_F(ControlTimersTest, ArmingAPendingTimerDoesNotRestartIt) {
  CPaintManagerUI& pm = ui.Manager();
  ASSERT_TRUE(pm.SetTimer(tick, 1002, 500));
  ui.Advance(300);
  // Due at 500 from the first arming. A restart here at 300 would move that to 800, and nothing
  // would have fired by the check at 300 + 200.
  ASSERT_TRUE(pm.SetTimer(tick, 1002, 500));
  ui.Advance(200);
  EXPECT_EQ((std::vector<UINT>{1002}), tick->fired);
  // Periodic until killed.
  ui.Advance(500);
  EXPECT_EQ(2u, tick->fired.size());
  EXPECT_TRUE(pm.KillTimer(tick, 1002));
  ui.Advance(1000);
  EXPECT_EQ(2u, tick->fired.size());
  EXPECT_FALSE(pm.KillTimer(tick, 1002));
}

TEST_F(ControlTimersTest, WindowTimersRestartWhenArmedAgain) {
  g_windowTimerFires = 0;
  const HWND hwnd = ui.Window();
  ASSERT_NE(0u, ::SetTimer(hwnd, 1055, 400, &CountWindowTimer));
  ui.Advance(300);
  // Unlike a control's timer, this one starts over: armed again at 300 it is due at 700, so it is
  // silent at 600 and fires once at 700.
  ASSERT_NE(0u, ::SetTimer(hwnd, 1055, 400, &CountWindowTimer));
  ui.Advance(300);
  EXPECT_EQ(0, g_windowTimerFires.load());
  ui.Advance(100);
  EXPECT_EQ(1, g_windowTimerFires.load());
  ::KillTimer(hwnd, 1055);
}

TEST_F(ControlTimersTest, OneShotHandlerKillsAndTheNextArmingStartsAfresh) {
  tick->oneShot = true;
  ui.Manager().SetTimer(tick, 1000, 10);
  // Ten periods fit in this step, so a count of one shows that the kill from inside the handler
  // took effect.
  ui.Advance(100);
  EXPECT_EQ(1u, tick->fired.size());
  ui.Manager().SetTimer(tick, 1000, 10);
  ui.Advance(10);
  EXPECT_EQ(2u, tick->fired.size());
}

TEST_F(ControlTimersTest, TimersOfADestroyedControlAreGone) {
  ui.Manager().SetTimer(tick, 1001, 50);
  ui.Manager().SetTimer(tick, 1005, 50);
  static_cast<CContainerUI*>(ui.Find(L"root"))->Remove(tick);
  EXPECT_FALSE(ui.Manager().IsTimerPending(tick, 1001));
  ui.Advance(200);  // a stale timer would reach freed memory here
}

TEST_F(ControlTimersTest, ArmingFromAWorkerIsCarriedToTheWindowThread) {
  CPaintManagerUI& pm = ui.Manager();
  std::thread worker([&] { EXPECT_TRUE(pm.SetTimer(tick, 1002, 100)); });
  worker.join();
  EXPECT_FALSE(pm.IsTimerPending(tick, 1002));
  ui.RunUntilIdle();
  EXPECT_TRUE(pm.IsTimerPending(tick, 1002));
  // A second request while pending changes nothing, as on the window's thread.
  ui.Advance(50);
  // This request comes at 50 of 100. Had it restarted the timer, the firing would fall at 150,
  // after the check at 100.
  std::thread again([&] { pm.SetTimer(tick, 1002, 100); });
  again.join();
  ui.Advance(50);
  EXPECT_EQ((std::vector<UINT>{1002}), tick->fired);
}

TEST_F(ControlTimersTest, ARequestForAControlThatDiedMeanwhileIsDropped) {
  CPaintManagerUI& pm = ui.Manager();
  // Joining before the removal fixes the order: the request is already queued when its control
  // goes away.
  std::thread worker([&] { pm.SetTimer(tick, 1002, 10); });
  worker.join();
  static_cast<CContainerUI*>(ui.Find(L"root"))->Remove(tick);
  ui.Advance(100);
  EXPECT_EQ(0u, ui.Manager().AsyncNotifyCount());
}

TEST(ControlTimers, QueueIsBoundedAndCountsOverflow) {
  ControlTimers timers;
  // No window drains this queue, so it fills exactly to its limit; the next request is refused and
  // counted but not stored.
  for (std::size_t i = 0; i < ControlTimers::kMaxQueuedRequests; ++i) ASSERT_TRUE(timers.Enqueue({nullptr, 1, 10, false}));
  EXPECT_FALSE(timers.Enqueue({nullptr, 1, 10, false}));
  EXPECT_EQ(1u, timers.OverflowCount());
  EXPECT_EQ(ControlTimers::kMaxQueuedRequests, timers.TakeRequests().size());
}

}  // namespace
