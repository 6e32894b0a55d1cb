/*
 * Walks the ownership records depth first, once to list visible windows bottom to top and once to
 * find an enabled one; raising and activating are left to the caller.
 */
#include "platform/ui/WindowHostStacking.h"

#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/os/WindowTable.h"

#include <algorithm>

namespace corvane::ui {

namespace {

void AppendOwned(HWND owner, std::size_t depth, std::vector<HWND>& order) {
  if (depth >= kMaxOwnedDepth) return;
  for (HWND owned : os::WindowTable::OwnedWindows(owner)) {
    if (!IsWindowVisible(owned)) continue;
    // The list doubles as the visited set: if A owns B and B owns A, the walk stops at A.
    if (std::find(order.begin(), order.end(), owned) != order.end()) continue;
    order.push_back(owned);
    AppendOwned(owned, depth + 1, order);
  }
}

HWND TargetAt(HWND hwnd, std::size_t depth) {
  if (depth >= kMaxOwnedDepth || !IsWindow(hwnd)) return nullptr;
  if (IsWindowEnabled(hwnd)) return hwnd;
  // Newest first: the modal window that disabled it was made after its other popups.
  const std::vector<HWND> owned = os::WindowTable::OwnedWindows(hwnd);
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    if (!IsWindowVisible(*it)) continue;
    // A disabled popup with nothing enabled beneath it yields null, and the next older one is
    // tried.
    if (HWND target = TargetAt(*it, depth + 1)) return target;
  }
  return nullptr;
}

}  // namespace

std::vector<HWND> RaiseOrder(HWND hwnd) {
  if (!IsWindow(hwnd)) return {};
  std::vector<HWND> order{hwnd};
  AppendOwned(hwnd, 0, order);
  return order;
}

HWND ActivationTarget(HWND hwnd) { return TargetAt(hwnd, 0); }

}  // namespace corvane::ui
