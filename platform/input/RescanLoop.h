#pragma once
// Calls a rescan once a period on a thread of its own until stopped, so a node that arrives is
// taken and one that vanished is let go. The period runs on the layer's clock (virtual in
// tests) and is counted from the start, whatever a rescan takes. Start and Stop from the owner
// thread.

#include "platform/os/Event.h"

#include <cstdint>
#include <functional>
#include <thread>

namespace corvane::input {

class RescanLoop {
public:
  explicit RescanLoop(int periodMs) : m_periodMs(periodMs > 0 ? static_cast<std::uint64_t>(periodMs) : 1) {}
  ~RescanLoop() { Stop(); }
  RescanLoop(const RescanLoop&) = delete;
  RescanLoop& operator=(const RescanLoop&) = delete;

  // The first call comes one period after the start; the caller rescans once itself first.
  void Start(std::function<void()> rescan);
  // Wakes the thread and waits for it; the rescan it is in, if any, ends first. Safe twice.
  void Stop();

private:
  void Run(std::uint64_t firstDueMs);

  const std::uint64_t m_periodMs;
  std::function<void()> m_rescan;
  // Set by Stop; the thread's only wait watches it, so a stop never waits out a period.
  const os::RefPtr<os::Event> m_stop = os::RefPtr<os::Event>::Make(os::Event::ResetMode::Manual, false);
  std::thread m_thread;
};

}  // namespace corvane::input
