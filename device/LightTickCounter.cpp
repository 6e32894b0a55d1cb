/*
 * Accumulates elapsed time as capped whole ticks and spends them as effect steps.
 */
#include "device/LightTickCounter.h"

#include <algorithm>

void LightTickCounter::Count(std::uint32_t nowMs) {
  const std::uint32_t whole = (nowMs - m_last) / m_tickMs;
  m_last += whole * m_tickMs;
  m_ticks = std::min(kMaxTicks, m_ticks + std::min(whole, kMaxTicks));
}

bool TakeDueStep(std::uint32_t& count, std::uint32_t limit) {
  if (count < limit) return false;
  count -= limit;
  // With limit 5, a count of 23 drops to 18, then to 4.
  if (count >= limit) count = limit != 0 ? limit - 1 : 0;
  return true;
}
