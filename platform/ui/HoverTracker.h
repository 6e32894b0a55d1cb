#pragma once
// Makes WM_MOUSEHOVER for the window host: once per entry of the pointer into a window, after
// it has stayed there for the hover time. Owner thread of the window host only.

#include "platform/os/Win32Handles.h"
#include "platform/os/Win32Types.h"

#include <cstdint>
#include <map>
#include <vector>

namespace corvane::ui {

class HoverTracker {
public:
  // The system's default hover time.
  static constexpr std::uint64_t kHoverTimeMs = 400;

  struct Hover {
    HWND hwnd;
    LPARAM point;  // the pointer's last client position, as WM_MOUSEMOVE carried it
  };

  // Every mouse message the host posts passes here: a move starts or continues an entry, a
  // leave ends it.
  void OnMessage(HWND hwnd, UINT message, LPARAM lParam, std::uint64_t nowMs);
  // The hovers that are due at nowMs; each entry gives at most one.
  std::vector<Hover> TakeDue(std::uint64_t nowMs);
  void Forget(HWND hwnd);

private:
  struct Entry {
    std::uint64_t enteredMs = 0;
    LPARAM point = 0;
    bool hovered = false;
  };
  std::map<HWND, Entry> m_entries;
};

}  // namespace corvane::ui
