/*
 * Turns SDL events into the window messages and host actions that the toolkit's windows work with,
 * and builds the records for low-level keyboard and mouse hooks. Translate is the entry point: it
 * finds the window for the event's SDL id and passes the event to the translator for its kind, and
 * an empty list means there is nothing to do. Key events also leave their modifiers in
 * s_keyModifiers, which later mouse events read, so events must be translated in queue order. The
 * two Feed functions work from finished messages or keys, not from SDL events.
 */
#include "platform/ui/SdlEventTranslation.h"

#include "platform/os/Clock.h"
#include "platform/os/KeyboardHook.h"
#include "platform/os/LowLevelMouseFeed.h"
#include "platform/os/TextConvert.h"
#include "platform/os/WindowMessages.h"
#include "platform/os/WindowState.h"

#include <array>
#include <atomic>
#include <string_view>

namespace corvane::ui::sdl {

namespace {

// Mouse key-state bits of the mouse messages' wParam.
constexpr WPARAM kMkLButton = 0x0001;
constexpr WPARAM kMkRButton = 0x0002;
constexpr WPARAM kMkShift = 0x0004;
constexpr WPARAM kMkControl = 0x0008;
constexpr WPARAM kMkMButton = 0x0010;
constexpr WPARAM kMkXButton1 = 0x0020;
constexpr WPARAM kMkXButton2 = 0x0040;
// These are button numbers for the high word of wParam, unlike the kMk values above, which are
// bits for the low word.
constexpr WORD kXButton1 = 1;
constexpr WORD kXButton2 = 2;
constexpr int kWheelDelta = 120;

// Pairs a layout-dependent SDL keycode with the virtual key that goes into the message. Left and
// right Shift, Ctrl and Alt share the general codes 0x10, 0x11 and 0x12 here.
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

// Describes a physical key for the hooks, with separate virtual keys for left and right modifiers.
// Some rows share a virtual key, so the table's order matters when searching by it: main Enter
// stands before keypad Enter, which differs only in the extended flag.
struct ScanRow {
  int code;  // SDL_Scancode, which is the key's HID usage
  std::uint16_t vk;
  std::uint8_t scan;
  std::uint8_t extended;
};

// Set-1 make codes of the keys a keyboard can send. Right Shift carries the extended flag, as
// the program's key tables expect of the keyboards it serves.
constexpr std::array<ScanRow, 113> kScanTable{{
    {  4, 0x41, 0x1E, 0},  // A
    {  5, 0x42, 0x30, 0},  // B
    {  6, 0x43, 0x2E, 0},  // C
    {  7, 0x44, 0x20, 0},  // D
    {  8, 0x45, 0x12, 0},  // E
    {  9, 0x46, 0x21, 0},  // F
    { 10, 0x47, 0x22, 0},  // G
    { 11, 0x48, 0x23, 0},  // H
    { 12, 0x49, 0x17, 0},  // I
    { 13, 0x4A, 0x24, 0},  // J
    { 14, 0x4B, 0x25, 0},  // K
    { 15, 0x4C, 0x26, 0},  // L
    { 16, 0x4D, 0x32, 0},  // M
    { 17, 0x4E, 0x31, 0},  // N
    { 18, 0x4F, 0x18, 0},  // O
    { 19, 0x50, 0x19, 0},  // P
    { 20, 0x51, 0x10, 0},  // Q
    { 21, 0x52, 0x13, 0},  // R
    { 22, 0x53, 0x1F, 0},  // S
    { 23, 0x54, 0x14, 0},  // T
    { 24, 0x55, 0x16, 0},  // U
    { 25, 0x56, 0x2F, 0},  // V
    { 26, 0x57, 0x11, 0},  // W
    { 27, 0x58, 0x2D, 0},  // X
    { 28, 0x59, 0x15, 0},  // Y
    { 29, 0x5A, 0x2C, 0},  // Z
    { 30, 0x31, 0x02, 0},  // 1
    { 31, 0x32, 0x03, 0},  // 2
    { 32, 0x33, 0x04, 0},  // 3
    { 33, 0x34, 0x05, 0},  // 4
    { 34, 0x35, 0x06, 0},  // 5
    { 35, 0x36, 0x07, 0},  // 6
    { 36, 0x37, 0x08, 0},  // 7
    { 37, 0x38, 0x09, 0},  // 8
    { 38, 0x39, 0x0A, 0},  // 9
    { 39, 0x30, 0x0B, 0},  // 0
    { 40, 0x0D, 0x1C, 0},  // Enter
    { 41, 0x1B, 0x01, 0},  // Esc
    { 42, 0x08, 0x0E, 0},  // BackSpace
    { 43, 0x09, 0x0F, 0},  // Tab
    { 44, 0x20, 0x39, 0},  // Space
    { 45, 0xBD, 0x0C, 0},  // -
    { 46, 0xBB, 0x0D, 0},  // =
    { 47, 0xDB, 0x1A, 0},  // [
    { 48, 0xDD, 0x1B, 0},  // ]
    { 49, 0xDC, 0x2B, 0},  // xiegang
    { 51, 0xBA, 0x27, 0},  // ;
    { 52, 0xDE, 0x28, 0},  // '
    { 53, 0xC0, 0x29, 0},  // `
    { 54, 0xBC, 0x33, 0},  // <
    { 55, 0xBE, 0x34, 0},  // .
    { 56, 0xBF, 0x35, 0},  // /
    { 57, 0x14, 0x3A, 0},  // Caplk
    { 58, 0x70, 0x3B, 0},  // F1
    { 59, 0x71, 0x3C, 0},  // F2
    { 60, 0x72, 0x3D, 0},  // F3
    { 61, 0x73, 0x3E, 0},  // F4
    { 62, 0x74, 0x3F, 0},  // F5
    { 63, 0x75, 0x40, 0},  // F6
    { 64, 0x76, 0x41, 0},  // F7
    { 65, 0x77, 0x42, 0},  // F8
    { 66, 0x78, 0x43, 0},  // F9
    { 67, 0x79, 0x44, 0},  // F10
    { 68, 0x7A, 0x57, 0},  // F11
    { 69, 0x7B, 0x58, 0},  // F12
    { 70, 0x2C, 0x37, 1},  // Print Scr
    { 71, 0x91, 0x46, 0},  // Scroll Lock
    { 72, 0x13, 0x45, 0},  // Pause
    { 73, 0x2D, 0x52, 1},  // Insert
    { 74, 0x24, 0x47, 1},  // Home
    { 75, 0x21, 0x49, 1},  // Page Up
    { 76, 0x2E, 0x53, 1},  // Delete
    { 77, 0x23, 0x4F, 1},  // End
    { 78, 0x22, 0x51, 1},  // Page Down
    { 79, 0x27, 0x4D, 1},  // Right
    { 80, 0x25, 0x4B, 1},  // Left
    { 81, 0x28, 0x50, 1},  // Down
    { 82, 0x26, 0x48, 1},  // Up
    { 83, 0x90, 0x45, 1},  // Num Lock
    { 84, 0x6F, 0x35, 1},  // Num /
    { 85, 0x6A, 0x37, 0},  // Num *
    { 86, 0x6D, 0x4A, 0},  // Num -
    { 87, 0x6B, 0x4E, 0},  // Num +
    { 88, 0x0D, 0x1C, 1},  // Num Enter
    { 89, 0x61, 0x4F, 0},  // Num 1
    { 90, 0x62, 0x50, 0},  // Num 2
    { 91, 0x63, 0x51, 0},  // Num 3
    { 92, 0x64, 0x4B, 0},  // Num 4
    { 93, 0x65, 0x4C, 0},  // Num 5
    { 94, 0x66, 0x4D, 0},  // Num 6
    { 95, 0x67, 0x47, 0},  // Num 7
    { 96, 0x68, 0x48, 0},  // Num 8
    { 97, 0x69, 0x49, 0},  // Num 9
    { 98, 0x60, 0x52, 0},  // Num 0
    { 99, 0x6E, 0x53, 0},  // Decimal
    {100, 0xE2, 0x56, 0},  // K45
    {101, 0x5D, 0x5D, 1},  // App
    {133, 0xC2, 0x7E, 0},  // K107
    {135, 0xC1, 0x73, 0},  // K56
    {136, 0xFF, 0x70, 0},  // K133
    {137, 0xFF, 0x7D, 0},  // K14
    {138, 0xFF, 0x79, 0},  // K132
    {139, 0xEB, 0x7B, 0},  // K131
    {144, 0xFF, 0x72, 0},  // K151
    {145, 0xE9, 0x71, 0},  // K150
    {224, 0xA2, 0x1D, 0},  // LCtrl
    {225, 0xA0, 0x2A, 0},  // LShift
    {226, 0xA4, 0x38, 0},  // LAlt
    {227, 0x5B, 0x5B, 1},  // LWin
    {228, 0xA3, 0x1D, 1},  // RCtrl
    {229, 0xA1, 0x36, 1},  // RShift
    {230, 0xA5, 0x38, 1},  // RAlt
    {231, 0x5C, 0x5C, 1},  // RWin
}};

// The casts keep the low 16 bits, so negative coordinates survive: -5 is stored as 0xFFFB, and
// GET_X_LPARAM reads it back as -5.
LPARAM PointParam(POINT pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }

// Leaves kind at its default; TranslateKey changes it afterwards for keys that have a row in the
// scan table.
HostAction Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  HostAction a;
  a.hwnd = hwnd;
  a.message = message;
  a.wParam = wParam;
  a.lParam = lParam;
  return a;
}

// Makes an action that is no window message. The point is a size for Resize, a position for Move,
// and stays zero for the rest.
HostAction Act(HostAction::Kind kind, HWND hwnd, POINT point = {0, 0}) {
  HostAction a;
  a.kind = kind;
  a.hwnd = hwnd;
  a.point = point;
  return a;
}

// Either side's Shift or Ctrl sets the bit. Alt is left out because the mouse messages have no
// key-state bit for it.
WPARAM ModifierBits(SDL_Keymod mod) {
  WPARAM bits = 0;
  if ((mod & KMOD_SHIFT) != 0) bits |= kMkShift;
  if ((mod & KMOD_CTRL) != 0) bits |= kMkControl;
  return bits;
}

// Shift and Ctrl as of the last key event read from the queue; -1 before the first. SDL's own
// state is that of the whole queue read so far, so a Ctrl let go right after a click would be
// gone from the click. Only the UI thread translates; relaxed is enough.
std::atomic<int> s_keyModifiers{-1};

void NoteKeyModifiers(const SDL_KeyboardEvent& e) { s_keyModifiers.store(e.keysym.mod, std::memory_order_relaxed); }

// Until a key event has been translated, SDL's own state is the only source. The -1 can't be
// mistaken for a real state, since SDL's modifier field is unsigned.
WPARAM MouseModifierBits() {
  const int known = s_keyModifiers.load(std::memory_order_relaxed);
  return ModifierBits(known >= 0 ? static_cast<SDL_Keymod>(known) : SDL_GetModState());
}

WPARAM ButtonBits(std::uint32_t state) {
  WPARAM bits = 0;
  if ((state & SDL_BUTTON_LMASK) != 0) bits |= kMkLButton;
  if ((state & SDL_BUTTON_RMASK) != 0) bits |= kMkRButton;
  if ((state & SDL_BUTTON_MMASK) != 0) bits |= kMkMButton;
  return bits;
}

// The point is taken by value, so the caller's client coordinates stay as they were.
POINT ScreenPoint(HWND hwnd, POINT client) {
  ClientToScreen(hwnd, &client);
  return client;
}

// The back (X1) and forward (X2) buttons: the button's number in wParam's high word.
std::vector<HostAction> TranslateSideButton(const SDL_MouseButtonEvent& e, HWND hwnd, const HostAction& focus, WPARAM mods) {
  WORD number = 0;
  if (e.button == SDL_BUTTON_X1) number = kXButton1;
  if (e.button == SDL_BUTTON_X2) number = kXButton2;
  // Buttons beyond the two side buttons have no message, so they give no action and no focus
  // change either.
  if (number == 0) return {};
  const LPARAM at = PointParam(POINT{e.x, e.y});
  if (e.type != SDL_MOUSEBUTTONDOWN) return {Post(hwnd, WM_XBUTTONUP, MAKEWPARAM(static_cast<WORD>(mods), number), at)};
  // A press reports its own button as held, a release doesn't. Pressing forward with Ctrl down
  // gives 0x08 | 0x40 = 0x48 in the low word and 2 in the high word, so wParam is 0x00020048.
  const WPARAM held = mods | (number == kXButton1 ? kMkXButton1 : kMkXButton2);
  return {focus, Post(hwnd, WM_XBUTTONDOWN, MAKEWPARAM(static_cast<WORD>(held), number), at)};
}

}  // namespace

