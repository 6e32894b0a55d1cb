#pragma once
// Broadcast to every top-level window of this process and of the other running instances of
// the program. Only registered messages travel to other processes (by name, since ids differ
// between processes); other messages reach this process's windows only.

#include "platform/os/WinUserTypes.h"

namespace corvane::os {

enum class BroadcastDelivery { Post, Send };

// Every top-level window of this process, then (registered messages only) every other instance.
void BroadcastToWindows(UINT message, WPARAM wParam, LPARAM lParam, BroadcastDelivery delivery);
// This process's top-level windows only.
void DeliverToTopLevelWindows(UINT message, WPARAM wParam, LPARAM lParam, BroadcastDelivery delivery);
// Starts listening for other instances' broadcasts (once per process).
void EnsureBroadcastListener();

}  // namespace corvane::os

// Returns a positive value on success, -1 on failure. BSF_POSTMESSAGE posts; otherwise this
// process's windows get the message sent and other instances get it posted.
long BroadcastSystemMessageW(DWORD flags, DWORD* recipients, UINT message, WPARAM wParam, LPARAM lParam);
