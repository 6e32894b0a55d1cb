#pragma once
// Delivers input reports later, on the layer's clock (a virtual clock in tests): the late
// replies of fault injection. One worker thread, started on first use and stopped by the
// destructor. It holds the interfaces it delivers to, never the device model.

#include "platform/hid/HidBackend.h"
#include "platform/os/Win32Types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::sim {

class ReportScheduler {
public:
  static constexpr std::size_t kMaxPending = 256;

  ReportScheduler() = default;
  ~ReportScheduler();
  ReportScheduler(const ReportScheduler&) = delete;
  ReportScheduler& operator=(const ReportScheduler&) = delete;

  // False when kMaxPending reports already wait.
  bool Schedule(std::shared_ptr<hid::HidInterface> target, std::vector<std::uint8_t> report, std::uint64_t dueMs);
  std::size_t Pending() const;
  // Drops every report that has not been delivered yet.
  void Clear();

private:
  struct Item {
    std::shared_ptr<hid::HidInterface> target;
    std::vector<std::uint8_t> report;
    std::uint64_t dueMs;
  };

  void Run();
  bool TakeDue(Item* item, std::uint64_t* nextDueMs);

  mutable std::mutex m_lock;
  std::vector<Item> m_items;  // guarded by m_lock
  std::thread m_thread;       // guarded by m_lock (started once)
  HANDLE m_wake = nullptr;  // auto-reset event, created with the thread
  std::atomic<bool> m_stop{false};
};

}  // namespace corvane::sim
