// Low-level keyboard hooks: the chain newest first, each hook on the thread that installed it,
// a hook ending with its thread, and refused or unknown hooks.

#include "platform/os/KeyboardHook.h"

#include "platform/os/LastError.h"
#include "platform/os/MessageQueue.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex g_lock;
std::vector<int> g_calls;  // which hooks ran, in order; guarded by g_lock
// The handles are kept so that each procedure can name itself to CallNextHookEx. They are atomic
// because a procedure may run on a thread other than the test's.
std::atomic<HHOOK> g_first{nullptr};
std::atomic<HHOOK> g_second{nullptr};
std::atomic<std::thread::id> g_ranOn{};

void Note(int which) {
  std::lock_guard lock(g_lock);
  g_calls.push_back(which);
}

// Empties the list as it reads it, so each check sees just the calls since the previous one.
std::vector<int> TakeCalls() {
  std::lock_guard lock(g_lock);
  return std::exchange(g_calls, {});
}

// Passes every key on.
LRESULT First(int code, WPARAM wParam, LPARAM lParam) {
  Note(1);
  g_ranOn.store(std::this_thread::get_id());
  return CallNextHookEx(g_first.load(), code, wParam, lParam);
}

// Swallows A, passes the rest on.
LRESULT Second(int code, WPARAM wParam, LPARAM lParam) {
  Note(2);
  // A nonzero result without CallNextHookEx ends the chain here: older hooks don't see the key,
  // and FeedLowLevelKey returns true.
  if (reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam)->vkCode == 'A') return 1;
  return CallNextHookEx(g_second.load(), code, wParam, lParam);
}

KBDLLHOOKSTRUCT Key(DWORD vk) {
  KBDLLHOOKSTRUCT k{};
  k.vkCode = vk;
  k.scanCode = 0x1E;
  return k;
}

TEST(KeyboardHook, RunsNewestFirstAndSaysWhetherTheKeyWasSwallowed) {
  g_first.store(SetWindowsHookExW(WH_KEYBOARD_LL, &First, nullptr, 0));
  g_second.store(SetWindowsHookExW(WH_KEYBOARD_LL, &Second, nullptr, 0));
  ASSERT_NE(g_first.load(), nullptr);
  ASSERT_NE(g_second.load(), nullptr);
  // Second was installed last and runs first. It swallows A, so First leaves no note; B on the
  // next feed goes through both, noted as 2, 1.
  EXPECT_TRUE(corvane::os::FeedLowLevelKey(WM_KEYDOWN, Key('A')));
  EXPECT_EQ(TakeCalls(), (std::vector<int>{2}));
  EXPECT_FALSE(corvane::os::FeedLowLevelKey(WM_KEYUP, Key('B')));
  EXPECT_EQ(TakeCalls(), (std::vector<int>{2, 1}));
  EXPECT_TRUE(UnhookWindowsHookEx(g_second.load()));
  EXPECT_FALSE(UnhookWindowsHookEx(g_second.load()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HOOK_HANDLE);
  // With Second removed, the same key now reaches First, which passes it on.
  EXPECT_FALSE(corvane::os::FeedLowLevelKey(WM_KEYDOWN, Key('A')));
  EXPECT_EQ(TakeCalls(), (std::vector<int>{1}));
  EXPECT_TRUE(UnhookWindowsHookEx(g_first.load()));
  EXPECT_FALSE(corvane::os::FeedLowLevelKey(WM_KEYDOWN, Key('A')));
  EXPECT_TRUE(TakeCalls().empty());
}

TEST(KeyboardHook, AHookRunsOnItsThreadAndEndsWithIt) {
  std::atomic<bool> installed{false};
  std::atomic<bool> stop{false};
  // Needs no atomic: it is written before installed is set and read after installed has been seen
  // as true, which orders the two accesses.
  std::thread::id hookThread;
  std::thread owner([&] {
    hookThread = std::this_thread::get_id();
    g_first.store(SetWindowsHookExW(WH_KEYBOARD_LL, &First, nullptr, 0));
    installed.store(true);
    auto queue = corvane::os::MessageQueue::ForCurrentThread();
    while (!stop.load()) {
      // The hook is called by way of this thread's queue, so the thread has to keep dispatching
      // sent messages; if it only slept, the key fed below would find nobody to run the hook.
      corvane::os::DispatchSentMessages(*queue);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  while (!installed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(corvane::os::InstalledKeyboardHooks(), 1u);
  EXPECT_FALSE(corvane::os::FeedLowLevelKey(WM_KEYDOWN, Key('A')));
  EXPECT_EQ(TakeCalls(), (std::vector<int>{1}));
  EXPECT_EQ(g_ranOn.load(), hookThread);
  stop.store(true);
  // The thread ends without unhooking, so the count of zero that follows shows that its exit
  // removed the hook.
  owner.join();
  EXPECT_EQ(corvane::os::InstalledKeyboardHooks(), 0u);
  EXPECT_FALSE(corvane::os::FeedLowLevelKey(WM_KEYDOWN, Key('A')));
  EXPECT_TRUE(TakeCalls().empty());
}

TEST(KeyboardHook, RefusedAndInvalidInstalls) {
  struct Row {
    const char* name;
    int id;
    HOOKPROC proc;
    // Zero asks for a hook on all threads; the low-level kind allows nothing else, so 7 is refused
    // whether or not such a thread exists.
    DWORD thread;
    bool refuse;
    DWORD error;
  };
  const Row rows[] = {
      {"another hook kind", 2, &First, 0, false, ERROR_INVALID_PARAMETER},
      {"no procedure", WH_KEYBOARD_LL, nullptr, 0, false, ERROR_INVALID_PARAMETER},
      {"one thread only", WH_KEYBOARD_LL, &First, 7, false, ERROR_GLOBAL_ONLY_HOOK},
      {"refused by the system", WH_KEYBOARD_LL, &First, 0, true, ERROR_ACCESS_DENIED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    corvane::os::RefuseKeyboardHooks(row.refuse);
    EXPECT_EQ(SetWindowsHookExW(row.id, row.proc, nullptr, row.thread), nullptr);
    EXPECT_EQ(GetLastError(), row.error);
  }
  // The last row leaves refusal switched on, and it would make installs in later tests fail.
  corvane::os::RefuseKeyboardHooks(false);
  EXPECT_EQ(corvane::os::InstalledKeyboardHooks(), 0u);
}

}  // namespace
