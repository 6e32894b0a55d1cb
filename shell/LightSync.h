#pragma once
// The steps of the effect all synchronised devices show, and the tick counting that paces them.
// Pure; the light-sync worker owns the state it passes in.

#include "device/LightTickCounter.h"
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

// Counts the effect's ticks by the time elapsed on the tick count: a tick is a move of the count
// by 2 ms, as the devices' own effects count it, so a synchronised effect keeps their pace.
class LightSyncTicker {
public:
  explicit LightSyncTicker(std::uint32_t nowMs);
  // One pass: true when a step of the effect is due. At most one step a pass; the ticks past it
  // carry to the next. Effect codes without a step only count.
  bool Pass(std::uint32_t nowMs, std::uint8_t effect, std::uint8_t speed);
  // A stretch without synchronised devices counts for nothing.
  void Idle(std::uint32_t nowMs) { m_ticks.Restart(nowMs); }
  std::uint32_t Ticks() const { return m_ticks.Ticks(); }

private:
  LightTickCounter m_ticks;
};