// Letters, digits and F1 to F12 are runs in both numberings, so an offset is enough: SDLK_c gives
// 'C', and SDLK_F5 gives 0x70 + 4 = 0x74. The rest is looked up in the table. Zero means no known
// key, and TranslateKey then drops the event.
WPARAM VirtualKeyOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<WPARAM>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<WPARAM>('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<WPARAM>(0x70 + (key - SDLK_F1));
  for (const KeyRow& row : kKeyTable) {
    if (row.key == key) return row.vk;
  }
  return 0;
}

// Searches by physical key, so the keyboard layout plays no part. When no row matches, out is left
// untouched and must not be read.
bool LowLevelKeyOf(SDL_Scancode code, LowLevelKey* out) {
  for (const ScanRow& row : kScanTable) {
    if (row.code != static_cast<int>(code)) continue;
    *out = {row.vk, row.scan, row.extended};
    return true;
  }
  return false;
}

// The general Shift, Ctrl and Alt codes aren't in the scan table, so they are taken as the left
// key: 0x10 becomes 0xA0, which finds scan code 0x2A. The first matching row wins, so 0x0D gives
// the main Enter, not the keypad's.
bool LowLevelKeyOfVirtualKey(WPARAM vk, LowLevelKey* out) {
  WPARAM specific = vk;
  if (vk == 0x10) specific = 0xA0;
  if (vk == 0x11) specific = 0xA2;
  if (vk == 0x12) specific = 0xA4;
  for (const ScanRow& row : kScanTable) {
    if (row.vk != specific) continue;
    *out = {row.vk, row.scan, row.extended};
    return true;
  }
  return false;
}

