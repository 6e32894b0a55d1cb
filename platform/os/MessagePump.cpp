/*
 * Posting finds the queue that owns the target window and appends there, which wakes the owning
 * thread. Retrieval goes through NextMessage, which tries each message source in a fixed order,
 * and the blocking calls alternate such a check with a sleep on the queue's wake object. Dispatch
 * hands the message to the window procedure and, after a WM_PAINT, clears the window's pending
 * paint, so a loop that takes paints without dispatching them keeps getting them.
 */
#include "platform/os/MessagePump.h"

#include "platform/os/Broadcast.h"
#include "platform/os/Clock.h"
#include "platform/os/HandleTable.h"
#include "platform/os/LastError.h"
#include "platform/os/MessageQueue.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowTable.h"

#include <algorithm>
#include <span>
#include <vector>

namespace corvane::os {
namespace {

// Both bounds zero mean no filter; otherwise the range is inclusive, so first = last = WM_TIMER
// lets only timers through.
bool InRange(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

// Sent messages run here even when the filters match nothing or remove is false, so a mere peek
// can call window procedures.
bool NextMessage(MessageQueue& q, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  DispatchSentMessages(q);
  if (q.TakePosted(out, filter, first, last, remove)) return true;
  // Quit ignores both filters: a caller asking for a narrow range still gets it, even while posted
  // messages outside that range wait in the queue.
  if (q.TakeQuit(out, remove)) return true;
  // The filter value -1 asks for messages without a window, so paints, which belong to one, are
  // passed over.
  const bool threadOnly = filter == HwndFromValue(-1);
  if (!threadOnly && InRange(WM_PAINT, first, last)) {
    if (HWND hwnd = WindowTable::FirstPaintPending(&q, filter)) {
      // WM_PAINT stays pending until the window is validated (see DispatchMessageW).
      *out = MSG{hwnd, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
      return true;
    }
  }
  if (InRange(WM_TIMER, first, last) && q.Timers().TakeDue(out, threadOnly ? nullptr : filter, CurrentClock().NowMs(), remove)) {
    return true;
  }
  return false;
}

bool TimerDue(MessageQueue& q) {
  auto due = q.Timers().NextDue(nullptr);
  return due && *due <= CurrentClock().NowMs();
}

// Posted messages are not sorted by kind, so a mask of QS_INPUT alone is satisfied by any of them,
// and by a pending quit. Sent messages are not looked at here; the callers dispatch those first.
bool HasInput(MessageQueue& q, DWORD mask) {
  if ((mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE | QS_INPUT | QS_HOTKEY)) != 0 && (q.HasPosted() || q.QuitPending())) {
    return true;
  }
  if ((mask & QS_PAINT) != 0 && WindowTable::FirstPaintPending(&q, nullptr) != nullptr) return true;
  if ((mask & QS_TIMER) != 0 && TimerDue(q)) return true;
  return false;
}

// An empty value means no limit and loses to a set one: empty and 500 give 500, 300 and 500 give
// 300.
std::optional<std::uint64_t> Earlier(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// Sleeps until something reaches the queue or the next timer is due.
void WaitForQueue(MessageQueue& q, HWND filter, bool timers) {
  // The wake event resets itself, so a post landing between the caller's check and this wait
  // leaves it set and the wait ends at once. It may also be left over from a message already
  // taken, so callers must check again in a loop.
  WaitableObject* wake[1] = {q.WakeObject()};
  std::optional<std::uint64_t> due = timers ? q.Timers().NextDue(filter) : std::nullopt;
  WaitForObjects(std::span<WaitableObject* const>(wake, 1), WaitMode::Any, due);
}

}  // namespace

std::uint64_t PostOverflowCount(DWORD threadId) {
  auto q = MessageQueue::ForThread(threadId);
  return q ? q->OverflowCount() : 0;
}

std::size_t PostedMessageCount(DWORD threadId) {
  auto q = MessageQueue::ForThread(threadId);
  return q ? q->PostedCount() : 0;
}

}  // namespace corvane::os

using namespace corvane::os;

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    BroadcastToWindows(message, wParam, lParam, BroadcastDelivery::Post);
    return TRUE;
  }
  std::shared_ptr<MessageQueue> queue;
  if (hwnd == nullptr) {
    queue = MessageQueue::ForCurrentThread();
  } else {
    // The shared pointer is copied out, so the queue stays alive for the post even if the window
    // is destroyed in between.
    auto owner = WindowTable::Read(hwnd, [](const Window& w) { return w.queue; });
    if (!owner) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    queue = *owner;
  }
  if (!queue->Post(MSG{hwnd, message, wParam, lParam, GetTickCount(), {0, 0}})) {
    // Post answers false both for a closed and for a full queue; the closed flag, which is never
    // cleared, tells the two apart.
    SetLastError(queue->IsClosed() ? ERROR_INVALID_WINDOW_HANDLE : ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // A thread gets its queue on first use, so one that has not touched it yet is reported as an
  // invalid thread id.
  auto queue = MessageQueue::ForThread(threadId);
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  if (!queue->Post(MSG{nullptr, message, wParam, lParam, GetTickCount(), {0, 0}})) {
    SetLastError(queue->IsClosed() ? ERROR_INVALID_THREAD_ID : ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  return TRUE;
}

void PostQuitMessage(int exitCode) { MessageQueue::ForCurrentThread()->PostQuit(exitCode); }

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT first, UINT last) {
  const bool windowFilter = hwnd != nullptr && hwnd != HwndFromValue(-1);
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::shared_ptr<MessageQueue> q = MessageQueue::ForCurrentThread();
  for (;;) {
    // Tested on each pass, because the window may have been destroyed by a sent message or while
    // the thread slept.
    if (windowFilter && !WindowTable::Contains(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    if (NextMessage(*q, msg, hwnd, first, last, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
    // Timers outside the range must not limit the sleep: a due one would never be taken, and the
    // loop would spin.
    WaitForQueue(*q, windowFilter ? hwnd : nullptr, InRange(WM_TIMER, first, last));
  }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT first, UINT last, UINT removeFlags) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<MessageQueue> q = MessageQueue::ForCurrentThread();
  return NextMessage(*q, msg, hwnd, first, last, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr) return FALSE;
  const UINT m = msg->message;
  if (m != WM_KEYDOWN && m != WM_KEYUP && m != WM_SYSKEYDOWN && m != WM_SYSKEYUP) return FALSE;
  if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
    const WPARAM vk = msg->wParam;
    if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE) {
      // The character is appended behind whatever is already posted. Return in a WM_SYSKEYDOWN,
      // for example, posts WM_SYSCHAR.
      PostMessageW(msg->hwnd, m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, vk, msg->lParam);
    }
  }
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  std::shared_ptr<MessageQueue> q = MessageQueue::ForCurrentThread();
  // A WM_TIMER carrying a procedure ends in this branch whether or not it is called; the window
  // procedure sees only timers without one.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    // Only the procedure of a live timer of this thread is called, never a forged address.
    if (q->Timers().HasProc(msg->hwnd, msg->wParam, proc)) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  struct Target {
    WNDPROC proc;
    bool ours;
    std::uint64_t paintGeneration;
  };
  // These values are copied so that the procedure runs after the table access has ended, and so
  // that the paint generation from before the call is known afterwards.
  auto target = WindowTable::Read(msg->hwnd, [&](const Window& w) {
    return Target{w.wndProc, w.queue.get() == q.get(), w.paintGeneration};
  });
  if (!target || !target->ours || target->proc == nullptr) {
    SetLastError(target ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LRESULT result = target->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT) {
    // The paint is done; an invalidation made meanwhile stays pending.
    WindowTable::With(msg->hwnd, [&](Window& w) {
      // If the generation was 7 before the call and is 8 now, the window was invalidated while
      // painting; needsPaint stays set and retrieval yields another WM_PAINT.
      if (w.paintGeneration == target->paintGeneration) {
        w.needsPaint = false;
        w.updateRect = RECT{};
      }
    });
  }
  return result;
}

BOOL WaitMessage() {
  std::shared_ptr<MessageQueue> q = MessageQueue::ForCurrentThread();
  for (;;) {
    // Handling a sent message ends the wait even if nothing is left to retrieve. RunModalLoop
    // relies on this to test done() again, since the handler may have changed its outcome.
    if (DispatchSentMessages(*q) > 0 || HasInput(*q, QS_ALLINPUT)) return TRUE;
    WaitForQueue(*q, nullptr, true);
  }
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask, DWORD flags) {
  // One wait slot is kept for the queue's own wake object, hence count must stay below the
  // maximum.
  if (count >= MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if ((flags & MWMO_WAITALL) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return WAIT_FAILED;
  }
  // These references keep the raw pointers in objects valid if another thread closes a handle
  // during the wait.
  std::vector<RefPtr<Object>> held;
  std::vector<WaitableObject*> objects;
  for (DWORD i = 0; i < count; ++i) {
    RefPtr<Object> o = HandleTable::Instance().Lookup(handles[i]);
    auto* waitable = dynamic_cast<WaitableObject*>(o.Get());
    if (waitable == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    held.push_back(o);
    objects.push_back(waitable);
  }
  std::shared_ptr<MessageQueue> q = MessageQueue::ForCurrentThread();
  // Added last, so its index equals count and cannot be mistaken for one of the caller's handles.
  objects.push_back(q->WakeObject());
  // Fixed once, so that repeated passes do not stretch the caller's timeout.
  const std::optional<std::uint64_t> deadline = DeadlineAfter(timeoutMs);
  for (;;) {
    if ((wakeMask & QS_SENDMESSAGE) != 0 && DispatchSentMessages(*q) > 0) return WAIT_OBJECT_0 + count;
    // Input is tested before the handles, so with two handles and both kinds ready the result is
    // WAIT_OBJECT_0 + 2.
    if (HasInput(*q, wakeMask)) return WAIT_OBJECT_0 + count;
    std::optional<std::uint64_t> until = deadline;
    if ((wakeMask & QS_TIMER) != 0) until = Earlier(until, q->Timers().NextDue(nullptr));
    const DWORD r = WaitForObjects(objects, WaitMode::Any, until);
    if (r < WAIT_OBJECT_0 + count) return r;
    // A wake only says that something changed; the mask may not cover it, so the next pass
    // decides.
    if (r == WAIT_OBJECT_0 + count) continue;
    if (r == WAIT_TIMEOUT) {
      // The wait may have ended for a timer instead of the caller's deadline. With a deadline of
      // 1000 and a timer due at 400, the pass after 400 finds the timer through HasInput.
      if (deadline && CurrentClock().NowMs() >= *deadline) return WAIT_TIMEOUT;
      continue;
    }
    return r;
  }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, timeoutMs, wakeMask, waitAll ? MWMO_WAITALL : 0);
}
