/*
 * Gives window code its handle types, message and class records, word-packing helpers and flag
 * values. A message carries two pointer-sized parameters; the MAKE helpers pack two 16-bit halves
 * into one and LOWORD, HIWORD and the GET helpers take them out again. Class names and window
 * handles can also carry small integers instead of real pointers, so such values must be
 * recognised before they are used as addresses. Constants with equal values belong to different
 * parameters or window kinds and are not interchangeable.
 */
#pragma once
// Types and constants of the window and message layer, written for this layer with the values
// the program's code and records expect.

#include "platform/os/Win32Handles.h"
#include "platform/os/WindowMessages.h"
#include "platform/os/Win32Types.h"

#include <cstdint>

using ATOM = WORD;
// HICON and HCURSOR are the same pointer type, so overloads cannot tell an icon from a cursor.
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

#ifndef CORVANE_WIN32_GEOMETRY_DEFINED
#define CORVANE_WIN32_GEOMETRY_DEFINED
// The macro around these three structs lets another header that uses the same guard supply them
// instead. By Win32 convention right and bottom lie just outside the area: left 10 and right 110
// make a width of 100.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
using LPRECT = RECT*;
using LPPOINT = POINT*;
#endif

// hwnd is null for a message posted to a thread rather than a window. time is a 32-bit millisecond
// count that wraps after about 49.7 days, so compare two times by their unsigned difference.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

// WNDCLASSW with cbSize in front and hIconSm at the end, so the two layouts are offset and cannot
// be cast to each other. By Win32 convention the caller sets cbSize to the size of this struct.
struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  // May hold an atom made by MAKEINTATOM instead of text; check IS_INTRESOURCE before reading
  // characters from it.
  LPCWSTR lpszClassName;
  HICON hIconSm;
};

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

// Height comes before width and y before x, the reverse of the usual argument order, so positional
// initialisation is easy to get wrong.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  // Signed, while the WS_ constants are unsigned: a style with WS_POPUP set reads as negative
  // here, so test bits and not the sign.
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;

inline constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
// For 0x00050003 this gives 5 and LOWORD gives 3. On 64-bit builds the mask drops whatever lies
// above bit 31.
inline constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// The halves are widened to DWORD first, so a high word of 0x8000 or more does not shift into the
// sign bit of an int. On 64-bit builds the result is zero-extended: a high word of 0xFFFF gives a
// positive LPARAM.
inline constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
inline constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
// The cast to short restores the sign: x = -10 travels as 0xFFF6, which LOWORD alone would report
// as 65526. Negative coordinates occur on monitors left of or above the primary one.
inline constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lp))); }
inline constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lp))); }
// True for values up to 0xFFFF, for example atom 0xC001. Null passes too, so a caller that must
// tell a missing name from an atom needs its own null test.
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0; }
inline LPCWSTR MAKEINTATOM(ATOM atom) { return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(atom)); }

namespace corvane::os {
// Uses reinterpret_cast and so cannot be constexpr, which is why the special handles below are
// const objects and not compile-time constants.
inline HWND HwndFromValue(std::intptr_t v) { return reinterpret_cast<HWND>(v); }
inline std::intptr_t HwndValue(HWND hwnd) { return reinterpret_cast<std::intptr_t>(hwnd); }
}  // namespace corvane::os
inline const HWND HWND_BROADCAST = corvane::os::HwndFromValue(0xFFFF);
inline const HWND HWND_MESSAGE = corvane::os::HwndFromValue(-3);
// Equal to a null handle, so it means "top" only where an insert-after position is expected.
inline const HWND HWND_TOP = corvane::os::HwndFromValue(0);
inline const HWND HWND_BOTTOM = corvane::os::HwndFromValue(1);
inline const HWND HWND_TOPMOST = corvane::os::HwndFromValue(-1);
inline const HWND HWND_NOTOPMOST = corvane::os::HwndFromValue(-2);

