// The window host's one use of the X11 headers, kept apart: their macros clash with our names.

#include "platform/ui/WindowHostX11.h"

#include "platform/ui/WindowHost.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstdio>

namespace corvane::ui {

namespace {

// libX11 is in the process already (SDL and cairo load it); it is looked up, not linked, so
// the build needs no X11 library of its own.
struct XCalls {
  int (*raise)(Display*, ::Window) = nullptr;
  int (*flush)(Display*) = nullptr;
};

const XCalls& Calls() {
  static const XCalls calls = [] {
    XCalls c;
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return c;
    c.raise = reinterpret_cast<int (*)(Display*, ::Window)>(dlsym(lib, "XRaiseWindow"));
    c.flush = reinterpret_cast<int (*)(Display*)>(dlsym(lib, "XFlush"));
    return c;
  }();
  return calls;
}

}  // namespace

bool x11::RaiseWithoutFocus(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  const XCalls& calls = Calls();
  if (!calls.raise || !calls.flush) return false;
  calls.raise(info.info.x11.display, info.info.x11.window);
  calls.flush(info.info.x11.display);
  return true;
}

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
