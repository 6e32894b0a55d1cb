/*
 * Changes and reports a window's visibility, position, enabled state, activation, focus, capture
 * and pending paint. ShowWindow, EnableWindow and SetWindowPos take a snapshot, change the stored
 * state and then send the messages that the difference calls for, so handlers already see the new
 * state. Active window, focus and capture belong to each thread's MessageQueue, while the
 * foreground handle is one atomic shared by the process. A pending paint is a flag, a rectangle
 * and a counter in the window: invalidation merges into them and wakes the owning queue, and
 * ValidateRect or UpdateWindow clears the flag and rectangle.
 */
#include "platform/os/WindowState.h"

#include "platform/os/LastError.h"
#include "platform/os/MessagePump.h"
#include "platform/os/MessageQueue.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowTable.h"

#include <algorithm>
#include <atomic>

namespace corvane::os {
namespace {

// Zero means none. It is not covered by the table's lock, so GetForegroundWindow checks that the
// handle still names a window.
std::atomic<std::intptr_t> s_foreground{0};

// The state before a change, kept for comparison and not refreshed while handlers run. The
// shared_ptr keeps the queue alive even if a handler destroys the window.
struct Snapshot {
  DWORD style;
  DWORD exStyle;
  RECT rect;
  bool topLevel;
  std::shared_ptr<MessageQueue> queue;
};

std::optional<Snapshot> Take(HWND hwnd) {
  return WindowTable::Read(hwnd, [](const Window& w) { return Snapshot{w.style, w.exStyle, w.rect, w.IsTopLevel(), w.queue}; });
}

// Both masks are applied in one lock hold, so a change by another thread is not lost in between. A
// bit in both masks ends up set.
void SetStyleBits(HWND hwnd, DWORD set, DWORD clear) {
  WindowTable::With(hwnd, [&](Window& w) { w.style = (w.style & ~clear) | set; });
}

// Width goes in the low word and height in the high word, each cut to 16 bits: 800 by 600 gives
// 0x02580320.
LPARAM SizeParam(const RECT& r) {
  return MAKELPARAM(static_cast<WORD>(r.right - r.left), static_cast<WORD>(r.bottom - r.top));
}

// Null means the whole client area. The rectangle is clipped to the client area first, and if
// nothing is left the window stays unchanged and its queue is not woken.
void Invalidate(HWND hwnd, const RECT* rect) {
  std::shared_ptr<MessageQueue> queue;
  WindowTable::With(hwnd, [&](Window& w) {
    RECT client{0, 0, w.Width(), w.Height()};
    RECT r = rect != nullptr ? *rect : client;
    r.left = std::max(r.left, client.left);
    r.top = std::max(r.top, client.top);
    r.right = std::min(r.right, client.right);
    r.bottom = std::min(r.bottom, client.bottom);
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (w.needsPaint) {
      // Grows to the box around both areas: 0,0,10,10 pending plus 20,20,30,30 gives 0,0,30,30,
      // including the corners that neither covered.
      w.updateRect = RECT{std::min(w.updateRect.left, r.left), std::min(w.updateRect.top, r.top),
                          std::max(w.updateRect.right, r.right), std::max(w.updateRect.bottom, r.bottom)};
    } else {
      w.updateRect = r;
    }
    w.needsPaint = true;
    // Moves even if the rectangle did not grow, since UpdateWindow relies on it to notice an
    // invalidation that arrives during WM_PAINT.
    ++w.paintGeneration;
    queue = w.queue;
  });
  // Woken after the callback, so the queue is not called with the table's lock held.
  if (queue) queue->Wake();
}

void Activate(HWND hwnd, const Snapshot& s) {
  if (!s.topLevel || (s.exStyle & WS_EX_NOACTIVATE) != 0) return;
  // SetActiveWindow refuses a window of another thread and sets an error, so such a window is
  // shown without being activated.
  if (s.queue->IsCurrentThread()) SetActiveWindow(hwnd);
}

}  // namespace

void ForgetForeground(HWND hwnd) {
  // Clears the value only if it still names this window; a plain store could wipe out a foreground
  // window that another thread has just set.
  std::intptr_t expected = HwndValue(hwnd);
  s_foreground.compare_exchange_strong(expected, 0);
}

}  // namespace corvane::os

using namespace corvane::os;

