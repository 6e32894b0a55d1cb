/*
 * Decides per pair whether to ask now, using the caller's clock. Failures share one retry time;
 * once it has passed, a ShouldAsk that gets beyond the answered check frees all waiting pairs and
 * opens a new round.
 */
#include "shell/UpdateCheckSchedule.h"

#include <algorithm>

bool UpdateCheckSchedule::ShouldAsk(const Pair& pair, std::uint64_t nowMs) {
  if (auto answered = m_answered.find(pair); answered != m_answered.end()) {
    if (nowMs - answered->second < kAnsweredWaitMs) return false;
    m_answered.erase(answered);
  }
  if (!m_waiting.empty() && nowMs >= m_retryAtMs) {
    m_waiting.clear();
    m_failedThisRound = false;
  }
  return m_waiting.count(pair) == 0;
}

void UpdateCheckSchedule::Answered(const Pair& pair, std::uint64_t nowMs) {
  m_answered[pair] = nowMs;
  m_waiting.erase(pair);
  if (m_waiting.empty()) m_waitMs = kFirstWaitMs;
}

void UpdateCheckSchedule::Failed(const Pair& pair, std::uint64_t nowMs) {
  m_waiting.insert(pair);
  // One wait per round of failures, however many pairs fail in it.
  if (m_failedThisRound) return;
  m_failedThisRound = true;
  m_retryAtMs = nowMs + m_waitMs;
  // Successive waits run 1, 2, 4, 8, 16, 32, then 60 minutes.
  m_waitMs = std::min(m_waitMs * 2, kLongestWaitMs);
}
