#pragma once
// Shows the toolkit's windows as real SDL2 windows when a display exists. Each visible
// top-level window with a paint manager on the host's thread gets an SDL window of its client
// size; what the manager paints is copied into it, and SDL's input and window events become
// the layer's window messages (SdlEventTranslation). Without Start (or without a display) the
// toolkit stays headless: windows keep the size they are given and time is the layer's clock.
// The thread that starts the host is its UI thread; every call from another thread does nothing.

#include "platform/ui/UIDefs.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::ui {

class WindowHost {
public:
  // Opens SDL's video on this thread when a display is there (DISPLAY or WAYLAND_DISPLAY, and
  // CORVANE_HEADLESS unset); false, and headless, otherwise. A second Start is a no-op.
  static bool Start();
  // Closes every SDL window; SDL's video stays open for the process.
  static void Stop();
  static bool IsActive();
  // True on the thread that started the host while it is active: its windows are shown.
  static bool IsHostThread();

  // Brings the SDL windows in line with the layer's (shown, hidden, size, minimised, topmost)
  // and turns the SDL events waiting into messages. Returns how many SDL events were handled.
  static std::size_t Pump();
  // GetMessageW for the toolkit's loops: with the host active, waits in bounded slices and
  // pumps SDL between them, so input reaches the queue without busy waiting. SDL is read at
  // most once per kSliceMs, and an idle wait ends after kIdleWaitMs at the latest (one frame
  // at 60 Hz), so input waits no longer than that.
  static BOOL GetMessage(MSG* msg);
  static constexpr DWORD kSliceMs = 8;
  static constexpr DWORD kIdleWaitMs = 16;

  // The SDL window id shown for hwnd, 0 when there is none.
  static std::uint32_t SdlWindowId(HWND hwnd);
  static HWND WindowOf(std::uint32_t sdlWindowId);
  // The desktop's name for hwnd's window as other programs take it ("x11:<hex id>"), empty
  // when it has none there.
  static std::string DesktopWindowName(HWND hwnd);
};

}  // namespace corvane::ui
