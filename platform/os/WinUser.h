#pragma once
// The window and message layer in one include: windows, classes, messages, timers, registered
// and broadcast messages, modal loops and the run-on-thread call.

#include "platform/os/Broadcast.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ModalLoop.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/RunOnThread.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WinUserTypes.h"
#include "platform/os/WindowClass.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/os/WindowTimers.h"
