/*
 * Keeps a device's light state in one guarded record and animates its LEDs from it. Profile
 * settings and device reads replace the record on one side; on the other the light loop takes mode
 * and speed from it and RunLightMode computes a frame with the matching generator. The chases work
 * in two stages: a moving ring sets entries of the level table to full, and FadeKeyLevel is then
 * applied before the levels become LED alpha. stepCounter is shared by the wave and the chases as
 * their phase.
 */
#include "device/RecordLightDevice.h"

#include "device/CBasicProfiledata.h"
#include "device/CHidCommandChannel.h"
#include "device/DeviceNameLists.h"
#include "device/LightTables.h"
#include "platform/os/SentMessage.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kChaseHueStep = 12;
constexpr std::uint8_t kChaseRingLength = kLightRingSize;
constexpr std::uint8_t kPairRingLength = 8;
// The ring moves on every second chase step.
constexpr std::uint8_t kChaseSubSteps = 2;

LedColor Lit(const WheelColour& c, std::uint8_t alpha) { return {c.red, c.green, c.blue, alpha}; }
std::uint8_t HueOf(std::uint8_t value) {
  return value >= kColourWheelPeriod ? static_cast<std::uint8_t>(value - kColourWheelPeriod) : value;
}

}  // namespace

RecordLightDevice::RecordLightDevice(const WaveSteps& wave) : m_wave(wave) {
  // The chases start with one lit position.
  ring[0] = 1;
}

void RecordLightDevice::ReadStateFromDevice() {
  int profile = 0;
  (void)ReadCurrentProfile(&profile, 0);
  // SendMessageW returns only after the window has handled the message. Without a window the
  // record has still been refreshed by the read above.
  if (hostWindow) SendMessageW(hostWindow, WM_DEVICE_PROFILE_CHANGED, static_cast<WPARAM>(profile), 0);
}

void RecordLightDevice::LoadMacroAndLightLists() { LoadNameLists(kSharedMacroFileName); }

int RecordLightDevice::ApplyLightSettingsFromProfile() {
  CBasicProfiledata* profile = ProfileStore();
  if (!profile) return 0;
  (void)ApplyLightDataFromProfile(*profile);
  // Only a change of mode asks for the reset; a new colour, speed or brightness within the same
  // mode does not.
  if (TakeLightState(GetLightState())) RequestLightLevelReset();
  return 1;
}

bool RecordLightDevice::TakeLightState(const LightSetting& state) {
  // Copied before Set, because the mode comparison below needs the old value.
  const LightRecord before = lightRecord.Get();
  lightRecord.Set(WithLightState(before, state));
  return state.mode != before[light_record::kMode];
}

CLumoraUSBDevice::LightLoopSelection RecordLightDevice::GetLightLoopSelection() {
  // Mode and speed come from one copy, so they belong to the same record even if another thread
  // replaces it in between.
  const LightRecord record = lightRecord.Get();
  return {record[light_record::kMode], record[light_record::kSpeed]};
}

void RecordLightDevice::RunLightMode(std::uint8_t mode) {
  switch (mode) {
    case 0: EffectWave(); break;
    case 1: EffectSpectrumCycle(); break;
    case 2: EffectSpectrumBreathing(); break;
    case 3: EffectStatic(); break;
    case 4: EffectBreathing(); break;
    case 6: EffectChase(); break;
    case 7: EffectPairChase(); break;
    case 8: EffectOff(); break;
    default: break;  // 5 and the custom lights play the custom steps
  }
}

const wchar_t* RecordLightDevice::LightThreadExitText() const { return L"MS灯光线程设定退出"; }

LedColor RecordLightDevice::FrameColour(int led, std::uint8_t alpha) const {
  // The colour is the one left in the frame by an earlier step; only its alpha is replaced.
  LedColor c = LedColor::FromPacked(ledFrame.Get(led));
  c.alpha = alpha;
  return c;
}

void RecordLightDevice::EffectWave() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  if (s.multiColor) {
    // The phase moves one wheel entry per call and each LED lies hueStep entries past the one
    // before. With a phase of 10 and a hueStep of 5, the first LEDs show entries 11, 16 and 21,
    // wrapped at the period.
    stepCounter = StepWrapped(s.direction, kColourWheelPeriod, stepCounter, 1);
    unsigned p = (stepCounter + 1u) % kColourWheelPeriod;
    for (int i = 0; i < ledFrame.Size(); ++i) {
      ledFrame.Set(i, Lit(ColourWheel[p], alpha).Packed());
      p = (p + m_wave.hueStep) % kColourWheelPeriod;
    }
    return;
  }
  stepCounter = StepWrapped(s.direction, kBrightnessRampSize, stepCounter, m_wave.counterStep);
  unsigned p = (stepCounter + unsigned{m_wave.startOffset}) % kBrightnessRampSize;
  for (int i = 0; i < ledFrame.Size(); ++i) {
    // In the single colour form red, green and blue stay fixed and the wave shows in alpha alone:
    // the brightness scaled by each LED's ramp entry.
    ledFrame.Set(i, Lit({s.red, s.green, s.blue}, ScaleLevel(alpha, BrightnessRamp[p])).Packed());
    p = (p + m_wave.rampStep) % kBrightnessRampSize;
  }
}

