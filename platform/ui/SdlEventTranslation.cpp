#include "platform/ui/SdlEventTranslation.h"

#include "platform/os/TextConvert.h"
#include "platform/os/WindowMessages.h"
#include "platform/os/WindowState.h"

#include <array>
#include <string_view>

namespace corvane::ui::sdl {

namespace {

// Mouse key-state bits of the mouse messages' wParam.
constexpr WPARAM kMkLButton = 0x0001;
constexpr WPARAM kMkRButton = 0x0002;
constexpr WPARAM kMkShift = 0x0004;
constexpr WPARAM kMkControl = 0x0008;
constexpr WPARAM kMkMButton = 0x0010;
constexpr int kWheelDelta = 120;

struct KeyRow {
  SDL_Keycode key;
  WPARAM vk;
};

// Keys outside the letter, digit and function-key runs.
constexpr std::array<KeyRow, 56> kKeyTable{{
    {SDLK_BACKSPACE, 0x08},    {SDLK_TAB, 0x09},          {SDLK_RETURN, 0x0D},       {SDLK_KP_ENTER, 0x0D},
    {SDLK_ESCAPE, 0x1B},       {SDLK_SPACE, 0x20},        {SDLK_PAGEUP, 0x21},       {SDLK_PAGEDOWN, 0x22},
    {SDLK_END, 0x23},          {SDLK_HOME, 0x24},         {SDLK_LEFT, 0x25},         {SDLK_UP, 0x26},
    {SDLK_RIGHT, 0x27},        {SDLK_DOWN, 0x28},         {SDLK_PRINTSCREEN, 0x2C},  {SDLK_INSERT, 0x2D},
    {SDLK_DELETE, 0x2E},       {SDLK_LSHIFT, 0x10},       {SDLK_RSHIFT, 0x10},       {SDLK_LCTRL, 0x11},
    {SDLK_RCTRL, 0x11},        {SDLK_LALT, 0x12},         {SDLK_RALT, 0x12},         {SDLK_PAUSE, 0x13},
    {SDLK_CAPSLOCK, 0x14},     {SDLK_LGUI, 0x5B},         {SDLK_RGUI, 0x5C},         {SDLK_APPLICATION, 0x5D},
    {SDLK_KP_0, 0x60},         {SDLK_KP_1, 0x61},         {SDLK_KP_2, 0x62},         {SDLK_KP_3, 0x63},
    {SDLK_KP_4, 0x64},         {SDLK_KP_5, 0x65},         {SDLK_KP_6, 0x66},         {SDLK_KP_7, 0x67},
    {SDLK_KP_8, 0x68},         {SDLK_KP_9, 0x69},         {SDLK_KP_MULTIPLY, 0x6A},  {SDLK_KP_PLUS, 0x6B},
    {SDLK_KP_MINUS, 0x6D},     {SDLK_KP_PERIOD, 0x6E},    {SDLK_KP_DIVIDE, 0x6F},    {SDLK_NUMLOCKCLEAR, 0x90},
    {SDLK_SCROLLLOCK, 0x91},   {SDLK_SEMICOLON, 0xBA},    {SDLK_EQUALS, 0xBB},       {SDLK_COMMA, 0xBC},
    {SDLK_MINUS, 0xBD},        {SDLK_PERIOD, 0xBE},       {SDLK_SLASH, 0xBF},        {SDLK_BACKQUOTE, 0xC0},
    {SDLK_LEFTBRACKET, 0xDB},  {SDLK_BACKSLASH, 0xDC},    {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
}};

LPARAM PointParam(POINT pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }

HostAction Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  HostAction a;
  a.hwnd = hwnd;
  a.message = message;
  a.wParam = wParam;
  a.lParam = lParam;
  return a;
}

HostAction Act(HostAction::Kind kind, HWND hwnd, POINT point = {0, 0}) {
  HostAction a;
  a.kind = kind;
  a.hwnd = hwnd;
  a.point = point;
  return a;
}

WPARAM ModifierBits(SDL_Keymod mod) {
  WPARAM bits = 0;
  if ((mod & KMOD_SHIFT) != 0) bits |= kMkShift;
  if ((mod & KMOD_CTRL) != 0) bits |= kMkControl;
  return bits;
}

WPARAM ButtonBits(std::uint32_t state) {
  WPARAM bits = 0;
  if ((state & SDL_BUTTON_LMASK) != 0) bits |= kMkLButton;
  if ((state & SDL_BUTTON_RMASK) != 0) bits |= kMkRButton;
  if ((state & SDL_BUTTON_MMASK) != 0) bits |= kMkMButton;
  return bits;
}

POINT ScreenPoint(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  return client;
}

}  // namespace

WPARAM VirtualKeyOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<WPARAM>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<WPARAM>('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<WPARAM>(0x70 + (key - SDLK_F1));
  for (const KeyRow& row : kKeyTable) {
    if (row.key == key) return row.vk;
  }
  return 0;
}

std::vector<HostAction> TranslateMouseMotion(const SDL_MouseMotionEvent& e, HWND hwnd) {
  const WPARAM keys = ButtonBits(e.state) | ModifierBits(SDL_GetModState());
  return {Post(hwnd, WM_MOUSEMOVE, keys, PointParam(POINT{e.x, e.y}))};
}

std::vector<HostAction> TranslateMouseButton(const SDL_MouseButtonEvent& e, HWND hwnd) {
  const POINT pt{e.x, e.y};
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  // SDL counts the clicks; the second press of a double click is the double-click message.
  const bool dbl = down && e.clicks >= 2 && e.clicks % 2 == 0;
  const WPARAM mods = ModifierBits(SDL_GetModState());
  // A press gives its window the focus first, as a click-to-focus desktop does, also where no
  // window manager tells SDL about focus.
  const HostAction focus = Act(HostAction::Kind::Activate, hwnd);
  switch (e.button) {
    case SDL_BUTTON_LEFT:
      if (!down) return {Post(hwnd, WM_LBUTTONUP, mods, PointParam(pt))};
      return {focus, Post(hwnd, dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, mods | kMkLButton, PointParam(pt))};
    case SDL_BUTTON_RIGHT:
      if (!down) {
        return {Post(hwnd, WM_RBUTTONUP, mods, PointParam(pt)),
                Post(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), PointParam(ScreenPoint(hwnd, pt)))};
      }
      return {focus, Post(hwnd, dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN, mods | kMkRButton, PointParam(pt))};
    case SDL_BUTTON_MIDDLE:
      if (!down) return {Post(hwnd, WM_MBUTTONUP, mods, PointParam(pt))};
      return {focus, Post(hwnd, dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN, mods | kMkMButton, PointParam(pt))};
    default:
      return {};
  }
}

