#pragma once
// The process's windows by handle. Handles are never reused, so a stale HWND names nothing.
// Lock order: a queue's lock may be held while the table's lock is taken, never the reverse.

#include "platform/os/Window.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace corvane::os {

class WindowTable {
public:
  // Gives the window a new handle and makes it findable.
  static HWND Insert(std::shared_ptr<Window> window);
  static void Remove(HWND hwnd);
  static std::shared_ptr<Window> Find(HWND hwnd);
  static bool Contains(HWND hwnd);

  // Runs fn on the window under the table's lock; false when the handle names no window.
  static bool With(HWND hwnd, const std::function<void(Window&)>& fn);
  template <typename F>
  static auto Read(HWND hwnd, F fn) -> std::optional<decltype(fn(std::declval<const Window&>()))> {
    std::optional<decltype(fn(std::declval<const Window&>()))> value;
    With(hwnd, [&](Window& w) { value = fn(static_cast<const Window&>(w)); });
    return value;
  }

  // Handles in creation order.
  static std::vector<HWND> TopLevelWindows();
  static std::vector<HWND> Children(HWND parent);
  static std::vector<HWND> OwnedWindows(HWND owner);
  static std::vector<HWND> WindowsOf(const MessageQueue* queue);
  // The first window of the queue that is visible and waiting for WM_PAINT.
  static HWND FirstPaintPending(const MessageQueue* queue, HWND filter);
  // True when hwnd is ancestor itself or one of its descendants.
  static bool IsSelfOrDescendant(HWND ancestor, HWND hwnd);
  // Visible itself and every ancestor.
  static bool IsVisible(HWND hwnd);
  // Screen position of the window's top-left corner (children sit in their parent's client).
  static std::optional<POINT> ScreenOrigin(HWND hwnd);

  static std::mutex& Lock();

private:
  static Window* FindLocked(HWND hwnd);
  static bool IsVisibleLocked(const Window& window);
};

}  // namespace corvane::os
