// The window host's one use of the X11 headers, kept apart: their macros clash with our names.

#include "platform/ui/WindowHostX11.h"

#include "platform/ui/WindowHost.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace corvane::ui {

namespace {

// libX11 is in the process already (SDL and cairo load it); it is looked up, not linked, so
// the build needs no X11 library of its own.
struct XCalls {
  int (*raise)(Display*, ::Window) = nullptr;
  int (*flush)(Display*) = nullptr;
  int (*getAttributes)(Display*, ::Window, XWindowAttributes*) = nullptr;
  int (*selectInput)(Display*, ::Window, long) = nullptr;
  Atom (*internAtom)(Display*, const char*, Bool) = nullptr;
  int (*getProperty)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                     unsigned char**) = nullptr;
  int (*free)(void*) = nullptr;
  // libXrandr, loaded by SDL.
  Bool (*rrQuery)(Display*, int*, int*) = nullptr;
  void (*rrSelect)(Display*, ::Window, int) = nullptr;
  int (*rrUpdate)(XEvent*) = nullptr;
  XRRScreenResources* (*rrResources)(Display*, ::Window) = nullptr;
  void (*rrFreeResources)(XRRScreenResources*) = nullptr;
  RROutput (*rrPrimary)(Display*, ::Window) = nullptr;
  XRROutputInfo* (*rrOutput)(Display*, XRRScreenResources*, RROutput) = nullptr;
  void (*rrFreeOutput)(XRROutputInfo*) = nullptr;
  XRRCrtcInfo* (*rrCrtc)(Display*, XRRScreenResources*, RRCrtc) = nullptr;
  void (*rrFreeCrtc)(XRRCrtcInfo*) = nullptr;
  Status (*geometry)(Display*, Drawable, ::Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*) = nullptr;
};

template <typename F>
void Find(void* lib, F& out, const char* name) {
  out = reinterpret_cast<F>(dlsym(lib, name));
}

const XCalls& Calls() {
  static const XCalls calls = [] {
    XCalls c;
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return c;
    Find(lib, c.raise, "XRaiseWindow");
    Find(lib, c.flush, "XFlush");
    Find(lib, c.getAttributes, "XGetWindowAttributes");
    Find(lib, c.selectInput, "XSelectInput");
    Find(lib, c.internAtom, "XInternAtom");
    Find(lib, c.getProperty, "XGetWindowProperty");
    Find(lib, c.free, "XFree");
    Find(lib, c.geometry, "XGetGeometry");
    if (void* rr = dlopen("libXrandr.so.2", RTLD_NOW | RTLD_NOLOAD)) {
      Find(rr, c.rrQuery, "XRRQueryExtension");
      Find(rr, c.rrSelect, "XRRSelectInput");
      Find(rr, c.rrUpdate, "XRRUpdateConfiguration");
      Find(rr, c.rrResources, "XRRGetScreenResourcesCurrent");
      Find(rr, c.rrFreeResources, "XRRFreeScreenResources");
      Find(rr, c.rrPrimary, "XRRGetOutputPrimary");
      Find(rr, c.rrOutput, "XRRGetOutputInfo");
      Find(rr, c.rrFreeOutput, "XRRFreeOutputInfo");
      Find(rr, c.rrCrtc, "XRRGetCrtcInfo");
      Find(rr, c.rrFreeCrtc, "XRRFreeCrtcInfo");
    }
    return c;
  }();
  return calls;
}

// Root-window watch; UI thread only.
struct Watch {
  bool started = false;
  Display* display = nullptr;
  ::Window root = 0;
  int rrEventBase = -1;
  Atom resources = 0;
  int lastDpi = 0;
  int lastWidth = 0;
  int lastHeight = 0;
};

Watch& TheWatch() {
  static Watch w;
  return w;
}

// Xft.dpi from the root window's resource string, 0 when it has none. The string is read
// afresh: Xlib's copy is the one of the connection's start.
int ReadDesktopDpi(const XCalls& calls, const Watch& w) {
  if (!calls.getProperty || !calls.free || w.resources == 0) return 0;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  constexpr long kMaxLongs = 16384;  // 64 KiB of resources is far more than any desktop sets
  if (calls.getProperty(w.display, w.root, w.resources, 0, kMaxLongs, False, XA_STRING, &type, &format, &count, &after,
                        &data) != Success ||
      !data) {
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), format == 8 ? count : 0);
  int dpi = 0;
  constexpr std::string_view kKey = "Xft.dpi:";
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (line.substr(0, kKey.size()) == kKey) {
      const std::string value(line.substr(kKey.size()));
      const double parsed = std::strtod(value.c_str(), nullptr);
      if (parsed >= 24 && parsed <= 960) dpi = static_cast<int>(parsed + 0.5);
    }
    at = end + 1;
  }
  calls.free(data);
  return dpi;
}

// The size of output's monitor; false when the output is off.
bool LitOutputSize(const XCalls& calls, const Watch& w, XRRScreenResources* resources, RROutput output, int& width,
                   int& height) {
  XRROutputInfo* info = calls.rrOutput(w.display, resources, output);
  bool lit = false;
  if (info && info->crtc != 0) {
    if (XRRCrtcInfo* crtc = calls.rrCrtc(w.display, resources, info->crtc)) {
      if (crtc->mode != 0 && crtc->width > 0 && crtc->height > 0) {
        width = static_cast<int>(crtc->width);
        height = static_cast<int>(crtc->height);
        lit = true;
      }
      calls.rrFreeCrtc(crtc);
    }
  }
  if (info) calls.rrFreeOutput(info);
  return lit;
}

