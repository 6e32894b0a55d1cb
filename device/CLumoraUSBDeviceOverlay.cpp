// The per-LED overlay laid over each generated frame, the custom-step player, and the light
// data taken from a profile.

#include "device/CLumoraUSBDevice.h"

#include "device/CBasicProfiledata.h"
#include "device/LightTickCounter.h"
#include "platform/os/Clock.h"

#include <algorithm>

namespace {

// Lays the per-LED records over the generated frame, plays the custom step list, and loads both
// from a profile. ComposeLedFrame holds frameLock while the overlay passes overwrite the LEDs
// whose record has their mode; the other LEDs keep what the generator wrote. PlayLightEffectList
// copies the current step under effectLock, draws it without the lock, and moves to the next step
// when its time is up. ApplyLightDataFromProfile replaces the records and the steps under those
// same locks, one after the other.
constexpr std::uint32_t kBlinkPeriodUnitMs = 200;
// These numbers apply to the per-LED records. The custom-step player's switch has its own
// numbering, in which 4 is the wave and 5 the spectrum.
enum : std::uint8_t { kLedBreathing = 0, kLedStatic = 1, kLedBlink = 2, kLedSpectrum = 3, kLedOff = 4 };

std::uint32_t Pack(const WheelColour& colour, std::uint8_t alpha) {
  return LedColor{colour.red, colour.green, colour.blue, alpha}.Packed();
}

template <typename Record>
WheelColour OwnColour(const Record& r) {
  return {r.red, r.green, r.blue};
}

// The records that take part in the overlay: at most one per LED of the frame.
std::size_t OverlayEnd(std::size_t recordCount, int ledCount) {
  // Also keeps the index inside the overlay's arrays, which have kMaxEngineLeds entries whatever
  // the LED count is. A negative LED count becomes 0 before the cast, which would otherwise make
  // it huge.
  return std::min(
      {recordCount, static_cast<std::size_t>(kMaxEngineLeds), static_cast<std::size_t>(std::max(ledCount, 0))});
}

}  // namespace

void CLumoraUSBDevice::ComposeLedFrame(std::uint32_t turns) {
  CSingleLock lock(&frameLock, TRUE);
  // A record has one mode, so no two passes write the same LED and their order does not affect the
  // picture.
  ApplyLedBreathing(ledRecords, false, turns);
  ApplyLedStatic(ledRecords, false);
  ApplyLedSpectrum(ledRecords, false, turns);
  ApplyLedBlink(ledRecords, false);
  ApplyLedOff(ledRecords, false);
}

void CLumoraUSBDevice::ApplyLedBreathing(const std::vector<LightSetting>& records, bool reset, std::uint32_t turns) {
  OverlayState& o = *overlay;
  if (reset) {
    o.breathPhase.fill(0);
    o.breathWheel.fill(0);
  }
  // Each turn of the pass moves the phase by speed + 4, and the turn that reaches the curve's end
  // starts it again at 0 with the wheel a colour on: a breath lasts a whole number of turns,
  // however many a pass stands for. A pass that fell far behind moves at most 255 turns.
  const std::uint32_t passTurns = std::min<std::uint32_t>(turns, 0xFF);
  for (std::size_t i = 0, end = OverlayEnd(records.size(), ledCount); i < end; ++i) {
    const LightSetting& r = records[i];
    if (r.mode != kLedBreathing || !r.valid) continue;
    std::uint8_t shownWheel = o.breathWheel[i];  // the colour of the last turn, taken before its step
    for (std::uint32_t turn = 0; turn < passTurns; ++turn) {
      shownWheel = o.breathWheel[i];
      // With speed 2 a turn adds 6, so a pass of 3 turns moves the phase by 18 unless the end of
      // the curve comes first.
      o.breathPhase[i] = static_cast<std::uint8_t>(o.breathPhase[i] + r.speed + 4);
      if (o.breathPhase[i] >= kBreathingCurveSize) {
        o.breathPhase[i] = 0;
        if (++o.breathWheel[i] > kColourWheelPeriod) o.breathWheel[i] = kColourWheelPeriod - 1;
      }
    }
    const WheelColour colour = r.multiColor ? ColourWheel[shownWheel] : OwnColour(r);
    ledFrame.Set(static_cast<int>(i),
                 Pack(colour, ScaleLevel(BreathingCurve[o.breathPhase[i]], BrightnessAlpha(r.brightness))));
  }
}

