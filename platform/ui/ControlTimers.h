#pragma once
// The control timers of one paint manager. Each (control, id) pair is armed at most once: arming
// a pending pair leaves it running on its old schedule. Each armed pair owns one window timer
// with a local id of its own. Requests from other threads wait in a bounded queue until the
// window's thread applies them. The table itself is UI thread only; the queue is any thread.

#include "platform/ui/Forward.h"
#include "platform/ui/UIDefs.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace corvane::ui {

class ControlTimers {
public:
  // Window timer ids from here on belong to the toolkit; windows keep their own below it.
  static constexpr UINT_PTR kFirstLocalId = 0x7F000000u;
  static constexpr std::size_t kMaxQueuedRequests = 4096;

  struct Entry {
    CControlUI* control = nullptr;
    UINT id = 0;
    UINT elapse = 0;
    UINT_PTR localId = 0;
  };
  struct Request {
    CControlUI* control = nullptr;
    UINT id = 0;
    UINT elapse = 0;
    bool kill = false;
  };

  // The local id to arm on the window, or nothing when the pair is already pending.
  std::optional<UINT_PTR> Arm(CControlUI* control, UINT id, UINT elapse);
  // The local id to stop, or nothing when the pair was not pending.
  std::optional<UINT_PTR> Disarm(CControlUI* control, UINT id);
  std::vector<UINT_PTR> DisarmControl(CControlUI* control);
  std::vector<UINT_PTR> DisarmAll();
  std::optional<Entry> FindLocal(UINT_PTR localId) const;
  bool IsPending(CControlUI* control, UINT id) const;
  std::size_t Count() const { return m_entries.size(); }
  static bool IsLocalId(UINT_PTR id) { return id >= kFirstLocalId; }

  // Any thread. False (and counted) when the queue is full.
  bool Enqueue(const Request& request);
  std::vector<Request> TakeRequests();
  void PurgeRequests(CControlUI* control);
  std::size_t OverflowCount() const { return m_overflow.load(); }

private:
  std::vector<Entry> m_entries;
  UINT_PTR m_nextLocalId = kFirstLocalId;
  mutable std::mutex m_mutex;  // guards m_requests
  std::vector<Request> m_requests;
  std::atomic<std::size_t> m_overflow{0};
};

}  // namespace corvane::ui
