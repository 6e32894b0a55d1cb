/*
 * Exercises threads, critical sections and the clock through the Win32-style calls. The thread
 * tests start a body, let it reach a known point through an atomic flag, then end or resume it and
 * wait on its handle before they read the exit code. Terminated threads are expected to unwind:
 * destructors run and critical sections are given back. The clock tests replace real time with a
 * ScopedVirtualClock, which moves when a test advances it, so sleeps and calendar changes can be
 * checked to the millisecond.
 */
#include "platform/os/Clock.h"
#include "platform/os/CriticalSection.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/Thread.h"
#include "WaitTestSupport.h"
#include "tests/support/BoundedWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Both flags live in the test's frame, so the test must see the worker end before it returns.
struct Worker {
  HANDLE stop;
  std::atomic<bool>* destructed;
  std::atomic<bool>* started;
};

// Shows that ending a thread unwinds its stack: the flag is set when the destructor runs,
// whichever way the scope is left.
struct SetOnDestroy {
  std::atomic<bool>* flag;
  ~SetOnDestroy() { flag->store(true); }
};

unsigned BlockedWorker(void* param) {
  auto* w = static_cast<Worker*>(param);
  SetOnDestroy guard{w->destructed};
  w->started->store(true);
  WaitForSingleObject(w->stop, INFINITE);  // never signalled
  return 7;
}

TEST(Thread, ExitCodeAndWaitableEnd) {
  HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(
      nullptr, 0, [](void*) -> unsigned { return 42; }, nullptr, 0, nullptr));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  CloseHandle(t);
}

TEST(Thread, SuspendedThreadStartsOnResume) {
  // Static because a lambda without captures is needed to convert to a plain thread function; it
  // is set back to zero in case the test is repeated in one process.
  static std::atomic<int> ran{0};
  ran = 0;
  HANDLE t = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD { ++ran; return 0; }, nullptr, CREATE_SUSPENDED, nullptr);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(ran.load(), 0);
  ResumeThread(t);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
  CloseHandle(t);
}

TEST(Thread, TerminationEndsABlockedWaitAndRunsDestructors) {
  std::atomic<bool> destructed{false};
  std::atomic<bool> started{false};
  Worker w{CreateEventW(nullptr, TRUE, FALSE, nullptr), &destructed, &started};
  HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, BlockedWorker, &w, 0, nullptr));
  // Without this wait the thread could be ended before its guard exists, and destructed would stay
  // false.
  ASSERT_TRUE(corvane::test::SpinUntil([&] { return started.load(); })) << "the worker never started";
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(TerminateThread(t, 99));
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(destructed.load());
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  // The code given to TerminateThread wins; 7 would mean that the worker returned from its wait
  // normally.
  EXPECT_EQ(code, 99u);
  CloseHandle(t);
  CloseHandle(w.stop);
}

struct LockHolder {
  CRITICAL_SECTION* section;
  HANDLE never;
  std::atomic<bool>* locked;
};

TEST(Thread, TerminatedThreadLeavesNoCriticalSectionHeld) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  std::atomic<bool> locked{false};
  LockHolder holder{&section, CreateEventW(nullptr, TRUE, FALSE, nullptr), &locked};
  HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(
      nullptr, 0,
      [](void* p) -> unsigned {
        auto* h = static_cast<LockHolder*>(p);
        EnterCriticalSection(h->section);
        // Entered twice on purpose: giving back a single level at termination would leave the
        // section held, and the later try would fail.
        EnterCriticalSection(h->section);
        h->locked->store(true);
        WaitForSingleObject(h->never, INFINITE);
        return 0;
      },
      &holder, 0, nullptr));
  ASSERT_TRUE(corvane::test::SpinUntil([&] { return locked.load(); })) << "the worker never took the lock";
  EXPECT_FALSE(TryEnterCriticalSection(&section));
  TerminateThread(t, 1);
  // The section may be tried only once the handle is signalled, since until then the worker may
  // still be unwinding.
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  LeaveCriticalSection(&section);
  DeleteCriticalSection(&section);
  CloseHandle(t);
  CloseHandle(holder.never);
}

TEST(Thread, TerminationReachesAThreadWaitingForACriticalSection) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(
      nullptr, 0,
      [](void* p) -> unsigned {
        EnterCriticalSection(static_cast<CRITICAL_SECTION*>(p));
        return 0;
      },
      &section, 0, nullptr));
  // This thread holds the section, so the worker cannot finish by itself, whether or not it has
  // reached the wait yet.
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  TerminateThread(t, 3);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  // Left only after the worker has ended, so it was the termination and not a free section that
  // ended the wait.
  LeaveCriticalSection(&section);
  DeleteCriticalSection(&section);
  CloseHandle(t);
}

TEST(CriticalSection, IsRecursiveAndExcludesOthers) {
  CCriticalSection lock;
  lock.Lock();
  lock.Lock();
  // Another thread cannot enter until every level is left.
  auto otherEnters = [&] {
    BOOL entered = FALSE;
    // A new thread is needed for the try because the section is recursive and would let its owner
    // in again.
    std::thread other([&] {
      entered = TryEnterCriticalSection(lock.Native());
      if (entered) LeaveCriticalSection(lock.Native());
    });
    other.join();
    return entered != FALSE;
  };
  EXPECT_FALSE(otherEnters());
  // Two levels were taken, so the first Unlock leaves one and the section stays closed to others.
  lock.Unlock();
  EXPECT_FALSE(otherEnters());
  lock.Unlock();
  EXPECT_TRUE(otherEnters());
  std::atomic<bool> entered{false};
  lock.Lock();
  std::thread blocked([&] {
    CSingleLock scoped(&lock, TRUE);
    entered = true;
  });
  // The other thread may or may not be waiting by now; in both orders it must get the lock and set
  // the flag.
  lock.Unlock();
  blocked.join();
  EXPECT_TRUE(entered.load());
}

