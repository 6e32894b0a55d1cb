#pragma once
// The clock every timer, time-out and delay in the program reads. Tests install a VirtualClock,
// so time-outs and timers advance only when the test says so.

#include "platform/os/Win32Types.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace corvane::os {

class Clock {
public:
  virtual ~Clock() = default;
  // Monotonic milliseconds since an arbitrary start; 64-bit, never wraps.
  virtual std::uint64_t NowMs() const = 0;
  virtual SYSTEMTIME LocalTime() const = 0;
  virtual bool IsVirtual() const = 0;
};

class SystemClock final : public Clock {
public:
  std::uint64_t NowMs() const override;
  SYSTEMTIME LocalTime() const override;
  bool IsVirtual() const override { return false; }
};

// Time moves only through Advance(). Waits and timers that are due wake up on each Advance.
class VirtualClock final : public Clock {
public:
  explicit VirtualClock(std::uint64_t startMs = 1000);
  std::uint64_t NowMs() const override { return m_now.load(std::memory_order_acquire); }
  SYSTEMTIME LocalTime() const override;
  bool IsVirtual() const override { return true; }

  void Advance(std::uint64_t ms);
  // The local time that corresponds to the current NowMs(); it moves with Advance().
  void SetLocalTime(const SYSTEMTIME& time);

private:
  std::atomic<std::uint64_t> m_now;
  mutable std::mutex m_timeMutex;
  std::int64_t m_localEpochMs;  // local time of NowMs() == 0, in ms since 1970
};

// A calendar time and its milliseconds since 1970 on the same clock (proleptic Gregorian).
SYSTEMTIME FromEpochMs(std::int64_t ms);
std::int64_t ToEpochMs(const SYSTEMTIME& time);

Clock& CurrentClock();
// Installs a clock for the whole process (null restores the system clock). The caller keeps it
// alive while installed. Install before starting threads that wait on time.
void SetClock(Clock* clock);

// Installs a virtual clock for one scope (tests).
class ScopedVirtualClock {
public:
  explicit ScopedVirtualClock(std::uint64_t startMs = 1000) : m_clock(startMs) { SetClock(&m_clock); }
  ~ScopedVirtualClock() { SetClock(nullptr); }
  VirtualClock& operator*() { return m_clock; }
  VirtualClock* operator->() { return &m_clock; }

private:
  VirtualClock m_clock;
};

}  // namespace corvane::os

DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();
void Sleep(DWORD ms);
void GetLocalTime(SYSTEMTIME* time);
