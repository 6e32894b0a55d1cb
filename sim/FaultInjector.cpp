/*
 * Keeps armed faults in arming order and hands them out one request at a time, counting them down
 * under the lock.
 */
#include "sim/FaultInjector.h"

namespace corvane::sim {

bool FaultInjector::Arm(const Fault& fault) {
  std::lock_guard lock(m_lock);
  if (m_faults.size() >= kMaxArmed || fault.times == 0) return false;
  m_faults.push_back(fault);
  return true;
}

void FaultInjector::Clear() {
  std::lock_guard lock(m_lock);
  m_faults.clear();
}

std::size_t FaultInjector::Armed() const {
  std::lock_guard lock(m_lock);
  return m_faults.size();
}

std::optional<Fault> FaultInjector::Take(std::uint8_t command) {
  std::lock_guard lock(m_lock);
  for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
    if (it->command != Fault::kAnyCommand && it->command != command) continue;
    if (it->skip > 0) {
      // The search ends here, so a fault still skipping also holds back later faults that match
      // the same request.
      --it->skip;
      return std::nullopt;
    }
    // Copied first, because the erase below invalidates the iterator.
    Fault taken = *it;
    if (it->times != Fault::kForever && --it->times == 0) m_faults.erase(it);
    return taken;
  }
  return std::nullopt;
}

}  // namespace corvane::sim
