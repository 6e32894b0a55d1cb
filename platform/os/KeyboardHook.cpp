/*
 * Keeps a chain of keyboard hooks and passes each key event along it from the newest to the
 * oldest. FeedLowLevelKey starts at the newest; a hook's procedure continues the chain by calling
 * CallNextHookEx with its own handle, and its return value decides whether the key is swallowed. A
 * hook on the feeding thread is called directly, and one on another thread is reached through that
 * thread's message queue. HookLock guards the list but is never held while a procedure runs, since
 * procedures may call back into these functions.
 */
#include "platform/os/KeyboardHook.h"

#include "platform/os/Clock.h"
#include "platform/os/LastError.h"
#include "platform/os/MessageQueue.h"
#include "platform/os/SentMessage.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

struct HookRecord {
  HHOOK handle;
  HOOKPROC proc;
  DWORD threadId;
  // Weak, so that a hook does not keep the queue of an ended thread alive; HasEnded reads an
  // expired pointer as the end of the hook.
  std::weak_ptr<corvane::os::MessageQueue> queue;
};

std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}

// Oldest first; guarded by HookLock.
std::vector<HookRecord>& Hooks() {
  static std::vector<HookRecord> hooks;
  return hooks;
}

std::atomic<bool> s_refused{false};

std::uintptr_t& NextHandle() {
  // Grows by 4 before each use, so the first handle is 4, and null stays free to mean no hook.
  static std::uintptr_t next = 0;  // guarded by HookLock
  return next;
}

bool HasEnded(const HookRecord& record) {
  const std::shared_ptr<corvane::os::MessageQueue> queue = record.queue.lock();
  return !queue || queue->IsClosed();
}

// The caller must hold HookLock, which is not recursive.
void DropEndedLocked() {
  auto& hooks = Hooks();
  hooks.erase(std::remove_if(hooks.begin(), hooks.end(), HasEnded), hooks.end());
}

// The hook installed just before `after`, or the newest one when after is null.
std::optional<HookRecord> HookBefore(HHOOK after) {
  std::lock_guard lock(HookLock());
  DropEndedLocked();
  auto& hooks = Hooks();
  if (after == nullptr) {
    if (hooks.empty()) return std::nullopt;
    // Returned as a copy: once the lock is released, another thread may change the vector.
    return hooks.back();
  }
  for (std::size_t i = 0; i < hooks.size(); ++i) {
    if (hooks[i].handle != after) continue;
    // With hooks 4, 8 and 12 installed in that order, 12 leads to 8, and 4 ends the chain.
    if (i == 0) return std::nullopt;
    return hooks[i - 1];
  }
  // A handle that is no longer in the list has no place in the chain, so the search ends with no
  // hook.
  return std::nullopt;
}

// Declared early because RunHook and RunNext call each other when a hook has to be passed over.
LRESULT RunHook(const HookRecord& hook, int code, WPARAM wParam, const KBDLLHOOKSTRUCT& key);

LRESULT RunNext(HHOOK after, int code, WPARAM wParam, const KBDLLHOOKSTRUCT& key) {
  const std::optional<HookRecord> next = HookBefore(after);
  return next ? RunHook(*next, code, wParam, key) : 0;
}

LRESULT RunHook(const HookRecord& hook, int code, WPARAM wParam, const KBDLLHOOKSTRUCT& key) {
  const std::shared_ptr<corvane::os::MessageQueue> queue = hook.queue.lock();
  if (!queue || queue->IsClosed()) return RunNext(hook.handle, code, wParam, key);
  if (queue->IsCurrentThread()) {
    // The procedure receives a writable pointer; the copy keeps its changes away from the caller's
    // event and from later hooks.
    KBDLLHOOKSTRUCT copy = key;
    return hook.proc(code, wParam, reinterpret_cast<LPARAM>(&copy));
  }
  // The call may outlive this wait: it owns its record and result.
  struct Call {
    KBDLLHOOKSTRUCT key;
    std::atomic<LRESULT> result{0};
  };
  auto call = std::make_shared<Call>();
  call->key = key;
  const HOOKPROC proc = hook.proc;
  auto sent = std::make_shared<corvane::os::SentMessage>(nullptr, [call, proc, code, wParam] {
    call->result.store(proc(code, wParam, reinterpret_cast<LPARAM>(&call->key)));
  });
  // A queue that does not accept the message is treated like an ended hook, and the key moves on.
  if (!queue->PushSent(sent)) return RunNext(hook.handle, code, wParam, key);
  std::shared_ptr<corvane::os::MessageQueue> own = corvane::os::MessageQueue::ForCurrentThread();
  // Each hook on another thread gets a fresh deadline, so two silent ones in a row can hold the
  // feeder for about 2000 ms.
  const std::uint64_t deadline = corvane::os::CurrentClock().NowMs() + corvane::os::kLowLevelHookTimeoutMs;
  corvane::os::RefPtr<corvane::os::Event> stop = corvane::os::CurrentStopEvent();
  if (sent->WaitForReply(*own, deadline, stop.Get()) != corvane::os::SentMessage::Outcome::Replied) {
    // A hook that does not answer in time is passed over, as the system does.
    return RunNext(hook.handle, code, wParam, key);
  }
  return call->result.load();
}

}  // namespace

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE /*module*/, DWORD threadId) {
  if (idHook != WH_KEYBOARD_LL || proc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (threadId != 0) {
    SetLastError(ERROR_GLOBAL_ONLY_HOOK);
    return nullptr;
  }
  if (s_refused.load()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // The installing thread's queue decides where the procedure runs, so that thread must handle its
  // sent messages for keys fed from elsewhere to get an answer.
  std::shared_ptr<corvane::os::MessageQueue> queue = corvane::os::MessageQueue::ForCurrentThread();
  std::lock_guard lock(HookLock());
  DropEndedLocked();
  NextHandle() += 4;
  const auto handle = reinterpret_cast<HHOOK>(NextHandle());
  Hooks().push_back({handle, proc, queue->ThreadId(), queue});
  return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  std::lock_guard lock(HookLock());
  auto& hooks = Hooks();
  const auto found = std::find_if(hooks.begin(), hooks.end(), [hook](const HookRecord& r) { return r.handle == hook; });
  if (hook == nullptr || found == hooks.end()) {
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  // Only later searches miss the hook; a call already under way works from its own copy of the
  // record.
  hooks.erase(found);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  // Without its own handle a hook cannot name its place in the chain: the key then passes.
  if (lParam == 0 || hook == nullptr) return 0;
  // lParam must still point to the key structure that the procedure was given.
  return RunNext(hook, code, wParam, *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam));
}

namespace corvane::os {

// Null starts at the newest hook. With no hooks the result is 0, so the key is not swallowed.
bool FeedLowLevelKey(UINT message, const KBDLLHOOKSTRUCT& key) { return RunNext(nullptr, HC_ACTION, message, key) != 0; }

// Affects new installs only; hooks already in the list keep running.
void RefuseKeyboardHooks(bool refuse) { s_refused.store(refuse); }

std::size_t InstalledKeyboardHooks() {
  std::lock_guard lock(HookLock());
  DropEndedLocked();
  return Hooks().size();
}

}  // namespace corvane::os
