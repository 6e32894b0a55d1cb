#include "platform/ui/WindowHost.h"

#include "platform/os/Clock.h"
#include "platform/os/MessagePump.h"
#include "platform/os/SentMessage.h"
#include "platform/os/SystemMetrics.h"
#include "platform/os/TextConvert.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/os/WindowTable.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/HoverTracker.h"
#include "platform/ui/SdlEventTranslation.h"
#include "platform/ui/WindowHostStacking.h"
#include "platform/ui/WindowHostX11.h"
#include "platform/ui/render/RenderTarget.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace corvane::ui {

namespace {

// Events handled per pump, so a flood of motion cannot hold the loop. SDL queues a
// window-manager copy beside each X event it reads; those have a budget of their own, so they
// neither halve the input's nor, where no input comes with them, leave the loop unbounded.
constexpr std::size_t kMaxEventsPerPump = 256;
constexpr std::size_t kMaxSystemEventsPerPump = 256;
constexpr int kTitleLength = 256;
constexpr const char* kFramebufferAcceleration = "0";

struct Hosted {
  SDL_Window* window = nullptr;
  std::uint32_t id = 0;
  SIZE size{0, 0};
  POINT position{0, 0};
  bool minimized = false;
  bool topmost = false;
};

struct HostState {
  std::atomic<bool> active{false};
  std::atomic<std::thread::id> owner{};
  // SDL's video stays open once opened: closing it unloads the display libraries while they
  // still hold allocations, and a later Start opens it again on the same thread.
  bool videoOpen = false;
  // Owner thread only.
  std::map<HWND, Hosted> windows;
  HoverTracker hover;
  // The thread's active window when the host last looked, to raise what the program activates.
  HWND lastActive = nullptr;
  // Once the host has given the desktop's keyboard focus to a modal window (handing a disabled
  // owner's activation on), the focus follows the program's activation, so it comes back to the
  // owner when the modal window goes. inputFocus is the window that has it, null once closed.
  bool holdsFocus = false;
  HWND inputFocus = nullptr;
};

HostState& State() {
  static HostState s;
  return s;
}

bool OnHostThread() {
  const HostState& s = State();
  return s.active.load() && s.owner.load() == std::this_thread::get_id();
}

bool HasDisplay() {
  const char* headless = std::getenv("CORVANE_HEADLESS");
  if (headless && *headless && std::string_view(headless) != "0") return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

CPaintManagerUI* ManagerOf(HWND hwnd) {
  for (CPaintManagerUI* manager : CPaintManagerUI::GetManagers()) {
    if (manager->GetPaintWindow() == hwnd && manager->IsOwnerThread()) return manager;
  }
  return nullptr;
}

bool IsTopLevel(HWND hwnd) { return (static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & WS_CHILD) == 0; }

SIZE ClientSize(HWND hwnd) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  return SIZE{std::max<LONG>(1, rc.right - rc.left), std::max<LONG>(1, rc.bottom - rc.top)};
}

void Present(CPaintManagerUI& manager, const RECT& painted) {
  if (!OnHostThread()) return;
  auto it = State().windows.find(manager.GetPaintWindow());
  const corvane::render::RenderTarget* target = manager.GetRenderTarget();
  if (it == State().windows.end() || !target) return;
  SDL_Surface* screen = SDL_GetWindowSurface(it->second.window);
  if (!screen) return;
  cairo_surface_flush(target->Surface());
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      cairo_image_surface_get_data(target->Surface()), target->Width(), target->Height(), 32,
      cairo_image_surface_get_stride(target->Surface()), SDL_PIXELFORMAT_ARGB8888);
  if (!source) return;
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_Rect rect{painted.left, painted.top, painted.right - painted.left, painted.bottom - painted.top};
  SDL_Rect to = rect;
  SDL_BlitSurface(source, &rect, screen, &to);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurfaceRects(it->second.window, &rect, 1);
}

void PresentAll(HWND hwnd) {
  CPaintManagerUI* manager = ManagerOf(hwnd);
  const corvane::render::RenderTarget* target = manager ? manager->GetRenderTarget() : nullptr;
  if (target) Present(*manager, target->Bounds());
}

// Raises hwnd and then, above it, the windows it owns: an owner never covers its own popups or
// its modal window, whatever brought it up.
void Restack(HostState& s, HWND hwnd) {
  for (HWND w : RaiseOrder(hwnd)) {
    auto it = s.windows.find(w);
    if (it == s.windows.end()) continue;
    if (!x11::RaiseWithoutFocus(it->second.window)) SDL_RaiseWindow(it->second.window);
  }
}

enum class FocusMove { Always, IfHostGaveIt };

