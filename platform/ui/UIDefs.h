#pragma once
// Basic types of the skin toolkit: text pointers, geometry, colours and the flags the control
// tree uses for look-ups and state.

#include "platform/os/Win32Types.h"
#include "platform/os/WinUserTypes.h"

#include <cstdint>

using TCHAR = wchar_t;
using LPCTSTR = const wchar_t*;
using LPTSTR = wchar_t*;

// 32-bit colour, 0xAARRGGBB.
using ARGB = DWORD;

inline constexpr ARGB MakeArgb(BYTE a, BYTE r, BYTE g, BYTE b) {
  return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
}

// FindControl flags.
inline constexpr UINT UIFIND_ALL = 0x0;
inline constexpr UINT UIFIND_VISIBLE = 0x1;
inline constexpr UINT UIFIND_ENABLED = 0x2;
inline constexpr UINT UIFIND_HITTEST = 0x4;
inline constexpr UINT UIFIND_TOP_FIRST = 0x8;
inline constexpr UINT UIFIND_ME_FIRST = 0x80000000u;

// GetControlFlags.
inline constexpr UINT UIFLAG_TABSTOP = 0x1;
inline constexpr UINT UIFLAG_SETCURSOR = 0x2;
inline constexpr UINT UIFLAG_WANTRETURN = 0x4;

// Button and option states.
inline constexpr UINT UISTATE_FOCUSED = 0x01;
inline constexpr UINT UISTATE_SELECTED = 0x02;
inline constexpr UINT UISTATE_DISABLED = 0x04;
inline constexpr UINT UISTATE_HOT = 0x08;
inline constexpr UINT UISTATE_PUSHED = 0x10;
inline constexpr UINT UISTATE_CAPTURED = 0x40;

inline bool RectContains(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}
inline bool RectIsEmpty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }
inline bool RectEquals(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Paint target handed to the paint hooks; the render engine defines what stands behind it.
#ifndef CORVANE_HDC_DEFINED
#define CORVANE_HDC_DEFINED
using HDC = struct HDC__*;
#endif
