/*
 * Exercises the per-thread message queue: posting, filtering, quit, sends between threads, modal
 * loops and waits that mix handles with messages. Tests on one thread create a TestWindow and pump
 * it themselves. Tests across threads use a UiThread, often held on an event before it pumps, so
 * that a sent message is known to be waiting before the test goes on. Results cross threads in
 * atomics, or are read after the writing thread has been told to quit.
 */
#include "WindowTestSupport.h"

#include "platform/os/Clock.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/MessageQueue.h"
#include "tests/support/BoundedWait.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvane::os::test {
namespace {

constexpr UINT kPing = WM_USER + 1;
constexpr UINT kPong = WM_USER + 2;

// Spins (yielding) until the window's thread has a sent message waiting.
void AwaitIncomingSend(DWORD threadId) {
  // The queue pointer is tested first because the lookup may find none for that thread.
  const bool waiting = corvane::test::SpinUntil([threadId] {
    auto q = MessageQueue::ForThread(threadId);
    return q && q->HasSent();
  });
  EXPECT_TRUE(waiting) << "no sent message ever reached thread " << threadId;
}

// Gives false when the deadline passes first, so a stuck thread becomes a failed expectation
// instead of a hang.
bool WaitThread(Thread& thread, DWORD realMs) {
  WaitableObject* objects[1] = {&thread};
  return WaitForObjects(objects, WaitMode::Any, DeadlineAfter(realMs)) == WAIT_OBJECT_0;
}

TEST(PostMessageW, KeepsPostedOrderFromOneSender) {
  // Needs no lock: the window procedure runs inside DispatchMessageW on this thread, and the
  // poster never touches the vector.
  std::vector<WPARAM> seen;
  TestWindow window([&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER) seen.push_back(wp);
    return std::nullopt;
  });
  ASSERT_NE(window.Create(), nullptr);
  std::thread poster([&] {
    for (WPARAM i = 0; i < 500; ++i) PostMessageW(window.Hwnd(), WM_USER, i, 0);
    // Marks the end. The same thread posts it last, so once it arrives all 500 numbered messages
    // must have been seen.
    PostMessageW(window.Hwnd(), WM_USER + 100, 0, 0);
  });
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    DispatchMessageW(&msg);
    if (msg.message == WM_USER + 100) break;
  }
  poster.join();
  ASSERT_EQ(seen.size(), 500u);
  for (WPARAM i = 0; i < 500; ++i) ASSERT_EQ(seen[i], i);
}

