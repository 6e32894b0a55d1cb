/*
 * Keeps one process-wide list of window classes behind a mutex and offers it through Win32-style
 * calls. Registration copies the caller's description and hands out an atom; lookups take a name
 * or an atom and return a copy, so a result stays usable after the class is removed. The global
 * functions check arguments, convert to and from the Win32 structures and set the last error.
 * GetClassNameW bypasses the list and reads the name stored in the window.
 */
#include "platform/os/WindowClass.h"

#include "platform/os/CaseFold.h"
#include "platform/os/LastError.h"
#include "platform/os/WindowTable.h"

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <vector>

namespace corvane::os {
namespace {

struct ClassState {
  // Guards the other two fields, and is held until a found iterator is done with, since adding or
  // erasing a class invalidates iterators.
  std::mutex mutex;
  std::vector<WindowClassInfo> classes;
  // Unregister does not wind this back, so an atom is not reused for a later class.
  ATOM nextAtom = 0xC100;
};

ClassState& State() {
  static ClassState* state = new ClassState;  // never destroyed: windows may outlive statics
  return *state;
}

// The caller must hold s.mutex. A pointer value that fits in 16 bits is taken as an atom, so null
// would be searched for as atom 0; Unregister and Find turn null away first.
std::vector<WindowClassInfo>::iterator FindLocked(ClassState& s, LPCWSTR nameOrAtom) {
  if (IS_INTRESOURCE(nameOrAtom)) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(nameOrAtom));
    return std::find_if(s.classes.begin(), s.classes.end(), [&](const WindowClassInfo& c) { return c.atom == atom; });
  }
  return std::find_if(s.classes.begin(), s.classes.end(),
                      [&](const WindowClassInfo& c) { return EqualsCaseBlind(c.name, nameOrAtom); });
}

}  // namespace

ATOM WindowClass::Register(const WindowClassInfo& info) {
  if (info.name.empty() || info.wndProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ClassState& s = State();
  std::lock_guard lock(s.mutex);
  // The check and the insertion share one lock hold, so two threads cannot both register names
  // that differ only in case.
  if (FindLocked(s, info.name.c_str()) != s.classes.end()) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // The last atom given out is 0xFFFE. Stopping here keeps the counter from wrapping to 0, which
  // means failure.
  if (s.nextAtom == 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  WindowClassInfo stored = info;
  stored.atom = s.nextAtom++;
  s.classes.push_back(stored);
  return stored.atom;
}

bool WindowClass::Unregister(LPCWSTR nameOrAtom) {
  if (nameOrAtom == nullptr) return false;
  ClassState& s = State();
  std::lock_guard lock(s.mutex);
  auto it = FindLocked(s, nameOrAtom);
  if (it == s.classes.end()) return false;
  s.classes.erase(it);
  return true;
}

std::optional<WindowClassInfo> WindowClass::Find(LPCWSTR nameOrAtom) {
  if (nameOrAtom == nullptr) return std::nullopt;
  ClassState& s = State();
  std::lock_guard lock(s.mutex);
  auto it = FindLocked(s, nameOrAtom);
  if (it == s.classes.end()) return std::nullopt;
  return *it;
}

}  // namespace corvane::os

using corvane::os::WindowClass;
using corvane::os::WindowClassInfo;

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  // An atom in place of a name is refused, because building the wide string below would read
  // through the small number as a pointer.
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr || IS_INTRESOURCE(windowClass->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return WindowClass::Register(WindowClassInfo{windowClass->lpszClassName, 0, windowClass->style,
                                               windowClass->lpfnWndProc, windowClass->hInstance,
                                               windowClass->hbrBackground});
}

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  if (windowClass == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), windowClass->style, windowClass->lpfnWndProc, windowClass->cbClsExtra,
                 windowClass->cbWndExtra, windowClass->hInstance, windowClass->hIcon, windowClass->hCursor,
                 windowClass->hbrBackground, windowClass->lpszMenuName, windowClass->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE /*instance*/) {
  if (!WindowClass::Unregister(className)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE /*instance*/, LPCWSTR className, WNDCLASSEXW* windowClass) {
  auto info = WindowClass::Find(className);
  if (!info || windowClass == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *windowClass = WNDCLASSEXW{};
  windowClass->cbSize = sizeof(WNDCLASSEXW);
  windowClass->style = info->style;
  windowClass->lpfnWndProc = info->wndProc;
  windowClass->hInstance = info->instance;
  windowClass->hbrBackground = info->background;
  // Hands back the caller's own pointer, since info's string dies with this call.
  windowClass->lpszClassName = className;
  return info->atom;
}

int GetClassNameW(HWND hwnd, LPWSTR className, int maxCount) {
  auto name = corvane::os::WindowTable::Read(hwnd, [](const corvane::os::Window& w) { return w.className; });
  if (!name || className == nullptr || maxCount <= 0) {
    SetLastError(name ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // One slot is kept for the terminator: with maxCount 4, "Button" is copied as "But" and 3 is
  // returned.
  const std::size_t n = std::min(name->size(), static_cast<std::size_t>(maxCount - 1));
  std::wmemcpy(className, name->data(), n);
  className[n] = L'\0';
  return static_cast<int>(n);
}
