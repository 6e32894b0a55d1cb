#pragma once
// The keyboard (DeviceKind::kKeyboard): its page and settings panel, its opening with the key and LED
// tables and the position maps built from them, its profile operations, key texts, key table and
// macro upload, its light engine with its own effects and key-reactive lighting, its stored light
// record and its live light frames (command 0x12). UI thread, except the light loop hooks and the
// effects (its light thread) and OnDeviceKeyEvent (its sync thread).
// Lock order: positionMapLock and keyEventLock are leaves, never held together or with a base lock.

#include "device/CKeyboardProfiledata.h"
#include "device/CLumoraUSBDevice.h"
#include "device/DeviceKind.h"
#include "device/DeviceLightRecord.h"
#include "device/KeyboardLightRecord.h"
#include "device/KeyboardTables.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class COptionUI;
class CSliderUI;
class CLabelUI;
class CRichEditUI;
class CKeySetControlUI;

class CLumoraKeyboardDevice : public CLumoraUSBDevice {
public:
  static constexpr int kDeviceKind = DeviceKind::kKeyboard;
  static constexpr std::uint8_t kBuiltInModes = 25;
  // The live frame: three bytes per device LED position.
  static constexpr std::size_t kLightFrameBytes = 512;
  static constexpr std::size_t kTableBytes = 512;
  // After a live frame the keyboard did not take, or a state re-read it did not answer, neither
  // is tried again for a pause that starts here and doubles up to the longest, so a silent
  // keyboard costs the UI thread one reply time-out per pause instead of one per tick.
  static constexpr DWORD kFirstSilencePauseMs = 1000;
  static constexpr DWORD kLongestSilencePauseMs = 8000;
  static constexpr int kFnKey = 110;
  // Key events waiting for the light thread's next pass; past it the oldest press is dropped.
  static constexpr std::size_t kKeyEventQueueSize = 64;
  // Random values of the effects: a non-negative int, as rand gives.
  using RandomSource = std::function<int()>;

  CLumoraKeyboardDevice();
  ~CLumoraKeyboardDevice() override;
  LPCTSTR GetClass() const override;

  // Page build and opening.
  void InitDeviceControls() override;
  virtual void BuildDevicePanel();
  void OpenDevice() override;
  void ReadStateFromDevice() override;
  void ReadDeviceTables(int unused);
  // True once an open has read the key count and both tables whole; key-table writes wait for it.
  bool HasDeviceTables() const { return tablesRead; }
  void BuildPositionMaps(bool withLeds = true);
  void ApplyProfileState() override;
  void DropStaleMacroAssignments() override;
  void ShowFunctionPage(int pageType) override;

  // Profile operations (paths, save and index are the base's, on profileData).
  int LoadProfile() override;
  void RestoreDefaultProfile() override;
  void LoadMacroAndLightLists() override;

  // Settings panel; the caller saves the profile.
  void SetKeyboardOptions(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2);
  KeyboardSystemWords GetKeyboardOptions() const { return systemStages; }
  void SetLightSetting(std::uint32_t word0, std::uint32_t word1, std::uint32_t word2) override;
  virtual LightSetting GetLightSetting() { return GetLightState(); }
  void SetPollingRateOption(int index);
  void SetWinLock(std::uint8_t flag);
  void SetWFlag(std::uint8_t flag);
  void Set6Flag(std::uint8_t flag);
  std::uint8_t IsWinLock();
  std::uint8_t IsWFlag();
  std::uint8_t Is6Flag();
  void SetRepeatRate(int value);
  int GetRepeatRate();
  void SetRepeatDelayOption(int index);
  void ShowRepeatDelayTime(int index);
  void ClearRepeatTest();
  void SetRepeatTestTip();

  // Key assignments, their texts, the key table and the macros.
  std::vector<KeyAssignment> GetKeyAssignments() const { return keyAssignments; }
  void SetKeyAssignments(std::vector<KeyAssignment> list);
  void AssignSelectedKey(KeyAssignment assignment);
  void SelectKey(int index) override;
  void BuildKeyAssignmentText();
  void SetKeyButtonText(int index, const std::wstring& text);
  int WriteKeyTable(int block, std::vector<KeyAssignment> list) override;
  int WriteCurrentKeyTable(int block) override;
  int UploadMacros() override;
  // The text of one assignment as the page shows it; nothing for an action without a text.
  std::optional<std::wstring> AssignmentText(const KeyAction& action);
  CKeySetControlUI* GetKeySetControl() const { return keySetControl; }
  CControlUI* FindPageControl(const wchar_t* name);
  // The language text of an id, through the page's "text_test" label; the id when it is missing.
  std::wstring Translate(const wchar_t* id);

