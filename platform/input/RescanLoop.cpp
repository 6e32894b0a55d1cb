#include "platform/input/RescanLoop.h"

#include "platform/os/Clock.h"
#include "platform/os/WaitableObject.h"

#include <utility>

namespace corvane::input {

void RescanLoop::Start(std::function<void()> rescan) {
  Stop();
  m_rescan = std::move(rescan);
  m_stop->Reset();
  // Due times are fixed here, on the owner thread, so the first pass comes one period after
  // the start however late the thread begins to wait.
  const std::uint64_t firstDue = os::CurrentClock().NowMs() + m_periodMs;
  m_thread = std::thread([this, firstDue] { Run(firstDue); });
}

void RescanLoop::Stop() {
  m_stop->Set();
  if (m_thread.joinable()) m_thread.join();
}

void RescanLoop::Run(std::uint64_t firstDueMs) {
  os::WaitableObject* const stop[1] = {m_stop.Get()};
  std::uint64_t due = firstDueMs;
  while (os::WaitForObjects(stop, os::WaitMode::Any, due) == WAIT_TIMEOUT) {
    m_rescan();
    due += m_periodMs;
    // A loop that fell behind (the machine slept) takes up the count from now, once.
    const std::uint64_t now = os::CurrentClock().NowMs();
    if (due < now) due = now + m_periodMs;
  }
}

}  // namespace corvane::input
