/*
 * Delivers calls and window messages to another thread and gets the answer back. The sender queues
 * a shared SentMessage and waits in WaitForReply; the receiving thread takes it in
 * DispatchSentMessages and runs it in Handle. The two sides meet in an atomic state that moves
 * from Pending to Taken to Done, or to Abandoned when the sender gives up, and in the m_done event
 * that wakes the sender. A waiting sender keeps handling messages sent to its own thread. Sends to
 * a window of the current thread skip all this and call its procedure directly.
 */
#include "platform/os/SentMessage.h"

#include "platform/os/Broadcast.h"
#include "platform/os/LastError.h"
#include "platform/os/MessageQueue.h"
#include "platform/os/Thread.h"
#include "platform/os/WindowTable.h"

#include <exception>
#include <span>

namespace corvane::os {

SentMessage::SentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    : m_hwnd(hwnd),
      m_message(message),
      m_wParam(wParam),
      m_lParam(lParam),
      m_done(RefPtr<Event>::Make(Event::ResetMode::Manual, false)) {}

SentMessage::SentMessage(HWND hwnd, std::function<void()> call)
    : m_hwnd(hwnd), m_call(std::move(call)), m_done(RefPtr<Event>::Make(Event::ResetMode::Manual, false)) {}

// Only one side can move a message out of Pending, so one the sender has abandoned is not run.
bool SentMessage::Claim() {
  State expected = State::Pending;
  return m_state.compare_exchange_strong(expected, State::Taken, std::memory_order_acq_rel);
}

void SentMessage::Complete(LRESULT result) {
  // Stored before the state changes, so a sender that sees Done also sees the result. If the
  // sender has given up, the exchange fails and the state stays Abandoned.
  m_result.store(result, std::memory_order_release);
  State expected = State::Taken;
  m_state.compare_exchange_strong(expected, State::Done, std::memory_order_acq_rel);
  m_done->Set();
}

// Acts on a message nobody has taken; one that is Taken is left for its handler to answer.
void SentMessage::Fail() {
  State expected = State::Pending;
  if (m_state.compare_exchange_strong(expected, State::Done, std::memory_order_acq_rel)) m_done->Set();
}

// False means the answer came first and the sender should use it. A failed exchange reloads s, so
// the loop judges the state again each time.
bool SentMessage::Abandon() {
  State s = m_state.load(std::memory_order_acquire);
  while (s == State::Pending || s == State::Taken) {
    if (m_state.compare_exchange_weak(s, State::Abandoned, std::memory_order_acq_rel)) return true;
  }
  return s == State::Abandoned;
}

void SentMessage::Handle() {
  if (!Claim()) return;
  // If the handler unwinds (its thread is being terminated) the sender still gets its answer.
  struct CompleteOnUnwind {
    SentMessage* message;
    bool armed = true;
    ~CompleteOnUnwind() {
      if (armed) message->Complete(0);
    }
  } guard{this};
  LRESULT result = 0;
  if (m_call) {
    // A null window marks a call for a thread. For a window destroyed since queueing, the call is
    // skipped and the result stays 0.
    if (m_hwnd == nullptr || WindowTable::Contains(m_hwnd)) {
      m_call();
      result = 1;
    }
  } else {
    auto proc = WindowTable::Read(m_hwnd, [](const Window& w) { return w.wndProc; });
    if (proc && *proc != nullptr) result = (*proc)(m_hwnd, m_message, m_wParam, m_lParam);
  }
  guard.armed = false;
  Complete(result);
}

SentMessage::Outcome SentMessage::WaitForReply(MessageQueue& own, std::optional<std::uint64_t> deadlineMs,
                                               Event* stopEvent) {
  struct AbandonOnUnwind {
    SentMessage* message;
    bool armed = true;
    ~AbandonOnUnwind() {
      if (armed) message->Abandon();
    }
  } guard{this};
  Thread* self = Thread::Current();
  for (;;) {
    // Comes first on each round: the other thread may be waiting for an answer from this one
    // before it can reply.
    DispatchSentMessages(own);
    if (CurrentState() == State::Done) {
      guard.armed = false;
      return Outcome::Replied;
    }
    // A send from a destructor while the thread unwinds must not throw again: it gives up.
    if (std::uncaught_exceptions() == 0) self->CheckTerminate();
    if (self->TerminateRequested() && Abandon()) {
      guard.armed = false;
      return Outcome::StopRequested;
    }
    // The order sets the meaning of the wait result: 0 is the reply, 1 a wake of the own queue, 2
    // the stop event.
    WaitableObject* objects[3] = {m_done.Get(), own.WakeObject(), stopEvent};
    const std::size_t count = stopEvent != nullptr ? 3 : 2;
    const DWORD r = WaitForObjects(std::span<WaitableObject* const>(objects, count), WaitMode::Any, deadlineMs);
    if (r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1) continue;
    Outcome outcome = Outcome::Failed;
    if (r == WAIT_OBJECT_0 + 2) {
      // An auto-reset stop event was consumed by this wait; give it back to its owner.
      if (!stopEvent->IsManualReset()) stopEvent->Set();
      outcome = Outcome::StopRequested;
    } else if (r == WAIT_TIMEOUT) {
      outcome = Outcome::TimedOut;
    }
    // If the reply arrived in the meantime Abandon fails, and the next round returns Replied.
    if (Abandon()) {
      guard.armed = false;
      return outcome;
    }
  }
}

std::size_t DispatchSentMessages(MessageQueue& queue) {
  std::size_t handled = 0;
  // Taken one at a time, so a handler that waits itself can serve the rest from its own loop. The
  // count includes abandoned messages that Handle drops.
  while (std::shared_ptr<SentMessage> m = queue.TakeSent()) {
    m->Handle();
    ++handled;
  }
  return handled;
}

RefPtr<Event> CurrentStopEvent() { return Thread::Current()->StopEvent(); }

namespace {

struct Target {
  std::shared_ptr<MessageQueue> queue;
  WNDPROC proc = nullptr;
};

std::optional<Target> FindTarget(HWND hwnd) {
  return WindowTable::Read(hwnd, [](const Window& w) { return Target{w.queue, w.wndProc}; });
}

// 0 when the send did not get an answer.
bool SendAcross(const Target& target, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                std::optional<std::uint64_t> deadline, LRESULT* result, SentMessage::Outcome* outcome) {
  auto sent = std::make_shared<SentMessage>(hwnd, message, wParam, lParam);
  if (!target.queue->PushSent(sent)) {
    *outcome = SentMessage::Outcome::Failed;
    return false;
  }
  RefPtr<Event> stop = CurrentStopEvent();
  std::shared_ptr<MessageQueue> own = MessageQueue::ForCurrentThread();
  *outcome = sent->WaitForReply(*own, deadline, stop.Get());
  *result = *outcome == SentMessage::Outcome::Replied ? sent->Result() : 0;
  return *outcome == SentMessage::Outcome::Replied;
}

}  // namespace
}  // namespace corvane::os

