#pragma once
// The window timers of one thread. A timer never queues anything: WM_TIMER is made when the
// thread looks for a message and finds nothing else, so at most one is ever pending per timer,
// and a timer that fell behind fires once and re-anchors. Time is CurrentClock()'s.

#include "platform/os/WinUserTypes.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace corvane::os {

class WindowTimers {
public:
  // Arms (or re-arms, restarting) the timer; returns its id. hwnd null makes a new id unless
  // id names an existing thread timer.
  UINT_PTR Set(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
  bool Kill(HWND hwnd, UINT_PTR id);
  void KillAllOf(HWND hwnd);

  // The earliest due time, if any timer matches the filter.
  std::optional<std::uint64_t> NextDue(HWND filter) const;
  // Makes WM_TIMER for the most overdue timer that matches; with remove it re-arms that timer.
  bool TakeDue(MSG* out, HWND filter, std::uint64_t nowMs, bool remove);
  // The procedure of a live timer, so a forged WM_TIMER never calls an arbitrary address.
  bool HasProc(HWND hwnd, UINT_PTR id, TIMERPROC proc) const;
  std::size_t Count() const;

  static UINT ClampElapse(UINT elapseMs);

private:
  struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapseMs;
    TIMERPROC proc;
    std::uint64_t dueMs;
  };
  static bool Matches(const Timer& t, HWND filter);

  mutable std::mutex m_mutex;
  std::vector<Timer> m_timers;
  UINT_PTR m_nextThreadTimerId = 0x7FF0;
};

}  // namespace corvane::os

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
