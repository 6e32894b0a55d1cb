#pragma once
// A message sent to another thread's window, or a call marshalled to another thread, with its
// reply. The sender waits for the reply and meanwhile handles messages sent to its own thread,
// so two threads sending to each other never deadlock. A sender whose stop event is set, or
// whose thread is asked to terminate, gives up: a message not yet taken is then never handled.

#include "platform/os/Event.h"
#include "platform/os/WinUserTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvane::os {

class MessageQueue;

class SentMessage {
public:
  enum class State { Pending, Taken, Done, Abandoned };
  enum class Outcome { Replied, StopRequested, TimedOut, Failed };

  SentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  explicit SentMessage(HWND hwnd, std::function<void()> call);

  HWND Target() const { return m_hwnd; }
  LRESULT Result() const { return m_result.load(std::memory_order_acquire); }
  State CurrentState() const { return m_state.load(std::memory_order_acquire); }

  // Owner thread: handles it unless the sender gave up.
  void Handle();
  // Completes it unhandled (its window is gone or its thread ended).
  void Fail();

  // Sender: waits for the reply until the deadline or the stop event, handling the calling
  // thread's own incoming sends meanwhile.
  Outcome WaitForReply(MessageQueue& own, std::optional<std::uint64_t> deadlineMs, Event* stopEvent);

private:
  bool Claim();
  void Complete(LRESULT result);
  bool Abandon();

  HWND m_hwnd;
  UINT m_message = 0;
  WPARAM m_wParam = 0;
  LPARAM m_lParam = 0;
  std::function<void()> m_call;
  std::atomic<State> m_state{State::Pending};
  std::atomic<LRESULT> m_result{0};
  RefPtr<Event> m_done;
};

// Handles every message sent to the calling thread so far. Returns how many were handled.
std::size_t DispatchSentMessages(MessageQueue& queue);
// The stop event that a send from this thread watches (the thread's own; may be null).
RefPtr<Event> CurrentStopEvent();

}  // namespace corvane::os

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