// The primary monitor's size when it is lit, else the first lit monitor's.
bool LitMonitorSize(const XCalls& calls, const Watch& w, XRRScreenResources* resources, int& width, int& height) {
  const RROutput primary = calls.rrPrimary ? calls.rrPrimary(w.display, w.root) : 0;
  for (int i = 0; primary != 0 && i < resources->noutput; ++i) {
    if (resources->outputs[i] == primary) {
      if (LitOutputSize(calls, w, resources, primary, width, height)) return true;
      break;
    }
  }
  for (int i = 0; i < resources->noutput; ++i) {
    if (LitOutputSize(calls, w, resources, resources->outputs[i], width, height)) return true;
  }
  return false;
}

// The primary monitor's size (else the first lit one's), or the whole screen's with none lit.
// Asked afresh: Xlib's own idea of the screen follows only some of the server's notices.
bool ReadScreenSize(const XCalls& calls, const Watch& w, int& width, int& height) {
  if (calls.rrResources && calls.rrFreeResources && calls.rrOutput && calls.rrFreeOutput && calls.rrCrtc &&
      calls.rrFreeCrtc) {
    if (XRRScreenResources* resources = calls.rrResources(w.display, w.root)) {
      const bool found = LitMonitorSize(calls, w, resources, width, height);
      calls.rrFreeResources(resources);
      if (found) return true;
    }
  }
  if (!calls.geometry) return false;
  ::Window root = 0;
  int x = 0;
  int y = 0;
  unsigned w2 = 0;
  unsigned h2 = 0;
  unsigned border = 0;
  unsigned depth = 0;
  if (!calls.geometry(w.display, w.root, &root, &x, &y, &w2, &h2, &border, &depth)) return false;
  width = static_cast<int>(w2);
  height = static_cast<int>(h2);
  return true;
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

bool x11::WatchDisplay(SDL_Window* window) {
  Watch& w = TheWatch();
  if (w.started) return w.display != nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  w.started = true;
  const XCalls& calls = Calls();
  if (!calls.getAttributes || !calls.selectInput || !calls.internAtom) return false;
  w.display = info.info.x11.display;
  w.root = DefaultRootWindow(w.display);
  // Our own mask on the root is added to, not replaced: SDL has its own interests there.
  XWindowAttributes attributes{};
  long mask = 0;
  if (calls.getAttributes(w.display, w.root, &attributes)) mask = attributes.your_event_mask;
  calls.selectInput(w.display, w.root, mask | PropertyChangeMask);
  w.resources = calls.internAtom(w.display, "RESOURCE_MANAGER", False);
  int errorBase = 0;
  if (calls.rrQuery && calls.rrSelect && calls.rrQuery(w.display, &w.rrEventBase, &errorBase)) {
    // SDL asks for output changes on the root; this keeps those and adds screen changes.
    calls.rrSelect(w.display, w.root, RRScreenChangeNotifyMask | RROutputChangeNotifyMask | RRCrtcChangeNotifyMask);
  } else {
    w.rrEventBase = -1;
  }
  w.lastDpi = ReadDesktopDpi(calls, w);
  (void)ReadScreenSize(calls, w, w.lastWidth, w.lastHeight);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  if (calls.flush) calls.flush(w.display);
  return true;
}

bool x11::WatchesScreenSize() {
  const Watch& w = TheWatch();
  return w.display != nullptr && w.rrEventBase >= 0;
}

std::optional<x11::DisplayChange> x11::DisplayChangeOf(const SDL_Event& event) {
  Watch& w = TheWatch();
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11 || !w.display) {
    return std::nullopt;
  }
  XEvent xevent = event.syswm.msg->msg.x11.event;
  const XCalls& calls = Calls();
  // Any of the server's screen, monitor or output notices: the size is read again.
  if (w.rrEventBase >= 0 && (xevent.type == w.rrEventBase + RRScreenChangeNotify || xevent.type == w.rrEventBase + RRNotify)) {
    if (xevent.type == w.rrEventBase + RRScreenChangeNotify && calls.rrUpdate) calls.rrUpdate(&xevent);
    int width = 0;
    int height = 0;
    if (!ReadScreenSize(calls, w, width, height) || (width == w.lastWidth && height == w.lastHeight)) return std::nullopt;
    w.lastWidth = width;
    w.lastHeight = height;
    DisplayChange out;
    out.kind = DisplayChange::Kind::ScreenSize;
    out.width = width;
    out.height = height;
    return out;
  }
  if (xevent.type == PropertyNotify && xevent.xproperty.window == w.root && xevent.xproperty.atom == w.resources) {
    const int dpi = ReadDesktopDpi(calls, w);
    if (dpi == 0 || dpi == w.lastDpi) return std::nullopt;
    w.lastDpi = dpi;
    DisplayChange out;
    out.kind = DisplayChange::Kind::Dpi;
    out.dpi = dpi;
    return out;
  }
  return std::nullopt;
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
