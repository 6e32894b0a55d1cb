/*
 * Queues reports with a due time and delivers them from one worker thread. Schedule adds an item,
 * starts the worker if needed and signals the wake event; Run takes due items one by one and
 * sleeps until the next due time, a signal or the wait limit. The queue is locked only while it is
 * changed or searched, not during delivery.
 */
#include "sim/ReportScheduler.h"

#include "platform/os/Clock.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/WaitableObject.h"

#include <algorithm>

namespace corvane::sim {

namespace {
// Upper bound of one wait, so a stop or a clock that stops being notified is seen in time.
constexpr std::uint64_t kMaxWaitMs = 50;
}  // namespace

ReportScheduler::~ReportScheduler() {
  std::thread worker;
  {
    // The thread is moved out under the lock but joined after it is released, because the worker
    // needs the same lock in TakeDue to finish.
    std::lock_guard lock(m_lock);
    m_stop.store(true);
    worker = std::move(m_thread);
  }
  if (m_wake) SetEvent(m_wake);
  if (worker.joinable()) worker.join();
  if (m_wake) CloseHandle(m_wake);
}

bool ReportScheduler::Schedule(std::shared_ptr<hid::HidInterface> target, std::vector<std::uint8_t> report,
                               std::uint64_t dueMs) {
  {
    std::lock_guard lock(m_lock);
    if (m_stop.load() || m_items.size() >= kMaxPending) return false;
    m_items.push_back(Item{std::move(target), std::move(report), dueMs});
    if (!m_thread.joinable()) {
      // The event must exist before the thread starts, since Run waits on it.
      m_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      if (m_wake == nullptr) {
        // Takes the new item back out, so a false return leaves nothing queued.
        m_items.pop_back();
        return false;
      }
      m_thread = std::thread([this] { Run(); });
    }
  }
  SetEvent(m_wake);
  return true;
}

std::size_t ReportScheduler::Pending() const {
  std::lock_guard lock(m_lock);
  return m_items.size();
}

void ReportScheduler::Clear() {
  std::lock_guard lock(m_lock);
  // A report the worker has already taken out is still delivered.
  m_items.clear();
}

bool ReportScheduler::TakeDue(Item* item, std::uint64_t* nextDueMs) {
  std::lock_guard lock(m_lock);
  const std::uint64_t now = os::CurrentClock().NowMs();
  // Among equal due times min_element picks the first, so reports due together go out in the order
  // they were scheduled.
  auto due = std::min_element(m_items.begin(), m_items.end(),
                              [](const Item& a, const Item& b) { return a.dueMs < b.dueMs; });
  if (due == m_items.end()) {
    *nextDueMs = now + kMaxWaitMs;
    return false;
  }
  if (due->dueMs > now) {
    *nextDueMs = std::min(due->dueMs, now + kMaxWaitMs);
    return false;
  }
  *item = std::move(*due);
  m_items.erase(due);
  return true;
}

void ReportScheduler::Run() {
  while (!m_stop.load()) {
    Item item;
    std::uint64_t nextDueMs = 0;
    if (TakeDue(&item, &nextDueMs)) {
      // Outside the lock: delivery reaches the layer, which may call back into the device.
      item.target->DeliverInputReport(item.report);
      continue;
    }
    // The clock is read again because time may have passed since TakeDue; a due time already
    // reached gives a wait of 0. A report 200 ms away is waited for in steps of at most 50 ms.
    const std::uint64_t now = os::CurrentClock().NowMs();
    (void)WaitForSingleObject(m_wake, static_cast<DWORD>(nextDueMs > now ? nextDueMs - now : 0));
  }
}

}  // namespace corvane::sim
