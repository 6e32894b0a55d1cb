#pragma once
// Visibility, enabling, geometry, activation, focus and painting of windows. Windows have no
// frame here: the client area is the whole window. Focus and the active window are per thread;
// the foreground window is the process's.

#include "platform/os/WinUserTypes.h"

namespace corvane::os {
// Called when a window is destroyed.
void ForgetForeground(HWND hwnd);
}  // namespace corvane::os

// Returns whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
// Returns whether the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
// Z-order is not kept; HWND_TOPMOST and HWND_NOTOPMOST set and clear WS_EX_TOPMOST.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
// Left and top inside, right and bottom outside; false for a null rectangle.
BOOL PtInRect(const RECT* rect, POINT point);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Mouse capture of the calling thread; the window losing it gets WM_CAPTURECHANGED.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
// Invalidation is coalesced into one pending WM_PAINT per window, delivered when the thread's
// queue is otherwise empty. A null window invalidates every top-level window.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Sends WM_PAINT at once when the window has an update region.
BOOL UpdateWindow(HWND hwnd);
