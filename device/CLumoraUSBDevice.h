#pragma once
// The base of the device classes: a toolkit container holding one device's page, and the owner
// of its channels, light state, LED frame, light engine and worker threads. UI thread, except
// the engine state (the device's light thread, the light-sync thread) and the sync thread.
// Lock order: lightStateLock, effectLock and frameLock are leaves: never two at once, and none
// is held while a command is sent.

#include "device/CHidCommandChannel.h"
#include "device/CJsonFile.h"
#include "device/HidInterfaceRecord.h"
#include "device/LightTables.h"
#include "device/LightTickCounter.h"
#include "device/ProfileRecords.h"
#include "platform/os/CriticalSection.h"
#include "platform/os/Win32Types.h"
#include "platform/os/WinUserTypes.h"
#include "platform/ui/CDuiString.h"
#include "platform/ui/CHorizontalLayoutUI.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBasicProfiledata;
class CTabLayoutUI;
// Editors of the device page; the device reaches them only through EditorCalls below.
class CLightControlUI;
class CDeviceProfileUI;
class CDeviceOptionUI;
class CMpDevicePowerUI;
class CDeviceKeyButtonUI;

// The parameter of every long-lived worker thread, owned by whoever outlives the thread: a
// device's threads own theirs and free it; the main window keeps its workers' parameters and
// waits for the workers to end before they go.
struct WorkerThreadParam {
  void* owner;
  HANDLE stopEvent;
};

// What the devices tell their host window: wParam the profile index, or the power byte.
inline constexpr UINT WM_DEVICE_PROFILE_CHANGED = 0x0D00;
inline constexpr UINT WM_DEVICE_POWER_STATUS = 0x0D01;

inline constexpr int kMaxEngineLeds = 126;
inline constexpr int kLightRingSize = 23;
inline constexpr UINT kTimerDeviceSyncId = 1002;
inline constexpr DWORD kWorkerStopWaitMs = 1000;

// One LED frame shared by the light thread (writes), the light-sync thread (SetLedColor) and
// the UI thread (presents). Each value is atomic: a frame may mix passes but is never torn.
// Resized only on the UI thread while no light thread runs.
class LedFrameBuffer {
public:
  int Size() const { return m_size; }
  void Resize(int count);
  std::uint32_t Get(int index) const;  // 0 outside the frame
  void Set(int index, std::uint32_t value);  // nothing outside the frame
  void Clear();

private:
  std::unique_ptr<std::atomic<std::uint32_t>[]> m_values;
  int m_size = 0;
};

class CLumoraUSBDevice : public CHorizontalLayoutUI {
public:
  // The calls the device makes into the editors of its page. The editors library fills them in
  // at start-up (SetEditorCalls); a call left null does nothing.
  struct EditorCalls {
    void (*setKeyButtonColor)(CDeviceKeyButtonUI* button, DWORD colour, int level, BOOL lit) = nullptr;
    bool (*isKeyButtonVisible)(CDeviceKeyButtonUI* button) = nullptr;
    void (*showPowerLayout)(CMpDevicePowerUI* control, BOOL show) = nullptr;
    void (*armOptionItemTimer)(CDeviceOptionUI* item, UINT timerId, UINT elapseMs) = nullptr;
  };
  static void SetEditorCalls(const EditorCalls& calls);
  static EditorCalls GetEditorCalls();

  CLumoraUSBDevice();
  // A device class stops its light and sync threads in its own destructor: they call its hooks.
  ~CLumoraUSBDevice() override;
  CLumoraUSBDevice(const CLumoraUSBDevice&) = delete;
  CLumoraUSBDevice& operator=(const CLumoraUSBDevice&) = delete;

