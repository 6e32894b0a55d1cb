#pragma once
// The message queue of one thread: posted messages (bounded, like the original platform's
// 10,000), messages sent from other threads, the quit flag, window timers and the thread's
// focus and active window. Posting and sending work from any thread; taking is for the owner.

#include "platform/os/Event.h"
#include "platform/os/WindowTimers.h"
#include "platform/os/WinUserTypes.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace corvane::os {

class SentMessage;

class MessageQueue {
public:
  static constexpr std::size_t kMaxPosted = 10000;

  // The calling thread's queue, made on first use; it closes when the thread ends.
  static std::shared_ptr<MessageQueue> ForCurrentThread();
  static std::shared_ptr<MessageQueue> ForThread(DWORD threadId);

  explicit MessageQueue(DWORD threadId);
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  DWORD ThreadId() const { return m_threadId; }
  bool IsCurrentThread() const;

  // Any thread. Post fails when the queue is full (counted) or its thread has ended.
  bool Post(const MSG& msg);
  void PostQuit(int exitCode);
  bool PushSent(std::shared_ptr<SentMessage> message);
  // Completes the pending sends to a destroyed window with 0 and drops its posted messages.
  void PurgeWindow(HWND hwnd);
  void Wake();
  std::uint64_t OverflowCount() const { return m_overflows.load(std::memory_order_relaxed); }
  std::size_t PostedCount() const;

  // Owner thread.
  std::shared_ptr<SentMessage> TakeSent();
  bool HasSent() const;
  bool HasPosted() const;
  // The first posted message matching the filters; messages of destroyed windows are dropped.
  bool TakePosted(MSG* out, HWND filter, UINT first, UINT last, bool remove);
  bool TakeQuit(MSG* out, bool remove);
  bool QuitPending() const;
  WindowTimers& Timers() { return m_timers; }
  WaitableObject* WakeObject() { return m_wake.Get(); }

  HWND Focus() const;
  void SetFocusWindow(HWND hwnd);
  HWND Active() const;
  void SetActiveWindowHandle(HWND hwnd);
  HWND Capture() const;
  HWND ExchangeCapture(HWND hwnd);

  // The owning thread ended: pending sends complete with 0, posts fail from now on.
  void Close();
  bool IsClosed() const;

private:
  const DWORD m_threadId;
  RefPtr<Event> m_wake;
  mutable std::mutex m_mutex;
  std::deque<MSG> m_posted;
  std::deque<std::shared_ptr<SentMessage>> m_sent;
  bool m_quit = false;
  int m_quitCode = 0;
  bool m_closed = false;
  HWND m_focus = nullptr;
  HWND m_active = nullptr;
  HWND m_capture = nullptr;
  std::atomic<std::uint64_t> m_overflows{0};
  WindowTimers m_timers;
};

}  // namespace corvane::os