void CLumoraUSBDevice::ApplyLedStatic(const std::vector<LightSetting>& records, bool /*reset*/) {
  for (std::size_t i = 0, end = OverlayEnd(records.size(), ledCount); i < end; ++i) {
    const LightSetting& r = records[i];
    // The mode alone decides here, and unlike the built-in static mode the record's brightness
    // sets the alpha.
    if (r.mode == kLedStatic) ledFrame.Set(static_cast<int>(i), Pack(OwnColour(r), BrightnessAlpha(r.brightness)));
  }
}

// Each LED counts turns in cyclePass and moves one wheel colour on when its limit is due. One call
// moves the wheel by one colour at most, however many turns it stands for.
void CLumoraUSBDevice::ApplyLedSpectrum(const std::vector<LightSetting>& records, bool reset, std::uint32_t turns) {
  OverlayState& o = *overlay;
  if (reset) {
    for (std::size_t i = 0, end = OverlayEnd(records.size(), ledCount); i < end; ++i) {
      if (!records[i].valid) continue;
      o.cycleWheel[i] = 0;
      o.cyclePass[i] = 0;
      // The limit is worked out at a reset and kept, so records with a new speed need a reset
      // before that speed takes effect.
      o.cycleLimit[i] = SpeedTickLimit(records[i].speed);
    }
  }
  for (std::size_t i = 0, end = OverlayEnd(records.size(), ledCount); i < end; ++i) {
    const LightSetting& r = records[i];
    if (r.mode != kLedSpectrum || !r.valid) continue;
    std::uint32_t pass = o.cyclePass[i] + std::min<std::uint32_t>(turns, 0xFF);
    if (TakeDueStep(pass, o.cycleLimit[i])) {
      if (++o.cycleWheel[i] >= kColourWheelPeriod) o.cycleWheel[i] = 0;
    }
    // Capped because the count is stored in a byte; a plain cast would let a large count wrap
    // round to a small one.
    o.cyclePass[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(pass, 0xFF));
    ledFrame.Set(static_cast<int>(i), Pack(ColourWheel[o.cycleWheel[i]], BrightnessAlpha(r.brightness)));
  }
}

void CLumoraUSBDevice::ApplyLedBlink(const std::vector<LightSetting>& records, bool reset) {
  OverlayState& o = *overlay;
  if (reset) {
    for (std::size_t i = 0, end = OverlayEnd(records.size(), ledCount); i < end; ++i) {
      // A last toggle of 0 normally makes the period look long past, so the check below switches
      // the LED on in this same call.
      o.blinkLast[i] = 0;
      o.blinkWheel[i] = 0;
      o.blinkOn[i] = 0;
      o.blinkPeriod[i] = std::uint32_t{SpeedTickLimit(records[i].speed)} * kBlinkPeriodUnitMs;
    }
  }
  const std::uint32_t now = GetTickCount();
  for (std::size_t i = 0, end = OverlayEnd(records.size(), ledCount); i < end; ++i) {
    const LightSetting& r = records[i];
    // The timers run for records of every mode, and all LEDs in a call share one clock reading, so
    // those with equal periods blink together after a reset.
    if (now - o.blinkLast[i] >= o.blinkPeriod[i]) {
      o.blinkOn[i] = !o.blinkOn[i];
      o.blinkLast[i] = now;
      // The wheel moves at dark toggles too. After a reset the LED is lit at 14, dark at 28 and
      // lit at 42, until the index reaches the period and starts again at 0.
      o.blinkWheel[i] = static_cast<std::uint8_t>(o.blinkWheel[i] + 14);
      if (o.blinkWheel[i] >= kColourWheelPeriod) o.blinkWheel[i] = 0;
    }
    if (r.mode != kLedBlink) continue;
    const WheelColour colour = r.multiColor ? ColourWheel[o.blinkWheel[i]] : OwnColour(r);
    ledFrame.Set(static_cast<int>(i), o.blinkOn[i] ? Pack(colour, BrightnessAlpha(r.brightness)) : 0);
  }
}

