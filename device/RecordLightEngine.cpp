/*
 * Animates a lit ring over a device's LEDs and keeps a light record in step with the device's
 * profile slot. A chase call advances the hue counter, on every second call marks and shifts the
 * ring, then fades the levels and writes frame colours scaled by them. Levels, ring, counter and
 * sub-step belong to the device and are reached by reference, so they carry over between calls.
 * The record side merges in profile state, writes it to a slot and compares a re-read with what
 * was held.
 */
#include "device/RecordLightEngine.h"

#include "device/CHidCommandChannel.h"
#include "device/LightTables.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kChaseHueStep = 12;
constexpr std::uint8_t kChaseRingLength = kLightRingSize;
constexpr std::uint8_t kPairRingLength = 8;
// The ring moves on every second chase step.
constexpr std::uint8_t kChaseSubSteps = 2;

LedColor Lit(const WheelColour& c, std::uint8_t alpha) { return {c.red, c.green, c.blue, alpha}; }
// Folds a counter value back into the colour wheel with one subtraction, which is enough below
// twice the period.
std::uint8_t HueOf(std::uint8_t value) {
  return value >= kColourWheelPeriod ? static_cast<std::uint8_t>(value - kColourWheelPeriod) : value;
}

}  // namespace

// Takes the colour already in the frame and replaces only its alpha, so an LED can dim without
// changing hue.
LedColor RecordLightEngine::FrameColour(int led, std::uint8_t alpha) const {
  LedColor c = LedColor::FromPacked(m_frame.Get(led));
  c.alpha = alpha;
  return c;
}

void RecordLightEngine::Chase(const LightSetting& s) {
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  m_stepCounter = CLumoraUSBDevice::StepWrapped(s.direction, kColourWheelPeriod, m_stepCounter, 1);
  // Starting from a sub-step of 0, the first two calls skip this block and the ring moves on calls
  // 3, 5, 7 and so on.
  if (m_subStep >= kChaseSubSteps) {
    m_subStep = 0;
    m_device.MarkRingKeys();
    m_device.ShiftLightRing(kChaseRingLength, s.direction != 0 ? 1 : 0);
  }
  ++m_subStep;
  // m_levels holds kMaxEngineLeds entries, so a larger frame is drawn only up to that index.
  const int count = std::min(m_frame.Size(), kMaxEngineLeds);
  for (int i = 0; i < count; ++i) {
    m_device.FadeKeyLevel(static_cast<std::uint8_t>(i), s.mode);
    const std::uint8_t level = ScaleLevel(alpha, m_levels[static_cast<std::size_t>(i)]);
    if (!s.multiColor) {
      m_frame.Set(i, Lit({s.red, s.green, s.blue}, level).Packed());
      continue;
    }
    // Advances per LED, on top of the single step per call, and wraps at 256: 250 becomes 6.
    m_stepCounter = static_cast<std::uint8_t>(m_stepCounter + kChaseHueStep);
    // The level at one end of the strip, chosen by direction, decides for the LED being drawn:
    // nonzero keeps its frame colour, zero takes a new one from the wheel.
    const bool keep = m_levels[static_cast<std::size_t>(s.direction != 0 ? 0 : count - 1)] != 0;
    m_frame.Set(i, (keep ? FrameColour(i, level) : Lit(ColourWheel[HueOf(m_stepCounter)], level)).Packed());
  }
}

void RecordLightEngine::PairChase(const LightSetting& s) {
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  m_stepCounter = CLumoraUSBDevice::StepWrapped(s.direction, kColourWheelPeriod, m_stepCounter, 1);
  if (m_subStep >= kChaseSubSteps) {
    m_subStep = 0;
    m_device.MarkRingKeys();
    // The direction flag is the reverse of the one Chase passes.
    m_device.ShiftLightRing(kPairRingLength, s.direction == 0 ? 1 : 0);
  }
  ++m_subStep;
  const int count = std::min(m_frame.Size(), kMaxEngineLeds);
  // One level drives a whole row of PairChaseTable. The loop runs over the rows whatever the frame
  // size, so count may be 0 here and table entries are checked against it.
  for (std::size_t j = 0; j < kPairChaseCount; ++j) {
    m_device.FadeKeyLevel(static_cast<std::uint8_t>(j), s.mode);
    const std::uint8_t level = ScaleLevel(alpha, m_levels[j]);
    LedColor colour = Lit({s.red, s.green, s.blue}, level);
    if (s.multiColor) {
      m_stepCounter = static_cast<std::uint8_t>(m_stepCounter + kChaseHueStep);
      const bool keep = count > 0 && m_levels[static_cast<std::size_t>(s.direction != 0 ? 0 : count - 1)] != 0;
      const int first = PairChaseTable[j][0];
      colour = keep && first < count ? FrameColour(first, level) : Lit(ColourWheel[HueOf(m_stepCounter)], level);
    }
    for (const std::uint8_t led : PairChaseTable[j]) {
      if (led < count) m_frame.Set(led, colour.Packed());
    }
  }
}

void RecordLightEngine::MarkRing() {
  const int ledCount = m_device.GetLedCount();
  for (int i = 0; i < ledCount && i < kLightRingSize && i < kMaxEngineLeds; ++i) {
    const auto index = static_cast<std::size_t>(i);
    // A zero entry leaves its level as it is rather than clearing it.
    if (m_ring[index] != 0) m_levels[index] = 255;
  }
}

bool RecordLightEngine::TakeLightState(const LightSetting& state) {
  const LightRecord before = m_record.Get();
  m_record.Set(WithLightState(before, state));
  return state.mode != before[light_record::kMode];
}

bool RecordLightEngine::DeviceLightChanged(const LightRecord& held, const LightRecord& read, bool slotRead) {
  if (read[light_record::kProfile] != held[light_record::kProfile]) return true;
  if (!slotRead) return false;
  // What a read gives back once the device holds what we hold: a record the device stores
  // differently (a custom mode, a brightness past the table) is no change made on the device.
  std::array<std::uint8_t, kDeviceLightRecordReadSize> slot{};
  const LightRecord stored = StoredDeviceLightRecord(held);
  std::copy(stored.begin(), stored.end(), slot.begin());
  const LightRecord expected = DeviceLightRecordFromStored(slot, held[light_record::kProfile]);
  // The range ends after the blue byte, hence the + 1.
  return !std::equal(read.begin() + light_record::kMode, read.begin() + light_record::kBlue + 1,
                     expected.begin() + light_record::kMode);
}

int RecordLightEngine::ReadCurrentProfile(CHidCommandChannel& channel, int* profile) {
  // Copied before the read, which updates m_record; the comparison below needs the old values.
  const LightRecord held = m_record.Get();
  const bool slotRead = ReadStoredDeviceLightRecord(channel, m_record, profile);
  // Only a profile or lighting the device changed itself takes it out of synchronised lighting;
  // a re-read that finds what we wrote leaves it in.
  if (DeviceLightChanged(held, m_record.Get(), slotRead)) channel.syncLighting.store(FALSE);
  return 1;
}

int RecordLightEngine::WriteLightSettings(CHidCommandChannel& channel, int profile) {
  // 1 only when the record reached the device.
  return WriteStoredDeviceLightRecord(channel, m_record.Get(), profile) ? 1 : 0;
}
