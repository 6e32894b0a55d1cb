#pragma once
// The headset (DeviceKind::kHeadset): its profile operations, its light engine (mode table, wave, chase
// and pair-chase generators, light record), its stored light record and its live LED output
// reports. UI thread, except the light loop hooks and generators (its light thread).

#include "device/CHs6533Profiledata.h"
#include "device/CLumoraUSBDevice.h"
#include "device/DeviceKind.h"
#include "device/DeviceLightRecord.h"
#include "device/HeadsetLedReport.h"
#include "device/RecordLightEngine.h"

#include <cstdint>
#include <string>
#include <vector>

class CLumoraHS6533Device : public CLumoraUSBDevice {
public:
  static constexpr int kDeviceKind = DeviceKind::kHeadset;

  CLumoraHS6533Device();
  ~CLumoraHS6533Device() override;

  // Profile operations (the rest are the base's, on profileData).
  int LoadProfile() override;
  void LoadMacroAndLightLists() override;

  // Light engine and stored light record.
  int ApplyLightSettingsFromProfile() override;
  void MarkRingKeys() override;
  void PresentLightFrame() override;
  int ReadCurrentProfile(int* profile, int unused);
  int WriteLightSettings(int profile, int, int, int, int) override;
  virtual void EffectWave();
  virtual void EffectPairChase();
  virtual void EffectChase();

  LightRecord GetLightRecord() const { return lightRecord.Get(); }
  CHs6533Profiledata& ProfileData() { return profileData; }
  CHs6533Profiledata::SystemSetStages GetSystemSetStages() const { return systemSetStages; }
  const std::vector<int>& GetEqBands() const { return eqBands; }
  // The frame's LEDs as the output reports carry them.
  HeadsetFrameReports BuildLedReports() const;

protected:
  LightTicking GetLightTicking() const override { return LightTicking::PerPass; }
  LightLoopSelection GetLightLoopSelection() override;
  bool IsBuiltInLightMode(std::uint8_t mode) const override;
  void RunLightMode(std::uint8_t mode) override;
  const wchar_t* LightThreadExitText() const override;
  CBasicProfiledata* ProfileStore() override { return &profileData; }

  CHs6533Profiledata profileData;
  CHs6533Profiledata::SystemSetStages systemSetStages{};
  std::vector<int> eqBands;
  std::vector<std::wstring> customEqNames;
  GuardedLightRecord lightRecord;
  std::uint8_t subStep = 0;  // light thread only

private:
  RecordLightEngine Engine();
};