TEST(PostMessageW, FailsOnAFullQueueAndCountsIt) {
  TestWindow window;
  ASSERT_NE(window.Create(), nullptr);
  for (std::size_t i = 0; i < MessageQueue::kMaxPosted; ++i) ASSERT_TRUE(PostMessageW(window.Hwnd(), WM_USER, i, 0));
  // Compared as a difference, because the counter belongs to the thread and may already hold
  // overflows from earlier tests.
  const std::uint64_t before = PostOverflowCount(GetCurrentThreadId());
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(window.Hwnd(), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
  EXPECT_EQ(PostOverflowCount(GetCurrentThreadId()), before + 1);
  MSG msg;
  std::size_t drained = 0;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ++drained;
  // The refused message was not queued, and it pushed out none of the older ones.
  EXPECT_EQ(drained, MessageQueue::kMaxPosted);
}

TEST(PostMessageW, MessagesForADestroyedWindowAreDropped) {
  TestWindow gone, kept;
  ASSERT_NE(gone.Create(), nullptr);
  ASSERT_NE(kept.Create(), nullptr);
  PostMessageW(gone.Hwnd(), WM_USER, 1, 0);
  PostMessageW(kept.Hwnd(), WM_USER, 2, 0);
  // Destroying the window also discards the message already queued for it, so the first one found
  // below belongs to the other window although it was posted second.
  DestroyWindow(gone.Hwnd());
  EXPECT_FALSE(PostMessageW(gone.Hwnd(), WM_USER, 3, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, kept.Hwnd());
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(PeekMessageW, FiltersByRangeAndWindowAndLeavesMessagesWithNoRemove) {
  TestWindow a, b;
  ASSERT_NE(a.Create(), nullptr);
  ASSERT_NE(b.Create(), nullptr);
  PostMessageW(a.Hwnd(), WM_USER + 5, 0, 0);
  PostMessageW(b.Hwnd(), WM_USER + 6, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 7, 0, 0);
  MSG msg;
  // PM_NOREMOVE leaves the message queued; the range filter below finds the same one again.
  ASSERT_TRUE(PeekMessageW(&msg, b.Hwnd(), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 6));
  // A window value of -1 selects only messages posted to the thread itself, so the two older
  // window messages are passed over.
  ASSERT_TRUE(PeekMessageW(&msg, corvane::os::HwndFromValue(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 7));
  // With equal bounds just one message number matches. It is taken from behind the older WM_USER +
  // 5, which stays queued for the next call.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 6, WM_USER + 6, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, b.Hwnd());
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 5));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(GetMessageW, ReturnsZeroForQuitAfterThePostedMessages) {
  TestWindow window;
  ASSERT_NE(window.Create(), nullptr);
  // Quit is requested before the post but must be delivered after it: GetMessageW reports quit
  // only once the posted messages are used up.
  PostQuitMessage(7);
  PostMessageW(window.Hwnd(), WM_USER, 0, 0);
  MSG msg;
  EXPECT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 7u);
  // An unknown window gives -1, not 0, which is why message loops must test for > 0 rather than
  // for nonzero.
  EXPECT_EQ(GetMessageW(&msg, corvane::os::HwndFromValue(0x1234), 0, 0), -1);
}

TEST(TranslateMessage, PostsCharactersOfLayoutFreeKeysOnly) {
  TestWindow window;
  ASSERT_NE(window.Create(), nullptr);
  MSG key{window.Hwnd(), WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
  EXPECT_TRUE(TranslateMessage(&key));
  MSG letter{window.Hwnd(), WM_KEYDOWN, 'A', 1, 0, {0, 0}};
  // A letter key also returns TRUE, but posts no character because its text depends on the
  // keyboard layout. The single WM_CHAR found below comes from the return key.
  EXPECT_TRUE(TranslateMessage(&letter));
  MSG other{window.Hwnd(), WM_USER, 0, 0, 0, {0, 0}};
  EXPECT_FALSE(TranslateMessage(&other));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(msg.wParam, VK_RETURN);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(SendMessageW, CrossThreadSendIsHandledOnTheOwnerThreadBeforePostedMessages) {
  std::atomic<DWORD> handlerThread{0};
  std::vector<UINT> order;
  // Holds the UI thread before it pumps, so the posted kPong and the sent kPing are both waiting
  // when it starts. Without this, kPong could be handled before the send arrives and the order
  // would prove nothing.
  auto release = MakeEvent();
  UiThread ui(
      [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == kPing || m == kPong) order.push_back(m);
        if (m == kPing) {
          handlerThread.store(GetCurrentThreadId());
          return 42;
        }
        return std::nullopt;
      },
      [&](HWND) { WaitFor(*release); });
  PostMessageW(ui.Hwnd(), kPong, 0, 0);
  std::atomic<LRESULT> reply{0};
  std::thread sender([&] { reply.store(SendMessageW(ui.Hwnd(), kPing, 0, 0)); });
  AwaitIncomingSend(ui.ThreadId());
  release->Set();
  sender.join();
  EXPECT_EQ(reply.load(), 42);
  EXPECT_EQ(handlerThread.load(), ui.ThreadId());
  ui.Quit();
  // The send arrived later than the post but is handled first.
  std::vector<UINT> expected{kPing, kPong};
  EXPECT_EQ(order, expected);
}

// Both threads send to each other at once, and each handler sends back while the first send is
// still open. This can only finish if a thread waiting on its own send keeps handling the sends
// that come in.
TEST(SendMessageW, TwoThreadsSendingToEachOtherNeverDeadlock) {
  constexpr int kRounds = 200;
  std::atomic<HWND> windows[2] = {nullptr, nullptr};
  std::atomic<int> handled{0};
  auto ready = MakeEvent();
  std::atomic<int> readyCount{0};
  auto go = MakeEvent();
  RefPtr<Event> stops[2] = {MakeEvent(), MakeEvent()};
  std::atomic<int> completed{0};
  auto body = [&](int self) -> DWORD {
    // Lets the test free a thread stuck in a send, since a sender gives up once its stop event is
    // set.
    Thread::Current()->SetStopEvent(stops[self]);
    TestWindow window([&, self](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
      if (m != kPing) return std::nullopt;
      handled.fetch_add(1);
      // Each handler sends back to the other thread while that thread waits on its own send.
      if (wp > 0) return SendMessageW(windows[1 - self].load(), kPing, wp - 1, 0) + 1;
      return 1;
    });
    windows[self].store(window.Create());
    // fetch_add returns the old value, so the second thread to get here sees 1 and sets the event.
    // Both window slots are filled by then, and no send starts before go is set.
    if (readyCount.fetch_add(1) == 1) ready->Set();
    WaitFor(*go);
    for (int i = 0; i < kRounds; ++i) {
      // Starting at 2, the message crosses threads three times: the handler for 0 answers 1, the
      // one for 1 answers 2 and the one for 2 answers 3. A result of 3 therefore shows that the
      // whole chain ran.
      if (SendMessageW(windows[1 - self].load(), kPing, 2, 0) == 3) completed.fetch_add(1);
    }
    // Keep answering the other thread until it is done too.
    MSG msg;
    while (completed.load() < 2 * kRounds && !stops[self]->IsSet()) {
      // The wait of 10 ms is short so that the loop looks at the shared count and the stop event
      // again even when no message comes.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return 0;
  };
  RefPtr<Thread> a = Thread::Start([&] { return body(0); }, false);
  RefPtr<Thread> b = Thread::Start([&] { return body(1); }, false);
  WaitFor(*ready);
  go->Set();
  const bool aDone = WaitThread(*a, 60000);
  const bool bDone = WaitThread(*b, 60000);
  if (!aDone || !bDone) {
    // Free them so the test fails instead of hanging.
    stops[0]->Set();
    stops[1]->Set();
    WaitThread(*a, 60000);
    WaitThread(*b, 60000);
  }
  ASSERT_TRUE(aDone && bDone) << "the two senders deadlocked";
  EXPECT_EQ(completed.load(), 2 * kRounds);
  // Two threads, 200 rounds each and three handler calls per round make 1200.
  EXPECT_EQ(handled.load(), 2 * kRounds * 3);
}

TEST(SendMessageW, SenderGivesUpWhenItsStopEventIsSetAndTheMessageIsNeverHandled) {
  auto release = MakeEvent();
  UiThread ui({}, [&](HWND) { WaitFor(*release); });
  auto stop = MakeEvent();
  // Starts at -1 so that the 0 of an abandoned send can be told from a reply that was never
  // stored.
  std::atomic<LRESULT> reply{-1};
  RefPtr<Thread> worker = Thread::Start(
      [&]() -> DWORD {
        Thread::Current()->SetStopEvent(stop);
        reply.store(SendMessageW(ui.Hwnd(), kPing, 0, 0));
        return 0;
      },
      false);
  AwaitIncomingSend(ui.ThreadId());
  stop->Set();
  ASSERT_TRUE(WaitThread(*worker, 60000));
  EXPECT_EQ(reply.load(), 0);
  // The UI thread starts pumping only after the sender has given up. If the abandoned message were
  // still queued, it would be handled now and the count below would be 1.
  release->Set();
  ui.Quit();
  EXPECT_EQ(ui.Window().Count(kPing), 0u);
}

TEST(SendMessageW, ReturnsZeroWhenTheTargetIsDestroyedWhileTheSendWaits) {
  auto destroyNow = MakeEvent();
  UiThread ui(
      [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // The reply of 5 would show that the handler ran; the sender must get 0 instead.
        if (m == kPing) return 5;
        return std::nullopt;
      },
      [&](HWND own) {
        WaitFor(*destroyNow);
        DestroyWindow(own);  // before the thread pumps again
      });
  std::atomic<LRESULT> reply{-1};
  std::thread sender([&] { reply.store(SendMessageW(ui.Hwnd(), kPing, 0, 0)); });
  AwaitIncomingSend(ui.ThreadId());
  destroyNow->Set();
  sender.join();
  EXPECT_EQ(reply.load(), 0);
  ui.Quit();
  EXPECT_EQ(ui.Window().Count(kPing), 0u);
}

TEST(SendMessageTimeoutW, TimesOutOnTheVirtualClockAndTheMessageIsNeverHandled) {
  // Made before the threads start, so that the send's timeout is measured on this clock.
  ScopedVirtualClock clock;
  auto release = MakeEvent();
  UiThread ui({}, [&](HWND) { WaitFor(*release); });
  std::atomic<LRESULT> ok{-1};
  std::atomic<DWORD> error{0};
  std::thread sender([&] {
    DWORD_PTR result = 99;
    ok.store(SendMessageTimeoutW(ui.Hwnd(), kPing, 0, 0, SMTO_NORMAL, 100, &result));
    // Read on the sending thread, because the last error is kept per thread.
    error.store(GetLastError());
  });
  AwaitIncomingSend(ui.ThreadId());
  // Must come after the send is known to be waiting. Advancing earlier would let the send count
  // its 100 ms from the later time, and nothing would advance the clock again.
  clock->Advance(100);
  sender.join();
  EXPECT_EQ(ok.load(), 0);
  EXPECT_EQ(error.load(), ERROR_TIMEOUT);
  release->Set();
  ui.Quit();
  EXPECT_EQ(ui.Window().Count(kPing), 0u);
}

TEST(SendMessageW, ThreadAskedToTerminateWhileSendingUnwinds) {
  auto release = MakeEvent();
  UiThread ui({}, [&](HWND) { WaitFor(*release); });
  std::atomic<bool> destructorRan{false};
  // Its destructor sets the flag only if the thread's stack is unwound, so it tells an orderly end
  // from a thread that is simply cut off.
  struct Flag {
    std::atomic<bool>* flag;
    ~Flag() { flag->store(true); }
  };
  RefPtr<Thread> worker = Thread::Start(
      [&]() -> DWORD {
        Flag flag{&destructorRan};
        SendMessageW(ui.Hwnd(), kPing, 0, 0);
        return 0;
      },
      false);
  AwaitIncomingSend(ui.ThreadId());
  worker->RequestTerminate(9);
  ASSERT_TRUE(WaitThread(*worker, 60000));
  EXPECT_TRUE(destructorRan.load());
  // The code comes from RequestTerminate; a normal return from the body would have given 0.
  EXPECT_EQ(worker->ExitCode(), 9u);
  release->Set();
  ui.Quit();
  EXPECT_EQ(ui.Window().Count(kPing), 0u);
}

TEST(GetMessageW, ThreadAskedToTerminateWhileWaitingUnwinds) {
  std::atomic<bool> destructorRan{false};
  auto inLoop = MakeEvent();
  struct Flag {
    std::atomic<bool>* flag;
    ~Flag() { flag->store(true); }
  };
  RefPtr<Thread> ui = Thread::Start(
      [&]() -> DWORD {
        Flag flag{&destructorRan};
        TestWindow window;
        window.Create();
        // Set just before the first GetMessageW, so the request may arrive shortly before the wait
        // or during it. The thread has to unwind in both cases.
        inLoop->Set();
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        return 0;
      },
      false);
  WaitFor(*inLoop);
  ui->RequestTerminate(4);
  ASSERT_TRUE(WaitThread(*ui, 60000));
  EXPECT_TRUE(destructorRan.load());
  EXPECT_EQ(ui->ExitCode(), 4u);
}

// The posted kPong opens a modal loop inside its own handler. The kPing sent afterwards must be
// handled by that inner loop, which the recorded depth of 1 proves, and it sets the flag that lets
// the loop end.
TEST(RunModalLoop, HandlesASentMessageInsideTheNestedLoop) {
  std::atomic<int> modalDepth{0};
  std::atomic<int> depthWhenSent{-1};
  std::atomic<bool> done{false};
  auto inModal = MakeEvent();
  UiThread ui([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == kPong) {
      modalDepth.fetch_add(1);
      inModal->Set();
      RunModalLoop([&] { return done.load(); });
      modalDepth.fetch_sub(1);
      return 0;
    }
    if (m == kPing) {
      depthWhenSent.store(modalDepth.load());
      done.store(true);
      return 11;
    }
    return std::nullopt;
  });
  PostMessageW(ui.Hwnd(), kPong, 0, 0);
  // Without this wait, kPing could be handled before the modal loop is entered and would record
  // depth 0.
  WaitFor(*inModal);
  EXPECT_EQ(SendMessageW(ui.Hwnd(), kPing, 0, 0), 11);
  EXPECT_EQ(depthWhenSent.load(), 1);
  ui.Quit();
}

TEST(RunModalLoop, EndsOnQuitAndPostsItAgain) {
  TestWindow window;
  ASSERT_NE(window.Create(), nullptr);
  PostMessageW(window.Hwnd(), WM_USER, 0, 0);
  PostQuitMessage(3);
  // The condition never holds, so only quit can end the loop, and false reports that. The message
  // posted earlier is still dispatched first.
  EXPECT_FALSE(RunModalLoop([] { return false; }));
  EXPECT_EQ(window.Count(WM_USER), 1u);
  MSG msg;
  // The inner loop used up the quit and must post it again with its code, or an outer loop would
  // never end.
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 3u);
}

TEST(MsgWaitForMultipleObjects, ReturnsTheSignalledHandleOrInputAndHandlesSends) {
  // Manual reset and not signalled at first: once set, it stays set until ResetEvent.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  TestWindow window([](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == kPing) return 3;
    return std::nullopt;
  });
  ASSERT_NE(window.Create(), nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
  PostMessageW(window.Hwnd(), WM_USER, 0, 0);
  // With one handle, index 1 is the place just after the handles and means that input is waiting.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  // The posted message is still queued, but the mask asks only for timers, so it does not end the
  // wait.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_TIMER), WAIT_TIMEOUT);
  SetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_TIMER), WAIT_OBJECT_0);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  // A still signalled event would end the next wait at once, before the send is handled.
  ResetEvent(event);
  std::atomic<LRESULT> reply{0};
  std::thread sender([&] { reply.store(SendMessageW(window.Hwnd(), kPing, 0, 0)); });
  // The send has to be answered inside this wait: the thread then blocks in join and pumps nothing
  // more.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_SENDMESSAGE), WAIT_OBJECT_0 + 1);
  sender.join();
  EXPECT_EQ(reply.load(), 3);
  HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x7FFC));
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &bogus, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  CloseHandle(event);
}

}  // namespace
}  // namespace corvane::os::test