std::vector<HostAction> TranslateMouseWheel(const SDL_MouseWheelEvent& e, HWND hwnd) {
  int notches = e.y;
  if (e.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  if (notches == 0) return {};
  const int delta = notches * kWheelDelta;
  const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(ModifierBits(SDL_GetModState())), static_cast<WORD>(static_cast<short>(delta)));
  return {Post(hwnd, WM_MOUSEWHEEL, wParam, PointParam(ScreenPoint(hwnd, POINT{e.mouseX, e.mouseY})))};
}

std::vector<HostAction> TranslateKey(const SDL_KeyboardEvent& e, HWND hwnd) {
  const WPARAM vk = VirtualKeyOf(e.keysym.sym);
  if (vk == 0) return {};
  const bool down = e.type == SDL_KEYDOWN;
  const bool alt = (e.keysym.mod & KMOD_ALT) != 0 && vk != 0x12;
  // Repeat count 1, the scan code, bit 30 for a key already down, bit 31 for a release.
  LPARAM lParam = 1 | (static_cast<LPARAM>(e.keysym.scancode & 0xFF) << 16);
  if (!down || e.repeat != 0) lParam |= LPARAM{1} << 30;
  if (!down) lParam |= LPARAM{1} << 31;
  const UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  return {Post(hwnd, message, vk, lParam)};
}

std::vector<HostAction> TranslateText(const SDL_TextInputEvent& e, HWND hwnd) {
  const std::wstring text = os::Utf8ToWide(std::string_view(e.text, SDL_strlen(e.text)));
  std::vector<HostAction> out;
  for (wchar_t ch : text) {
    // Control characters come from the key-downs (TranslateMessage), never twice.
    if (ch < 0x20 || ch == 0x7F) continue;
    out.push_back(Post(hwnd, WM_CHAR, static_cast<WPARAM>(ch), 1));
  }
  return out;
}

std::vector<HostAction> TranslateWindowEvent(const SDL_WindowEvent& e, HWND hwnd) {
  switch (e.event) {
    case SDL_WINDOWEVENT_LEAVE:
      return {Post(hwnd, WM_MOUSELEAVE, 0, 0)};
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      return {Act(HostAction::Kind::Activate, hwnd)};
    case SDL_WINDOWEVENT_FOCUS_LOST:
      return {Act(HostAction::Kind::Deactivate, hwnd)};
    case SDL_WINDOWEVENT_MINIMIZED:
      return {Post(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0)};
    case SDL_WINDOWEVENT_RESTORED:
      return {Post(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0)};
    case SDL_WINDOWEVENT_CLOSE:
      return {Post(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0)};
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      return {Act(HostAction::Kind::Resize, hwnd, POINT{e.data1, e.data2})};
    case SDL_WINDOWEVENT_MOVED:
      return {Act(HostAction::Kind::Move, hwnd, POINT{e.data1, e.data2})};
    case SDL_WINDOWEVENT_EXPOSED:
      return {Act(HostAction::Kind::Expose, hwnd)};
    default:
      return {};
  }
}

std::vector<HostAction> Translate(const SDL_Event& e, const WindowLookup& lookup) {
  auto window = [&](std::uint32_t id) { return lookup ? lookup(id) : nullptr; };
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return {};
      if (HWND hwnd = window(e.motion.windowID)) return TranslateMouseMotion(e.motion, hwnd);
      return {};
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (HWND hwnd = window(e.button.windowID)) return TranslateMouseButton(e.button, hwnd);
      return {};
    case SDL_MOUSEWHEEL:
      if (HWND hwnd = window(e.wheel.windowID)) return TranslateMouseWheel(e.wheel, hwnd);
      return {};
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (HWND hwnd = window(e.key.windowID)) return TranslateKey(e.key, hwnd);
      return {};
    case SDL_TEXTINPUT:
      if (HWND hwnd = window(e.text.windowID)) return TranslateText(e.text, hwnd);
      return {};
    case SDL_WINDOWEVENT:
      if (HWND hwnd = window(e.window.windowID)) return TranslateWindowEvent(e.window, hwnd);
      return {};
    default:
      return {};
  }
}

}  // namespace corvane::ui::sdl