bool FeedLowLevelKeyHooks(UINT message, const LowLevelKey& key) {
  KBDLLHOOKSTRUCT record{};
  record.vkCode = key.virtualKey;
  record.scanCode = key.scanCode;
  // Only the two release messages set the up flag. Letting go of right Ctrl, an extended key, sets
  // both flags.
  record.flags = (key.extended ? LLKHF_EXTENDED : 0) | (message == WM_KEYUP || message == WM_SYSKEYUP ? LLKHF_UP : 0);
  // The record has a 32-bit time, so the milliseconds wrap after about 49.7 days; compare such
  // times by unsigned difference only.
  record.time = static_cast<DWORD>(os::CurrentClock().NowMs());
  return os::FeedLowLevelKey(message, record);
}

std::vector<HostAction> TranslateMouseMotion(const SDL_MouseMotionEvent& e, HWND hwnd) {
  const WPARAM keys = ButtonBits(e.state) | MouseModifierBits();
  return {Post(hwnd, WM_MOUSEMOVE, keys, PointParam(POINT{e.x, e.y}))};
}

std::vector<HostAction> TranslateMouseButton(const SDL_MouseButtonEvent& e, HWND hwnd) {
  const POINT pt{e.x, e.y};
  // The double-click test below takes even counts, so four quick presses give press, double click,
  // press, double click.
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  // SDL counts the clicks; the second press of a double click is the double-click message.
  const bool dbl = down && e.clicks >= 2 && e.clicks % 2 == 0;
  const WPARAM mods = MouseModifierBits();
  // A press gives its window the focus first, as a click-to-focus desktop does, also where no
  // window manager tells SDL about focus.
  const HostAction focus = Act(HostAction::Kind::Activate, hwnd);
  switch (e.button) {
    case SDL_BUTTON_LEFT:
      if (!down) return {Post(hwnd, WM_LBUTTONUP, mods, PointParam(pt))};
      return {focus, Post(hwnd, dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, mods | kMkLButton, PointParam(pt))};
    case SDL_BUTTON_RIGHT:
      if (!down) {
        // Letting go of the right button also asks for the context menu, after the button-up
        // message. That second message takes the window itself in wParam and a screen position,
        // whereas the button-up carries client coordinates.
        return {Post(hwnd, WM_RBUTTONUP, mods, PointParam(pt)),
                Post(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), PointParam(ScreenPoint(hwnd, pt)))};
      }
      return {focus, Post(hwnd, dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN, mods | kMkRButton, PointParam(pt))};
    case SDL_BUTTON_MIDDLE:
      if (!down) return {Post(hwnd, WM_MBUTTONUP, mods, PointParam(pt))};
      return {focus, Post(hwnd, dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN, mods | kMkMButton, PointParam(pt))};
    default:
      return TranslateSideButton(e, hwnd, focus, mods);
  }
}

