/*
 * Keeps the table that maps a control and its timer id to a window timer id, and beside it a
 * locked queue of requests. It starts and stops no window timer itself: arming and disarming
 * return the local ids for the caller to act on, and FindLocal leads from a local id back to its
 * entry.
 */
#include "platform/ui/ControlTimers.h"

#include <algorithm>
#include <utility>

namespace corvane::ui {

std::optional<UINT_PTR> ControlTimers::Arm(CControlUI* control, UINT id, UINT elapse) {
  if (IsPending(control, id)) return std::nullopt;
  // The first timer gets 0x7F000000, the next 0x7F000001. An id is not handed out again after
  // Disarm, so a late tick of a stopped timer finds no entry.
  Entry entry{control, id, elapse, m_nextLocalId++};
  // Local ids never wrap into the window's own range.
  if (m_nextLocalId == 0) m_nextLocalId = kFirstLocalId;
  m_entries.push_back(entry);
  return entry.localId;
}

std::optional<UINT_PTR> ControlTimers::Disarm(CControlUI* control, UINT id) {
  auto it = std::find_if(m_entries.begin(), m_entries.end(),
                         [&](const Entry& e) { return e.control == control && e.id == id; });
  if (it == m_entries.end()) return std::nullopt;
  const UINT_PTR localId = it->localId;
  m_entries.erase(it);
  return localId;
}

std::vector<UINT_PTR> ControlTimers::DisarmControl(CControlUI* control) {
  std::vector<UINT_PTR> ids;
  std::erase_if(m_entries, [&](const Entry& e) {
    if (e.control != control) return false;
    ids.push_back(e.localId);
    return true;
  });
  return ids;
}

std::vector<UINT_PTR> ControlTimers::DisarmAll() {
  std::vector<UINT_PTR> ids;
  for (const auto& e : m_entries) ids.push_back(e.localId);
  m_entries.clear();
  return ids;
}

std::optional<ControlTimers::Entry> ControlTimers::FindLocal(UINT_PTR localId) const {
  for (const auto& e : m_entries) {
    if (e.localId == localId) return e;
  }
  return std::nullopt;
}

bool ControlTimers::IsPending(CControlUI* control, UINT id) const {
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [&](const Entry& e) { return e.control == control && e.id == id; });
}

bool ControlTimers::Enqueue(const Request& request) {
  std::lock_guard lock(m_mutex);
  // A full queue refuses the new request and keeps the waiting ones.
  if (m_requests.size() >= kMaxQueuedRequests) {
    m_overflow.fetch_add(1);
    return false;
  }
  m_requests.push_back(request);
  return true;
}

std::vector<ControlTimers::Request> ControlTimers::TakeRequests() {
  std::lock_guard lock(m_mutex);
  // Emptied in one step under the lock, so the caller can apply the batch without holding it.
  return std::exchange(m_requests, {});
}

void ControlTimers::PurgeRequests(CControlUI* control) {
  std::lock_guard lock(m_mutex);
  // Requests hold bare pointers; DisarmControl clears only the table, so a control going away
  // needs this as well.
  std::erase_if(m_requests, [&](const Request& r) { return r.control == control; });
}

}  // namespace corvane::ui
