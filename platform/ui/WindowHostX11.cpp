// The window host's one use of the X11 headers, kept apart: their macros clash with our names.

#include "platform/ui/WindowHost.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>

namespace corvane::ui {

std::string WindowHost::DesktopWindowName(HWND hwnd) {
  SDL_Window* window = SDL_GetWindowFromID(SdlWindowId(hwnd));
  if (!window) return {};
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  char name[32];
  std::snprintf(name, sizeof name, "x11:%lx", static_cast<unsigned long>(info.info.x11.window));
  return name;
}

}  // namespace corvane::ui
