/*
 * Tests waits on events and mutexes, and the handles that name them. Manual-reset events stay
 * signalled after a wait, while auto-reset events and mutexes are taken by it, so a follow-up wait
 * with zero timeout shows what an earlier one consumed. Tests with blocked threads register each
 * waiter and hold back until it is really blocked before they signal or move the virtual clock.
 * Without that order a deadline could be taken too late or a signal sent too early.
 */
#include "platform/os/Clock.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/Mutex.h"
#include "platform/os/Thread.h"
#include "WaitTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using corvane::os::ScopedVirtualClock;

// Closes its handles when the test ends, also when an ASSERT leaves early. A handle added here
// must not be closed by the test as well.
struct Handles {
  std::vector<HANDLE> list;
  HANDLE Add(HANDLE h) {
    list.push_back(h);
    return h;
  }
  ~Handles() {
    for (HANDLE h : list) CloseHandle(h);
  }
};

TEST(Wait, AnyReturnsLowestSignalledIndex) {
  Handles h;
  HANDLE a = h.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE b = h.Add(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  HANDLE c = h.Add(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  HANDLE all[] = {a, b, c};
  // Both b and c are signalled and the lower index, 1, is reported; once a is set the answer moves
  // to 0.
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
  SetEvent(a);
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0);
}

TEST(Wait, AllNeedsEverySignal) {
  Handles h;
  // Both events are auto-reset, so a wait that takes a signal can be seen by waiting again.
  HANDLE a = h.Add(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  HANDLE b = h.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  HANDLE both[] = {a, b};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  // A failed wait-all consumed nothing.
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  SetEvent(a);
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
}

TEST(Wait, InvalidHandlesFailCleanly) {
  Handles h;
  HANDLE good = h.Add(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  // 0x7FFFFFF0 is a multiple of four like a real handle, while 6 is not.
  const HANDLE bad[] = {nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x7FFFFFF0), GetCurrentProcess(),
                        reinterpret_cast<HANDLE>(6)};
  for (HANDLE b : bad) {
    SCOPED_TRACE(reinterpret_cast<std::intptr_t>(b));
    HANDLE pair[] = {good, b};
    // The good event is signalled and comes first, yet the wait must fail: one bad handle spoils
    // the whole call.
    EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(b));
    EXPECT_FALSE(CloseHandle(b));
  }
  EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
}

TEST(Wait, ClosedHandleNoLongerNamesTheObject) {
  HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(e));
  // The event was signalled when it was closed, so finding the old object would give WAIT_OBJECT_0
  // here.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
  EXPECT_FALSE(CloseHandle(e));
}

TEST(Wait, TimeOutRunsOnTheVirtualClock) {
  ScopedVirtualClock clock;
  Handles h;
  HANDLE e = h.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  // 0xDEAD is none of the results expected from the wait, so as long as it stands the wait has not
  // returned.
  std::atomic<DWORD> result{0xDEAD};
  std::atomic<corvane::os::Thread*> waiting{nullptr};
  std::thread waiter([&] {
    corvane::os::test::RegisterWaiter(waiting);
    result = WaitForSingleObject(e, 1000);
  });
  // The deadline is taken before the clock moves; however long the real wait, nothing times
  // out until virtual time passes.
  EXPECT_TRUE(corvane::os::test::WaitUntilBlocked(waiting));
  EXPECT_EQ(result.load(), 0xDEADu);
  // One millisecond short of the timeout of 1000; the next step reaches it.
  clock->Advance(999);
  EXPECT_EQ(result.load(), 0xDEADu);
  clock->Advance(1);
  waiter.join();
  corvane::os::test::ReleaseWaiter(waiting);
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
}

TEST(Wait, AutoResetEventReleasesExactlyOneWaiter) {
  Handles h;
  HANDLE e = h.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  HANDLE quit = h.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> woken{0};
  std::atomic<corvane::os::Thread*> blocked[4] = {};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&, i] {
      corvane::os::test::RegisterWaiter(blocked[i]);
      HANDLE pair[] = {e, quit};
      // Index 0 is the auto-reset event, so a waiter released by quit is not counted.
      if (WaitForMultipleObjects(2, pair, FALSE, INFINITE) == WAIT_OBJECT_0) ++woken;
    });
  }
  // Every waiter blocks, then one signal.
  for (auto& slot : blocked) EXPECT_TRUE(corvane::os::test::WaitUntilBlocked(slot));
  SetEvent(e);
  // Allows up to 200 times 5 ms, one second, for the first wake-up before quit lets the others go.
  for (int i = 0; i < 200 && woken.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  SetEvent(quit);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 1);
  // The one signal was consumed by the waiter that woke, so nothing is left.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  for (auto& slot : blocked) corvane::os::test::ReleaseWaiter(slot);
}

TEST(Wait, NamedEventOpensTheSameObjectAndSaysSo) {
  Handles h;
  HANDLE first = h.Add(CreateEventW(nullptr, TRUE, FALSE, L"MouCustom_Event_Test_01"));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = h.Add(CreateEventW(nullptr, TRUE, FALSE, L"MouCustom_Event_Test_01"));
  // The last error is the only sign that the name was already in use, since the handle is valid
  // either way; it has to be read before another call changes it.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE opened = h.Add(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"MouCustom_Event_Test_01"));
  ASSERT_NE(opened, nullptr);
  // Three handles share one object, so a signal through the second shows at the first and the
  // opened one.
  EXPECT_NE(first, second);
  SetEvent(second);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"MouCustom_Event_Missing"), nullptr);
}

TEST(Wait, NameVanishesWithTheLastHandle) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, L"Transient_Event");
  CloseHandle(e);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, L"Transient_Event"), nullptr);
  HANDLE again = CreateEventW(nullptr, TRUE, FALSE, L"Transient_Event");
  // Success and not ERROR_ALREADY_EXISTS: closing the only handle freed the name for a new event.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(again);
}

TEST(Wait, HandlesAreMultiplesOfFourAndFitThirtyTwoBits) {
  Handles h;
  for (int i = 0; i < 16; ++i) {
    const auto v = reinterpret_cast<std::intptr_t>(h.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
    // Being positive keeps handles apart from null and from INVALID_HANDLE_VALUE, which is -1.
    EXPECT_GT(v, 0);
    EXPECT_EQ(v % 4, 0);
    EXPECT_LT(v, std::intptr_t{0x7FFFFFFF});
  }
}

TEST(Mutex, IsRecursiveAndOwnedByOneThread) {
  Handles h;
  HANDLE m = h.Add(CreateMutexW(nullptr, FALSE, nullptr));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  std::thread other([&] {
    // The owner's two waits succeeded at once, but another thread times out, and its refused
    // release must not take away a level.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  });
  other.join();
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  // Two waits allow two releases; by the third the mutex has no owner.
  EXPECT_FALSE(ReleaseMutex(m));
  std::thread after([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    // Released before the thread ends, so the mutex is not left abandoned.
    ReleaseMutex(m);
  });
  after.join();
}

}  // namespace
