#pragma once
// Moves the virtual clock a light pass at a time, each time only once every given worker thread
// waits again: a step lets each thread finish the pass it was woken for, however slow the
// machine. What a test reads of a thread's state it reads while the thread waits. The real-time
// bound only turns a thread that never waits again into a failure.

#include "platform/os/Clock.h"
#include "platform/os/HandleTable.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"
#include "tests/support/BoundedWait.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace device_test {

inline constexpr std::uint64_t kLightPassMs = 10;

class PassStepper {
public:
  // A null handle (a thread not started) is left out; a thread that ended counts as waiting.
  PassStepper(corvane::os::VirtualClock& clock, const std::vector<HANDLE>& threads) : m_clock(clock) {
    for (HANDLE thread : threads) {
      if (!thread) continue;
      m_threads.push_back(corvane::os::HandleTable::Instance().LookupAs<corvane::os::Thread>(
          thread, corvane::os::ObjectType::Thread));
      if (!m_threads.back()) m_unknown = true;
    }
  }

  bool AllWait() const {
    for (const auto& thread : m_threads) {
      if (!thread || (!thread->HasExited() && !corvane::os::IsBlockedInWait(thread.Get()))) return false;
    }
    return true;
  }
  // Waits until every thread waits, then moves the clock a pass.
  testing::AssertionResult Step(std::uint64_t ms = kLightPassMs) {
    if (auto settled = Settle(); !settled) return settled;
    m_clock.Advance(ms);
    return testing::AssertionSuccess();
  }
  // count steps, then every thread waiting again.
  testing::AssertionResult Steps(int count, std::uint64_t ms = kLightPassMs) {
    for (int i = 0; i < count; ++i) {
      if (auto stepped = Step(ms); !stepped) return stepped << " (step " << i << ")";
    }
    return Settle();
  }
  // Steps until cond holds, asked only while every thread waits; at most maxSteps steps.
  template <typename Cond>
  testing::AssertionResult Until(Cond cond, int maxSteps, std::uint64_t ms = kLightPassMs) {
    for (int i = 0; i <= maxSteps; ++i) {
      if (auto settled = Settle(); !settled) return settled;
      if (cond()) return testing::AssertionSuccess();
      if (i < maxSteps) m_clock.Advance(ms);
    }
    return testing::AssertionFailure() << "not after " << maxSteps << " steps of " << ms << " ms";
  }
  // Waits until every thread waits, the clock left where it is.
  testing::AssertionResult Settle() {
    if (m_unknown) return testing::AssertionFailure() << "a handle names no thread";
    if (corvane::test::SpinUntil([this] { return AllWait(); })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "a thread did not wait again at " << m_clock.NowMs() << " ms";
  }

private:
  corvane::os::VirtualClock& m_clock;
  std::vector<corvane::os::RefPtr<corvane::os::Thread>> m_threads;
  bool m_unknown = false;
};

}  // namespace device_test
