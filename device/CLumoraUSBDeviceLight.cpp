// The light engine's shared generators, reactive levels, per-LED overlay and custom-step player.

#include "device/CLumoraUSBDevice.h"

#include "platform/os/Clock.h"

#include <algorithm>

namespace {

// Fills the whole LED frame for the built-in light modes, keeps the reactive key levels and the
// light ring, and hands finished frames to the page's buttons. A generator takes one copy of the
// light state, moves the shared stepCounter, colourIndex or blink state by one step, and writes
// one colour to every LED. Those counters carry over when the mode changes, so a generator has to
// bring a leftover value back into its own range before using it as an index. PresentLightFrame
// then reads the frame on the UI thread.
constexpr std::uint32_t kBlinkPeriodUnitMs = 200;

std::uint32_t Pack(const WheelColour& colour, std::uint8_t alpha) {
  return LedColor{colour.red, colour.green, colour.blue, alpha}.Packed();
}

WheelColour ColourOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) { return {red, green, blue}; }

}  // namespace

LightSetting CLumoraUSBDevice::GetLightState() const {
  CSingleLock lock(&lightStateLock, TRUE);
  LightSetting setting = lightSetting;
  // The limits are applied to the copy, so callers can index the brightness and speed tables with
  // it while the stored state keeps the values it was given.
  setting.brightness = std::min(setting.brightness, kMaxBrightnessIndex);
  setting.speed = std::min(setting.speed, kMaxSpeedIndex);
  return setting;
}

void CLumoraUSBDevice::SetLightState(const LightSetting& setting) {
  CSingleLock lock(&lightStateLock, TRUE);
  lightSetting = setting;
}

std::uint8_t CLumoraUSBDevice::WheelIndex(std::uint8_t index) {
  // Takes off one period at most, which brings back an index below twice the period.
  return index < kColourWheelPeriod ? index : static_cast<std::uint8_t>(index - kColourWheelPeriod);
}

// Keeps a counter in 0 to limit - 1. Going down relies on the byte wrapping below zero: with limit
// 128 and step 1, 0 becomes 255, which is past the limit and so turns into 127. Going up, 127
// becomes 128 and turns into 0. A leftover value beyond the limit is pulled back the same way.
std::uint8_t CLumoraUSBDevice::StepWrapped(std::uint8_t up, std::uint8_t limit, std::uint8_t value,
                                           std::uint8_t step) {
  if (up) {
    const auto next = static_cast<std::uint8_t>(value + step);
    return next >= limit ? 0 : next;
  }
  const auto next = static_cast<std::uint8_t>(value - step);
  return next >= limit ? static_cast<std::uint8_t>(limit - step) : next;
}

void CLumoraUSBDevice::SetAllLeds(std::uint32_t value) {
  for (int i = 0; i < ledFrame.Size(); ++i) ledFrame.Set(i, value);
}

void CLumoraUSBDevice::SetLedColor(int index, std::uint32_t value) {
  if (index >= 0 && index < ledCount) ledFrame.Set(index, value);
}

std::uint32_t CLumoraUSBDevice::GetLedColor(int index) {
  return index >= 0 && index < ledCount ? ledFrame.Get(index) : 0;
}

void CLumoraUSBDevice::EffectSpectrumBreathing() {
  const LightSetting s = GetLightState();
  stepCounter = StepWrapped(s.direction, 128, stepCounter, 1);
  // The colour changes once per breath, when the counter comes round to 0, whichever way it runs.
  if (stepCounter == 0) {
    colourIndex = static_cast<std::uint8_t>(colourIndex + 16);
    if (colourIndex > kColourWheelPeriod) colourIndex = 0;
  }
  SetAllLeds(Pack(ColourWheel[colourIndex], ScaleLevel(BreathingCurve[stepCounter], BrightnessAlpha(s.brightness))));
}

