#pragma once
// The lit mouse pad (device kind 3): its profile operations, its light engine (mode table, wave,
// chase and pair-chase generators, light record) and its stored light record. It shows its frame
// only on its page. UI thread, except the light loop hooks and generators (its light thread).

#include "device/CBasicProfiledata.h"
#include "device/CLumoraUSBDevice.h"
#include "device/DeviceLightRecord.h"

#include <cstdint>

class CLumoraMousePadDevice : public CLumoraUSBDevice {
public:
  static constexpr int kDeviceKind = 3;
  static constexpr std::uint8_t kLastBuiltInMode = 8;
  // Mode 5 is not built in: it plays the custom steps.
  static constexpr std::uint8_t kCustomGapMode = 5;

  CLumoraMousePadDevice();
  ~CLumoraMousePadDevice() override;

  // Profile operations.
  void BuildProfilePath() override;
  CDuiString GetProfilePath() override;
  int LoadProfile() override;
  void RestoreDefaultProfile() override;
  void SaveProfile() override;
  void SetProfileIndex(int index) override;
  void LoadMacroAndLightLists() override;

  // Light engine and stored light record.
  int ApplyLightSettingsFromProfile() override;
  void MarkRingKeys() override;
  int ReadCurrentProfile(int* profile, int unused);
  int WriteLightSettings(int profile, int, int, int, int) override;
  virtual void EffectWave();
  virtual void EffectPairChase();
  virtual void EffectChase();

  LightRecord GetLightRecord() const { return lightRecord.Get(); }
  CBasicProfiledata& ProfileData() { return profileData; }

protected:
  LightTicking GetLightTicking() const override { return LightTicking::PerPass; }
  LightLoopSelection GetLightLoopSelection() override;
  bool IsBuiltInLightMode(std::uint8_t mode) const override;
  void RunLightMode(std::uint8_t mode) override;
  const wchar_t* LightThreadExitText() const override;

  CBasicProfiledata profileData;
  GuardedLightRecord lightRecord;
  std::uint8_t subStep = 0;  // light thread only

private:
  LedColor FrameColour(int led, std::uint8_t alpha) const;
};