// The result tells whether the window was visible before, not whether the call succeeded. Size and
// show messages go out only for real transitions, judged by the snapshot taken before the style
// changes.
BOOL ShowWindow(HWND hwnd, int command) {
  std::optional<Snapshot> s = Take(hwnd);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool wasVisible = (s->style & WS_VISIBLE) != 0;
  const bool wasMinimized = (s->style & WS_MINIMIZE) != 0;
  const bool wasMaximized = (s->style & WS_MAXIMIZE) != 0;
  switch (command) {
    case SW_HIDE: {
      if (!wasVisible) return FALSE;
      SetStyleBits(hwnd, 0, WS_VISIBLE);
      SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
      // The active window and focus are kept per thread, so they are given up only when the caller
      // runs on the window's thread.
      if (s->queue->IsCurrentThread()) {
        if (s->queue->Active() == hwnd) SetActiveWindow(nullptr);
        // Read after SetActiveWindow, whose handlers may have moved the focus.
        HWND focus = s->queue->Focus();
        if (focus != nullptr && WindowTable::IsSelfOrDescendant(hwnd, focus)) SetFocus(nullptr);
      }
      return TRUE;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      // The stored rectangle is left alone, which lets a later restore report the old size.
      // WS_MAXIMIZE is cleared, so a window minimized from the maximized state comes back at
      // normal state.
      SetStyleBits(hwnd, WS_VISIBLE | WS_MINIMIZE, WS_MAXIMIZE);
      if (!wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
      if (!wasMinimized) SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      if (command == SW_SHOWMINIMIZED) Activate(hwnd, *s);
      break;
    case SW_MAXIMIZE:
      SetStyleBits(hwnd, WS_VISIBLE | WS_MAXIMIZE, WS_MINIMIZE);
      if (!wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
      // Maximizing does not enlarge the rectangle here; the message reports the stored size with
      // SIZE_MAXIMIZED.
      if (!wasMaximized) SendMessageW(hwnd, WM_SIZE, SIZE_MAXIMIZED, SizeParam(s->rect));
      Activate(hwnd, *s);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      SetStyleBits(hwnd, WS_VISIBLE, WS_MINIMIZE | WS_MAXIMIZE);
      if (!wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
      if (wasMinimized || wasMaximized) SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, SizeParam(s->rect));
      Activate(hwnd, *s);
      break;
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      SetStyleBits(hwnd, WS_VISIBLE, 0);
      if (!wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
      if (command == SW_SHOW) Activate(hwnd, *s);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return wasVisible ? TRUE : FALSE;
  }
  // Reached by the showing commands even if the window was visible already, so each of them
  // requests a full repaint. Hiding has returned earlier.
  Invalidate(hwnd, nullptr);
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) { return WindowTable::IsVisible(hwnd) ? TRUE : FALSE; }

BOOL IsIconic(HWND hwnd) {
  auto style = WindowTable::Read(hwnd, [](const Window& w) { return w.style; });
  return style && (*style & WS_MINIMIZE) != 0 ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  auto style = WindowTable::Read(hwnd, [](const Window& w) { return w.style; });
  return style && (*style & WS_MAXIMIZE) != 0 ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  std::optional<Snapshot> s = Take(hwnd);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool wasDisabled = (s->style & WS_DISABLED) != 0;
  // The negation turns any nonzero BOOL into a plain bool. Equal values mean the window is already
  // in the requested state, so no WM_ENABLE is sent. The result is the earlier disabled state, as
  // in the normal path.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  if (enable) {
    SetStyleBits(hwnd, 0, WS_DISABLED);
  } else {
    SetStyleBits(hwnd, WS_DISABLED, 0);
    if (s->queue->IsCurrentThread()) {
      HWND focus = s->queue->Focus();
      // A disabled window must not keep the keyboard, and neither must a descendant that holds the
      // focus.
      if (focus != nullptr && WindowTable::IsSelfOrDescendant(hwnd, focus)) SetFocus(nullptr);
    }
  }
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto style = WindowTable::Read(hwnd, [](const Window& w) { return w.style; });
  return style && (*style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  std::optional<Snapshot> s = Take(hwnd);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT r = s->rect;
  if ((flags & SWP_NOMOVE) == 0) {
    // A move keeps the size: a 100 by 50 window moved to 10,20 becomes 10,20,110,70. The size step
    // below builds on this new left and top, so it has to come second.
    r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
  }
  if ((flags & SWP_NOSIZE) == 0) {
    r.right = r.left + std::max(cx, 0);
    r.bottom = r.top + std::max(cy, 0);
  }
  const bool moved = r.left != s->rect.left || r.top != s->rect.top;
  const bool resized = (r.right - r.left) != (s->rect.right - s->rect.left) || (r.bottom - r.top) != (s->rect.bottom - s->rect.top);
  WindowTable::With(hwnd, [&](Window& w) {
    w.rect = r;
    // Of the insertAfter values only these two have an effect here, and only on the topmost style
    // bit.
    if ((flags & SWP_NOZORDER) == 0 && insertAfter == HWND_TOPMOST) w.exStyle |= WS_EX_TOPMOST;
    if ((flags & SWP_NOZORDER) == 0 && insertAfter == HWND_NOTOPMOST) w.exStyle &= ~WS_EX_TOPMOST;
  });
  if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(r.left), static_cast<WORD>(r.top)));
  if (resized) {
    const WPARAM kind = (s->style & WS_MAXIMIZE) != 0 ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessageW(hwnd, WM_SIZE, kind, SizeParam(r));
    // A move alone does not invalidate, as the client area keeps its size.
    if ((flags & SWP_NOREDRAW) == 0) Invalidate(hwnd, nullptr);
  }
  if ((flags & SWP_SHOWWINDOW) != 0) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
  if ((flags & SWP_HIDEWINDOW) != 0) ShowWindow(hwnd, SW_HIDE);
  // Showing has already activated the window if that was wanted, and hiding must not activate it,
  // so only a plain change of a visible window gets here.
  if ((flags & (SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_HIDEWINDOW)) == 0 && WindowTable::IsVisible(hwnd)) {
    Activate(hwnd, *s);
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  if (!SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW))) {
    return FALSE;
  }
  // SetWindowPos invalidates only on a size change, so a repaint asked for with a move alone is
  // requested here.
  if (repaint) Invalidate(hwnd, nullptr);
  return TRUE;
}

BOOL PtInRect(const RECT* rect, POINT point) {
  if (rect == nullptr) return FALSE;
  // Right and bottom are outside: 0,0,10,10 contains 9,9 but not 10,10, and an empty rectangle
  // contains no point.
  return point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  auto size = WindowTable::Read(hwnd, [](const Window& w) { return SIZE{w.Width(), w.Height()}; });
  // A child's rectangle is relative to its parent, so the position has to come from the screen
  // origin and only the size from the window.
  auto origin = WindowTable::ScreenOrigin(hwnd);
  if (!size || !origin || rect == nullptr) {
    SetLastError(size ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = RECT{origin->x, origin->y, origin->x + size->cx, origin->y + size->cy};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  // No frame is subtracted: the client area is as large as the window.
  auto size = WindowTable::Read(hwnd, [](const Window& w) { return SIZE{w.Width(), w.Height()}; });
  if (!size || rect == nullptr) {
    SetLastError(size ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = RECT{0, 0, size->cx, size->cy};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  auto origin = WindowTable::ScreenOrigin(hwnd);
  if (!origin || point == nullptr) return FALSE;
  // With the client origin at 100,50 on the screen, client point 5,5 becomes 105,55.
  point->x += origin->x;
  point->y += origin->y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  auto origin = WindowTable::ScreenOrigin(hwnd);
  if (!origin || point == nullptr) return FALSE;
  point->x -= origin->x;
  point->y -= origin->y;
  return TRUE;
}

BOOL SetForegroundWindow(HWND hwnd) {
  // A child handle brings its top-level window forward.
  HWND root = GetAncestor(hwnd, GA_ROOT);
  std::optional<Snapshot> s = Take(root);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Stored here because SetActiveWindow returns early when the root is already active, and the
  // branch for another thread's window does not store it.
  s_foreground.store(HwndValue(root));
  if (s->queue->IsCurrentThread()) {
    SetActiveWindow(root);
  } else if (s->queue->Active() != root) {
    // Another thread's window: its thread learns of the activation from its own queue.
    HWND previous = s->queue->Active();
    s->queue->SetActiveWindowHandle(root);
    PostMessageW(root, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
  }
  return TRUE;
}

HWND GetForegroundWindow() {
  HWND hwnd = HwndFromValue(s_foreground.load());
  // A handle whose window is gone reads as no foreground window.
  return WindowTable::Contains(hwnd) ? hwnd : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  std::shared_ptr<MessageQueue> q = MessageQueue::ForCurrentThread();
  HWND root = nullptr;
  // Null deactivates the thread's current window; root stays null and the foreground value is not
  // touched.
  if (hwnd != nullptr) {
    root = GetAncestor(hwnd, GA_ROOT);
    auto owner = WindowTable::Read(root, [](const Window& w) { return w.queue.get(); });
    if (!owner || *owner != q.get()) {
      SetLastError(owner ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  HWND previous = q->Active();
  if (previous == root) return previous;
  // Stored before the messages go out, so a handler that activates the same window again gets an
  // early return instead of an endless exchange.
  q->SetActiveWindowHandle(root);
  if (previous != nullptr && WindowTable::Contains(previous)) {
    SendMessageW(previous, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(root));
  }
  if (root != nullptr) {
    s_foreground.store(HwndValue(root));
    SendMessageW(root, WM_NCACTIVATE, TRUE, 0);
    // The high word tells the window whether it is minimized, and lParam names the window that
    // lost activation.
    SendMessageW(root, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(root) ? 1 : 0), reinterpret_cast<LPARAM>(previous));
  }
  return previous;
}

HWND GetActiveWindow() { return MessageQueue::ForCurrentThread()->Active(); }

HWND SetFocus(HWND hwnd) {
  std::shared_ptr<MessageQueue> q = MessageQueue::ForCurrentThread();
  if (hwnd != nullptr) {
    auto owner = WindowTable::Read(hwnd, [](const Window& w) { return w.queue.get(); });
    if (!owner || *owner != q.get()) {
      SetLastError(owner ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    HWND root = GetAncestor(hwnd, GA_ROOT);
    // Activation comes before the focus is read: default WM_ACTIVATE handling may focus the root,
    // and that focus is then the previous one which the requested window takes over.
    if (q->Active() != root) SetActiveWindow(root);
  }
  HWND previous = q->Focus();
  if (previous == hwnd) return previous;
  // Stored first, so GetFocus inside either handler already reports the new window.
  q->SetFocusWindow(hwnd);
  if (previous != nullptr && WindowTable::Contains(previous)) {
    SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  }
  // The WM_KILLFOCUS handler may have destroyed the window.
  if (hwnd != nullptr && WindowTable::Contains(hwnd)) {
    SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  }
  return previous;
}

HWND GetFocus() { return MessageQueue::ForCurrentThread()->Focus(); }

HWND SetCapture(HWND hwnd) {
  std::shared_ptr<MessageQueue> q = MessageQueue::ForCurrentThread();
  auto owner = WindowTable::Read(hwnd, [](const Window& w) { return w.queue.get(); });
  if (!owner || *owner != q.get()) {
    SetLastError(owner ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // The old holder comes back from the exchange and is told about the loss, unless the same window
  // captures again.
  HWND previous = q->ExchangeCapture(hwnd);
  if (previous != nullptr && previous != hwnd && WindowTable::Contains(previous)) {
    SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  return previous;
}

// Succeeds even when nothing held the capture; then no message is sent.
BOOL ReleaseCapture() {
  HWND previous = MessageQueue::ForCurrentThread()->ExchangeCapture(nullptr);
  if (previous != nullptr && WindowTable::Contains(previous)) SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  HWND hwnd = MessageQueue::ForCurrentThread()->Capture();
  return WindowTable::Contains(hwnd) ? hwnd : nullptr;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL /*erase*/) {
  if (hwnd == nullptr) {
    // A null handle means the top-level windows as a whole, and the given rectangle is ignored.
    for (HWND top : WindowTable::TopLevelWindows()) Invalidate(top, nullptr);
    return TRUE;
  }
  if (!WindowTable::Contains(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Invalidate(hwnd, rect);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  // The result tells whether the window exists, not whether a paint ended. With 0,0,30,30 pending,
  // validating 0,0,20,30 leaves the whole rectangle pending.
  return WindowTable::With(hwnd, [&](Window& w) {
           if (!w.needsPaint) return;
           const RECT& u = w.updateRect;
           // Only a validation that covers the whole update rectangle ends the pending paint.
           if (rect == nullptr ||
               (rect->left <= u.left && rect->top <= u.top && rect->right >= u.right && rect->bottom >= u.bottom)) {
             w.needsPaint = false;
             w.updateRect = RECT{};
           }
         })
             ? TRUE
             : FALSE;
}

// Only reports the pending area; the paint stays pending until it is validated.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL /*erase*/) {
  auto pending = WindowTable::Read(hwnd, [](const Window& w) { return std::make_pair(w.needsPaint, w.updateRect); });
  if (!pending) return FALSE;
  if (rect != nullptr) *rect = pending->first ? pending->second : RECT{};
  return pending->first ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  auto pending = WindowTable::Read(hwnd, [](const Window& w) { return std::make_pair(w.needsPaint, w.paintGeneration); });
  if (!pending) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A hidden window keeps its pending paint for later.
  if (!pending->first || !WindowTable::IsVisible(hwnd)) return TRUE;
  SendMessageW(hwnd, WM_PAINT, 0, 0);
  WindowTable::With(hwnd, [&](Window& w) {
    // Ends the paint even if the handler did not validate it. If the counter was 7 before WM_PAINT
    // and is 8 now, a new invalidation came in meanwhile and has to stay pending.
    if (w.paintGeneration == pending->second) {
      w.needsPaint = false;
      w.updateRect = RECT{};
    }
  });
  return TRUE;
}
