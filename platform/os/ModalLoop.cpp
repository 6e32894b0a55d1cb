/*
 * Alternates a non-blocking peek with a sleep, so the caller's condition is tested again after
 * each message or wake.
 */
#include "platform/os/ModalLoop.h"

#include "platform/os/MessagePump.h"

namespace corvane::os {

bool RunModalLoop(const std::function<bool()>& done) {
  MSG msg{};
  while (!done()) {
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      // The peek cleared the quit flag, so it is set again with the same code.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

}  // namespace corvane::os