void CLumoraUSBDevice::EffectPresetBreathing() {
  const LightSetting s = GetLightState();
  // Another generator may have left the counter past the preset table.
  if (colourIndex >= kPresetColourCount) colourIndex = 0;
  stepCounter = StepWrapped(s.direction, 128, stepCounter, 1);
  // The increment sits behind the test for 0, so colourIndex moves once in 128 steps.
  if (stepCounter == 0 && ++colourIndex >= kPresetColourCount) colourIndex = 0;
  SetAllLeds(
      Pack(PresetColours[colourIndex], ScaleLevel(BreathingCurve[stepCounter], BrightnessAlpha(s.brightness))));
}

void CLumoraUSBDevice::EffectStatic() {
  const LightSetting s = GetLightState();
  // Full alpha: the brightness setting plays no part in this mode.
  SetAllLeds(Pack(ColourOf(s.red, s.green, s.blue), 255));
}

void CLumoraUSBDevice::EffectSpectrumCycle() {
  const LightSetting s = GetLightState();
  stepCounter = StepWrapped(s.direction, kColourWheelPeriod, stepCounter, 1);
  SetAllLeds(Pack(ColourWheel[stepCounter], BrightnessAlpha(s.brightness)));
}

void CLumoraUSBDevice::EffectBreathing() {
  const LightSetting s = GetLightState();
  stepCounter = StepWrapped(s.direction, 128, stepCounter, 1);
  SetAllLeds(
      Pack(ColourOf(s.red, s.green, s.blue), ScaleLevel(BreathingCurve[stepCounter], BrightnessAlpha(s.brightness))));
}

// Timed by the system clock and not by the number of calls. A speed whose tick limit is 3 toggles
// every 3 * 200 = 600 ms. Here stepCounter is an index into the preset colours, which is why a
// value left by another mode is reset first.
void CLumoraUSBDevice::EffectBlink() {
  const LightSetting s = GetLightState();
  if (stepCounter >= kPresetColourCount) stepCounter = 0;
  const std::uint32_t now = GetTickCount();
  // The unsigned difference stays right when the tick count wraps round to 0.
  if (now - lastToggle >= std::uint32_t{SpeedTickLimit(s.speed)} * kBlinkPeriodUnitMs) {
    blinkOn = !blinkOn;
    lastToggle = now;
    if (++stepCounter >= kPresetColourCount) stepCounter = 0;
  }
  SetAllLeds(blinkOn ? Pack(PresetColours[stepCounter], BrightnessAlpha(s.brightness)) : 0);
}

void CLumoraUSBDevice::EffectOff() { SetAllLeds(0); }

// Lets a key's level fall quickly while bright and slowly near the end. From 255 it passes 215,
// 175, 135, 95, 65, 35, 25, 17 and 9. After that a nonzero mode takes off 1 a call, while mode 0
// goes 5, 1, 0. The subtractions cannot wrap below zero, as each branch's lower bound exceeds or
// equals what it takes off.
void CLumoraUSBDevice::FadeKeyLevel(std::uint8_t index, std::uint8_t mode) {
  if (index >= levels.size()) return;
  std::uint8_t& v = levels[index];
  if (v >= 128) v = static_cast<std::uint8_t>(v - 40);
  else if (v >= 64) v = static_cast<std::uint8_t>(v - 30);
  else if (v >= 32) v = static_cast<std::uint8_t>(v - 10);
  else if (v > 16) v = static_cast<std::uint8_t>(v - 8);
  else if (v >= 1) v = mode != 0 ? static_cast<std::uint8_t>(v - 1) : static_cast<std::uint8_t>(v > 4 ? v - 4 : 0);
}

void CLumoraUSBDevice::MarkRingKeys() {
  // The first 9 ring entries stand for the levels with the same index; the rest of the ring lights
  // no key here.
  for (std::size_t i = 0; i < 9; ++i)
    if (ring[i]) levels[i] = 255;
}

void CLumoraUSBDevice::RotateLightRing(std::uint8_t direction) { ShiftLightRing(kLightRingSize, direction); }