  // Light engine and light output.
  int ApplyLightSettingsFromProfile() override;
  void PresentLightFrame() override;
  int ReadCurrentProfile(int* profile, int unused);
  int WriteLightSettings(int profile, int firstByte, int, int, int) override;

  // The keyboard's own effects and key-reactive lighting.
  virtual void ResetRippleState();
  virtual void LightRippleCells();
  virtual void SpreadRipple();
  // Sync thread: queues the key's event for the light thread.
  virtual void OnDeviceKeyEvent(int position, int action);
  virtual void OnKeyEffectEvent(std::uint8_t key, int action);
  virtual void EffectWaveColumns();
  virtual void EffectWaveRows();
  virtual void EffectWaveOrdered();
  virtual void EffectSweep();
  virtual void InitColumnPhases();
  virtual void EffectTwinkleSlow();
  virtual void EffectRandomSparks();
  virtual void InitGridLevels();
  virtual void EffectTwinkleFast();
  virtual void SelectCustomColorGroup(int group);
  virtual void LoadCustomColorGroup();
  virtual void FillFrameColor(std::uint8_t flag);
  virtual void EffectCustomColors();
  virtual std::uint8_t MapOrderToLed(std::uint8_t led);
  virtual void EffectRings();
  virtual void EffectWaveColumnsSmooth();
  virtual void SeedRippleLeft();
  virtual void EffectEdgeRipple();
  virtual void SeedRippleAtKey(int key, int action);
  virtual void EffectRipple();
  virtual void EffectScanBars();
  virtual void StartKeyGlow(int key, int action);
  virtual void EffectKeyGlow();
  virtual void StartKeySplash(int key, int action);
  virtual bool IsNeighbourHeld(int column, int row, int key);
  virtual void InitHueOffsets();
  virtual void EffectSpectrumPerKey();
  virtual void SeedRippleCentre();
  virtual void EffectCentreRipple();
  virtual void EffectRandomPattern();
  virtual void PaintCustomKey(int index);

  // Takes the key events queued since the last call: the current effect takes them up when the
  // mode reacts to keys and the light loop is not standing still; otherwise they are dropped,
  // but for the ups of keys the effect holds pressed.
  // The light thread, at the start of every pass.
  void TakeKeyEvents();
  std::size_t PendingKeyEvents();
  std::uint64_t DroppedKeyEvents() const { return droppedKeyEvents.load(); }
  static bool IsKeyReactiveMode(std::uint8_t mode);
  void SetRandomSource(RandomSource source) { random = std::move(source); }

  LightRecord GetLightRecord() const { return lightRecord.Get(); }
  KeyboardLightRecord GetStoredLightRecord() const { return storedLightRecord; }
  CKeyboardProfiledata& ProfileData() { return profileData; }
  // Copies of the maps, taken under their lock.
  std::map<int, int> GetKeyPositionMap() const;
  std::map<int, int> GetLedPositionMap() const;

  // The live frame of the current LED frame: the bytes and the length sent.
  std::size_t BuildLightFrame(std::uint8_t (&buffer)[kLightFrameBytes]) const;

protected:
  LightLoopSelection GetLightLoopSelection() override;
  bool IsBuiltInLightMode(std::uint8_t mode) const override;
  void RunLightMode(std::uint8_t mode) override;
  const wchar_t* LightThreadExitText() const override;
  void BeginLightPass() override { TakeKeyEvents(); }
  CBasicProfiledata* ProfileStore() override { return &profileData; }
  void ResetLightLevels() override;
  UINT GetSyncTimerDelay() const override { return 100; }
  void OnEventUsage(std::uint16_t usage) override;

  GuardedLightRecord lightRecord;
  KeyboardLightRecord storedLightRecord{};
  std::uint8_t deviceKeyTable[kTableBytes] = {};
  std::uint8_t deviceLedTable[kTableBytes] = {};
  std::vector<KeyAssignment> keyAssignments;
  KeyboardSystemWords systemStages{};
  CKeyboardProfiledata profileData;
  // Editors not built yet on this page stay null and are skipped.
  CKeySetControlUI* keySetControl = nullptr;
  CControlUI* macroControl = nullptr;