  static CControlUI* CreateControl();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR name) override;

  // Device slots; the base bodies are neutral.
  virtual void InitDeviceControls();
  virtual int ApplyLightSettingsFromProfile();
  virtual void EffectSpectrumBreathing();
  virtual void EffectPresetBreathing();
  virtual void EffectStatic();
  virtual void EffectSpectrumCycle();
  virtual void EffectBreathing();
  virtual void EffectBlink();
  virtual void EffectOff();
  virtual void PresentLightFrame();
  // True once after a PresentLightFrame that showed a frame other than the one shown before, so
  // the page is repainted only when its lights changed. UI thread.
  bool TakeFrameChange();
  virtual void SetLedColor(int index, std::uint32_t value);
  virtual std::uint32_t GetLedColor(int index);
  virtual void OpenDevice() {}
  virtual void ReadStateFromDevice() {}
  virtual void Reserved153() {}
  virtual void Reserved154() {}
  // Every kind asks for its power status the same way (command 0x1A).
  virtual void QueryPowerStatus();
  // The profile operations work on ProfileStore(); without one they do nothing (0 from LoadProfile).
  virtual int LoadProfile();
  // The base shows the light state in the page's lighting editor.
  virtual void ApplyProfileState();
  virtual void DropStaleMacroAssignments() {}
  virtual void RestoreDefaultProfile();
  virtual int WriteKeyTable(int table, std::vector<KeyAssignment> list);
  virtual int WriteCurrentKeyTable(int /*table*/) { return 0; }
  virtual int UploadMacros() { return 0; }
  virtual int WriteLightSettings(int a, int b, int c, int d, int e);
  virtual void LoadMacroAndLightLists() {}
  virtual void SetKeyMap(std::map<int, int> map);
  virtual void FadeKeyLevel(std::uint8_t index, std::uint8_t mode);
  virtual void MarkRingKeys();
  virtual void RotateLightRing(std::uint8_t direction);
  virtual void ClearLightLevels();
  virtual void ShowFunctionPage(int pageType);
  virtual int GetFunctionPage() { return functionPage; }
  virtual void BuildProfilePath();
  virtual CDuiString GetProfilePath();
  virtual void SaveProfile();
  virtual void SetProfileIndex(int index);
  virtual int GetProfileIndex() { return profileIndex; }
  virtual void SetLightSetting(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2);
  virtual void SelectKey(int index) { selectedKey = index; }

  // The page's lighting editor ("LightControlItem"), null when the page has none.
  CLightControlUI* GetLightControl() const { return lightControl; }

  // Set while the pages are built.
  void SetKeyLayoutName(const CDuiString& name) { keyLayoutName = name; }
  void SetHostWindow(HWND window) { hostWindow = window; }
  void SetProfileFileStem(const CDuiString& stem) { profileStem = stem; }
  void SetConfigFileStem(const CDuiString& stem) { configStem = stem; }
  void SetDeviceFolder(const CDuiString& folder) { deviceFolder = folder; }
  void SetKeyCount(int count);
  void SetLedCount(int count);
  int GetLedCount() const { return ledCount; }
  void SetDeviceTypeAndRole(int type, int role);
  int GetDeviceType() const { return deviceType; }
  void SetInterfaceRole(int role);
  int GetInterfaceRole() const { return interfaceRole; }
  CControlUI* GetDevicePanel() const { return devicePanel; }
  void SetLightControlEnabled(BOOL enabled) { lightControlEnabled.store(enabled); }
  BOOL IsLightControlEnabled() const { return lightControlEnabled.load(); }
  void SetWindowActive(BOOL active) { windowActive.store(active); }
  BOOL IsWindowActive() const { return windowActive.load(); }
  CDuiString GetDefaultDataFolder() const;
  CDuiString GetDefaultProfilePath() const;
  CDuiString GetUserDataFolder() const;
  void SetDeviceOptionItem(CDeviceOptionUI* item) { deviceOptionItem = item; }
  CDeviceOptionUI* GetDeviceOptionItem() const { return deviceOptionItem; }
  void SetPowerControl(CMpDevicePowerUI* control);
  CMpDevicePowerUI* GetPowerControl() const { return powerControl; }
  void SetPowerValue(int value);
  int GetPowerValue() const { return powerFlag; }
  void SetDeviceInfo(HidInterfaceRecord record);
  HidInterfaceRecord GetDeviceInfo() const { return interfaceRecord; }
  DeviceInfoBlock GetInfoBlock() const { return infoBlock; }
  // The main window opens and closes the channels under their I/O locks; the device-bar entry
  // reads the open flag.
  CHidCommandChannel& GetCommandChannel() { return commandChannel; }
  CHidCommandChannel& GetEventChannel() { return eventChannel; }
  BOOL IsCommandChannelOpen() const { return commandChannel.IsOpen(); }

  // The light state, copied whole under its lock (the light thread reads it every pass).
  // Brightness and speed come back inside the tables' ranges.
  LightSetting GetLightState() const;
  void SetLightState(const LightSetting& setting);

  // Event interface (any thread may read the channel's flags; these run on the UI thread).
  void AttachEventInterface(const std::wstring& path);
  void DetachEventInterface();
  void StartSyncThread();
  void StopSyncThread();
  bool IsSyncThreadRunning() const { return syncThread != nullptr; }

  // Light thread, one per device; the device classes start it from OpenDevice.
  void StartLightThread();
  void StopLightThread();
  bool IsLightThreadRunning() const { return lightThread != nullptr; }

  // One turn of the shared light-engine pieces; the light thread calls them, tests call them
  // directly on an injected clock.
  static std::uint8_t StepWrapped(std::uint8_t up, std::uint8_t limit, std::uint8_t value, std::uint8_t step);
  void ShiftLightRing(std::uint8_t count, std::uint8_t direction);
  // turns: the engine's 1 ms turns (2 ms on the pad and headset) the pass stands for, so what
  // moves once a turn keeps its pace however seldom the thread passes.
  void ComposeLedFrame(std::uint32_t turns = 1);  // takes frameLock
  // One overlay mode over the frame; called with frameLock held (or with no light thread).
  void ApplyLedBreathing(const std::vector<LightSetting>& records, bool reset, std::uint32_t turns = 1);
  void ApplyLedStatic(const std::vector<LightSetting>& records, bool reset);
  void ApplyLedSpectrum(const std::vector<LightSetting>& records, bool reset, std::uint32_t turns = 1);
  void ApplyLedBlink(const std::vector<LightSetting>& records, bool reset);
  void ApplyLedOff(const std::vector<LightSetting>& records, bool reset);
  void PlayLightEffectList(std::uint32_t turns = 1);
  void EffectListBreathing(const LightParams& step, std::uint8_t phase);
  void EffectListSolid(const LightParams& step, std::uint8_t phase);
  void EffectListBlink(const LightParams& step, std::uint8_t phase);
  void EffectListWave(const LightParams& step, std::uint8_t phase);
  void EffectListSpectrum(const LightParams& step, std::uint8_t phase);

  // Engine state readers (tests, benchmarks, the device classes).
  std::uint8_t GetLevel(int index) const;
  std::uint8_t GetRing(int index) const;
  std::vector<LightSetting> GetLedRecords();
  int GetEffectStep();

