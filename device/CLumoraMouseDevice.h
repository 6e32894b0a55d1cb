#pragma once
// The mouse (DeviceKind::kMouse): its profile operations, its light engine (mode table, wave and
// chase generators, light record) and its light preview. The mouse shows its frame only on its
// page. UI thread, except the light loop hooks and generators, which its light thread runs.

#include "device/CLumoraUSBDevice.h"
#include "device/CMouseProfiledata.h"
#include "device/DeviceKind.h"
#include "device/DeviceLightRecord.h"

#include <array>
#include <cstdint>
#include <vector>

class CLumoraMouseDevice : public CLumoraUSBDevice {
public:
  static constexpr int kDeviceKind = DeviceKind::kMouse;
  static constexpr std::uint8_t kBuiltInModes = 9;
  static constexpr std::size_t kSpecialKeys = 3;
  using MouseSystemWords = CMouseProfiledata::SystemWords;

  CLumoraMouseDevice();
  ~CLumoraMouseDevice() override;

  // Profile operations (paths, save and index are the base's, on profileData).
  int LoadProfile() override;
  void RestoreDefaultProfile() override;
  void LoadMacroAndLightLists() override;

  // Light engine and preview.
  int ApplyLightSettingsFromProfile() override;
  void PresentLightFrame() override;
  virtual void EffectWave();
  virtual void EffectChase();

  void SetPreviewLedIndex(int index) { previewLedIndex = index; }
  LightRecord GetLightRecord() const { return lightRecord.Get(); }
  const std::vector<KeyAssignment>& GetKeyAssignments() const { return keyAssignments; }
  std::vector<DpiStage> GetDpiStages() const { return dpiStages; }
  MouseSystemWords GetMouseOptions() const { return systemStages; }
  std::array<int, kSpecialKeys> GetSpecialKeyValues() const { return specialKeyValues; }
  CMouseProfiledata& ProfileData() { return profileData; }

protected:
  LightLoopSelection GetLightLoopSelection() override;
  bool IsBuiltInLightMode(std::uint8_t mode) const override;
  void RunLightMode(std::uint8_t mode) override;
  bool ComposesEachPass() const override { return false; }
  const wchar_t* LightThreadExitText() const override;
  CBasicProfiledata* ProfileStore() override { return &profileData; }

  GuardedLightRecord lightRecord;
  std::vector<KeyAssignment> keyAssignments;
  std::vector<DpiStage> dpiStages;
  MouseSystemWords systemStages{};
  std::array<int, kSpecialKeys> specialKeyValues{};
  CMouseProfiledata profileData;
  // Preview controls of the page, found by its settings panel.
  std::vector<CDeviceKeyButtonUI*> light0Buttons;
  CDeviceKeyButtonUI* logoButton = nullptr;
  CControlUI* light0Panel = nullptr;
  int previewLedIndex = -1;

private:
  void ReadSpecialKeyValues();
  void ShowPreviewLed(CDeviceKeyButtonUI* button, int led) const;
};
