/*
 * Covers the corners of waiting and thread end: mutexes whose owner ends, destructors that wait or
 * send while a thread unwinds, named mutexes created at the same moment, and use of the layer very
 * late in a thread or process. Most tests bring a thread to a known point with an event or a join,
 * end it, and then look at what it left behind. Threads made by CreateThread or Thread::Start and
 * plain std::thread ones are both used, since the layer must clean up after either kind. The
 * thread handle is waited on before results are read.
 */
#include "platform/os/Clock.h"
#include "platform/os/CriticalSection.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/Mutex.h"
#include "platform/os/NamedObjects.h"
#include "platform/os/Thread.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using namespace corvane::os;

// A thread that takes the mutex and ends without releasing it.
DWORD WINAPI TakeAndEnd(LPVOID mutex) { return WaitForSingleObject(static_cast<HANDLE>(mutex), 0); }

TEST(MutexAbandon, OwnerThatEndsHandsTheMutexOnAsAbandoned) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE other = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, TakeAndEnd, mutex, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeThread(t, &code);
  // TakeAndEnd returns its wait result as the exit code, so this proves that the thread owned the
  // mutex when it ended.
  ASSERT_EQ(code, WAIT_OBJECT_0);

  // The next waiter gets it, is told so once, and owns it.
  HANDLE both[2] = {other, mutex};
  // The event at index 0 is never signalled, so the mutex at index 1 answers and the result is
  // WAIT_ABANDONED_0 + 1.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(mutex));
  // Plain success this time: the abandonment was used up by the wait before.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(t);
  CloseHandle(other);
  CloseHandle(mutex);
}

TEST(MutexAbandon, ForeignThreadThatEndsReleasesItToo) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  // A std::thread is not started through the layer, so its end has to be noticed in another way
  // than for CreateThread.
  std::thread([mutex] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(MutexAbandon, WaitAllReportsTheAbandonedMutex) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE ready = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  std::thread([mutex] { WaitForSingleObject(mutex, 0); }).join();
  HANDLE both[2] = {ready, mutex};
  const DWORD r = WaitForMultipleObjects(2, both, TRUE, 0);
  // For a wait-all the test leaves the index open and accepts WAIT_ABANDONED_0 or one more.
  EXPECT_GE(r, WAIT_ABANDONED_0);
  EXPECT_LT(r, WAIT_ABANDONED_0 + 2);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(ready);
  CloseHandle(mutex);
}

// Waits in the destructor of state the thread's body captured.
struct WaitsWhenDestroyed {
  HANDLE event;
  std::atomic<int>* done;
  // The event is unsignalled and the timeout zero, so the wait returns at once. The count grows
  // only if it returns normally and does not start another unwind inside the destructor.
  ~WaitsWhenDestroyed() {
    WaitForSingleObject(event, 0);
    done->fetch_add(1);
  }
};

TEST(ThreadUnwind, CapturedStateMayWaitAfterTheThreadUnwound) {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> destroyed{0};
  auto state = std::make_shared<WaitsWhenDestroyed>(WaitsWhenDestroyed{never, &destroyed});
  destroyed = 0;  // the temporary above has been destroyed already
  // The pointer is moved into the body, so the test keeps no reference and the state dies with the
  // thread's closure.
  RefPtr<Thread> thread = Thread::Start(
      [state = std::move(state), never, started] {
        SetEvent(started);
        WaitForSingleObject(never, INFINITE);
        return DWORD{0};
      },
      false);
  // Thread::Start gives an object and not a handle; the table supplies the handle that the
  // Win32-style calls need.
  HANDLE h = HandleTable::Instance().Insert(thread);
  ASSERT_EQ(WaitForSingleObject(started, 5000), WAIT_OBJECT_0);
  TerminateThread(h, 5);
  ASSERT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
  // Read straight after the wait, so the captured state must be gone before the handle is
  // signalled.
  EXPECT_EQ(destroyed.load(), 1);
  DWORD code = 0;
  GetExitCodeThread(h, &code);
  EXPECT_EQ(code, 5u);
  CloseHandle(h);
  CloseHandle(started);
  CloseHandle(never);
}

// Sends to a window whose thread never pumps, from a destructor.
struct SendsWhenDestroyed {
  HWND target;
  std::atomic<int>* sendsEnded;
  // A send to another thread's window normally blocks until that thread handles it, which here
  // would be for good.
  ~SendsWhenDestroyed() {
    SendMessageW(target, WM_USER + 7, 0, 0);
    sendsEnded->fetch_add(1);
  }
};

TEST(ThreadUnwind, ASendFromADestructorWhileUnwindingGivesUp) {
  test::TestWindow window;
  ASSERT_NE(window.Create(), nullptr);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> sendsEnded{0};
  HWND hwnd = window.Hwnd();
  RefPtr<Thread> thread = Thread::Start(
      [&, hwnd, never, started] {
        // The guard is on the worker's stack, so its send runs during the unwinding; in the test
        // above the state belongs to the closure and goes later.
        SendsWhenDestroyed guard{hwnd, &sendsEnded};
        SetEvent(started);
        WaitForSingleObject(never, INFINITE);
        return DWORD{0};
      },
      false);
  HANDLE h = HandleTable::Instance().Insert(thread);
  ASSERT_EQ(WaitForSingleObject(started, 5000), WAIT_OBJECT_0);
  TerminateThread(h, 9);
  // This thread never pumps, so only giving up lets the worker end.
  ASSERT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(sendsEnded.load(), 1);
  // Giving up also means that the message never reached the window.
  EXPECT_EQ(window.Count(WM_USER + 7), 0u);
  DWORD code = 0;
  GetExitCodeThread(h, &code);
  EXPECT_EQ(code, 9u);
  CloseHandle(h);
  CloseHandle(started);
  CloseHandle(never);
}

