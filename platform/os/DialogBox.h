#pragma once
// Modal dialogs from the program's dialog templates: DialogBoxW builds the dialog window and its
// items, sends WM_INITDIALOG, disables the owner and runs a nested message loop until the
// dialog procedure calls EndDialog (WM_CLOSE ends it as IDCANCEL does). A button item sends its
// id to the dialog as WM_COMMAND when clicked. UI thread of the owner.

#include "platform/os/ProgramResources.h"

#include <cstdint>

using INT_PTR = std::intptr_t;
// Returns TRUE when it handled the message; for WM_INITDIALOG, TRUE lets the dialog set focus.
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

#ifndef CORVANE_DIALOG_IDS_DEFINED
#define CORVANE_DIALOG_IDS_DEFINED
inline constexpr UINT IDOK = 1;
inline constexpr UINT IDCANCEL = 2;
#endif
inline constexpr WORD BN_CLICKED = 0;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;

// The result EndDialog gave; -1 when the template is missing or the window cannot be made; 0
// when WM_QUIT ended the loop first (the quit is posted again for the outer loop).
INT_PTR DialogBoxW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc);
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam);
// FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that is not a running modal dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);
