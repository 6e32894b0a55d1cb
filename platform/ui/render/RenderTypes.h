#pragma once
// Basic types of the drawing layer: the device-context handle the toolkit passes around, the
// text format flags, colours and the font a text is drawn with.

#include "platform/os/Win32Types.h"
#include "platform/os/WinUserTypes.h"

#include <cstdint>
#include <string>

// The toolkit's paint target; here it stands for a window's RenderContext.
#ifndef CORVANE_HDC_DEFINED
#define CORVANE_HDC_DEFINED
using HDC = struct HDC__*;
#endif

// Text format flags of DrawTextW and DrawHtmlText.
#ifndef CORVANE_DT_FLAGS_DEFINED
#define CORVANE_DT_FLAGS_DEFINED
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;
#endif

// The toolkit's text pointer (the same alias the toolkit declares).
using LPCTSTR = const wchar_t*;

// COLORREF is 0x00BBGGRR (red in the low byte), the toolkit's colours are 0xAARRGGBB.
using COLORREF = DWORD;

namespace corvane::render {

struct Rgba {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 0;
};

// 0xAARRGGBB as cairo's components.
inline Rgba FromArgb(DWORD argb) {
  return {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
          ((argb >> 24) & 0xFF) / 255.0};
}

// Text colours without alpha (written as 0xRRGGBB) are opaque, as the skins expect.
inline DWORD OpaqueIfNoAlpha(DWORD argb) { return (argb & 0xFF000000u) == 0 ? (argb | 0xFF000000u) : argb; }

// A font as the skin names it. The size is the character height in pixels at 96 DPI; the
// render context scales it to its DPI.
struct FontChoice {
  std::wstring face = L"DejaVu Sans";
  int size = 12;
  bool bold = false;
  bool underline = false;
  bool italic = false;
};

inline RECT MakeRect(LONG left, LONG top, LONG right, LONG bottom) { return RECT{left, top, right, bottom}; }
inline bool IsEmptyRect(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }
inline LONG RectWidth(const RECT& rc) { return rc.right - rc.left; }
inline LONG RectHeight(const RECT& rc) { return rc.bottom - rc.top; }
// The overlap of a and b; false (and an empty rectangle) when they do not meet.
bool IntersectRects(RECT& out, const RECT& a, const RECT& b);

}  // namespace corvane::render
