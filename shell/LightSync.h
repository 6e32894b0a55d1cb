#pragma once
// The steps of the effect all synchronised devices show, and the tick counting that paces them.
// Pure; the light-sync worker owns the state it passes in.

#include "shell/SyncLightState.h"

#include <cstdint>

// One colour and level, written into every LED of every synchronised device.
struct LightSyncColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t level = 0;
  bool operator==(const LightSyncColor&) const = default;
};

// red | green << 8 | blue << 16 | level << 24: an LED entry of a device frame.
std::uint32_t PackLightColor(const LightSyncColor& color);

// Breathing, static, blink, colour cycle and off; codes past these step nothing.
inline constexpr std::uint8_t kLightSyncEffectCount = 5;

// Ticks a step of the effect waits at a speed; speeds past the table count as its last column.
std::uint8_t LightSyncThreshold(std::uint8_t effect, std::uint8_t speed);

// Positions the effects keep from one step to the next.
struct LightEffectState {
  std::uint8_t cyclePosition = 0;  // 0 to 191
  std::uint8_t breathPhase = 0;    // 0 to 127
  std::uint8_t breathWheel = 0;
  bool blinkOn = false;
  // False until the first toggle, which then happens whatever the clock reads.
  bool blinkToggled = false;
  std::uint32_t lastToggleMs = 0;
  std::uint8_t blinkWheel = 0;
};

LightSyncColor StepBreathing(LightEffectState& effects, const SyncLightState& state);
LightSyncColor StepStatic(const SyncLightState& state);
LightSyncColor StepBlink(LightEffectState& effects, const SyncLightState& state, std::uint32_t nowMs);
LightSyncColor StepColourCycle(LightEffectState& effects, const SyncLightState& state);

// Counts a tick whenever the tick count has moved on by 2 ms or more since the last one.
class LightSyncTicker {
public:
  explicit LightSyncTicker(std::uint32_t nowMs) : m_last(nowMs) {}
  // One pass: true when a step of the effect is due, and the count starts again. Effect codes
  // without a step only count.
  bool Pass(std::uint32_t nowMs, std::uint8_t effect, std::uint8_t speed);
  std::uint32_t Ticks() const { return m_ticks; }

private:
  std::uint32_t m_ticks = 0;
  std::uint32_t m_last;
};
