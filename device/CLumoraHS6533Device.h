#pragma once
// The headset (DeviceKind::kHeadset): its page, its sound settings on the audio chip (through the
// chip's configuration library) mirrored in its profile and its two audio editors, its profile
// operations and its live LED output reports; its light engine and stored light record are the
// record-light base's, with the headset's wave. UI thread, except the light loop hooks and
// generators (its light thread), which never touch the sound members.

#include "device/CHs6533Profiledata.h"
#include "device/DeviceKind.h"
#include "device/HeadsetLedReport.h"
#include "device/RecordLightDevice.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CMagicControlUI;
class CVoice6533ControlUI;
struct ConfLibDevice;

class CLumoraHS6533Device : public RecordLightDevice {
public:
  static constexpr int kDeviceKind = DeviceKind::kHeadset;
  static constexpr std::size_t kPropertyBufferBytes = 1024;
  static constexpr int kPropertyBuffers = 5;
  static constexpr int kEqPresets = 12;
  static constexpr int kMaxCustomEqualisers = 20;
  // The band values of equaliser presets 1 to 12.
  static const std::array<std::array<int, 10>, 12> kEqPresetBands;

  CLumoraHS6533Device();
  ~CLumoraHS6533Device() override;

  static CControlUI* CreateControl();
  LPCTSTR GetClass() const override;  // "LumoraHS6533Device"

  // Page build, audio start-up, opening and state re-read.
  void InitDeviceControls() override;
  virtual void BuildDevicePanel();
  void InitAudio();
  void OpenDevice() override;
  void ApplyProfileState() override;

  // Sound settings: the chip's values at start-up and open, and every change from the page.
  void ReadAudioProperties();
  void InitSurroundEffect(const std::wstring& name);
  void ReadEncProperties(const std::wstring& name);
  void ReadVolumeLevels(int unused);
  void SetEqualizer(int eqType);
  void SetEqSlider(int band);
  void ApplySelectedCustomEq();
  // 1 saved, 0 the name is already used, -1 refused.
  int SaveCustomEq();
  void DeleteCustomEq();
  void SetVolume();
  void SetMute();
  void SetAAVolume();
  void SetAAMute();
  void SetMagicVoice();
  void SetMagicVoiceSelection(int preset);

  CVoice6533ControlUI* GetVoiceControl() const { return voiceControl; }
  CMagicControlUI* GetMagicControl() const { return magicControl; }
  int GetMicMute() const { return micMute; }
  int GetMonitorMute() const { return monitorMute; }
  const std::vector<std::wstring>& GetCustomEqNames() const { return customEqNames; }

  // Profile operations (the rest are the base's, on profileData).
  int LoadProfile() override;

  // Live LED output.
  void PresentLightFrame() override;

  CHs6533Profiledata& ProfileData() { return profileData; }
  CHs6533Profiledata::SystemSetStages GetSystemSetStages() const { return systemSetStages; }
  const std::vector<int>& GetEqBands() const { return eqBands; }
  // The frame's LEDs as the output reports carry them.
  HeadsetFrameReports BuildLedReports() const;

protected:
  CBasicProfiledata* ProfileStore() override { return &profileData; }

  CHs6533Profiledata profileData;
  CVoice6533ControlUI* voiceControl = nullptr;
  CMagicControlUI* magicControl = nullptr;
  CHs6533Profiledata::SystemSetStages systemSetStages{};
  int monitorMute = 0;
  int micMute = 0;
  // The buffers of every property call; allocated by BuildDevicePanel.
  std::array<std::unique_ptr<std::array<std::uint8_t, kPropertyBufferBytes>>, kPropertyBuffers> propertyBuffers;
  std::vector<int> eqBands;
  std::vector<std::wstring> customEqNames;

private:
  void BindAudioEditors();
  void AllocatePropertyBuffers();
  void* Buffer(int index);
  // Calls on the playback or capture device: values from buffer first, an optional int32
  // parameter (a channel) in buffer first + 1.
  std::int32_t Read(const ConfLibDevice& device, const wchar_t* name, int first, std::optional<std::int32_t> channel);
  std::optional<std::wstring> ReadText(const ConfLibDevice& device, const wchar_t* name, int first,
                                       std::optional<std::int32_t> channel);
  std::optional<std::int32_t> ReadInteger(const ConfLibDevice& device, const wchar_t* name,
                                          std::optional<std::int32_t> channel = std::nullopt);
  std::optional<int> ReadLevel(const wchar_t* name, std::int32_t channel);
  std::int32_t WriteInteger(const ConfLibDevice& device, const wchar_t* name, std::int32_t value, int first = 0,
                            std::optional<std::int32_t> channel = std::nullopt);
  std::int32_t WriteFloat(const ConfLibDevice& device, const wchar_t* name, float value, std::int32_t channel,
                          int first = 0);
  // Start-up: read, and write the default when the read fails.
  void EnsureInteger(const ConfLibDevice& device, const wchar_t* name, int first);
  void EnsureFloat(const wchar_t* name, std::int32_t readChannel, std::int32_t writeChannel);
  void WriteBands(const std::vector<int>& bands);
  void ShowBands();
  void StoreAndSave();
  // A mute switch: flips mute, shows it, writes it, stores the select field when the chip took it.
  void ToggleMute(int& mute, const wchar_t* name, std::size_t selectStage, void (CVoice6533ControlUI::*show)(int));
  void WriteLevel(int level, const wchar_t* name, std::int32_t channel, const wchar_t* readBack,
                  std::int32_t readBackChannel, std::size_t valueStage);
};
