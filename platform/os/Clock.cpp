/*
 * Supplies ticks, local time and delays from one replaceable clock. The global functions at the
 * end ask CurrentClock, which returns the installed clock or, when none is set, a shared
 * SystemClock. VirtualClock stores a tick count and an offset, and local time is their sum, so
 * Advance moves both together. Advance and SetClock change the state first and notify afterwards,
 * so a woken wait reads the new time.
 */
#include "platform/os/Clock.h"

#include "platform/os/WaitableObject.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace corvane::os {
namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468
  // gives day 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

SYSTEMTIME FromEpochMs(std::int64_t ms) {
  // Rounds down for negative times too: -1 ms gives day -1 and rest 86399999, which is
  // 23:59:59.999 on 1969-12-31.
  std::int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
  std::int64_t rest = ms - days * 86400000;
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // Turns the March-based month back: mp 0 is March, 9 is December and 10 is January, whose year
  // then goes up by one.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y + (m <= 2));
  t.wMonth = static_cast<WORD>(m);
  t.wDay = static_cast<WORD>(d);
  t.wDayOfWeek = static_cast<WORD>((days % 7 + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  t.wHour = static_cast<WORD>(rest / 3600000);
  t.wMinute = static_cast<WORD>(rest / 60000 % 60);
  t.wSecond = static_cast<WORD>(rest / 1000 % 60);
  t.wMilliseconds = static_cast<WORD>(rest % 1000);
  return t;
}

std::int64_t ToEpochMs(const SYSTEMTIME& t) {
  const std::int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay);
  return ((days * 24 + t.wHour) * 60 + t.wMinute) * 60000 + std::int64_t{t.wSecond} * 1000 + t.wMilliseconds;
}

namespace {

SystemClock& TheSystemClock() {
  static auto* clock = new SystemClock();  // never destroyed: detached threads may outlive main
  return *clock;
}

std::atomic<Clock*> g_clock{nullptr};

}  // namespace

std::uint64_t SystemClock::NowMs() const {
  using namespace std::chrono;
  // The steady clock does not jump when the wall clock is set, so deadlines built on it hold.
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

SYSTEMTIME SystemClock::LocalTime() const {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // Taken separately because time_t holds whole seconds.
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(local.tm_year + 1900);
  t.wMonth = static_cast<WORD>(local.tm_mon + 1);
  t.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  t.wDay = static_cast<WORD>(local.tm_mday);
  t.wHour = static_cast<WORD>(local.tm_hour);
  t.wMinute = static_cast<WORD>(local.tm_min);
  t.wSecond = static_cast<WORD>(local.tm_sec);
  t.wMilliseconds = static_cast<WORD>(ms);
  return t;
}

VirtualClock::VirtualClock(std::uint64_t startMs) : m_now(startMs) {
  // Noon on 1 January 2026. The third field is the day of the week, which ToEpochMs ignores.
  // Subtracting startMs makes LocalTime show exactly noon at the first tick value.
  SYSTEMTIME start{2026, 1, 0, 1, 12, 0, 0, 0};
  m_localEpochMs = ToEpochMs(start) - static_cast<std::int64_t>(startMs);
}

SYSTEMTIME VirtualClock::LocalTime() const {
  std::lock_guard lock(m_timeMutex);
  return FromEpochMs(m_localEpochMs + static_cast<std::int64_t>(NowMs()));
}

void VirtualClock::SetLocalTime(const SYSTEMTIME& time) {
  std::lock_guard lock(m_timeMutex);
  m_localEpochMs = ToEpochMs(time) - static_cast<std::int64_t>(NowMs());
}

void VirtualClock::Advance(std::uint64_t ms) {
  m_now.fetch_add(ms, std::memory_order_acq_rel);
  NotifyClockChanged();
}

Clock& CurrentClock() {
  Clock* clock = g_clock.load(std::memory_order_acquire);
  return clock != nullptr ? *clock : TheSystemClock();
}

void SetClock(Clock* clock) {
  g_clock.store(clock, std::memory_order_release);
  NotifyClockChanged();
}

}  // namespace corvane::os

// Keeps the low 32 bits, so it wraps to 0 after 4294967296 ms, about 49.7 days; unsigned
// subtraction of two readings still works across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(corvane::os::CurrentClock().NowMs()); }
ULONGLONG GetTickCount64() { return corvane::os::CurrentClock().NowMs(); }
DWORD timeGetTime() { return GetTickCount(); }

void Sleep(DWORD ms) {
  using namespace corvane::os;
  if (ms == 0) {
    std::this_thread::yield();
    WaitForObjects({}, WaitMode::Any, CurrentClock().NowMs());
    return;
  }
  WaitForObjects({}, WaitMode::Any, DeadlineAfter(ms));
}

void GetLocalTime(SYSTEMTIME* time) {
  if (time != nullptr) *time = corvane::os::CurrentClock().LocalTime();
}
