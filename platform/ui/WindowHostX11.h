#pragma once
// The window host's X11 calls that SDL does not offer. UI thread.

struct SDL_Window;

namespace corvane::ui::x11 {

// Raises the window above its siblings without asking for the keyboard focus (SDL's raise
// also activates it). False when it is no X11 window or libX11 is not loaded.
bool RaiseWithoutFocus(SDL_Window* window);

}  // namespace corvane::ui::x11
