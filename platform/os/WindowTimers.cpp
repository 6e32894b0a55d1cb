/*
 * Holds one thread's timers as a plain list of due times and turns a due one into a WM_TIMER
 * message on request. SetTimer and KillTimer work on the calling thread's queue, whose timer
 * object does the bookkeeping. NextDue gives the earliest time worth waiting for, and TakeDue then
 * picks the timer and moves its due time on. The list has its own mutex, and a filtered search
 * takes the window table's lock while holding it, so these methods must not be called with the
 * table's lock held.
 */
#include "platform/os/WindowTimers.h"

#include "platform/os/Clock.h"
#include "platform/os/LastError.h"
#include "platform/os/MessageQueue.h"
#include "platform/os/WindowTable.h"

#include <algorithm>

namespace corvane::os {

UINT WindowTimers::ClampElapse(UINT elapseMs) {
  return std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
}

bool WindowTimers::Matches(const Timer& t, HWND filter) {
  // The direct comparison comes first, so the table is consulted only for possible descendants. A
  // thread timer, which has no window, matches only a null filter.
  return filter == nullptr || t.hwnd == filter || (t.hwnd != nullptr && WindowTable::IsSelfOrDescendant(filter, t.hwnd));
}

UINT_PTR WindowTimers::Set(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  const UINT elapse = ClampElapse(elapseMs);
  const std::uint64_t due = CurrentClock().NowMs() + elapse;
  std::lock_guard lock(m_mutex);
  if (hwnd == nullptr) {
    // Id 0 never counts as known, so a null window with id 0 gets a new id each time.
    bool known = std::any_of(m_timers.begin(), m_timers.end(),
                             [&](const Timer& t) { return t.hwnd == nullptr && t.id == id && id != 0; });
    if (!known) {
      do {
        id = ++m_nextThreadTimerId;
        // On wrap-around the counter returns to its first value, 0x7FF1, because 0 would read as
        // failure to the caller of SetTimer. The loop then skips ids still in use.
        if (id == 0) id = m_nextThreadTimerId = 0x7FF1;
      } while (std::any_of(m_timers.begin(), m_timers.end(),
                           [&](const Timer& t) { return t.hwnd == nullptr && t.id == id; }));
    }
  }
  for (Timer& t : m_timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.elapseMs = elapse;
      t.proc = proc;
      t.dueMs = due;
      // Only the return value becomes 1; the timer stays stored under id 0, and Kill must be given
      // 0 to find it.
      return hwnd == nullptr ? id : (id == 0 ? 1 : id);
    }
  }
  m_timers.push_back(Timer{hwnd, id, elapse, proc, due});
  // A window timer with id 0 still succeeds; the return value must then be non-zero.
  return hwnd == nullptr ? id : (id == 0 ? 1 : id);
}

bool WindowTimers::Kill(HWND hwnd, UINT_PTR id) {
  std::lock_guard lock(m_mutex);
  auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == m_timers.end()) return false;
  m_timers.erase(it);
  return true;
}

void WindowTimers::KillAllOf(HWND hwnd) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

std::optional<std::uint64_t> WindowTimers::NextDue(HWND filter) const {
  std::lock_guard lock(m_mutex);
  std::optional<std::uint64_t> due;
  for (const Timer& t : m_timers) {
    if (!Matches(t, filter)) continue;
    if (!due || t.dueMs < *due) due = t.dueMs;
  }
  return due;
}

bool WindowTimers::TakeDue(MSG* out, HWND filter, std::uint64_t nowMs, bool remove) {
  std::lock_guard lock(m_mutex);
  Timer* best = nullptr;
  for (Timer& t : m_timers) {
    if (t.dueMs > nowMs || !Matches(t, filter)) continue;
    // The strict comparison lets the timer armed earlier win when two are due at the same time.
    if (best == nullptr || t.dueMs < best->dueMs) best = &t;
  }
  if (best == nullptr) return false;
  *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(nowMs), {0, 0}};
  if (remove) {
    // Keep the phase while on time; a timer that fell behind fires once and re-anchors.
    std::uint64_t next = best->dueMs + best->elapseMs;
    // With a period of 100 and a due time of 1000, a call at 1030 sets 1100 and keeps the rhythm.
    // A call at 1250 finds 1100 already past and sets 1350, so missed periods are dropped.
    best->dueMs = next > nowMs ? next : nowMs + best->elapseMs;
  }
  return true;
}

bool WindowTimers::HasProc(HWND hwnd, UINT_PTR id, TIMERPROC proc) const {
  std::lock_guard lock(m_mutex);
  // All three fields must match, so a WM_TIMER taken before its timer was killed or given another
  // procedure is no longer accepted.
  return std::any_of(m_timers.begin(), m_timers.end(),
                     [&](const Timer& t) { return t.hwnd == hwnd && t.id == id && t.proc == proc; });
}

std::size_t WindowTimers::Count() const {
  std::lock_guard lock(m_mutex);
  return m_timers.size();
}

}  // namespace corvane::os

using corvane::os::MessageQueue;
using corvane::os::WindowTable;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  std::shared_ptr<MessageQueue> queue = MessageQueue::ForCurrentThread();
  if (hwnd != nullptr) {
    // The queue pointer is copied out under the table's lock, which is released again before the
    // timers' mutex is taken.
    auto owner = WindowTable::Read(hwnd, [](const corvane::os::Window& w) { return w.queue; });
    if (!owner) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Timers belong to the window's thread; arming one from elsewhere fails as it does natively.
    if (owner->get() != queue.get()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  UINT_PTR result = queue->Timers().Set(hwnd, id, elapseMs, proc);
  queue->Wake();
  return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<MessageQueue> queue = MessageQueue::ForCurrentThread();
  if (!queue->Timers().Kill(hwnd, id)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
