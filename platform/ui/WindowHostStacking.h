#pragma once
// How the window host keeps owned windows (popups, modal windows, menus) above their owner:
// the decisions alone, read from the window layer's records, so they can be checked without a
// display. UI thread.

#include "platform/ui/UIDefs.h"

#include <cstddef>
#include <vector>

namespace corvane::ui {

// Ownership deeper than this is not followed (a chain that loops back ends here too).
inline constexpr std::size_t kMaxOwnedDepth = 16;

// The windows to raise, bottom first, when hwnd comes to the top: hwnd, then each visible
// window it owns in the order they were made, each followed at once by the windows it owns in
// turn, so a modal window's own popups stay above the modal window.
std::vector<HWND> RaiseOrder(HWND hwnd);

// The window that takes an activation meant for hwnd: hwnd itself while it is enabled; for a
// disabled owner, the enabled visible window it owns (its modal window), followed down through
// nested modal windows; null when no window can take it.
HWND ActivationTarget(HWND hwnd);

}  // namespace corvane::ui
