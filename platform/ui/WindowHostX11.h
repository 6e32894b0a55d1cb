#pragma once
// The window host's X11 calls that SDL does not offer. UI thread.

#include <optional>

struct SDL_Window;
union SDL_Event;

namespace corvane::ui::x11 {

// What the desktop changed about the screen, as the root window's events tell it.
struct DisplayChange {
  enum class Kind { ScreenSize, Dpi } kind = Kind::ScreenSize;
  int width = 0;   // ScreenSize
  int height = 0;  // ScreenSize
  int dpi = 0;     // Dpi: the desktop's new Xft.dpi
};

// Once per process, on the first window: asks the X server for the root window's screen-size
// and resource changes, which SDL hands on as window-manager events. False when it is no X11
// window or the libraries are not loaded.
bool WatchDisplay(SDL_Window* window);
// True once that watch follows the screen's size through RandR. SDL then reports the same
// monitor changes again, with the sizes it read at start-up.
bool WatchesScreenSize();
// A screen-size or DPI change in an SDL window-manager event; nullopt for anything else and for
// a size or DPI that is the one last seen. The size is the primary monitor's.
std::optional<DisplayChange> DisplayChangeOf(const SDL_Event& event);

// Raises the window above its siblings without asking for the keyboard focus (SDL's raise
// also activates it). False when it is no X11 window or libX11 is not loaded.
bool RaiseWithoutFocus(SDL_Window* window);

}  // namespace corvane::ui::x11
