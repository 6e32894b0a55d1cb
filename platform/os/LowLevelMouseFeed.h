#pragma once
// The mouse beside the low-level key feed: Linux gives a program no global pointer stream, so
// the window host (and tests) hand each button press, release and wheel turn of the program's
// own windows here before the window gets it. One sink (the hook library) sees them; the event
// still goes to the window, so the pointer keeps working while a recording watches it. Any
// thread; the sink runs on the feeding thread.

#include "platform/os/Win32Types.h"
#include "platform/os/WinUserTypes.h"

namespace corvane::os {

struct LowLevelMouseEvent {
  POINT pt{0, 0};        // screen coordinates
  HWND window = nullptr; // the window under the pointer
  DWORD mouseData = 0;   // high word: wheel delta, or the side button's number (1, 2)
  DWORD time = 0;        // the layer's tick count
};

using LowLevelMouseSink = void (*)(UINT message, const LowLevelMouseEvent& event);

// A new sink replaces the old one; null removes it.
void SetLowLevelMouseSink(LowLevelMouseSink sink);
// True when a sink saw the event; messages outside WM_MOUSEFIRST ... WM_MOUSELAST are refused.
bool FeedLowLevelMouse(UINT message, const LowLevelMouseEvent& event);

}  // namespace corvane::os
