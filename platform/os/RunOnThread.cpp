/*
 * Packs the call into a SentMessage, queues it on the target thread and waits for the reply. The
 * four overloads differ only in how they find the queue and the stop event; the work is in RunOn,
 * which runs the call directly when the target is the current thread.
 */
#include "platform/os/RunOnThread.h"

#include "platform/os/MessageQueue.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowTable.h"

namespace corvane::os {
namespace {

bool RunOn(const std::shared_ptr<MessageQueue>& target, HWND window, std::function<void()> call, Event* stopEvent) {
  if (!target || !call) return false;
  if (target->IsCurrentThread()) {
    call();
    return true;
  }
  auto sent = std::make_shared<SentMessage>(window, std::move(call));
  if (!target->PushSent(sent)) return false;
  // The wait also serves this queue, so two threads calling into each other do not block for ever.
  std::shared_ptr<MessageQueue> own = MessageQueue::ForCurrentThread();
  // Handle answers 1 only if the call ran to its end.
  return sent->WaitForReply(*own, std::nullopt, stopEvent) == SentMessage::Outcome::Replied && sent->Result() == 1;
}

std::shared_ptr<MessageQueue> QueueOf(HWND window) {
  auto queue = WindowTable::Read(window, [](const Window& w) { return w.queue; });
  return queue ? *queue : nullptr;
}

}  // namespace

bool RunOnThread(HWND window, std::function<void()> call, Event* stopEvent) {
  return RunOn(QueueOf(window), window, std::move(call), stopEvent);
}

bool RunOnThread(HWND window, std::function<void()> call) {
  RefPtr<Event> stop = CurrentStopEvent();
  return RunOnThread(window, std::move(call), stop.Get());
}

bool RunOnThread(DWORD threadId, std::function<void()> call, Event* stopEvent) {
  return RunOn(MessageQueue::ForThread(threadId), nullptr, std::move(call), stopEvent);
}

bool RunOnThread(DWORD threadId, std::function<void()> call) {
  RefPtr<Event> stop = CurrentStopEvent();
  return RunOnThread(threadId, std::move(call), stop.Get());
}

}  // namespace corvane::os
