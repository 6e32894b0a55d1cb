/*
 * Checks that RunOnThread runs a function on the thread that owns a window or has a given id, and
 * returns only when the function has finished or can no longer run. A call from the target thread
 * itself runs directly; a call from another thread arrives as a sent message. Tests of an
 * interrupted call hold the window thread in a callback, wait until the message is queued, and
 * only then set the stop event or destroy the window.
 */
#include "WindowTestSupport.h"

#include "platform/os/MessageQueue.h"
#include "tests/support/BoundedWait.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvane::os::test {
namespace {

// Polls until the target thread's queue holds a sent message. Without this step a test could stop
// or destroy the target before the worker had begun to wait, and would not test an interrupted
// wait.
void AwaitIncomingSend(DWORD threadId) {
  const bool waiting = corvane::test::SpinUntil([threadId] {
    auto q = MessageQueue::ForThread(threadId);
    return q && q->HasSent();
  });
  EXPECT_TRUE(waiting) << "no sent message ever reached thread " << threadId;
}

TEST(RunOnThread, RunsAtOnceOnTheCallersOwnThread) {
  TestWindow window;
  ASSERT_NE(window.Create(), nullptr);
  int calls = 0;
  EXPECT_TRUE(RunOnThread(window.Hwnd(), [&] { ++calls; }, nullptr));
  EXPECT_TRUE(RunOnThread(GetCurrentThreadId(), [&] { ++calls; }));
  EXPECT_EQ(calls, 2);
}

TEST(RunOnThread, RunsOnTheWindowThreadAndWaitsForTheCall) {
  UiThread ui;
  std::atomic<DWORD> ranOn{0};
  std::atomic<int> value{0};
  std::thread worker([&] {
    EXPECT_TRUE(RunOnThread(ui.Hwnd(), [&] {
      ranOn.store(GetCurrentThreadId());
      value.store(5);
    }));
    EXPECT_EQ(value.load(), 5);  // the call finished before RunOnThread returned
  });
  worker.join();
  EXPECT_EQ(ranOn.load(), ui.ThreadId());
}

TEST(RunOnThread, GivesUpWhenTheStopEventIsSetAndDiscardsTheCall) {
  auto release = MakeEvent();
  // The window thread blocks here, so the call stays queued until the test lets it go.
  UiThread ui({}, [&](HWND) { WaitFor(*release); });
  auto stop = MakeEvent();
  // Shared and captured by value, so the flag stays valid even if the queued call outlives the
  // caller's wait.
  auto ran = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> result{-1};
  std::thread worker([&] { result.store(RunOnThread(ui.Hwnd(), [ran] { ran->store(true); }, stop.Get()) ? 1 : 0); });
  AwaitIncomingSend(ui.ThreadId());
  stop->Set();
  worker.join();
  EXPECT_EQ(result.load(), 0);
  // The window thread is let go only after the caller has given up; the flag then shows whether
  // the abandoned call was dropped.
  release->Set();
  ui.Quit();
  EXPECT_FALSE(ran->load());
}

TEST(RunOnThread, FailsForUnknownTargetsAndDestroyedWindows) {
  EXPECT_FALSE(RunOnThread(corvane::os::HwndFromValue(0x1234), [] {}, nullptr));
  EXPECT_FALSE(RunOnThread(static_cast<DWORD>(0xFFFFFF0), [] {}, nullptr));
  auto destroyNow = MakeEvent();
  UiThread ui({}, [&](HWND own) {
    WaitFor(*destroyNow);
    DestroyWindow(own);
  });
  std::atomic<int> result{-1};
  std::atomic<bool> ran{false};
  // No stop event is given, so only the destruction of the window can end this wait.
  std::thread worker([&] { result.store(RunOnThread(ui.Hwnd(), [&] { ran.store(true); }, nullptr) ? 1 : 0); });
  AwaitIncomingSend(ui.ThreadId());
  destroyNow->Set();
  worker.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(ran.load());
}

}  // namespace
}  // namespace corvane::os::test
