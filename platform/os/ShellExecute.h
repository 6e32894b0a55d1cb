#pragma once
// Starting programs (ShellExecuteW, ShellExecuteExW). The file is started directly with its
// parameters split into arguments (CommandLine); nothing passes through a command interpreter.
// "cmd" with "/c" is understood as "run this command line": its first argument is the program,
// and characters such as & | < > keep no special meaning. Only the "open" verb (or none) starts
// anything; a file that is not a program has no association here. Safe from any thread.

#include "platform/os/Win32Handles.h"

struct SHELLEXECUTEINFOW {
  DWORD cbSize;  // sizeof(SHELLEXECUTEINFOW) on this platform (60 only in a 32-bit process)
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;  // > 32 on success, else an SE_ERR_ code
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  union {
    HANDLE hIcon;
    HANDLE hMonitor;
  };
  HANDLE hProcess;  // with SEE_MASK_NOCLOSEPROCESS: a waitable handle the caller closes
};
using LPSHELLEXECUTEINFOW = SHELLEXECUTEINFOW*;

inline constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
inline constexpr ULONG SEE_MASK_NOASYNC = 0x00000100;
inline constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;

inline constexpr int SE_ERR_FNF = 2;
inline constexpr int SE_ERR_PNF = 3;
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_OOM = 8;
inline constexpr int SE_ERR_NOASSOC = 31;
inline constexpr DWORD ERROR_NO_ASSOCIATION = 1155;

// The result is above 32 on success, else an SE_ERR_ code. show is not used: nothing here has a
// window of its own.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show);
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);
