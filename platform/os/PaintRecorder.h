#pragma once
// Painting of plain layer windows that are never put on a screen: BeginPaint validates the
// window and opens a device context that records what is drawn, DrawTextW records each text
// with its rectangle and format, EndPaint keeps the pass as the window's last paint. UI thread
// of the window; the record may be read from any thread.

#include "platform/os/WinUserTypes.h"

#include <string>
#include <vector>

struct HDC__;
using HDC = HDC__*;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOPREFIX = 0x0800;

namespace corvane::os {

struct DrawnText {
  std::wstring text;
  RECT rect{};
  UINT format = 0;
};

class PaintRecorder {
public:
  // Texts of the window's last finished paint pass, in drawing order.
  static std::vector<DrawnText> LastPaint(HWND hwnd);
  // Finished passes of the window so far.
  static std::size_t PaintCount(HWND hwnd);
  // Height of one line of text, which DrawTextW returns per line.
  static constexpr int kLineHeight = 16;
  // Texts kept per pass; more are counted as drawn but not kept.
  static constexpr std::size_t kMaxTextsPerPass = 256;
};

}  // namespace corvane::os

// Null when hwnd is not a window.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// count -1: text ends at its terminator. Returns the text's height, 0 on failure.
int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rect, UINT format);
