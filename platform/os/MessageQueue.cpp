/*
 * Gives each thread its own message queue and lets other threads find it by thread id. The thread
 * owns its queue through a thread-local holder, while the registry keeps only a weak pointer. One
 * mutex per queue guards the posted and sent messages, the quit flag and the window handles, and
 * additions set the wake event after releasing it. When the thread ends, the holder closes the
 * queue, removes its windows and takes it out of the registry, in that order.
 */
#include "platform/os/MessageQueue.h"

#include "platform/os/SentMessage.h"
#include "platform/os/Thread.h"
#include "platform/os/WindowTable.h"

#include <map>
#include <utility>
#include <vector>

namespace corvane::os {
namespace {

struct QueueRegistry {
  std::mutex mutex;
  // Weak, so the registry does not prolong a queue's life; a lookup yields null once the queue is
  // gone.
  std::map<DWORD, std::weak_ptr<MessageQueue>> queues;
};

QueueRegistry& Registry() {
  static QueueRegistry* registry = new QueueRegistry;  // never destroyed: threads may outlive statics
  return *registry;
}

// Closes the thread's queue when the thread ends; its windows go with it.
struct QueueHolder {
  std::shared_ptr<MessageQueue> queue;
  ~QueueHolder();
};

thread_local QueueHolder t_holder;
// Set once t_holder is destroyed; thread-locals destroyed later may still reach the queue.
thread_local bool t_holderGone = false;

QueueHolder::~QueueHolder() {
  std::shared_ptr<MessageQueue> ending = std::move(queue);  // nothing dangles for a late caller
  // Set before the teardown below, so that a call to ForCurrentThread made from it cannot create a
  // fresh queue in the dying holder.
  t_holderGone = true;
  if (!ending) return;
  // Closing first keeps new posts out while the windows are being removed.
  ending->Close();
  for (HWND hwnd : WindowTable::WindowsOf(ending.get())) WindowTable::Remove(hwnd);
  QueueRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  auto it = r.queues.find(ending->ThreadId());
  // Erased only while the entry still leads to this queue; one that another queue has put under
  // the same id stays.
  if (it != r.queues.end() && it->second.lock() == ending) r.queues.erase(it);
}
// Only compared in IsCurrentThread, never dereferenced.
thread_local const MessageQueue* t_current = nullptr;

// A window filter also takes messages of its descendants, so filtering on a dialog includes its
// buttons; messages without a window then fail the test.
bool Matches(const MSG& msg, HWND filter, UINT first, UINT last) {
  if (first != 0 || last != 0) {
    if (msg.message < first || msg.message > last) return false;
  }
  if (filter == nullptr) return true;
  if (filter == HwndFromValue(-1)) return msg.hwnd == nullptr;
  return msg.hwnd != nullptr && WindowTable::IsSelfOrDescendant(filter, msg.hwnd);
}

}  // namespace

std::shared_ptr<MessageQueue> MessageQueue::ForCurrentThread() {
  if (t_holderGone) {
    // The thread is ending and its queue has closed: a closed stand-in, so posts fail cleanly.
    auto closed = std::make_shared<MessageQueue>(GetCurrentThreadId());
    closed->Close();
    return closed;
  }
  if (!t_holder.queue) {
    auto queue = std::make_shared<MessageQueue>(GetCurrentThreadId());
    t_holder.queue = queue;
    t_current = queue.get();
    QueueRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    // Assignment replaces an expired entry if the system has reused the thread id.
    r.queues[queue->ThreadId()] = queue;
  }
  return t_holder.queue;
}

std::shared_ptr<MessageQueue> MessageQueue::ForThread(DWORD threadId) {
  QueueRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  auto it = r.queues.find(threadId);
  return it == r.queues.end() ? nullptr : it->second.lock();
}

// With an auto-reset event several posts can collapse into one wake, so the owner must look for
// more messages before it sleeps again.
MessageQueue::MessageQueue(DWORD threadId)
    : m_threadId(threadId), m_wake(RefPtr<Event>::Make(Event::ResetMode::Auto, false)) {}

bool MessageQueue::IsCurrentThread() const { return t_current == this; }

void MessageQueue::Wake() { m_wake->Set(); }

bool MessageQueue::Post(const MSG& msg) {
  {
    std::lock_guard lock(m_mutex);
    if (m_closed) return false;
    // With 10,000 messages waiting the new one is refused and counted; the waiting ones are
    // untouched.
    if (m_posted.size() >= kMaxPosted) {
      m_overflows.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    m_posted.push_back(msg);
  }
  // Signalled outside the mutex, so the woken owner does not run straight into a held lock.
  Wake();
  return true;
}

// Quit is a flag, not a queued message: a full queue cannot refuse it, and a second call before it
// is taken just replaces the exit code.
void MessageQueue::PostQuit(int exitCode) {
  {
    std::lock_guard lock(m_mutex);
    m_quit = true;
    m_quitCode = exitCode;
  }
  Wake();
}

// Sent messages have no size limit. After false the message was not queued, so this queue will
// never complete it.
bool MessageQueue::PushSent(std::shared_ptr<SentMessage> message) {
  {
    std::lock_guard lock(m_mutex);
    if (m_closed) return false;
    m_sent.push_back(std::move(message));
  }
  Wake();
  return true;
}

void MessageQueue::PurgeWindow(HWND hwnd) {
  // Collected under the mutex but failed after its release, because the mutex is not recursive and
  // Fail may lead to code that uses this queue.
  std::vector<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_posted, [&](const MSG& m) { return m.hwnd == hwnd; });
    for (auto it = m_sent.begin(); it != m_sent.end();) {
      if ((*it)->Target() == hwnd) {
        orphans.push_back(std::move(*it));
        it = m_sent.erase(it);
      } else {
        ++it;
      }
    }
    if (m_focus == hwnd) m_focus = nullptr;
    if (m_active == hwnd) m_active = nullptr;
    if (m_capture == hwnd) m_capture = nullptr;
  }
  m_timers.KillAllOf(hwnd);
  for (auto& m : orphans) m->Fail();
}