void CLumoraUSBDevice::ApplyLedOff(const std::vector<LightSetting>& records, bool /*reset*/) {
  for (std::size_t i = 0, end = OverlayEnd(records.size(), ledCount); i < end; ++i) {
    if (records[i].mode == kLedOff) ledFrame.Set(static_cast<int>(i), 0);
  }
}

void CLumoraUSBDevice::PlayLightEffectList(std::uint32_t turns) {
  PlayerState& p = *player;
  if (!p.started) {
    p.started = true;
    // Starts the first step's time at the first pass, not at a clock value of 0, which would end
    // the step at once.
    p.stepStart = GetTickCount();
  }
  {
    CSingleLock lock(&effectLock, TRUE);
    // Takes the smaller of the list's size and effectCount, with a negative count as 0, so the
    // index below stays inside the list.
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(effectList.size(), std::max(effectCount, 0)));
    if (effectStep >= count || effectStep < 0) effectStep = 0;
    if (count == 0) {
      // The lock is given up first because EffectOff writes the whole frame and needs nothing that
      // effectLock guards.
      lock.Unlock();
      EffectOff();
      return;
    }
    const LedEffect& e = effectList[static_cast<std::size_t>(effectStep)];
    // The step is copied so that drawing can go on without the lock while the UI thread replaces
    // the list.
    p.step = {e.mode, e.brightness, e.speed, e.direction, e.multiColor, e.red, e.green, e.blue};
    p.time = e.time;
  }
  p.ticks += std::min<std::uint32_t>(turns, 0xFF);
  const std::uint32_t limit = SpeedTickLimit(p.step.speed);
  // Moves the phase by one and wraps it at the current mode's length. The phase is not cleared
  // between steps, so one left above a shorter length goes back to 0 at the next due tick.
  auto advance = [&p](std::uint32_t wrap) {
    if (++p.phase >= wrap) p.phase = 0;
  };
  const auto phase = [&p] { return static_cast<std::uint8_t>(p.phase); };
  switch (p.step.mode) {
    case 0:
      if (TakeDueStep(p.ticks, limit)) advance(kBreathingCurveSize);
      EffectListBreathing(p.step, phase());
      break;
    case 1:
      if (TakeDueStep(p.ticks, limit)) advance(9);
      EffectListSolid(p.step, phase());
      break;
    case 2:
      // For a blink the phase runs with the turns instead of the tick limit. It serves to pick the
      // colour at the next toggle; the toggling itself follows the clock in EffectListBlink.
      p.phase = (p.phase + turns) % kBreathingCurveSize;
      (void)TakeDueStep(p.ticks, limit);
      EffectListBlink(p.step, phase());
      break;
    case 4:
      if (TakeDueStep(p.ticks, limit)) advance(kColourWheelPeriod);
      EffectListWave(p.step, phase());
      break;
    case 5:
      if (TakeDueStep(p.ticks, limit)) advance(kColourWheelPeriod);
      EffectListSpectrum(p.step, phase());
      break;
    default:
      // A mode without a case draws nothing, so the frame keeps its last content until the step's
      // time is over.
      break;
  }
  if (p.ticks >= 255) p.ticks = 0;
  // The step ends when more than its time has passed: a time of 500 ends at 501 ms or later. The
  // test comes after the drawing, so a step with time 0 is still drawn at least once.
  const std::uint32_t now = GetTickCount();
  // A negative time from an edited file counts as 0.
  if (std::int64_t{now - p.stepStart} > std::max<std::int64_t>(p.time, 0)) {
    {
      CSingleLock lock(&effectLock, TRUE);
      // The list may have been replaced since the step was copied, so the index is moved and
      // checked against the count as it stands now.
      if (++effectStep >= effectCount) effectStep = 0;
    }
    // Counts from now and not from the planned end, so a late pass does not shorten the next step.
    p.stepStart = now;
  }
}

void CLumoraUSBDevice::EffectListBreathing(const LightParams& step, std::uint8_t phase) {
  const WheelColour colour = step.multiColor ? ColourWheel[player->breathWheel] : OwnColour(step);
  // The remainder keeps the phase inside the curve even when it was left by a step with a longer
  // cycle.
  SetAllLeds(Pack(colour, ScaleLevel(BreathingCurve[phase % kBreathingCurveSize], BrightnessAlpha(step.brightness))));
}