// Gives the desktop's keyboard focus to hwnd's top-level window.
void GiveInputFocus(HostState& s, HWND hwnd, FocusMove move) {
  if (move == FocusMove::IfHostGaveIt && !s.holdsFocus) return;
  auto it = hwnd ? s.windows.find(GetAncestor(hwnd, GA_ROOT)) : s.windows.end();
  if (it == s.windows.end() || it->first == s.inputFocus) return;
  SDL_SetWindowInputFocus(it->second.window);
  s.holdsFocus = true;
  s.inputFocus = it->first;
}

// Tells the desktop whose window each one is, so a window manager keeps owned windows above
// their owner too (and minimises them with it).
void MarkOwner(HostState& s, HWND hwnd) {
  auto self = s.windows.find(hwnd);
  if (self == s.windows.end()) return;
  auto owner = s.windows.find(GetWindow(hwnd, GW_OWNER));
  if (owner != s.windows.end()) SDL_SetWindowModalFor(self->second.window, owner->second.window);
  for (HWND owned : os::WindowTable::OwnedWindows(hwnd)) {
    auto it = s.windows.find(owned);
    if (it != s.windows.end()) SDL_SetWindowModalFor(it->second.window, self->second.window);
  }
}

void Close(HostState& s, std::map<HWND, Hosted>::iterator it) {
  s.hover.Forget(it->first);
  if (s.inputFocus == it->first) s.inputFocus = nullptr;
  SDL_DestroyWindow(it->second.window);
  s.windows.erase(it);
}

void Open(HostState& s, HWND hwnd, CPaintManagerUI& manager) {
  wchar_t title[kTitleLength] = {};
  GetWindowTextW(hwnd, title, kTitleLength);
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  const SIZE size = ClientSize(hwnd);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  // Skinned windows draw their own caption.
  Uint32 flags = SDL_WINDOW_SHOWN;
  if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
  // Where the window layer placed it: popups and menus open where their owner put them.
  SDL_Window* window = SDL_CreateWindow(os::WideToUtf8(title).c_str(), rc.left, rc.top, size.cx, size.cy, flags);
  if (!window) return;
  Hosted h;
  h.window = window;
  h.id = SDL_GetWindowID(window);
  h.size = size;
  h.position = POINT{rc.left, rc.top};
  s.windows[hwnd] = h;
  // The first window gives the host the desktop's connection to watch the screen on.
  (void)x11::WatchDisplay(window);
  MarkOwner(s, hwnd);
  // The new window shows nothing until the manager paints it whole.
  manager.Invalidate();
}

// Returns whether the window came to the top, so its owned windows must be raised again.
bool Sync(HWND hwnd, Hosted& h) {
  const SIZE size = ClientSize(hwnd);
  if (size.cx != h.size.cx || size.cy != h.size.cy) {
    SDL_SetWindowSize(h.window, size.cx, size.cy);
    h.size = size;
  }
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  if (rc.left != h.position.x || rc.top != h.position.y) {
    SDL_SetWindowPosition(h.window, rc.left, rc.top);
    h.position = POINT{rc.left, rc.top};
  }
  const bool minimized = IsIconic(hwnd) != FALSE;
  if (minimized != h.minimized) {
    if (minimized) SDL_MinimizeWindow(h.window);
    else SDL_RestoreWindow(h.window);
    h.minimized = minimized;
  }
  const bool topmost = (static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)) & WS_EX_TOPMOST) != 0;
  if (topmost == h.topmost) return false;
  SDL_SetWindowAlwaysOnTop(h.window, topmost ? SDL_TRUE : SDL_FALSE);
  h.topmost = topmost;
  return true;
}

void SyncWindows(HostState& s) {
  std::vector<HWND> wanted;
  std::vector<HWND> raised;
  for (CPaintManagerUI* manager : CPaintManagerUI::GetManagers()) {
    const HWND hwnd = manager->GetPaintWindow();
    if (!manager->IsOwnerThread() || !hwnd || !IsWindow(hwnd) || !IsTopLevel(hwnd)) continue;
    if (!IsWindowVisible(hwnd)) continue;
    wanted.push_back(hwnd);
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end()) {
      Open(s, hwnd, *manager);
      raised.push_back(hwnd);
    } else if (Sync(hwnd, it->second)) {
      raised.push_back(hwnd);
    }
  }
  for (auto it = s.windows.begin(); it != s.windows.end();) {
    auto next = std::next(it);
    if (std::find(wanted.begin(), wanted.end(), it->first) == wanted.end()) Close(s, it);
    it = next;
  }
  // What the program activated comes up; activating a disabled owner brings up its modal window.
  const HWND active = GetActiveWindow();
  if (active != s.lastActive) {
    s.lastActive = active;
    const HWND target = active ? ActivationTarget(active) : nullptr;
    if (target && target != active) {
      SetActiveWindow(target);
      s.lastActive = GetActiveWindow();
    }
    if (active) raised.push_back(GetAncestor(active, GA_ROOTOWNER));
    GiveInputFocus(s, s.lastActive, FocusMove::IfHostGaveIt);
  }
  for (HWND hwnd : raised) Restack(s, hwnd);
}

