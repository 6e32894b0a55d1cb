#pragma once
// Waiting in a test for something another thread does. The real-time bound only turns a hang
// into a failure with a message; nothing is asserted about the machine's speed.

#include <chrono>
#include <thread>

namespace corvane::test {

inline constexpr std::chrono::milliseconds kHangBound{20000};

// True once cond holds; false when the bound passed first.
template <typename Cond>
bool SpinUntil(Cond cond, std::chrono::milliseconds bound = kHangBound) {
  const auto giveUpAt = std::chrono::steady_clock::now() + bound;
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= giveUpAt) return cond();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

}  // namespace corvane::test