// Turns the first count entries by one place and leaves the others alone. With count 3, the
// entries 1, 0, 0 become 0, 1, 0 for a nonzero direction and 0, 0, 1 for direction 0.
void CLumoraUSBDevice::ShiftLightRing(std::uint8_t count, std::uint8_t direction) {
  const std::size_t n = std::min<std::size_t>(count, ring.size());
  // With fewer than two entries there is nothing to turn, and with none end - 1 would lie before
  // the start of the ring.
  if (n < 2) return;
  const auto end = ring.begin() + static_cast<std::ptrdiff_t>(n);
  if (direction) std::rotate(ring.begin(), end - 1, end);  // entry n - 1 wraps to 0
  else std::rotate(ring.begin(), ring.begin() + 1, end);   // entry 0 wraps to n - 1
}

void CLumoraUSBDevice::ClearLightLevels() {
  levels.fill(0);
  ring.fill(0);
}

void CLumoraUSBDevice::ResetLightLevels() {
  ClearLightLevels();
  ring[0] = 1;
}

void CLumoraUSBDevice::RequestLightLevelReset() {
  // The light thread owns the levels while it runs; it takes the request on its next pass.
  if (lightThread) levelResetPending.store(true);
  else ResetLightLevels();
}

std::uint8_t CLumoraUSBDevice::GetLevel(int index) const {
  return index >= 0 && index < kMaxEngineLeds ? levels[static_cast<std::size_t>(index)] : 0;
}

std::uint8_t CLumoraUSBDevice::GetRing(int index) const {
  return index >= 0 && index < kLightRingSize ? ring[static_cast<std::size_t>(index)] : 0;
}

std::vector<LightSetting> CLumoraUSBDevice::GetLedRecords() {
  CSingleLock lock(&frameLock, TRUE);
  return ledRecords;
}

int CLumoraUSBDevice::GetEffectStep() {
  CSingleLock lock(&effectLock, TRUE);
  return effectStep;
}

// Reading clears the flag. Until then it stays set through later presents that bring no change, so
// a change is not lost between two calls.
bool CLumoraUSBDevice::TakeFrameChange() {
  const bool changed = presentedFrameChanged;
  presentedFrameChanged = false;
  return changed;
}

void CLumoraUSBDevice::NotePresentedFrame() {
  const auto size = static_cast<std::size_t>(ledFrame.Size());
  // A new frame size counts as a change by itself, even if every LED in it is dark.
  if (presentedFrame.size() != size) {
    presentedFrame.assign(size, 0);
    presentedFrameChanged = true;
  }
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint32_t value = ledFrame.Get(static_cast<int>(i));
    if (presentedFrame[i] == value) continue;
    presentedFrame[i] = value;
    presentedFrameChanged = true;
  }
}

void CLumoraUSBDevice::PresentLightFrame() {
  if (!lightControlEnabled.load()) return;
  // Comes before the check for editor calls, so changes are noted even when no button can be
  // coloured. The loop below reads the frame again; a value the light thread writes in between is
  // compared at the next present.
  NotePresentedFrame();
  const EditorCalls calls = GetEditorCalls();
  if (!calls.setKeyButtonColor) return;
  const std::size_t count = std::min(static_cast<std::size_t>(ledFrame.Size()), lightControls.size());
  for (std::size_t i = 0; i < count; ++i) {
    CDeviceKeyButtonUI* button = lightControls[i];
    // Without a visibility call every button that exists is coloured.
    if (!button || (calls.isKeyButtonVisible && !calls.isKeyButtonVisible(button))) continue;
    const LedColor c = LedColor::FromPacked(ledFrame.Get(static_cast<int>(i)));
    // The buttons tint with red in the low byte, then green, then blue.
    const DWORD colour = c.red | (DWORD{c.green} << 8) | (DWORD{c.blue} << 16);
    // Red 0x12, green 0x34 and blue 0x56 give the colour 0x563412; the alpha goes separately as
    // the button's level.
    calls.setKeyButtonColor(button, colour, c.alpha, TRUE);
  }
}