void RecordLightDevice::StepChaseRing(std::uint8_t direction, std::uint8_t ringLength, std::uint8_t ringDirection) {
  stepCounter = StepWrapped(direction, kColourWheelPeriod, stepCounter, 1);
  // subStep starts at 0 and is raised after this test, so the ring first moves on the third call
  // and then on the fifth, seventh and so on.
  if (subStep >= kChaseSubSteps) {
    subStep = 0;
    // Marked before the shift, so the position the ring starts with is lit too and not passed
    // over.
    MarkRingKeys();
    ShiftLightRing(ringLength, ringDirection);
  }
  ++subStep;
}

void RecordLightDevice::EffectChase() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  StepChaseRing(s.direction, kChaseRingLength, s.direction != 0 ? 1 : 0);
  // Levels are indexed by LED here, so the count must stay within the engine's table as well as
  // the frame.
  const int count = std::min(ledFrame.Size(), kMaxEngineLeds);
  for (int i = 0; i < count; ++i) {
    FadeKeyLevel(static_cast<std::uint8_t>(i), s.mode);
    const std::uint8_t level = ScaleLevel(alpha, levels[static_cast<std::size_t>(i)]);
    if (!s.multiColor) {
      ledFrame.Set(i, Lit({s.red, s.green, s.blue}, level).Packed());
      continue;
    }
    // Advances for each LED on top of the single step per frame, so neighbours differ in hue. The
    // byte wraps at 256: 250 + 12 becomes 6.
    stepCounter = static_cast<std::uint8_t>(stepCounter + kChaseHueStep);
    // While the LED at the end chosen by the direction still has a level, the others hold their
    // previous colours and change only in alpha. New hues are taken once that level is 0. It is
    // tested for each LED because this loop works on the levels as it goes.
    const bool keep = levels[static_cast<std::size_t>(s.direction != 0 ? 0 : count - 1)] != 0;
    ledFrame.Set(i, (keep ? FrameColour(i, level) : Lit(ColourWheel[HueOf(stepCounter)], level)).Packed());
  }
}

void RecordLightDevice::EffectPairChase() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  // The pairs' ring runs the other way round.
  StepChaseRing(s.direction, kPairRingLength, s.direction == 0 ? 1 : 0);
  const int count = std::min(ledFrame.Size(), kMaxEngineLeds);
  for (std::size_t j = 0; j < kPairChaseCount; ++j) {
    // Here a level belongs to a pair and not to an LED, so the index is the pair's row in the
    // table.
    FadeKeyLevel(static_cast<std::uint8_t>(j), s.mode);
    const std::uint8_t level = ScaleLevel(alpha, levels[j]);
    LedColor colour = Lit({s.red, s.green, s.blue}, level);
    if (s.multiColor) {
      stepCounter = static_cast<std::uint8_t>(stepCounter + kChaseHueStep);
      // The test for count keeps the index from becoming -1 when there are no LEDs.
      const bool keep = count > 0 && levels[static_cast<std::size_t>(s.direction != 0 ? 0 : count - 1)] != 0;
      // The first LED of the pair supplies the kept colour for the whole pair.
      const int first = PairChaseTable[j][0];
      colour = keep && first < count ? FrameColour(first, level) : Lit(ColourWheel[HueOf(stepCounter)], level);
    }
    for (const std::uint8_t led : PairChaseTable[j]) {
      // Table entries past the device's last LED are skipped, so a shorter device shows only part
      // of the pairs.
      if (led < count) ledFrame.Set(led, colour.Packed());
    }
  }
}

void RecordLightDevice::MarkRingKeys() {
  // Three limits apply: the device's LEDs, the entries of the ring and the entries of the level
  // table.
  for (int i = 0; i < ledCount && i < kLightRingSize && i < kMaxEngineLeds; ++i) {
    const auto index = static_cast<std::size_t>(i);
    // Levels whose ring entry is 0 are left as they are, which lets a trail remain behind the lit
    // position.
    if (ring[index] != 0) levels[index] = 255;
  }
}

bool RecordLightDevice::DeviceLightChanged(const LightRecord& held, const LightRecord& read, bool slotRead) {
  if (read[light_record::kProfile] != held[light_record::kProfile]) return true;
  // Without the slot's bytes a difference in lighting proves nothing, so only the profile index
  // counts.
  if (!slotRead) return false;
  // What a read gives back once the device holds what we hold: a record the device stores
  // differently (a custom mode, a brightness past the table) is no change made on the device.
  std::array<std::uint8_t, kDeviceLightRecordReadSize> slot{};
  const LightRecord stored = StoredDeviceLightRecord(held);
  std::copy(stored.begin(), stored.end(), slot.begin());
  const LightRecord expected = DeviceLightRecordFromStored(slot, held[light_record::kProfile]);
  // Compares mode through blue inclusive, hence the + 1. Other bytes of the record do not count as
  // a change.
  return !std::equal(read.begin() + light_record::kMode, read.begin() + light_record::kBlue + 1,
                     expected.begin() + light_record::kMode);
}

int RecordLightDevice::ReadCurrentProfile(int* profile, int /*unused*/) {
  // Taken before the read, which updates lightRecord itself; afterwards there would be nothing
  // left to compare with.
  const LightRecord held = lightRecord.Get();
  const bool slotRead = ReadStoredDeviceLightRecord(commandChannel, lightRecord, profile);
  // Only a profile or lighting the device changed itself takes it out of synchronised lighting;
  // a re-read that finds what we wrote leaves it in.
  if (DeviceLightChanged(held, lightRecord.Get(), slotRead)) commandChannel.syncLighting.store(FALSE);
  return 1;
}

int RecordLightDevice::WriteLightSettings(int profile, int, int, int, int) {
  return WriteStoredDeviceLightRecord(commandChannel, lightRecord.Get(), profile) ? 1 : 0;
}
