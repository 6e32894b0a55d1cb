#pragma once
// Registered window classes: a name (case-blind) with its window procedure. Classes belong to
// the process here, whatever module registers them.

#include "platform/os/WinUserTypes.h"

#include <optional>
#include <string>

namespace corvane::os {

struct WindowClassInfo {
  std::wstring name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC wndProc = nullptr;
  HINSTANCE instance = nullptr;
  HBRUSH background = nullptr;
};

class WindowClass {
public:
  // 0 with ERROR_CLASS_ALREADY_EXISTS when the name is taken.
  static ATOM Register(const WindowClassInfo& info);
  static bool Unregister(LPCWSTR nameOrAtom);
  // By name, or by atom when nameOrAtom is MAKEINTATOM.
  static std::optional<WindowClassInfo> Find(LPCWSTR nameOrAtom);
};

}  // namespace corvane::os

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
ATOM RegisterClassW(const WNDCLASSW* windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* windowClass);
int GetClassNameW(HWND hwnd, LPWSTR className, int maxCount);
