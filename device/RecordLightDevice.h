#pragma once
// The base of the mouse pad and the headset: devices that keep their light state in a stored
// light record (DeviceLightRecord), read it back at every state re-read, and animate their LEDs
// with one mode table, a wave and a lit ring that chases over them. UI thread, except the light
// loop hooks and generators (the device's light thread).

#include "device/CLumoraUSBDevice.h"
#include "device/DeviceLightRecord.h"

#include <cstdint>

class RecordLightDevice : public CLumoraUSBDevice {
public:
  static constexpr std::uint8_t kLastBuiltInMode = 8;
  // Mode 5 is not built in: it plays the custom steps.
  static constexpr std::uint8_t kCustomGapMode = 5;

  // How the wave's single colour and multicolour forms move along the LEDs.
  struct WaveSteps {
    std::uint8_t hueStep;      // wheel entries from one LED to the next
    std::uint8_t counterStep;  // ramp entries the phase moves per step
    std::uint8_t startOffset;  // ramp entries the first LED lies past the phase
    std::uint8_t rampStep;     // ramp entries from one LED to the next
  };

  static bool IsBuiltInMode(std::uint8_t mode) { return mode <= kLastBuiltInMode && mode != kCustomGapMode; }

  // State re-read and profile operations.
  void ReadStateFromDevice() override;
  void LoadMacroAndLightLists() override;

  // Light engine and stored light record.
  int ApplyLightSettingsFromProfile() override;
  // Lights the level of every LED whose ring entry is set.
  void MarkRingKeys() override;
  // Reads the current profile and its slot, and leaves synchronised lighting when the device
  // switched profile or holds other lighting than the record. Always 1; *profile is the last
  // known index when the read fails.
  int ReadCurrentProfile(int* profile, int unused);
  // Writes the record into the slot of profile: 1 when it reached the device.
  int WriteLightSettings(int profile, int, int, int, int) override;

  // Own slots of both classes.
  virtual LightSetting GetLightSetting() { return GetLightState(); }
  virtual void EffectWave();
  virtual void EffectPairChase();
  virtual void EffectChase();

  LightRecord GetLightRecord() const { return lightRecord.Get(); }

protected:
  explicit RecordLightDevice(const WaveSteps& wave);

  LightTicking GetLightTicking() const override { return LightTicking::PerPass; }
  LightLoopSelection GetLightLoopSelection() override;
  bool IsBuiltInLightMode(std::uint8_t mode) const override { return IsBuiltInMode(mode); }
  void RunLightMode(std::uint8_t mode) override;
  const wchar_t* LightThreadExitText() const override;

  GuardedLightRecord lightRecord;
  std::uint8_t subStep = 0;  // light thread only

private:
  // Takes the profile's light state into the record; true when the mode changed.
  bool TakeLightState(const LightSetting& state);
  // Whether a re-read found a change made on the device: another profile index, or (when the
  // slot was read) other lighting bytes than held would read back as.
  static bool DeviceLightChanged(const LightRecord& held, const LightRecord& read, bool slotRead);
  LedColor FrameColour(int led, std::uint8_t alpha) const;
  // The chases' phase step, and the move of the ring's first ringLength entries on every second
  // call.
  void StepChaseRing(std::uint8_t direction, std::uint8_t ringLength, std::uint8_t ringDirection);

  const WaveSteps m_wave;
};