using namespace corvane::os;

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    BroadcastToWindows(message, wParam, lParam, BroadcastDelivery::Send);
    return 0;
  }
  std::optional<Target> target = FindTarget(hwnd);
  if (!target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (target->queue->IsCurrentThread()) return target->proc != nullptr ? target->proc(hwnd, message, wParam, lParam) : 0;
  LRESULT result = 0;
  SentMessage::Outcome outcome;
  SendAcross(*target, hwnd, message, wParam, lParam, std::nullopt, &result, &outcome);
  return result;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT /*flags*/, UINT timeoutMs,
                            DWORD_PTR* result) {
  if (result != nullptr) *result = 0;
  if (hwnd == HWND_BROADCAST) {
    BroadcastToWindows(message, wParam, lParam, BroadcastDelivery::Send);
    return TRUE;
  }
  std::optional<Target> target = FindTarget(hwnd);
  if (!target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LRESULT value = 0;
  if (target->queue->IsCurrentThread()) {
    value = target->proc != nullptr ? target->proc(hwnd, message, wParam, lParam) : 0;
  } else {
    SentMessage::Outcome outcome;
    // The timeout becomes a fixed deadline before queueing, so waking up to serve other sends does
    // not extend it.
    if (!SendAcross(*target, hwnd, message, wParam, lParam, DeadlineAfter(timeoutMs), &value, &outcome)) {
      SetLastError(outcome == SentMessage::Outcome::TimedOut ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  if (result != nullptr) *result = static_cast<DWORD_PTR>(value);
  return TRUE;
}

// Calls on the current thread, whichever thread owns the window; no queue is involved.
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}