// Every top-level window of the host's thread, shown or hidden: a hidden window hears of a
// changed screen too, as on a desktop.
std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> out;
  for (CPaintManagerUI* manager : CPaintManagerUI::GetManagers()) {
    const HWND hwnd = manager->GetPaintWindow();
    if (manager->IsOwnerThread() && hwnd && IsWindow(hwnd) && IsTopLevel(hwnd)) out.push_back(hwnd);
  }
  return out;
}

constexpr WPARAM kDisplayBitsPerPixel = 32;

void OnScreenSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  (void)os::SystemMetrics::SetScreenSize(width, height);
  for (HWND hwnd : TopLevelWindows()) {
    PostMessageW(hwnd, WM_DISPLAYCHANGE, kDisplayBitsPerPixel, MAKELPARAM(width, height));
  }
}

// The window keeps its place and takes the size the new DPI gives it; sent, so the suggested
// rectangle lives as long as the handler needs it.
void OnDpi(int dpi) {
  for (HWND hwnd : TopLevelWindows()) {
    CPaintManagerUI* manager = ManagerOf(hwnd);
    const int old = manager ? manager->GetDPIObj()->GetDPI() : 0;
    if (old <= 0 || old == dpi) continue;
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    rc.right = rc.left + (rc.right - rc.left) * dpi / old;
    rc.bottom = rc.top + (rc.bottom - rc.top) * dpi / old;
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&rc));
  }
}

// Display events have no window: true when e was one (handled here). Where the X11 watch
// follows the screen, SDL's own display events are the same change told again, with stale
// bounds and none of the watch's filtering, so only the watch's count.
bool HandleDisplayEvent(const SDL_Event& e) {
  if (e.type == SDL_DISPLAYEVENT) {
    SDL_Rect screen{};
    if (!x11::WatchesScreenSize() && SDL_GetDisplayBounds(0, &screen) == 0) OnScreenSize(screen.w, screen.h);
    return true;
  }
  if (e.type != SDL_SYSWMEVENT) return false;
  if (const auto change = x11::DisplayChangeOf(e)) {
    if (change->kind == x11::DisplayChange::Kind::ScreenSize) OnScreenSize(change->width, change->height);
    else OnDpi(change->dpi);
  }
  return true;
}

void Apply(HostState& s, const sdl::HostAction& a) {
  using Kind = sdl::HostAction::Kind;
  if (!IsWindow(a.hwnd)) return;
  switch (a.kind) {
    case Kind::Post:
      s.hover.OnMessage(a.hwnd, a.message, a.lParam, GetTickCount64());
      // The hook library sees buttons and the wheel first; none is swallowed.
      (void)sdl::FeedLowLevelMouseHooks(a.hwnd, a.message, a.wParam, a.lParam);
      PostMessageW(a.hwnd, a.message, a.wParam, a.lParam);
      return;
    case Kind::Activate: {
      // The desktop brought a.hwnd up: its owned windows go back above it. A disabled owner
      // hands the activation to its modal window, as a desktop does; with no such window the
      // focus stays where it is.
      Restack(s, a.hwnd);
      const HWND target = ActivationTarget(a.hwnd);
      if (!target) return;
      SetActiveWindow(target);
      s.lastActive = GetActiveWindow();
      if (GetAncestor(GetFocus(), GA_ROOT) != GetAncestor(target, GA_ROOT)) SetFocus(target);
      if (target != a.hwnd) GiveInputFocus(s, target, FocusMove::Always);
      return;
    }
    case Kind::Deactivate:
      PostMessageW(a.hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
      return;
    case Kind::Resize: {
      auto it = s.windows.find(a.hwnd);
      if (it != s.windows.end()) it->second.size = SIZE{a.point.x, a.point.y};
      SetWindowPos(a.hwnd, nullptr, 0, 0, a.point.x, a.point.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return;
    }
    case Kind::Move: {
      // Moved by the desktop: the layer follows, and Sync does not move it back.
      auto it = s.windows.find(a.hwnd);
      if (it != s.windows.end()) it->second.position = a.point;
      SetWindowPos(a.hwnd, nullptr, a.point.x, a.point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return;
    }
    case Kind::Expose:
      PresentAll(a.hwnd);
      return;
    case Kind::Key:
      if (!sdl::FeedLowLevelKeyHooks(a.message, {a.hookVirtualKey, a.hookScanCode, a.hookExtended}))
        PostMessageW(a.hwnd, a.message, a.wParam, a.lParam);
      return;
  }
}

}  // namespace

bool WindowHost::Start() {
  HostState& s = State();
  if (s.active.load()) return s.owner.load() == std::this_thread::get_id();
  if (!HasDisplay()) return false;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The first click on a window that is not yet focused is still a click.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Frames are drawn by cairo; present them as plain shared-memory images rather than through
  // an OpenGL texture, which would load a GL stack and its render threads for nothing. A
  // user's own SDL_FRAMEBUFFER_ACCELERATION still wins (SDL prefers the environment).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, kFramebufferAcceleration);
  if (!s.videoOpen) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    s.videoOpen = true;
  }
  // The screen the windows open on sets the DPI the program chooses.
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) (void)corvane::os::SystemMetrics::SetScreenSize(mode.w, mode.h);
  SDL_StartTextInput();
  // The program fits its window to the screen it is on: tell it the real one.
  SDL_Rect screen{};
  if (SDL_GetDisplayBounds(0, &screen) == 0 && screen.w > 0 && screen.h > 0) {
    (void)os::SystemMetrics::SetScreenSize(screen.w, screen.h);
  }
  s.owner.store(std::this_thread::get_id());
  s.active.store(true);
  CPaintManagerUI::SetPresentHook(&Present);
  SyncWindows(s);
  return true;
}