std::vector<HostAction> TranslateMouseWheel(const SDL_MouseWheelEvent& e, HWND hwnd) {
  int notches = e.y;
  if (e.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  // A purely sideways scroll has y = 0 and ends here.
  if (notches == 0) return {};
  const int delta = notches * kWheelDelta;
  // The delta passes through short so that its sign survives in the high word: two notches towards
  // the user are -240, stored as 0xFF10. The low word holds Shift and Ctrl.
  const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(MouseModifierBits()), static_cast<WORD>(static_cast<short>(delta)));
  // Wheel messages carry a screen position, unlike the button and move messages.
  // FeedLowLevelMouseHooks relies on this.
  return {Post(hwnd, WM_MOUSEWHEEL, wParam, PointParam(ScreenPoint(hwnd, POINT{e.mouseX, e.mouseY})))};
}

std::vector<HostAction> TranslateKey(const SDL_KeyboardEvent& e, HWND hwnd) {
  const WPARAM vk = VirtualKeyOf(e.keysym.sym);
  if (vk == 0) return {};
  const bool down = e.type == SDL_KEYDOWN;
  // Keys pressed with Alt held use the WM_SYSKEY messages. Alt itself (0x12) is kept out, so its
  // own press and release go as WM_KEYDOWN and WM_KEYUP.
  const bool alt = (e.keysym.mod & KMOD_ALT) != 0 && vk != 0x12;
  // Repeat count 1, the scan code, bit 30 for a key already down, bit 31 for a release.
  LPARAM lParam = 1 | (static_cast<LPARAM>(e.keysym.scancode & 0xFF) << 16);
  if (!down || e.repeat != 0) lParam |= LPARAM{1} << 30;
  if (!down) lParam |= LPARAM{1} << 31;
  const UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  HostAction a = Post(hwnd, message, vk, lParam);
  LowLevelKey low{};
  // The message keeps the general virtual key while the hook fields name the physical one: right
  // Ctrl has wParam 0x11 but hookVirtualKey 0xA3 with the extended flag. A key without a row stays
  // a plain posted message.
  if (LowLevelKeyOf(e.keysym.scancode, &low)) {
    a.kind = HostAction::Kind::Key;
    a.hookVirtualKey = low.virtualKey;
    a.hookScanCode = low.scanCode;
    a.hookExtended = low.extended;
  }
  return {a};
}

