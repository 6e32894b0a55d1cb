#pragma once
// Which products the update check asks about in a pass: each (key, installed version) pair again
// a day after the service answered for it, so a program left running hears of a later release;
// after no link or an unusable reply, those pairs wait from 1 minute, doubling to 1 hour. A pair
// not seen before is asked at once. Owned by the update-check worker.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

class UpdateCheckSchedule {
public:
  static constexpr std::uint64_t kFirstWaitMs = 60 * 1000;
  static constexpr std::uint64_t kLongestWaitMs = 60 * 60 * 1000;
  static constexpr std::uint64_t kAnsweredWaitMs = 24 * 60 * 60 * 1000;

  using Pair = std::pair<std::wstring, std::int32_t>;

  bool ShouldAsk(const Pair& pair, std::uint64_t nowMs);
  void Answered(const Pair& pair, std::uint64_t nowMs);
  void Failed(const Pair& pair, std::uint64_t nowMs);
  // The wait the next failure starts.
  std::uint64_t NextWaitMs() const { return m_waitMs; }

private:
  std::map<Pair, std::uint64_t> m_answered;  // when each was answered
  std::set<Pair> m_waiting;
  std::uint64_t m_retryAtMs = 0;
  std::uint64_t m_waitMs = kFirstWaitMs;
  bool m_failedThisRound = false;
};
