#pragma once
// Posting, retrieving and dispatching messages on the calling thread's queue. Retrieval order:
// sent messages (handled on the spot), posted messages in order, WM_QUIT, WM_PAINT (only when
// nothing else is queued, coalesced per window), then WM_TIMER of due timers.

#include "platform/os/WinUserTypes.h"

#include <cstdint>

namespace corvane::os {

// Posts that failed because the thread's queue was full.
std::uint64_t PostOverflowCount(DWORD threadId);
std::size_t PostedMessageCount(DWORD threadId);

}  // namespace corvane::os

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// 0 for WM_QUIT, -1 for a bad window filter, non-zero otherwise.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT first, UINT last, UINT removeFlags);
// Key-downs of Backspace, Tab, Return and Escape post their WM_CHAR; printable characters
// depend on the keyboard layout and come from the window host as WM_CHAR.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
BOOL WaitMessage();
// Returns WAIT_OBJECT_0 + count as soon as input of the mask is queued (input already queued
// counts too, so a caller that drains its queue and waits again never sleeps on it). Messages
// sent by other threads are handled inside the wait when the mask has QS_SENDMESSAGE.
// MWMO_WAITALL is not supported.
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask, DWORD flags);
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask);