// The lowest int, -2147483648, which no real coordinate or size would use.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
// The same value as SW_SHOWNORMAL, as SW_MAXIMIZE is of SW_SHOWMAXIMIZED; a switch cannot have a
// case for both names of a pair.
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000u;
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_MINIMIZE = 0x20000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000u;
// Equals WS_BORDER | WS_DLGFRAME, so a caption test must compare the masked value with WS_CAPTION;
// a nonzero result may be a border alone.
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_DLGFRAME = 0x00400000u;
inline constexpr DWORD WS_VSCROLL = 0x00200000u;
inline constexpr DWORD WS_HSCROLL = 0x00100000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_THICKFRAME = 0x00040000u;
inline constexpr DWORD WS_GROUP = 0x00020000u;
inline constexpr DWORD WS_TABSTOP = 0x00010000u;
// Shares its bit with WS_GROUP, and WS_MAXIMIZEBOX with WS_TABSTOP. The box meaning applies to
// windows with a caption and system menu, the other to controls in a dialog.
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
// Comes to 0x00CF0000. WS_VISIBLE is not part of it, so it has to be added or the window shown
// later.
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Extended styles live in their own word: WS_EX_LAYERED has the same bit as WS_SYSMENU, so the two
// sets must not be mixed.
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100u;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000u;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000u;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
// The NO flags switch an effect off, so passing 0 moves, resizes and reorders the window at once.
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// Window long indexes.
inline constexpr int GWLP_WNDPROC = -4;
// The indexes are negative to stay clear of offsets into a window's extra bytes, which start at 0.
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int GWL_USERDATA = GWLP_USERDATA;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;

// PeekMessage, MsgWaitForMultipleObjectsEx and SendMessageTimeout flags.
inline constexpr UINT PM_NOREMOVE = 0x0000;
// Test this bit to learn whether to remove; PM_NOREMOVE is 0 and cannot be found with a mask.
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;
inline constexpr DWORD QS_KEY = 0x0001;
inline constexpr DWORD QS_MOUSEMOVE = 0x0002;
inline constexpr DWORD QS_MOUSEBUTTON = 0x0004;
inline constexpr DWORD QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
inline constexpr DWORD QS_POSTMESSAGE = 0x0008;
inline constexpr DWORD QS_TIMER = 0x0010;
inline constexpr DWORD QS_PAINT = 0x0020;
inline constexpr DWORD QS_SENDMESSAGE = 0x0040;
inline constexpr DWORD QS_HOTKEY = 0x0080;
inline constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
inline constexpr DWORD QS_RAWINPUT = 0x0400;
inline constexpr DWORD QS_INPUT = QS_MOUSE | QS_KEY | QS_RAWINPUT;
// Comes to 0x4BF. Sent messages are left out, and QS_ALLINPUT adds them to make 0x4FF;
// QS_ALLPOSTMESSAGE is in neither.
inline constexpr DWORD QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
inline constexpr DWORD QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;
inline constexpr DWORD MWMO_WAITALL = 0x0001;
inline constexpr DWORD MWMO_ALERTABLE = 0x0002;
// Lets the wait return for input that was already seen but is still queued; without it, only input
// new since the last queue check counts.
inline constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004;
inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
inline constexpr UINT SMTO_NOTIMEOUTIFNOTHUNG = 0x0008;
inline constexpr UINT SMTO_ERRORONEXIT = 0x0020;

// BroadcastSystemMessage flags and recipients.
inline constexpr DWORD BSF_QUERY = 0x00000001;
inline constexpr DWORD BSF_IGNORECURRENTTASK = 0x00000002;
inline constexpr DWORD BSF_FLUSHDISK = 0x00000004;
inline constexpr DWORD BSF_NOHANG = 0x00000008;
inline constexpr DWORD BSF_POSTMESSAGE = 0x00000010;
inline constexpr DWORD BSF_FORCEIFHUNG = 0x00000020;
inline constexpr DWORD BSF_NOTIMEOUTIFNOTHUNG = 0x00000040;
inline constexpr DWORD BSM_ALLCOMPONENTS = 0x00000000;
inline constexpr DWORD BSM_APPLICATIONS = 0x00000008;
inline constexpr DWORD BSM_ALLDESKTOPS = 0x00000010;

// Timer periods in milliseconds, from 10 ms up to about 24.8 days.
inline constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
inline constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Error codes of the window layer.
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_INVALID_INDEX = 1413;
inline constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
inline constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

// Virtual keys whose characters do not depend on the keyboard layout.
inline constexpr WPARAM VK_BACK = 0x08;
// These four codes equal the ASCII control characters, so the same number fits both key and
// character messages.
inline constexpr WPARAM VK_TAB = 0x09;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