std::atomic<int> g_startedBodies{0};
unsigned CountingBody(void*) {
  ++g_startedBodies;
  return 7;
}

TEST(Thread, AStartTheSystemRefusesGivesNoHandleAndRunsNothing) {
  g_startedBodies = 0;
  // One refusal is used up by each of the next two calls: _beginthreadex reports it as 0,
  // CreateThread as a null handle with the last error set.
  corvane::os::Thread::FailNextStartsForTesting(2);
  EXPECT_EQ(0u, _beginthreadex(nullptr, 0, &CountingBody, nullptr, 0, nullptr));
  EXPECT_EQ(nullptr, CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
  // The refusals are used up: the next start runs.
  const auto handle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CountingBody, nullptr, 0, nullptr));
  ASSERT_NE(nullptr, handle);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(handle, 10000));
  EXPECT_EQ(1, g_startedBodies.load());
  CloseHandle(handle);
}

TEST(Clock, TickCountWrapsAt32Bits) {
  corvane::os::ScopedVirtualClock clock(0xFFFFFF00ull);
  EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
  // 0xFFFFFF00 + 0x200 is 0x100000100: the 32-bit count keeps the low half, 0x100, and the 64-bit
  // count keeps it all.
  clock->Advance(0x200);
  EXPECT_EQ(GetTickCount(), 0x100u);
  EXPECT_EQ(GetTickCount64(), 0x100000100ull);
}

TEST(Clock, LocalTimeFollowsVirtualTime) {
  corvane::os::ScopedVirtualClock clock;
  // The day of the week is given as 0 although this date is a Thursday, so the 5 expected below
  // has to be worked out from the date.
  SYSTEMTIME set{2026, 12, 0, 31, 23, 59, 59, 990};
  clock->SetLocalTime(set);
  // From 23:59:59.990, 20 ms cross the second, day, month and year at once and leave 10 ms.
  clock->Advance(20);
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ(now.wYear, 2027);
  EXPECT_EQ(now.wMonth, 1);
  EXPECT_EQ(now.wDay, 1);
  EXPECT_EQ(now.wHour, 0);
  EXPECT_EQ(now.wMilliseconds, 10);
  EXPECT_EQ(now.wDayOfWeek, 5);  // 2027-01-01 is a Friday
}

TEST(Clock, EpochMillisecondsAndTheCalendarConvertBothWays) {
  struct Row {
    const char* name;
    std::int64_t ms;
    SYSTEMTIME time;  // year, month, day of week, day, hour, minute, second, ms
  };
  // The row for -1 needs division that rounds down, not toward zero. The century rows differ
  // because 2000 is divisible by 400 and has a February 29, while 2100 is not, so March 1 follows
  // February 28.
  const Row rows[] = {
      {"the epoch", 0, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {"last millisecond before the epoch", -1, {1969, 12, 3, 31, 23, 59, 59, 999}},
      {"leap day of a century leap year", 951782400000, {2000, 2, 2, 29, 0, 0, 0, 0}},
      {"day after a century non-leap February", 4107542400000, {2100, 3, 1, 1, 0, 0, 0, 0}},
      {"late in a day", 1798761599123, {2026, 12, 4, 31, 23, 59, 59, 123}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const SYSTEMTIME t = corvane::os::FromEpochMs(row.ms);
    EXPECT_EQ(t.wYear, row.time.wYear);
    EXPECT_EQ(t.wMonth, row.time.wMonth);
    EXPECT_EQ(t.wDay, row.time.wDay);
    EXPECT_EQ(t.wDayOfWeek, row.time.wDayOfWeek);
    EXPECT_EQ(t.wHour, row.time.wHour);
    EXPECT_EQ(t.wMinute, row.time.wMinute);
    EXPECT_EQ(t.wSecond, row.time.wSecond);
    EXPECT_EQ(t.wMilliseconds, row.time.wMilliseconds);
    // Converts the expected time and not t, so an error in one direction cannot cancel the same
    // error in the other.
    EXPECT_EQ(corvane::os::ToEpochMs(row.time), row.ms);
  }
}

TEST(Clock, SleepWaitsForVirtualTime) {
  corvane::os::ScopedVirtualClock clock;
  std::atomic<bool> done{false};
  std::atomic<corvane::os::Thread*> sleeping{nullptr};
  std::thread sleeper([&] {
    corvane::os::test::RegisterWaiter(sleeping);
    Sleep(500);
    done = true;
  });
  // Advancing before the sleeper took its deadline would leave it sleeping for good.
  EXPECT_TRUE(corvane::os::test::WaitUntilBlocked(sleeping));
  clock->Advance(499);
  // At 499 of 500 ms the sleep must still hold; the last millisecond ends it.
  EXPECT_FALSE(done.load());
  clock->Advance(1);
  sleeper.join();
  EXPECT_TRUE(done.load());
  corvane::os::test::ReleaseWaiter(sleeping);
}

}  // namespace
