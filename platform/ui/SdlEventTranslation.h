#pragma once
// What the window host does for one SDL event: the window messages it posts and the few window
// state changes it makes on the layer's windows. One function per event family; the key
// mapping is a pure table. UI thread.

#include "platform/ui/UIDefs.h"

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace corvane::ui::sdl {

struct HostAction {
  enum class Kind {
    Post,        // PostMessageW(hwnd, message, wParam, lParam)
    Activate,    // the window got the keyboard focus
    Deactivate,  // the window lost it
    Resize,      // the user resized the window to point.x by point.y
    Move,        // the user moved the window to point
    Expose,      // the window's pixels must be shown again
    Key,         // a key: fed to the low-level keyboard hooks, posted unless one swallows it
  };
  Kind kind = Kind::Post;
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  POINT point{0, 0};
  // Kind::Key: the key as the low-level hooks see it.
  std::uint16_t hookVirtualKey = 0;
  std::uint8_t hookScanCode = 0;
  std::uint8_t hookExtended = 0;
};

// A key as a keyboard reports it: the left/right-specific virtual key, its set-1 make code and
// whether the make code carries the extended prefix.
struct LowLevelKey {
  std::uint16_t virtualKey;
  std::uint8_t scanCode;
  std::uint8_t extended;
};
bool LowLevelKeyOf(SDL_Scancode code, LowLevelKey* out);
// The first key with this virtual key (a generic Shift, Ctrl or Alt names the left one).
bool LowLevelKeyOfVirtualKey(WPARAM vk, LowLevelKey* out);
// Runs the low-level keyboard hooks for a key message; true when one swallowed the key.
bool FeedLowLevelKeyHooks(UINT message, const LowLevelKey& key);
// Button presses and releases (a double click as the press it is) and wheel turns reach the
// low-level mouse feed; moves do not.
bool IsLowLevelMouseMessage(UINT message);
// Feeds one such window message of hwnd (as posted: a client point, the wheel's a screen
// point) to the low-level mouse feed; true when a sink saw it. The message is still posted.
bool FeedLowLevelMouseHooks(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The layer's window behind an SDL window id, or null.
using WindowLookup = std::function<HWND(std::uint32_t windowId)>;

// The virtual key of an SDL key, 0 when it has none.
WPARAM VirtualKeyOf(SDL_Keycode key);

std::vector<HostAction> TranslateMouseMotion(const SDL_MouseMotionEvent& e, HWND hwnd);
std::vector<HostAction> TranslateMouseButton(const SDL_MouseButtonEvent& e, HWND hwnd);
std::vector<HostAction> TranslateMouseWheel(const SDL_MouseWheelEvent& e, HWND hwnd);
std::vector<HostAction> TranslateKey(const SDL_KeyboardEvent& e, HWND hwnd);
std::vector<HostAction> TranslateText(const SDL_TextInputEvent& e, HWND hwnd);
std::vector<HostAction> TranslateWindowEvent(const SDL_WindowEvent& e, HWND hwnd);

// Dispatches to the family's function; nothing for events of no window of the layer.
std::vector<HostAction> Translate(const SDL_Event& e, const WindowLookup& lookup);

}  // namespace corvane::ui::sdl