void WindowHost::Stop() {
  if (!OnHostThread()) return;
  HostState& s = State();
  CPaintManagerUI::SetPresentHook(nullptr);
  while (!s.windows.empty()) Close(s, s.windows.begin());
  s.holdsFocus = false;
  s.lastActive = nullptr;
  SDL_StopTextInput();
  s.active.store(false);
  s.owner.store(std::thread::id{});
}

bool WindowHost::IsActive() { return State().active.load(); }

bool WindowHost::IsHostThread() { return OnHostThread(); }

std::size_t WindowHost::Pump() {
  if (!OnHostThread()) return 0;
  HostState& s = State();
  SyncWindows(s);
  const sdl::WindowLookup lookup = [](std::uint32_t id) { return WindowHost::WindowOf(id); };
  std::size_t handled = 0;
  std::size_t system = 0;
  SDL_Event e;
  while (handled < kMaxEventsPerPump && system < kMaxSystemEventsPerPump && SDL_PollEvent(&e) != 0) {
    if (e.type == SDL_SYSWMEVENT) ++system;
    else ++handled;
    if (HandleDisplayEvent(e)) continue;
    for (const sdl::HostAction& a : sdl::Translate(e, lookup)) Apply(s, a);
  }
  for (const HoverTracker::Hover& h : s.hover.TakeDue(GetTickCount64())) {
    if (IsWindow(h.hwnd)) PostMessageW(h.hwnd, WM_MOUSEHOVER, 0, h.point);
  }
  return handled + system;
}

BOOL WindowHost::GetMessage(MSG* msg) {
  if (!OnHostThread()) return GetMessageW(msg, nullptr, 0, 0);
  // SDL is asked for its events at most once a slice, not once a message: the device timers
  // alone bring hundreds of messages a second, and each ask reads the display connection. The
  // wait itself ends at the next message or timer, or after the idle bound: a wake of its own
  // between two device ticks would only double the wakeups.
  thread_local auto lastPump = std::chrono::steady_clock::time_point{};
  while (true) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump >= std::chrono::milliseconds(kSliceMs)) {
      Pump();
      lastPump = now;
    }
    if (PeekMessageW(msg, nullptr, 0, 0, PM_REMOVE)) return msg->message == WM_QUIT ? 0 : 1;
    // SDL is read again kIdleWaitMs after the last read at the latest, whatever woke us since.
    using std::chrono::milliseconds;
    const auto sincePump = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - lastPump);
    const long long left = std::clamp<long long>(kIdleWaitMs - sincePump.count(), 1, kIdleWaitMs);
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

std::uint32_t WindowHost::SdlWindowId(HWND hwnd) {
  if (!OnHostThread()) return 0;
  auto it = State().windows.find(hwnd);
  return it == State().windows.end() ? 0 : it->second.id;
}

HWND WindowHost::WindowOf(std::uint32_t sdlWindowId) {
  if (!OnHostThread()) return nullptr;
  for (const auto& [hwnd, h] : State().windows) {
    if (h.id == sdlWindowId) return hwnd;
  }
  return nullptr;
}

}  // namespace corvane::ui
