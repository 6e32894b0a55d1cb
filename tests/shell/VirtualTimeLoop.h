#pragma once
// Runs a UI thread's messages on a virtual clock that moves one millisecond at a time while the
// UI thread (the test's) and the capture thread are both blocked in a wait nothing has ended
// yet. So a poll, a timer or a short sleep takes the virtual time it says, however slow the
// machine is.

#include "platform/os/Clock.h"
#include "platform/os/MessagePump.h"
#include "platform/os/Object.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace shelltest {

class VirtualTimeLoop {
public:
  explicit VirtualTimeLoop(corvane::os::VirtualClock& clock) : m_clock(clock) {}
  ~VirtualTimeLoop() { Stop(); }
  VirtualTimeLoop(const VirtualTimeLoop&) = delete;
  VirtualTimeLoop& operator=(const VirtualTimeLoop&) = delete;

  // step: the real time a woken thread gets before the next millisecond.
  void Start(corvane::os::Thread* uiThread, corvane::os::RefPtr<corvane::os::Thread> capture,
             std::chrono::microseconds step = std::chrono::microseconds(300)) {
    m_uiThread = uiThread;
    m_capture = std::move(capture);
    m_ticker = std::thread([this, step] {
      while (!m_stop.load()) {
        if (!m_paused.load() && IsWaiting(m_uiThread) && IsWaiting(m_capture.Get())) m_clock.Advance(1);
        std::this_thread::sleep_for(step);
      }
    });
  }
  void Stop() {
    m_stop.store(true);
    if (m_ticker.joinable()) m_ticker.join();
  }
  // While paused the test moves the clock itself.
  void Pause() { m_paused.store(true); }
  void Resume() { m_paused.store(false); }
  bool CaptureWaiting() const { return IsWaiting(m_capture.Get()); }
  bool CaptureEnded() const { return m_capture && m_capture->HasExited(); }

  // Runs the UI thread's messages until cond holds or maxMs of virtual time have passed.
  template <typename Cond>
  bool RunUntil(Cond cond, std::uint64_t maxMs) {
    const std::uint64_t end = m_clock.NowMs() + maxMs;
    for (;;) {
      Pump();
      if (cond()) return true;
      if (m_clock.NowMs() >= end) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
  }
  void RunFor(std::uint64_t ms) {
    RunUntil([] { return false; }, ms);
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message != WM_QUIT) DispatchMessageW(&msg);
    }
  }

private:
  static bool IsWaiting(corvane::os::Thread* thread) {
    return thread == nullptr || thread->HasExited() || corvane::os::IsBlockedInWait(thread);
  }

  corvane::os::VirtualClock& m_clock;
  corvane::os::Thread* m_uiThread = nullptr;
  corvane::os::RefPtr<corvane::os::Thread> m_capture;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_paused{false};
  std::thread m_ticker;
};

}  // namespace shelltest
