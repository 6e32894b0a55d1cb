#pragma once
// The lit mouse pad (DeviceKind::kMousePad): its page (LED picture, profile list, lighting
// editor), its opening, its profile operations; its light engine and stored light record are
// the record-light base's, with the pad's wave. It shows its frame only on its page. UI thread,
// except the light loop hooks and generators (its light thread).

#include "device/CBasicProfiledata.h"
#include "device/DeviceKind.h"
#include "device/RecordLightDevice.h"

class CLumoraMousePadDevice : public RecordLightDevice {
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
  virtual void BuildDevicePanel();

  // Opening.
  void OpenDevice() override;
  void ReadDeviceInfo();

  // Profile operations (the rest are the base's, on profileData).
  void ApplyProfileState() override;

  CBasicProfiledata& ProfileData() { return profileData; }

protected:
  CBasicProfiledata* ProfileStore() override { return &profileData; }

  CBasicProfiledata profileData;
};
