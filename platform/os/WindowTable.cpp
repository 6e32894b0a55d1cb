/*
 * Keeps the process's windows in one map from handle to shared window, guarded by one mutex.
 * Insert hands out the handle, the lookups and list calls lock the map themselves, and the two
 * helpers ending in Locked expect the caller to hold the mutex already. The mutex is not
 * recursive, so code running under it, such as a function passed to With, must not call a method
 * that locks again. List calls return copied handles, so a window may be gone by the time its
 * handle is used.
 */
#include "platform/os/WindowTable.h"

#include <map>

namespace corvane::os {
namespace {

struct TableState {
  std::mutex mutex;
  std::map<std::uintptr_t, std::shared_ptr<Window>> windows;  // ordered by handle = creation order
  // Insert adds 2 before use, so the first handle is 0x20002 and a null handle finds nothing.
  std::uintptr_t next = 0x20000;
};

TableState& State() {
  static TableState* state = new TableState;  // never destroyed: threads may outlive statics
  return *state;
}

std::uintptr_t Key(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }

}  // namespace

std::mutex& WindowTable::Lock() { return State().mutex; }

HWND WindowTable::Insert(std::shared_ptr<Window> window) {
  TableState& s = State();
  std::lock_guard lock(s.mutex);
  s.next += 2;
  HWND hwnd = reinterpret_cast<HWND>(s.next);
  // The handle is set before the window enters the map, so no other thread can find a window that
  // does not know its own handle.
  window->hwnd = hwnd;
  s.windows.emplace(s.next, std::move(window));
  return hwnd;
}

void WindowTable::Remove(HWND hwnd) {
  TableState& s = State();
  // Locals are destroyed in reverse order, so declaring this before the lock lets a last reference
  // run the window's destructor with the mutex free.
  std::shared_ptr<Window> dropped;  // released after the lock
  std::lock_guard lock(s.mutex);
  auto it = s.windows.find(Key(hwnd));
  if (it == s.windows.end()) return;
  dropped = std::move(it->second);
  s.windows.erase(it);
}

// The returned pointer is good only while the caller holds the mutex; Find returns a shared_ptr
// for use beyond that.
Window* WindowTable::FindLocked(HWND hwnd) {
  TableState& s = State();
  auto it = s.windows.find(Key(hwnd));
  return it == s.windows.end() ? nullptr : it->second.get();
}

std::shared_ptr<Window> WindowTable::Find(HWND hwnd) {
  TableState& s = State();
  std::lock_guard lock(s.mutex);
  auto it = s.windows.find(Key(hwnd));
  return it == s.windows.end() ? nullptr : it->second;
}

bool WindowTable::Contains(HWND hwnd) {
  if (hwnd == nullptr) return false;
  TableState& s = State();
  std::lock_guard lock(s.mutex);
  return s.windows.count(Key(hwnd)) != 0;
}

bool WindowTable::With(HWND hwnd, const std::function<void(Window&)>& fn) {
  TableState& s = State();
  std::lock_guard lock(s.mutex);
  Window* w = FindLocked(hwnd);
  if (w == nullptr) return false;
  fn(*w);
  return true;
}

std::vector<HWND> WindowTable::TopLevelWindows() {
  TableState& s = State();
  std::lock_guard lock(s.mutex);
  std::vector<HWND> out;
  for (auto& [key, w] : s.windows) {
    // Windows being destroyed are left out here, while Children, OwnedWindows and WindowsOf still
    // list them.
    if (w->IsTopLevel() && !w->destroying) out.push_back(w->hwnd);
  }
  return out;
}

std::vector<HWND> WindowTable::Children(HWND parent) {
  TableState& s = State();
  std::lock_guard lock(s.mutex);
  std::vector<HWND> out;
  for (auto& [key, w] : s.windows) {
    if (w->IsChild() && w->parent == parent) out.push_back(w->hwnd);
  }
  return out;
}

std::vector<HWND> WindowTable::OwnedWindows(HWND owner) {
  TableState& s = State();
  std::lock_guard lock(s.mutex);
  std::vector<HWND> out;
  for (auto& [key, w] : s.windows) {
    if (!w->IsChild() && w->owner == owner) out.push_back(w->hwnd);
  }
  return out;
}

std::vector<HWND> WindowTable::WindowsOf(const MessageQueue* queue) {
  TableState& s = State();
  std::lock_guard lock(s.mutex);
  std::vector<HWND> out;
  for (auto& [key, w] : s.windows) {
    if (w->queue.get() == queue) out.push_back(w->hwnd);
  }
  return out;
}

bool WindowTable::IsVisibleLocked(const Window& window) {
  const Window* w = &window;
  // The depth limit ends the walk if parent links ever form a loop. Running out of depth, or a
  // child whose parent is no longer in the table, counts as not visible.
  for (int depth = 0; w != nullptr && depth < 256; ++depth) {
    if ((w->style & WS_VISIBLE) == 0) return false;
    if (!w->IsChild()) return true;
    w = FindLocked(w->parent);
  }
  return false;
}

bool WindowTable::IsVisible(HWND hwnd) {
  TableState& s = State();
  std::lock_guard lock(s.mutex);
  const Window* w = FindLocked(hwnd);
  return w != nullptr && IsVisibleLocked(*w);
}

std::optional<POINT> WindowTable::ScreenOrigin(HWND hwnd) {
  TableState& s = State();
  std::lock_guard lock(s.mutex);
  const Window* w = FindLocked(hwnd);
  if (w == nullptr) return std::nullopt;
  POINT origin{0, 0};
  for (int depth = 0; w != nullptr && depth < 256; ++depth) {
    origin.x += w->rect.left;
    origin.y += w->rect.top;
    // Child rectangles are relative to the parent, so the offsets add up: a child at (10, 20) in a
    // top-level window at (100, 50) gives (110, 70). A top-level window ends the sum.
    w = w->IsChild() ? FindLocked(w->parent) : nullptr;
  }
  return origin;
}

HWND WindowTable::FirstPaintPending(const MessageQueue* queue, HWND filter) {
  TableState& s = State();
  std::lock_guard lock(s.mutex);
  for (auto& [key, w] : s.windows) {
    if (w->queue.get() != queue || !w->needsPaint || w->destroying) continue;
    if (!IsVisibleLocked(*w)) continue;
    // The filter accepts the named window and its descendants. The walk is written out here
    // because IsSelfOrDescendant would lock the mutex already held.
    if (filter != nullptr) {
      bool match = false;
      const Window* c = w.get();
      for (int depth = 0; c != nullptr && depth < 256; ++depth) {
        if (c->hwnd == filter) {
          match = true;
          break;
        }
        c = c->IsChild() ? FindLocked(c->parent) : nullptr;
      }
      if (!match) continue;
    }
    return w->hwnd;
  }
  return nullptr;
}

bool WindowTable::IsSelfOrDescendant(HWND ancestor, HWND hwnd) {
  TableState& s = State();
  std::lock_guard lock(s.mutex);
  const Window* c = FindLocked(hwnd);
  for (int depth = 0; c != nullptr && depth < 256; ++depth) {
    if (c->hwnd == ancestor) return true;
    c = c->IsChild() ? FindLocked(c->parent) : nullptr;
  }
  return false;
}

}  // namespace corvane::os
