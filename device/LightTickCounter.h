#pragma once
// Counts light-effect ticks by the time elapsed on the tick count, so an effect keeps its speed
// however often the loop that steps it passes. Owned by that loop's thread.

#include <cstdint>

// True when count has reached limit: one step is due. The count past the limit carries to the
// next step, at most a step's worth less one: a loop that fell behind steps once more and then
// keeps its pace, without catching up the rest. A limit shorter than a pass holds its user to a
// step a pass.
bool TakeDueStep(std::uint32_t& count, std::uint32_t limit);

class LightTickCounter {
public:
  LightTickCounter(std::uint32_t tickMs, std::uint32_t nowMs) : m_tickMs(tickMs != 0 ? tickMs : 1), m_last(nowMs) {}

  // Adds the whole ticks elapsed since the last count; the part of a tick left over counts with
  // the next. The tick count may wrap.
  void Count(std::uint32_t nowMs);
  // Time that passed without counting (an idle loop) counts for nothing.
  void Restart(std::uint32_t nowMs) { m_last = nowMs; }
  // True when the ticks have reached limit: one step is due, as TakeDueStep counts it.
  bool TakeStep(std::uint32_t limit) { return TakeDueStep(m_ticks, limit); }
  std::uint32_t Ticks() const { return m_ticks; }
  // Every tick counted so far, for a user that moves by each of them.
  std::uint32_t TakeAll() {
    const std::uint32_t all = m_ticks;
    m_ticks = 0;
    return all;
  }

private:
  // Past every limit the tables give; a loop that never steps holds here.
  static constexpr std::uint32_t kMaxTicks = 0xFFFF;

  std::uint32_t m_tickMs;
  std::uint32_t m_last;
  std::uint32_t m_ticks = 0;
};
