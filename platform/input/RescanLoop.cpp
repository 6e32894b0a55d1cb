#include "platform/input/RescanLoop.h"

#include <chrono>
#include <utility>

namespace corvane::input {

void RescanLoop::Start(std::function<void()> rescan) {
  Stop();
  m_rescan = std::move(rescan);
  {
    std::lock_guard lock(m_lock);
    m_stop = false;
  }
  m_thread = std::thread([this] { Run(); });
}

void RescanLoop::Stop() {
  {
    std::lock_guard lock(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void RescanLoop::Run() {
  std::unique_lock lock(m_lock);
  while (!m_stop) {
    m_wake.wait_for(lock, std::chrono::milliseconds(m_periodMs), [this] { return m_stop; });
    if (m_stop) break;
    lock.unlock();
    m_rescan();
    lock.lock();
  }
}

}  // namespace corvane::input
