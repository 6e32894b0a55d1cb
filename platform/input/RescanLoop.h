#pragma once
// Calls a rescan once a period on a thread of its own until stopped, so a node that arrives is
// taken and one that vanished is let go. Start and Stop from the owner thread.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace corvane::input {

class RescanLoop {
public:
  explicit RescanLoop(int periodMs) : m_periodMs(periodMs) {}
  ~RescanLoop() { Stop(); }
  RescanLoop(const RescanLoop&) = delete;
  RescanLoop& operator=(const RescanLoop&) = delete;

  // The first call comes one period after the start; the caller rescans once itself first.
  void Start(std::function<void()> rescan);
  // Wakes the thread and waits for it; the rescan it is in, if any, ends first. Safe twice.
  void Stop();

private:
  void Run();

  const int m_periodMs;
  std::function<void()> m_rescan;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_stop = false;  // guarded by m_lock
  std::thread m_thread;
};

}  // namespace corvane::input
