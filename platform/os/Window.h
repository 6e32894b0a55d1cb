#pragma once
// One window: its class, procedure, owning thread's queue and state. Every field is guarded by
// WindowTable's lock; the window procedure is always called without it.

#include "platform/os/WinUserTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace corvane::os {

class MessageQueue;

struct Window {
  HWND hwnd = nullptr;
  std::wstring className;
  ATOM classAtom = 0;
  WNDPROC wndProc = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // child windows only
  HWND owner = nullptr;   // owned top-level windows only
  bool messageOnly = false;
  // Relative to the parent's client area for children, in screen coordinates otherwise.
  RECT rect{};
  std::wstring text;
  std::shared_ptr<MessageQueue> queue;
  bool destroying = false;
  // Paint state: pending while invalid; the generation moves on every invalidation so a paint
  // that raced with a new invalidation does not validate it.
  bool needsPaint = false;
  RECT updateRect{};
  std::uint64_t paintGeneration = 0;

  bool IsChild() const { return (style & WS_CHILD) != 0 && parent != nullptr; }
  bool IsTopLevel() const { return !IsChild() && !messageOnly; }
  LONG Width() const { return rect.right - rect.left; }
  LONG Height() const { return rect.bottom - rect.top; }
};

}  // namespace corvane::os
