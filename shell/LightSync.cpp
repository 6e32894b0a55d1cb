/*
 * Works out the colour and level of the next step of each synchronised effect, and when that step
 * is due. LightSyncTicker turns elapsed time into ticks and weighs them against a threshold picked
 * by effect and speed. The step functions advance the positions in the caller's LightEffectState
 * and return one colour, which PackLightColor turns into a single word.
 */
#include "shell/LightSync.h"

#include "device/LightTables.h"
#include "device/StepColorValue.h"

#include <array>

namespace {

// One row per effect code, one column per speed; every row is the light engine's own.
const std::array<const std::array<std::uint8_t, kSpeedTickCount>*, kLightSyncEffectCount> kThresholdRows = {
    &SpeedTicks, &SpeedTicks, &SpeedTicks, &SpeedTicks, &SpeedTicks};

constexpr std::uint32_t kTickMs = 2;
constexpr std::uint32_t kBlinkMsPerTick = 200;
constexpr std::uint8_t kBreathWheelStep = 16;
constexpr std::uint8_t kBlinkWheelStep = 14;
constexpr std::uint8_t kBreathPhases = 128;

LightSyncColor WheelColor(std::uint8_t position, std::uint8_t level) {
  const WheelColour& wheel = ColourWheel[position];
  return {wheel.red, wheel.green, wheel.blue, level};
}

LightSyncColor OwnColor(const SyncLightState& state, std::uint8_t level) {
  return {state.red, state.green, state.blue, level};
}

}  // namespace

// Red 1, green 2, blue 3 and level 4 give 0x04030201.
std::uint32_t PackLightColor(const LightSyncColor& color) {
  return std::uint32_t{color.red} | std::uint32_t{color.green} << 8 | std::uint32_t{color.blue} << 16 |
         std::uint32_t{color.level} << 24;
}

std::uint8_t LightSyncThreshold(std::uint8_t effect, std::uint8_t speed) {
  // An unknown effect borrows the first row, so the lookup stays inside the table.
  const auto& row = *kThresholdRows[effect < kLightSyncEffectCount ? effect : 0];
  return row[speed < row.size() ? speed : row.size() - 1];
}

LightSyncColor StepBreathing(LightEffectState& effects, const SyncLightState& state) {
  effects.breathPhase = StepColorValue(state.direction != 0, kBreathPhases, effects.breathPhase, 1);
  const std::uint8_t level = ScaleLevel(BreathingCurve[effects.breathPhase], BrightnessAlpha(state.brightness));
  if (state.multiColor == 0) return OwnColor(state, level);
  // The colour changes only on steps that land on phase 0 or 1 and holds through phases 2 to 127.
  if (effects.breathPhase <= 1) {
    effects.breathWheel = StepColorValue(true, kColourWheelPeriod, effects.breathWheel, kBreathWheelStep);
  }
  return WheelColor(effects.breathWheel, level);
}

LightSyncColor StepStatic(const SyncLightState& state) { return OwnColor(state, BrightnessAlpha(state.brightness)); }

LightSyncColor StepBlink(LightEffectState& effects, const SyncLightState& state, std::uint32_t nowMs) {
  const std::uint32_t period = std::uint32_t{LightSyncThreshold(0, state.speed)} * kBlinkMsPerTick;
  // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  if (!effects.blinkToggled || nowMs - effects.lastToggleMs >= period) {
    effects.blinkToggled = true;
    effects.blinkOn = !effects.blinkOn;
    effects.lastToggleMs = nowMs;
    // The wheel moves on dark toggles too, so lit phases are 28 apart: 14, 42 and so on up to 182.
    // Past the end it restarts at 0 instead of keeping the remainder, so 182 + 14 gives 0.
    const unsigned next = unsigned{effects.blinkWheel} + kBlinkWheelStep;
    effects.blinkWheel = static_cast<std::uint8_t>(next >= kColourWheelPeriod ? 0 : next);
  }
  if (!effects.blinkOn) return {};
  const std::uint8_t level = BrightnessAlpha(state.brightness);
  return state.multiColor != 0 ? WheelColor(effects.blinkWheel, level) : OwnColor(state, level);
}

// Ignores the user's own colour and the multi-colour switch; only brightness is taken from the
// state.
LightSyncColor StepColourCycle(LightEffectState& effects, const SyncLightState& state) {
  effects.cyclePosition = StepColorValue(true, kColourWheelPeriod, effects.cyclePosition, 1);
  return WheelColor(effects.cyclePosition, BrightnessAlpha(state.brightness));
}

LightSyncTicker::LightSyncTicker(std::uint32_t nowMs) : m_ticks(kTickMs, nowMs) {}

bool LightSyncTicker::Pass(std::uint32_t nowMs, std::uint8_t effect, std::uint8_t speed) {
  // Counting comes first so that ticks from this pass can already make the step due.
  m_ticks.Count(nowMs);
  if (effect >= kLightSyncEffectCount) return false;
  return m_ticks.TakeStep(LightSyncThreshold(effect, speed));
}