protected:
  // Binds the page's "LightControlItem": the kind, the name lists and the mode names with
  // their flags, brightness and speed up to 4.
  void BindLightControl();
  // The page's macro editor gets the user data folder and reads its list once.
  void BindMacroControl();
  // The light state shown in the lighting editor, when there is one.
  void ShowLightData();
  // Reads the macro, default-light and custom-light name lists; the kinds differ only in the
  // macro list's file name.
  void LoadNameLists(const wchar_t* macroFileName);
  // How the light thread counts ticks: system tick moves of 2 ms or more, or one per pass
  // with an extra 1 ms pause.
  enum class LightTicking { SystemTick, PerPass };
  struct LightLoopSelection {
    std::uint8_t mode;
    std::uint8_t speed;
  };

  // Hooks of the light loop, answered by each device class.
  virtual LightTicking GetLightTicking() const { return LightTicking::SystemTick; }
  // Start of every pass, also one that stands still (closed channel, synchronised lighting).
  virtual void BeginLightPass() {}
  // Mode and speed the loop dispatches on; the base reads the light state.
  virtual LightLoopSelection GetLightLoopSelection();
  // True for a built-in mode (runs RunLightMode at its tick limit); false plays the custom steps.
  virtual bool IsBuiltInLightMode(std::uint8_t mode) const;
  virtual void RunLightMode(std::uint8_t mode);
  // True when the per-LED overlay is laid over every pass.
  virtual bool ComposesEachPass() const { return true; }
  virtual const wchar_t* LightThreadExitText() const;
  // The mode-change reset, run on the light thread at its next pass (or at once when no light
  // thread runs); the base clears the levels and ring and lights ring entry 0.
  virtual void ResetLightLevels();
  void RequestLightLevelReset();

  // Hooks of the sync thread.
  virtual UINT GetSyncTimerDelay() const { return 500; }
  // A usage value read from the event interface other than the state change 0x401.
  virtual void OnEventUsage(std::uint16_t /*usage*/) {}
  // Asks the UI thread to arm the device-bar entry's state timer.
  virtual void RequestDeviceSync(UINT delayMs);

  // The shared parts of ApplyLightSettingsFromProfile: light state, per-LED records (reset
  // overlays), light configuration and custom steps. Returns the previous light state.
  LightSetting ApplyLightDataFromProfile(CBasicProfiledata& profile);
  // The profile data the profile operations work on; null for a device that keeps none.
  virtual CBasicProfiledata* ProfileStore() { return nullptr; }
  // A wheel index kept inside the wheel's own colours.
  static std::uint8_t WheelIndex(std::uint8_t index);

  CHidCommandChannel commandChannel;
  CHidCommandChannel eventChannel;
  DeviceInfoBlock infoBlock{};
  CLightControlUI* lightControl = nullptr;
  CDeviceProfileUI* profileControl = nullptr;
  CControlUI* devicePanel = nullptr;
  CDeviceOptionUI* deviceOptionItem = nullptr;
  CMpDevicePowerUI* powerControl = nullptr;
  CTabLayoutUI* functionSwitch = nullptr;
  CTabLayoutUI* keyFunctionSwitch = nullptr;
  CDuiString keyLayoutName;
  HWND hostWindow = nullptr;
  CDuiString profileStem;
  CDuiString configStem;
  CDuiString deviceFolder;
  int deviceType = 0;
  int interfaceRole = 0;
  int keyCount = 0;
  int ledCount = 0;
  int selectedKey = -1;
  int functionPage = 1;
  std::vector<CDeviceKeyButtonUI*> keyControls;
  std::vector<CDeviceKeyButtonUI*> lightControls;
  std::map<int, int> keyPositionMap;
  std::map<int, int> ledPositionMap;
  std::map<int, int> keyMap;
  LedFrameBuffer ledFrame;
  CJsonFile jsonFile;
  CCriticalSection effectLock;
  CCriticalSection frameLock;
  std::vector<LedEffect> effectList;  // guarded by effectLock
  std::int32_t effectStep = 0;         // guarded by effectLock
  std::int32_t effectCount = 0;        // guarded by effectLock
  std::vector<LightSetting> ledRecords;  // guarded by frameLock
  std::atomic<BOOL> lightControlEnabled{TRUE};
  std::atomic<BOOL> windowActive{TRUE};
  // Light thread only (or the UI thread while none runs).
  std::uint8_t stepCounter = 0;
  std::uint8_t colourIndex = 0;
  std::uint8_t blinkOn = 0;
  std::uint32_t lastToggle = 0;
  std::array<std::uint8_t, kMaxEngineLeds> levels{};
  std::array<std::uint8_t, kMaxEngineLeds> hues{};
  std::array<std::uint8_t, kLightRingSize> ring{};
  std::vector<CDuiString> defaultLightNames;
  std::vector<int> defaultLightVisible;
  std::vector<CDuiString> customLightNames;
  std::vector<CDuiString> macroNames;
  int powerFlag = 0;
  HidInterfaceRecord interfaceRecord;
  int profileIndex = 0;

  // Worker threads: handles are owned by the UI thread; null when none runs.
  HANDLE lightThread = nullptr;
  HANDLE lightStopEvent = nullptr;
  HANDLE syncThread = nullptr;
  HANDLE syncStopEvent = nullptr;

