#pragma once
// A command channel opened on a simulated device the way discovery opens it, and helpers that
// read what the device received.

#include "device/CHidCommandChannel.h"
#include "platform/os/Clock.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"
#include "sim/SimHidDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace channel_test {

inline bool OpenChannel(CHidCommandChannel& channel, const std::wstring& path, bool longTimeout = false) {
  channel.ioLock.Lock();
  const BOOL opened = OpenHidDevice(&channel.context, path.c_str(), TRUE, TRUE, TRUE, FALSE);
  channel.open.store(opened);
  channel.longTimeout.store(longTimeout ? TRUE : FALSE);
  channel.ioLock.Unlock();
  return opened != FALSE;
}

inline void CloseChannel(CHidCommandChannel& channel) {
  channel.ioLock.Lock();
  channel.open.store(FALSE);
  CloseHidDevice(&channel.context);
  channel.ioLock.Unlock();
}

// (length, offset) of every request of one command the device received.
inline std::vector<std::pair<int, int>> FramesOf(corvane::sim::SimHidDevice& device, std::uint8_t command) {
  std::vector<std::pair<int, int>> frames;
  for (const auto& frame : device.Engine().Requests()) {
    if (frame[3] == command) frames.emplace_back(frame[4], frame[5] | (frame[6] << 8));
  }
  return frames;
}

template <typename Cond>
bool Eventually(Cond cond) {
  for (int i = 0; i < 5000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}

// Runs op on a worker while the virtual clock moves in 10 ms steps, and gives its result and the
// virtual time it took. The clock moves only while the worker waits, so the time taken does not
// depend on how fast the machine runs it; the steps stop when op returns or after maxMs.
template <typename Op>
std::pair<int, std::uint64_t> RunOnVirtualClock(corvane::os::VirtualClock& clock, Op op,
                                                std::uint64_t maxMs = 60000) {
  constexpr int kNotDone = 0x7FFFFFFF;
  std::atomic<int> result{kNotDone};
  std::atomic<std::uint64_t> endMs{0};
  std::mutex recordLock;
  corvane::os::RefPtr<corvane::os::Thread> record;  // guarded by recordLock
  const std::uint64_t startMs = clock.NowMs();
  std::thread worker([&] {
    {
      std::lock_guard guard(recordLock);
      record = corvane::os::RefPtr<corvane::os::Thread>::Retain(corvane::os::Thread::Current());
    }
    int r = op();
    endMs.store(clock.NowMs());
    result.store(r);
  });
  for (int spins = 0; result.load() == kNotDone && clock.NowMs() - startMs < maxMs && spins < 2'000'000; ++spins) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    corvane::os::RefPtr<corvane::os::Thread> thread;
    {
      std::lock_guard guard(recordLock);
      thread = record;
    }
    if (thread && result.load() == kNotDone && corvane::os::IsBlockedInWait(thread.Get())) clock.Advance(10);
  }
  EXPECT_TRUE(Eventually([&] { return result.load() != kNotDone; }));
  worker.join();
  return {result.load(), endMs.load() - startMs};
}

}  // namespace channel_test
