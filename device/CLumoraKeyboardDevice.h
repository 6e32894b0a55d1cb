#pragma once
// The keyboard (DeviceKind::kKeyboard): its profile operations, its light engine's mode table and light
// record, its stored light record and its live light frames (command 0x12). UI thread, except the
// light loop hooks, which the device's light thread calls.

#include "device/CKeyboardProfiledata.h"
#include "device/CLumoraUSBDevice.h"
#include "device/DeviceKind.h"
#include "device/DeviceLightRecord.h"
#include "device/KeyboardLightRecord.h"

#include <cstdint>
#include <vector>

class CLumoraKeyboardDevice : public CLumoraUSBDevice {
public:
  static constexpr int kDeviceKind = DeviceKind::kKeyboard;
  static constexpr std::uint8_t kBuiltInModes = 25;
  // The live frame: three bytes per device LED position.
  static constexpr std::size_t kLightFrameBytes = 512;
  static constexpr DWORD kRejectedFramePauseMs = 200;

  CLumoraKeyboardDevice();
  ~CLumoraKeyboardDevice() override;

  // Profile operations (paths, save and index are the base's, on profileData).
  int LoadProfile() override;
  void RestoreDefaultProfile() override;
  void LoadMacroAndLightLists() override;

  // Light engine and light output.
  int ApplyLightSettingsFromProfile() override;
  void PresentLightFrame() override;
  int ReadCurrentProfile(int* profile, int unused);
  int WriteLightSettings(int profile, int firstByte, int, int, int) override;

  LightRecord GetLightRecord() const { return lightRecord.Get(); }
  KeyboardLightRecord GetStoredLightRecord() const { return storedLightRecord; }
  KeyboardSystemWords GetKeyboardOptions() const { return systemStages; }
  const std::vector<KeyAssignment>& GetKeyAssignments() const { return keyAssignments; }
  CKeyboardProfiledata& ProfileData() { return profileData; }

  // The live frame of the current LED frame: the bytes and the length sent.
  std::size_t BuildLightFrame(std::uint8_t (&buffer)[kLightFrameBytes]) const;

protected:
  LightLoopSelection GetLightLoopSelection() override;
  bool IsBuiltInLightMode(std::uint8_t mode) const override;
  void RunLightMode(std::uint8_t mode) override;
  const wchar_t* LightThreadExitText() const override;
  CBasicProfiledata* ProfileStore() override { return &profileData; }

  GuardedLightRecord lightRecord;
  KeyboardLightRecord storedLightRecord{};
  std::vector<KeyAssignment> keyAssignments;
  KeyboardSystemWords systemStages{};
  CKeyboardProfiledata profileData;

private:
  void TakeLightState(const LightSetting& state);
};
