#pragma once
// For benchmarks whose thread is the program's UI thread: runs its messages until a condition
// holds, bounded in real time.

#include "platform/os/MessagePump.h"

#include <chrono>

namespace corvane::bench {

inline void PumpThreadMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT) DispatchMessageW(&msg);
  }
}

template <typename Cond>
bool RunThreadUntil(Cond cond, std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < end) {
    PumpThreadMessages();
    if (cond()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return false;
}

}  // namespace corvane::bench
