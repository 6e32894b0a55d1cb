#pragma once
// Low-level keyboard hooks. Linux gives a program no global key stream, so the hooks see the
// keys typed into the program's own windows: the window host (and tests) feed every key event
// here before it becomes a window message. The hooks run newest first, each on the thread that
// installed it, a bounded wait apart; a hook ends with its thread. Any thread may feed.

#include "platform/os/Win32Handles.h"
#include "platform/os/Win32Types.h"

#include <cstddef>
#include <cstdint>

struct HHOOK__;
using HHOOK = HHOOK__*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

inline constexpr int WH_KEYBOARD_LL = 13;
inline constexpr int HC_ACTION = 0;
inline constexpr DWORD LLKHF_EXTENDED = 0x01;
inline constexpr DWORD LLKHF_UP = 0x80;
inline constexpr DWORD ERROR_INVALID_HOOK_HANDLE = 1404;
inline constexpr DWORD ERROR_GLOBAL_ONLY_HOOK = 1429;

struct KBDLLHOOKSTRUCT {
  DWORD vkCode;
  DWORD scanCode;
  DWORD flags;  // LLKHF_EXTENDED, LLKHF_UP
  DWORD time;
  ULONG_PTR dwExtraInfo;
};

// Only WH_KEYBOARD_LL, for every thread (threadId 0); the calling thread runs the procedure.
HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
// Runs the hook installed before this one; 0 (the key passes) when there is none or hook is null.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

namespace corvane::os {

// Longest wait for a hook on another thread; a hook that takes longer is passed over.
inline constexpr std::uint64_t kLowLevelHookTimeoutMs = 1000;

// One key event (message WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP): true when a hook
// swallowed it, so the key message must not be posted.
bool FeedLowLevelKey(UINT message, const KBDLLHOOKSTRUCT& key);
// Hooks still installed (those of ended threads are dropped first).
std::size_t InstalledKeyboardHooks();
// While set, SetWindowsHookExW refuses (access denied), as a system that forbids hooks does.
void RefuseKeyboardHooks(bool refuse);

}  // namespace corvane::os