std::size_t MessageQueue::PostedCount() const {
  std::lock_guard lock(m_mutex);
  return m_posted.size();
}

std::shared_ptr<SentMessage> MessageQueue::TakeSent() {
  std::lock_guard lock(m_mutex);
  if (m_sent.empty()) return nullptr;
  auto m = std::move(m_sent.front());
  m_sent.pop_front();
  return m;
}

bool MessageQueue::HasSent() const {
  std::lock_guard lock(m_mutex);
  return !m_sent.empty();
}

bool MessageQueue::HasPosted() const {
  std::lock_guard lock(m_mutex);
  return !m_posted.empty();
}

bool MessageQueue::TakePosted(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  std::lock_guard lock(m_mutex);
  for (auto it = m_posted.begin(); it != m_posted.end();) {
    // Happens even when remove is false, and frees room under kMaxPosted.
    if (it->hwnd != nullptr && !WindowTable::Contains(it->hwnd)) {
      it = m_posted.erase(it);  // its window is gone
      continue;
    }
    if (Matches(*it, filter, first, last)) {
      *out = *it;
      if (remove) m_posted.erase(it);
      return true;
    }
    ++it;
  }
  return false;
}

bool MessageQueue::TakeQuit(MSG* out, bool remove) {
  std::lock_guard lock(m_mutex);
  if (!m_quit) return false;
  *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, 0, {0, 0}};
  // Taking clears the flag, so quit is delivered once; a peek leaves it for the next call.
  if (remove) m_quit = false;
  return true;
}

bool MessageQueue::QuitPending() const {
  std::lock_guard lock(m_mutex);
  return m_quit;
}

HWND MessageQueue::Focus() const {
  std::lock_guard lock(m_mutex);
  return m_focus;
}

void MessageQueue::SetFocusWindow(HWND hwnd) {
  std::lock_guard lock(m_mutex);
  m_focus = hwnd;
}

HWND MessageQueue::Active() const {
  std::lock_guard lock(m_mutex);
  return m_active;
}

void MessageQueue::SetActiveWindowHandle(HWND hwnd) {
  std::lock_guard lock(m_mutex);
  m_active = hwnd;
}

HWND MessageQueue::Capture() const {
  std::lock_guard lock(m_mutex);
  return m_capture;
}

HWND MessageQueue::ExchangeCapture(HWND hwnd) {
  std::lock_guard lock(m_mutex);
  // Swapped in one locked step, so each caller learns exactly which window it displaced.
  return std::exchange(m_capture, hwnd);
}

void MessageQueue::Close() {
  std::deque<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    // Swapped out so that Fail runs without the mutex, as in PurgeWindow.
    orphans.swap(m_sent);
    m_posted.clear();
  }
  for (auto& m : orphans) m->Fail();
}

bool MessageQueue::IsClosed() const {
  std::lock_guard lock(m_mutex);
  return m_closed;
}

}  // namespace corvane::os
