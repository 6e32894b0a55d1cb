#pragma once
// The light-engine bodies that the mouse pad and the headset share: both run their light thread
// on a stored light record (DeviceLightRecord) and chase a lit ring over their LEDs. A short-lived
// view over one device's engine state; the generators run on the device's light thread, the
// record operations on the UI thread.

#include "device/CLumoraUSBDevice.h"
#include "device/DeviceLightRecord.h"

#include <array>
#include <cstdint>

class CHidCommandChannel;

class RecordLightEngine {
public:
  static constexpr std::uint8_t kLastBuiltInMode = 8;
  // Mode 5 is not built in: it plays the custom steps.
  static constexpr std::uint8_t kCustomGapMode = 5;

  using Levels = std::array<std::uint8_t, kMaxEngineLeds>;
  using Ring = std::array<std::uint8_t, kLightRingSize>;

  // References into one device; the view lives no longer than the call that made it.
  RecordLightEngine(CLumoraUSBDevice& device, LedFrameBuffer& frame, Levels& levels, Ring& ring,
                    std::uint8_t& stepCounter, std::uint8_t& subStep, GuardedLightRecord& record)
      : m_device(device),
        m_frame(frame),
        m_levels(levels),
        m_ring(ring),
        m_stepCounter(stepCounter),
        m_subStep(subStep),
        m_record(record) {}

  static bool IsBuiltInMode(std::uint8_t mode) { return mode <= kLastBuiltInMode && mode != kCustomGapMode; }

  // Generators over the device's frame (light thread).
  void Chase(const LightSetting& s);
  void PairChase(const LightSetting& s);
  // Lights the level of every LED whose ring entry is set.
  void MarkRing();

  // Takes the profile's light state into the record; true when the mode changed, so the caller
  // resets the chase levels.
  bool TakeLightState(const LightSetting& state);
  // The state re-read: reads the current profile and its slot, and leaves synchronised lighting
  // when the device switched profile or holds other lighting than the record.
  // Always 1; *profile is the last known index when the read fails.
  int ReadCurrentProfile(CHidCommandChannel& channel, int* profile);
  // Writes the record into the slot of profile. Always 1: write failures are not reported.
  int WriteLightSettings(CHidCommandChannel& channel, int profile);

private:
  // Whether a re-read found a change made on the device: another profile index, or (when the
  // slot was read) other lighting bytes than held would read back as.
  static bool DeviceLightChanged(const LightRecord& held, const LightRecord& read, bool slotRead);
  LedColor FrameColour(int led, std::uint8_t alpha) const;

  CLumoraUSBDevice& m_device;
  LedFrameBuffer& m_frame;
  Levels& m_levels;
  Ring& m_ring;
  std::uint8_t& m_stepCounter;
  std::uint8_t& m_subStep;
  GuardedLightRecord& m_record;
};
