#pragma once
// Kestrun's resource ids and its resource table, compiled in. The program installs the table
// before its first window.

#include "platform/os/Win32Types.h"

inline constexpr WORD IDD_ABOUTBOX = 103;
inline constexpr WORD IDS_APP_TITLE = 103;
inline constexpr WORD IDM_ABOUT = 104;
inline constexpr WORD IDM_EXIT = 105;
inline constexpr WORD IDS_HELLO = 106;
inline constexpr WORD IDI_KESTRUN = 107;
inline constexpr WORD IDI_SMALL = 108;
inline constexpr WORD IDC_KESTRUN = 109;
inline constexpr WORD IDC_STATIC = 0xFFFF;

// Strings are loaded into buffers of this many characters.
inline constexpr int kMaxLoadString = 100;

void InstallKestrunResources();
