/*
 * Keeps one entry per window under the pointer, stamped by OnMessage and collected by TakeDue,
 * which has to be polled because nothing here runs a timer.
 */
#include "platform/ui/HoverTracker.h"

#include "platform/os/WindowMessages.h"

namespace corvane::ui {

void HoverTracker::OnMessage(HWND hwnd, UINT message, LPARAM lParam, std::uint64_t nowMs) {
  if (message == WM_MOUSELEAVE) {
    m_entries.erase(hwnd);
    return;
  }
  if (message != WM_MOUSEMOVE) return;
  // Only the first move stamps the time, so later moves update the point without restarting the
  // wait: entered at 1000, due at 1400.
  auto [it, entered] = m_entries.try_emplace(hwnd);
  if (entered) it->second.enteredMs = nowMs;
  it->second.point = lParam;
}

std::vector<HoverTracker::Hover> HoverTracker::TakeDue(std::uint64_t nowMs) {
  std::vector<Hover> due;
  for (auto& [hwnd, entry] : m_entries) {
    if (entry.hovered || nowMs < entry.enteredMs + kHoverTimeMs) continue;
    entry.hovered = true;
    due.push_back(Hover{hwnd, entry.point});
  }
  return due;
}

void HoverTracker::Forget(HWND hwnd) { m_entries.erase(hwnd); }

}  // namespace corvane::ui
