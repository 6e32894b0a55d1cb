#pragma once
// Accelerator tables of the program's resources. A character entry matches WM_CHAR or
// WM_SYSCHAR with that character, a virtual-key entry WM_KEYDOWN or WM_SYSKEYDOWN with that key;
// FALT must match the message's Alt state (bit 29 of lParam). Shift and Control state is not
// kept here, so entries that ask for either never match. A match sends WM_COMMAND with the
// command in the low word and 1 in the high word. UI thread of the window.

#include "platform/os/ProgramResources.h"

struct HACCEL__;
using HACCEL = HACCEL__*;

// Null with ERROR_RESOURCE_NAME_NOT_FOUND when the program has no such table. The handle stays
// valid while the program runs.
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR tableName);
// Non-zero when the message was an accelerator and its command was sent to hwnd.
int TranslateAcceleratorW(HWND hwnd, HACCEL table, MSG* msg);
