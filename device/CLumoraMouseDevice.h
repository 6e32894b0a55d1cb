#pragma once
// The mouse (DeviceKind::kMouse): its profile operations, its light engine (mode table, wave and
// chase generators, light record) and its light preview; its sensor registers (DPI stages,
// special keys) through the HID filter, its button tables through the three filter drivers and
// the four threads that carry the button functions out; its settings panel. UI thread, except
// the light loop hooks and generators (its light thread) and the button and macro threads.

#include "device/CHidFiltrChannel.h"
#include "device/CInputFiltrChannel.h"
#include "device/CLumoraUSBDevice.h"
#include "device/CMouseProfiledata.h"
#include "device/DeviceKind.h"
#include "device/DeviceLightRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CSliderUI;
class COptionUI;
class CKeySetControlUI;

class CLumoraMouseDevice : public CLumoraUSBDevice {
public:
  static constexpr int kDeviceKind = DeviceKind::kMouse;
  static constexpr std::uint8_t kBuiltInModes = 9;
  static constexpr std::size_t kSpecialKeys = 3;
  static constexpr int kFirstSpecialKey = 13;
  static constexpr int kFilterKeyIndices = 13;
  static constexpr int kDpiStep = 200;
  static constexpr int kDpiBase = 200;
  static constexpr int kMaxDpiCode = 20;
  using MouseSystemWords = CMouseProfiledata::SystemWords;

  CLumoraMouseDevice();
  ~CLumoraMouseDevice() override;

  // Profile operations (paths, save and index are the base's, on profileData).
  int LoadProfile() override;
  void RestoreDefaultProfile() override;
  void LoadMacroAndLightLists() override;

  // Opening, the state re-read and the profile applied to the page and the hardware.
  void InitDeviceControls() override;
  void OpenDevice() override;
  void ReadStateFromDevice() override;
  int ReadCurrentDpiStage();
  void ApplyProfileState() override;
  void DropStaleMacroAssignments() override;
  int WriteLightSettings(int a, int b, int c, int d, int e) override;
  void SetSensorRegister(int type, int index);
  int WriteStageColorIndex(int stage, int index) { return hidChannel.WriteStageColor(stage, index); }
  // The stage the sensor is in; -1 when it cannot be read or is past the four stages kept.
  int ReadSensorStage();
  void SetDpiStages(std::vector<DpiStage> stages);
  void SetMouseOptions(const MouseSystemWords& words);
  std::uint8_t GetActiveDpiStage() const { return activeDpiStage; }

  // Driver tables.
  int BuildDriverTables(int block, std::vector<KeyAssignment> list);
  int WriteKeyTable(int block, std::vector<KeyAssignment> list) override;
  int WriteCurrentKeyTable(int block) override;
  void ResetDriverTables();
  // Closes the three driver handles (after the exit reset).
  void CloseDriverHandles();

  // Key assignments and the special keys.
  void SelectKey(int index) override;
  void AssignSelectedKey(KeyAssignment assignment);
  void BuildKeyAssignmentText();
  std::optional<std::wstring> AssignmentText(const KeyAction& action);
  void SetKeyAssignments(std::vector<KeyAssignment> list);
  void LoadKeySelection(int index);
  void SaveKeyIndex(int value);
  void LoadKeyIndex();
  int UploadMacros() override;

  // The settings panel.
  void BuildDevicePanel();
  void InitDpiSliders(int ignored);
  void ShowDpiStageCount(int stage, int enabled);
  int IsDpiStageEnabled(int stage);
  void SetDpiSlider(int stage, int code);
  int GetDpiSlider(int stage);
  int GetDpiEdit(int stage);
  void SetPollingRateOption(int index);
  void SetPointerSpeed(int value);
  int GetPointerSpeed();
  void SetPointerPrecision(int flag);
  int IsPointerPrecision();
  void SetScrollOptions(int byPage, int lines);
  int IsScrollByPage();
  int GetScrollSpeed();
  void SetDoubleClickSpeed(int value);
  int GetDoubleClickSpeed();
  int GetDoubleClickMax();
  void SetButtonColor(int stage, DWORD argb);
  void SelectSettingsPage(int page);
  void ShowFunctionPage(int pageType) override;
  void UpdateLightPanelTexts();

  // The four worker threads. A button thread's start restarts it when it runs: its buttons keep
  // what they hold unless their function changed. Its stop ends it for good and lets go of all.
  void StartMacroThread();
  void StopMacroThread();
  void StartMainKeyThread();
  void StopMainKeyThread();
  void StartSecondKeyThread();
  void StopSecondKeyThread();
  void StartTertiaryKeyThread();
  void StopTertiaryKeyThread();
  bool IsMacroThreadRunning() const { return macroThread != nullptr; }
  std::vector<MacroEvent> LoadMacroEvents(int index);

  CHidFiltrChannel& HidChannel() { return hidChannel; }
  CInputFiltrChannel& InputChannel() { return inputChannel; }
  // Whether the driver tables were sent since the last reset (the exit reset runs then).
  bool DriverTablesSent() const { return driverTablesSent; }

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
  CKeySetControlUI* GetKeySetControl() const { return keySetControl; }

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

  CHidFiltrChannel hidChannel;
  CInputFiltrChannel inputChannel;
  std::uint8_t activeDpiStage = 0;
  bool driverTablesSent = false;
  CControlUI* hintControl = nullptr;
  CKeySetControlUI* keySetControl = nullptr;
  CSliderUI* pointerSpeedSlider = nullptr;
  COptionUI* pointerPrecisionCheck = nullptr;
  COptionUI* scrollPageCheck = nullptr;
  CSliderUI* scrollSpeedSlider = nullptr;
  CSliderUI* doubleClickSlider = nullptr;
  HANDLE macroThread = nullptr;
  HANDLE macroStopEvent = nullptr;
  HANDLE mainKeyThread = nullptr;
  HANDLE mainKeyStopEvent = nullptr;
  HANDLE secondKeyThread = nullptr;
  HANDLE secondKeyStopEvent = nullptr;
  HANDLE tertiaryKeyThread = nullptr;
  HANDLE tertiaryKeyStopEvent = nullptr;

private:
  static unsigned MacroThreadProc(void* param);
  static unsigned MainKeyThreadProc(void* param);
  static unsigned SecondKeyThreadProc(void* param);
  static unsigned TertiaryKeyThreadProc(void* param);
  void RunButtonThread(CInputFiltrChannel::Table table, HANDLE stopEvent);
  void StartButtonThread(CInputFiltrChannel::Table table, HANDLE& thread, HANDLE& stopEvent, unsigned (*proc)(void*));
  void StopButtonThread(CInputFiltrChannel::Table table, HANDLE& thread, HANDLE& stopEvent);
  void OpenDriver(const wchar_t* path, const wchar_t* failureText, HANDLE* handle);
  void AddKeyInfoRow(int index, const std::wstring& text);
  std::wstring Translate(const wchar_t* id);
  CControlUI* FindPageControl(const std::wstring& name);
  COptionUI* FindOption(const std::wstring& name);
  CSliderUI* FindSlider(const std::wstring& name);
  Json::Value ReadProfileRoot();
  void WriteProfileRoot(const Json::Value& root);
  void CollectPanelButtons(CContainerUI& panel);
  void ReadSpecialKeyValues();
  void BindKeySetControl();
  void ShowPreviewLed(CDeviceKeyButtonUI* button, int led) const;
};
