/*
 * Hands mouse messages to one process-wide sink, and returns false when none is set or the message
 * is outside the mouse range.
 */
#include "platform/os/LowLevelMouseFeed.h"

#include "platform/os/WindowMessages.h"

#include <atomic>

namespace corvane::os {
namespace {

std::atomic<LowLevelMouseSink> s_sink{nullptr};

}  // namespace

void SetLowLevelMouseSink(LowLevelMouseSink sink) { s_sink.store(sink); }

bool FeedLowLevelMouse(UINT message, const LowLevelMouseEvent& event) {
  if (message < WM_MOUSEFIRST || message > WM_MOUSELAST) return false;
  // Loaded once, so the pointer tested is the pointer called, even if another thread replaces the
  // sink.
  const LowLevelMouseSink sink = s_sink.load();
  if (sink == nullptr) return false;
  sink(message, event);
  return true;
}

}  // namespace corvane::os
