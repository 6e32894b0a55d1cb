#pragma once
// The hooks that take the keyboard (the program's own low-level hook) and the mouse (the hook
// library) away from the rest of the system while a key is captured or a macro recorded, and
// report each event to one window as the mode's registered message. The hook state is
// process-wide; it is written on the UI thread, which also runs the hook procedure.

#include "platform/os/KeyboardHook.h"
#include "platform/os/WinUserTypes.h"

class CDeviceHook {
public:
  CDeviceHook() = default;
  virtual ~CDeviceHook();
  CDeviceHook(const CDeviceHook&) = delete;
  CDeviceHook& operator=(const CDeviceHook&) = delete;

  // 1, or 0 when the keyboard hook was asked for and could not be installed.
  int Install(int mode, HWND window, BOOL keyboardHook, BOOL libraryHook);
  // The result of removing the keyboard hook; 0 when none was installed.
  int Uninstall();
  static LRESULT DeviceHookProc(int code, WPARAM wParam, LPARAM lParam);

  // The message the keyboard hook sends in a mode; 0 for a mode without one.
  static UINT MessageForMode(int mode);
  static HWND HookWindow();
  static int HookMode();
  static bool IsKeyboardHookInstalled();
  static bool IsLibraryHookInstalled();
};