TEST(NamedMutexRace, ConcurrentCreatorsAllGetAHandle) {
  for (int round = 0; round < 100; ++round) {
    // A new name for each round, so every race starts without an existing mutex.
    const std::wstring name = L"corvane-review-mutex-" + std::to_wstring(round);
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    HANDLE handles[4] = {};
    std::thread threads[4];
    for (int i = 0; i < 4; ++i) {
      threads[i] = std::thread([&, i] {
        while (!go.load()) std::this_thread::yield();
        handles[i] = CreateMutexW(nullptr, FALSE, name.c_str());
        if (handles[i] == nullptr) failures.fetch_add(1);
      });
    }
    // The four threads spin until this is set, which makes their create calls overlap as far as
    // possible.
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0) << "round " << round;
    for (HANDLE h : handles) {
      if (h != nullptr) CloseHandle(h);
    }
    if (failures.load() != 0) break;
  }
}

// Something still running once static objects are destroyed (a detached thread at process
// exit, an atexit handler registered early) may still read the clock.
TEST(ExitOrder, ClockOutlivesStaticDestruction) {
  // This style runs the test binary again for the child, so the exit order is that of a fresh
  // process and not of a fork from this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit([] {
          volatile DWORD t = GetTickCount();
          (void)t;
          // The 3 tells a handler that got through its clock call from a crash or the plain exit
          // code 0.
          std::_Exit(3);
        });
        GetTickCount();
        std::exit(0);
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
  // The name is kept as a pointer and must outlive the scope. The old value is copied, because
  // setenv may invalidate what getenv returned; no old value means that the variable was unset,
  // which differs from empty.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (m_old) {
      setenv(m_name, m_old->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

private:
  const char* m_name;
  std::optional<std::string> m_old;
};

TEST(NamedMutexLockFolder, AFolderPlantedAsALinkIsNotFollowed) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("corvane-lockdir-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "elsewhere");
  // The link carries the user's id in its name and leads to a folder that should stay empty.
  fs::create_directory_symlink(root / "elsewhere", root / ("corvane-" + std::to_string(getuid())));
  {
    // With XDG_RUNTIME_DIR unset, TMPDIR leads to the planted link. Both variables are restored at
    // the end of this block, before the folder is removed.
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv tmp("TMPDIR", root.c_str());
    HANDLE m = CreateMutexW(nullptr, TRUE, L"corvane-review-planted");
    ASSERT_NE(m, nullptr);
    // The mutex is still created, but nothing may have been written through the link.
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    ReleaseMutex(m);
    CloseHandle(m);
  }
  fs::remove_all(root);
}

}  // namespace

namespace {

TEST(ThreadTerminate, ASuspendedThreadEndsWithoutEverRunning) {
  static std::atomic<int> ran{0};
  ran = 0;
  HANDLE t = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD { ++ran; return 0; }, nullptr, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(TerminateThread(t, 4));
  // Zero timeout: the thread must count as ended by the time TerminateThread returns, since there
  // is no running body to wait for.
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 4u);
  ResumeThread(t);  // too late: it has ended
  EXPECT_EQ(ran.load(), 0);
  CloseHandle(t);
}

}  // namespace

namespace {

// A thread-local of the program's own, made before the thread first used the layer, so it is
// destroyed after the layer's record of that thread; its destructor still uses the layer.
struct UsesTheLayerAtThreadExit {
  CRITICAL_SECTION* section = nullptr;
  std::atomic<DWORD>* id = nullptr;
  std::atomic<int>* posted = nullptr;
  ~UsesTheLayerAtThreadExit() {
    // Null unless the test's thread has filled the fields in; then there is nothing to check.
    if (section == nullptr) return;
    EnterCriticalSection(section);
    id->store(GetCurrentThreadId());
    LeaveCriticalSection(section);
    // The thread's queue has closed: a post to it fails cleanly.
    posted->store(PostMessageW(nullptr, WM_USER, 0, 0) ? 1 : 0);
  }
};
thread_local UsesTheLayerAtThreadExit t_lateUser;

TEST(ForeignThreadRecord, TheLayerStaysUsableFromLaterThreadExitDestructors) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  std::atomic<DWORD> lateId{0};
  // Starts at -1 to tell a destructor that never ran from a refused post, which stores 0.
  std::atomic<int> posted{-1};
  DWORD firstId = 0;
  std::thread([&] {
    t_lateUser.section = &section;  // constructed first, so destroyed last
    t_lateUser.id = &lateId;
    t_lateUser.posted = &posted;
    firstId = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);  // makes the thread's queue
  }).join();
  // join returns after the thread's thread-local destructors, so the values they stored can be
  // read here.
  EXPECT_NE(lateId.load(), 0u);
  EXPECT_EQ(posted.load(), 0);
  EXPECT_NE(firstId, 0u);
  // Nobody owns the section afterwards.
  std::thread([&] {
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    LeaveCriticalSection(&section);
  }).join();
  DeleteCriticalSection(&section);
}

}  // namespace
