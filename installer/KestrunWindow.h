#pragma once
// Kestrun's hidden main window and its About dialog. The window is created hidden and stays so;
// it exists for the message loop and the two menu commands. Main thread.

#include "platform/os/DialogBox.h"
#include "platform/os/WinUserTypes.h"

ATOM RegisterMainWindowClass(HINSTANCE instance, LPCWSTR className);
// Null when the window cannot be created.
HWND CreateMainWindow(HINSTANCE instance, LPCWSTR title, LPCWSTR className);
LRESULT MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