  // Effect state: the light thread's, or the UI thread's while none runs.
  std::array<std::array<std::uint8_t, kGridColumns>, 4> ripplePlanes{};
  std::uint8_t patternPhase = 0;
  std::array<std::uint8_t, kKeyboardKeyCount> keyStates{};
  std::array<std::uint8_t, kKeyboardKeyCount> keyPressed{};
  std::array<std::uint8_t, kKeyboardKeyCount> twinklePhases{};
  // Mode 8's colours: written on the UI thread, read by the light thread, which only lays the
  // brightness over them; a painted key is never lost to a frame step in between.
  std::array<std::atomic<std::uint32_t>, kKeyboardKeyCount> customColours{};

private:
  enum class ClearTest { No, Yes };
  struct PendingKeyEvent {
    std::uint8_t key;
    std::uint8_t action;
  };

  void TakeLightState(const LightSetting& state);
  bool InSilencePause() const;
  // An answer ends the pauses; none starts the next, twice as long as the last.
  void NoteAnswer(bool answered);
  void SwapInPositionMaps(std::map<int, int> keys, std::map<int, int> leds);
  std::map<int, int> KeyPositionsOf(std::size_t n) const;
  std::map<int, int> LedPositionsOf(const std::map<int, int>& keys, std::size_t n) const;
  // Drops the oldest queued press to make room: its down, and its up when queued or yet to come.
  bool DropOldestPress();
  void ClearKeyEvents();
  void ApplyPageState(ClearTest clear);
  void CollectKeyButtons(CContainerUI& panel);
  void BindProfileList();
  void BindKeySetControl();
  // The mode's set-up after a reset; mode 8's colours are loaded on the UI thread instead.
  void SetUpMode(std::uint8_t mode);
  int RandomBelow(int bound);
  std::uint32_t LedColour(int led, const LightSetting& s) const;
  void SetLed(int led, std::uint32_t colour, std::uint8_t alpha);
  void FadeAndShow(int led, const LightSetting& s);
  void SetPlaneBit(std::size_t column, int row);
  std::uint8_t PlaneBits(std::size_t column) const;
  COptionUI* FindOption(const wchar_t* name);
  void SelectOptionGroup(const wchar_t* prefix, int index);
  // Mode 8's colours into the group the lighting editor shows, and the profile file saved.
  void SaveCustomColours();
  // What the re-read puts into the profile element.
  struct ReadMembers {
    Json::Value stages;
    Json::Value light;
  };
  ReadMembers ReadMembersOfProfile() const;
  // The profile file after a re-read; written only when the element or file changed since.
  void SaveReadState(const ReadMembers& before);

  mutable CCriticalSection positionMapLock;  // keyPositionMap and ledPositionMap
  // Set by an open that read the key count and both tables; the count they were read with is
  // the one every key-table write sends. UI thread.
  bool tablesRead = false;
  std::size_t tablePositions = 0;
  // The pause after the keyboard did not answer: no live frame and no re-read before its end;
  // the next pause's length. UI thread.
  std::uint64_t silenceUntilMs = 0;
  DWORD nextSilencePauseMs = kFirstSilencePauseMs;
  CCriticalSection keyEventLock;
  std::array<PendingKeyEvent, kKeyEventQueueSize> keyEvents{};  // guarded by keyEventLock
  std::size_t keyEventCount = 0;                                // guarded by keyEventLock
  // Ups that found the queue full of ups (none of them droppable), taken after the queue; and
  // keys whose down was dropped, so their next up goes too. Guarded by keyEventLock.
  std::bitset<kKeyboardKeyCount> overflowReleases;
  std::bitset<kKeyboardKeyCount> droppedPresses;
  std::atomic<std::uint64_t> droppedKeyEvents{0};
  RandomSource random;
  COptionUI* winLockOption = nullptr;
  COptionUI* wFlagOption = nullptr;
  COptionUI* sixKeyOption = nullptr;
  CSliderUI* repeatRateSlider = nullptr;
  CLabelUI* repeatDelayLabel = nullptr;
  CRichEditUI* repeatTestEdit = nullptr;
  CControlUI* textLabel = nullptr;
  // What the re-read last wrote, and where.
  Json::Value reReadSaved;
  std::wstring reReadSavedPath;
};