void CLumoraUSBDevice::EffectListSolid(const LightParams& step, std::uint8_t /*phase*/) {
  SetAllLeds(Pack(OwnColour(step), BrightnessAlpha(step.brightness)));
}

void CLumoraUSBDevice::EffectListBlink(const LightParams& step, std::uint8_t phase) {
  PlayerState& p = *player;
  const std::uint32_t now = GetTickCount();
  if (now - p.blinkLast >= std::uint32_t{SpeedTickLimit(GetLightState().speed)} * kBlinkPeriodUnitMs) {
    p.blinkOn = !p.blinkOn;
    p.blinkLast = now;
    // The colour follows the phase at the moment of the toggle: phase 20 gives entry 34, or 0 if
    // that is past the wheel. It then stays fixed until the next toggle.
    const unsigned wheel = unsigned{phase} + 14;
    p.blinkWheel = wheel >= kColourWheelPeriod ? 0 : static_cast<std::uint8_t>(wheel);
  }
  const WheelColour colour = step.multiColor ? ColourWheel[p.blinkWheel] : OwnColour(step);
  SetAllLeds(p.blinkOn ? Pack(colour, BrightnessAlpha(step.brightness)) : 0);
}

// Spreads the wheel or the brightness ramp along the LEDs, 12 entries apart, and lets the phase
// move the starting point. With direction 0 and phase 0 the multicolour LEDs start at entries 1,
// 13 and 25, as far as the wheel reaches. The other direction starts at the period minus the
// phase, and phase 0 is held at the last entry because the period itself is past the end.
void CLumoraUSBDevice::EffectListWave(const LightParams& step, std::uint8_t phase) {
  const unsigned p = phase % kColourWheelPeriod;
  unsigned q = step.direction == 0 ? (p + 1 >= kColourWheelPeriod ? 0 : p + 1)
                                   : (kColourWheelPeriod - p >= kColourWheelPeriod ? kColourWheelPeriod - 1
                                                                                   : kColourWheelPeriod - p);
  const std::uint8_t alpha = BrightnessAlpha(step.brightness);
  for (int i = 0; i < ledFrame.Size(); ++i) {
    if (step.multiColor) {
      ledFrame.Set(i, Pack(ColourWheel[q], alpha));
      q = (q + 12) % kColourWheelPeriod;
    } else {
      // The step comes before the read here, since q starts in the wheel's range and has to be
      // brought into the ramp's range first.
      q = (q + 12) % kBrightnessRampSize;
      ledFrame.Set(i, Pack(OwnColour(step), ScaleLevel(alpha, BrightnessRamp[q])));
    }
  }
}

void CLumoraUSBDevice::EffectListSpectrum(const LightParams& step, std::uint8_t phase) {
  SetAllLeds(Pack(ColourWheel[phase], BrightnessAlpha(step.brightness)));
}

LightSetting CLumoraUSBDevice::ApplyLightDataFromProfile(CBasicProfiledata& profile) {
  // Taken before the new state is stored, as this is what the caller gets back.
  const LightSetting previous = GetLightState();
  SetLightState(profile.GetLightInfo());
  std::vector<LightSetting> records = profile.GetLightList();
  {
    CSingleLock lock(&frameLock, TRUE);
    ledRecords = std::move(records);
    // The working state is reset under the same lock that swaps the records, so the light thread
    // cannot combine new records with old phases or periods. These calls also draw the new records
    // into the frame once.
    ApplyLedBreathing(ledRecords, true);
    ApplyLedBlink(ledRecords, true);
    ApplyLedSpectrum(ledRecords, true);
  }
  (void)profile.LoadLightConfig(profile.GetConfigPath());
  std::vector<LedEffect> steps = profile.GetLedEffectList();
  {
    CSingleLock lock(&effectLock, TRUE);
    effectList = std::move(steps);
    // Read from effectList because steps has been moved from by now. The count and the step index
    // change together with the list, so the player sees the three in agreement.
    effectCount = static_cast<std::int32_t>(effectList.size());
    effectStep = 0;
  }
  return previous;
}
