#pragma once
// The lit mouse pad (DeviceKind::kMousePad): its page (LED picture, profile list, lighting editor), its
// opening and state re-read, its profile operations, its light engine (mode table, wave, chase
// and pair-chase generators, light record), its stored light record and its power query. It shows
// its frame only on its page. UI thread, except the light loop hooks and generators (its light
// thread).

#include "device/CBasicProfiledata.h"
#include "device/CLumoraUSBDevice.h"
#include "device/DeviceKind.h"
#include "device/DeviceLightRecord.h"
#include "device/RecordLightEngine.h"

#include <cstdint>

class CLumoraMousePadDevice : public CLumoraUSBDevice {
public:
  static constexpr int kDeviceKind = DeviceKind::kMousePad;
  // The lighting editor's brightness and speed sliders run 0-4.
  static constexpr int kLightSliderMax = 4;

  CLumoraMousePadDevice();
  ~CLumoraMousePadDevice() override;

  static CControlUI* CreateControl();
  LPCTSTR GetClass() const override;

  // Page build.
  void InitDeviceControls() override;

  // Opening, state re-read and power.
  void OpenDevice() override;
  void ReadStateFromDevice() override;
  void QueryPowerStatus() override;
  void ReadDeviceInfo();

  // Profile operations (the rest are the base's, on profileData).
  void ApplyProfileState() override;
  void LoadMacroAndLightLists() override;

  // Light engine and stored light record.
  int ApplyLightSettingsFromProfile() override;
  void MarkRingKeys() override;
  int ReadCurrentProfile(int* profile, int unused);
  int WriteLightSettings(int profile, int, int, int, int) override;

  // The pad's own slots.
  virtual void BuildDevicePanel();
  virtual LightSetting GetLightSetting() { return GetLightState(); }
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
  CBasicProfiledata* ProfileStore() override { return &profileData; }

  CBasicProfiledata profileData;
  GuardedLightRecord lightRecord;
  std::uint8_t subStep = 0;  // light thread only

private:
  RecordLightEngine Engine();
  void CollectLightButtons(CContainerUI& panel);
  void BindProfileList();
};