private:
  // Working state of the per-LED overlay, one entry per LED.
  struct OverlayState {
    std::array<std::uint8_t, kMaxEngineLeds> breathPhase{};
    std::array<std::uint8_t, kMaxEngineLeds> breathWheel{};
    std::array<std::uint8_t, kMaxEngineLeds> blinkOn{};
    std::array<std::uint8_t, kMaxEngineLeds> blinkWheel{};
    std::array<std::uint32_t, kMaxEngineLeds> blinkLast{};
    std::array<std::uint32_t, kMaxEngineLeds> blinkPeriod{};
    std::array<std::uint8_t, kMaxEngineLeds> cycleWheel{};
    std::array<std::uint8_t, kMaxEngineLeds> cyclePass{};
    std::array<std::uint8_t, kMaxEngineLeds> cycleLimit{};
  };
  // Working state of the custom-step player.
  struct PlayerState {
    bool started = false;
    std::uint32_t stepStart = 0;
    LightParams step{};
    std::int32_t time = 0;
    std::uint32_t phase = 0;
    std::uint32_t ticks = 0;
    std::uint8_t blinkOn = 0;
    std::uint32_t blinkLast = 0;
    std::uint8_t blinkWheel = 0;
    std::uint8_t breathWheel = 0;  // nothing advances it: a multicolour breathing step shows entry 0
  };

  static unsigned LightThreadProc(void* param);
  static unsigned SyncThreadProc(void* param);
  void RunLightLoop(HANDLE stopEvent);
  // One pass's generator step (at its tick limit) or custom step, then the overlay.
  void RunLightPass(LightTickCounter& ticks, std::uint32_t turns);
  void RunSyncLoop(HANDLE stopEvent);
  // False for an interface whose input reports carry no item: there is nothing to read.
  bool HasEventInput() const;
  bool ReadEventUsage(std::uint16_t* usage);
  void SetAllLeds(std::uint32_t value);

  // The frame PresentLightFrame showed last, and whether it differed from the one before.
  std::vector<std::uint32_t> presentedFrame;
  bool presentedFrameChanged = false;
  void NotePresentedFrame();

  mutable CCriticalSection lightStateLock;
  LightSetting lightSetting{};  // guarded by lightStateLock
  std::atomic<bool> levelResetPending{false};
  std::unique_ptr<OverlayState> overlay;  // guarded by frameLock
  std::unique_ptr<PlayerState> player;    // light thread only
};