std::vector<HostAction> TranslateText(const SDL_TextInputEvent& e, HWND hwnd) {
  const std::wstring text = os::Utf8ToWide(std::string_view(e.text, SDL_strlen(e.text)));
  std::vector<HostAction> out;
  for (wchar_t ch : text) {
    // Control characters come from the key-downs (TranslateMessage), never twice.
    if (ch < 0x20 || ch == 0x7F) continue;
    // One message per wchar_t, in text order, each with a repeat count of 1.
    out.push_back(Post(hwnd, WM_CHAR, static_cast<WPARAM>(ch), 1));
  }
  return out;
}

// Minimize, restore and close become system commands for the window to act on; nothing is
// destroyed or changed here. Event kinds not listed give an empty list.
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
    // SDL_WINDOWEVENT_RESIZED is left to the default case, because SDL sends it in addition to
    // this event and handling both would resize twice.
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
  // An empty lookup function counts as knowing no window, so calling it is avoided and events
  // yield nothing.
  auto window = [&](std::uint32_t id) { return lookup ? lookup(id) : nullptr; };
  switch (e.type) {
    case SDL_MOUSEMOTION:
      // SDL gives this id to motion it derives from touches; such motion produces no WM_MOUSEMOVE.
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
      // Done before the window lookup, so the modifiers stay right for later clicks even when the
      // key belongs to no known window.
      NoteKeyModifiers(e.key);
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

// WM_MOUSEMOVE is not in the list, so pointer moves never reach the hooks through
// FeedLowLevelMouseHooks.
bool IsLowLevelMouseMessage(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN: case WM_XBUTTONUP: case WM_XBUTTONDBLCLK:
    case WM_MOUSEWHEEL: case WM_MOUSEHWHEEL:
      return true;
    default:
      return false;
  }
}

bool FeedLowLevelMouseHooks(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsLowLevelMouseMessage(message)) return false;
  os::LowLevelMouseEvent event;
  event.window = hwnd;
  event.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  event.time = static_cast<DWORD>(os::CurrentClock().NowMs());
  const bool wheel = message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL;
  // Hooks expect screen coordinates. Button messages carry client ones and are converted; a wheel
  // position is on the screen already, and converting it again would shift it by the window's
  // origin.
  if (!wheel) ClientToScreen(hwnd, &event.pt);
  if (wheel || message == WM_XBUTTONDOWN || message == WM_XBUTTONUP || message == WM_XBUTTONDBLCLK)
    event.mouseData = static_cast<DWORD>(HIWORD(wParam)) << 16;
  // A system-wide hook sees the second press of a double click as a press.
  if (message == WM_LBUTTONDBLCLK) message = WM_LBUTTONDOWN;
  // The other buttons follow the same rule, so a hook counting presses sees two for a double
  // click. The result of the feed goes back to the caller unchanged.
  if (message == WM_RBUTTONDBLCLK) message = WM_RBUTTONDOWN;
  if (message == WM_MBUTTONDBLCLK) message = WM_MBUTTONDOWN;
  if (message == WM_XBUTTONDBLCLK) message = WM_XBUTTONDOWN;
  return os::FeedLowLevelMouse(message, event);
}

}  // namespace corvane::ui::sdl
