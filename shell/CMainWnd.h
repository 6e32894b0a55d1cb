#pragma once
// The program's main window: built from "XML_MAIN", owner of the worker thread slots and their
// stop events. UI thread; the workers reach it only through messages.

#include "device/CDeviceHook.h"
#include "device/CJsonFile.h"
#include "device/HidInterfaceRecord.h"
#include "platform/os/Thread.h"
#include "platform/ui/CTrayIcon.h"
#include "platform/ui/WindowImplBase.h"
#include "shell/CMainPage.h"
#include "shell/LightSync.h"
#include "shell/SkinChangedObserver.h"
#include "shell/CUpdateClient.h"
#include "shell/UpdateDeviceInfo.h"
#include "shell/UpdateListWatch.h"
#include "device/CLumoraUSBDevice.h"
#include "platform/desktop/SleepSignal.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CButtonUI;
class CDeviceOptionUI;
class CMpDevicePowerUI;
class CMenuWnd;
class CLumoraMouseDevice;
class CLightControlUI;
class CDeviceProfileUI;
struct DpiFilterWrite;

// Private window messages of the main window.
inline constexpr UINT WM_TRAY_NOTIFY_MSG = 0x401;
inline constexpr UINT WM_KEY_HOOK_MSG = 0x41E;
inline constexpr UINT WM_MENU_CLICK_MSG = 0x479;
inline constexpr UINT WM_DPI_NOTE_MSG = 0x4C8;
inline constexpr UINT WM_SETTING_PROGRESS_MSG = 0xC00;
inline constexpr UINT WM_LANGUAGE_CHANGED_MSG = 0xC11;
inline constexpr UINT WM_DEVICE_ADD_MSG = 0xC12;
inline constexpr UINT WM_DEVICE_REMOVE_MSG = 0xC13;
inline constexpr UINT WM_SHOW_UPDATE_MSG = 0xC15;
inline constexpr UINT WM_CLEAR_UPDATE_BADGE_MSG = 0xC16;

// 1 while the system is awake; 0 from a suspend until the resume. UI thread.
extern int SystemAwake;

// The discovery worker (worker slot 0).
unsigned DeviceCaptureThread(void* param);
// The light-sync worker (worker slot 8).
unsigned LightSyncThread(void* param);

// Set in InitWindow; the workers send and post to it.
extern HWND MainWindowHandle;
extern int ScreenWidth;
extern int ScreenHeight;

class CMainWnd : public WindowImplBase, public SkinChangedReceiver {
public:
  static constexpr int kWorkerSlots = 20;
  static constexpr int kDeviceCaptureSlot = 0;
  static constexpr int kUpdateCheckSlot = 2;
  static constexpr int kLightSyncSlot = 8;
  static constexpr DWORD kWorkerStopWaitMs = 1000;
  static constexpr UINT kDpiTimerMs = 100;

  CMainWnd();
  ~CMainWnd() override;

  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  void HandleWindowInit();

  void ShowAndActivate();
  void ApplyWindowDpi();
  // Sets every stop event and waits for each thread while handling sent messages, which do
  // nothing meanwhile. A thread that does not end in time is reported, asked to unwind at its
  // next wait inside the layer and waited for until it has ended.
  void StopWorkerThreads();
  // Starts proc in an empty slot with that slot's parameter; false when the slot is taken, out
  // of range, has no stop event yet, or the thread does not start.
  bool StartWorkerThread(int slot, BEGINTHREADEX_PROC proc);

  // Window timers.
  static constexpr UINT kTimerApplyDpi = 1011;
  static constexpr UINT kTimerTrayMenu = 1032;
  static constexpr UINT kTimerProfileSwitch = 1055;

  // Control creation (CMainWndControls.cpp).
  CControlUI* CreateControl(LPCTSTR className) override;
  // Language and fonts (CMainWndLanguage.cpp).
  LPCTSTR QueryControlText(LPCTSTR id, LPCTSTR type) override;
  int LoadLanguageIndex();
  void ApplyLanguage(int index);
  void SaveLanguageId(int id);
  void ApplyFonts(LPCTSTR face);

  // Messages, timers, tray and menus (CMainWndMessages.cpp).
  void OnDisplayChange(WPARAM wParam, LPARAM lParam);
  void OnMenuCommand(const CDuiString& name);
  void ShowTrayMenu();
  void GetTrayMenuPosition(POINT& point, DWORD& alignment);
  void OnTrayClick();
  void SetLightControlEnabled(int enabled);
  // Passed to every mouse, mouse pad and keyboard; headsets take neither.
  void SetSoftwareLightControl(int enabled);
  void SetWindowActiveFlag(int active);
  void CloseChildWindows();
  CTrayIcon& TrayIcon() { return m_trayIcon; }
  // Desktop: the tray menu's items, in the current language, for trays that show an exported
  // menu (CMainWndMessages.cpp).
  void ExportTrayMenu();
  // Desktop: logind's suspend and resume come as WM_POWERBROADCAST (CMainWndMessages.cpp).
  void WatchSystemSleep();
  bool WatchesSystemSleep() const { return m_sleepSignal != nullptr; }
  const corvane::desktop::SleepSignal* SleepWatch() const { return m_sleepSignal.get(); }

  // Software light sync (CMainWndLightSync.cpp), on the light-sync worker. The device lists
  // change only while the workers are stopped; each step gets the state of one read.
  void RunLightSync(HANDLE stopEvent);
  bool HasSynchronisedDevice();
  void RunLightEffect(const SyncLightState& state);
  void LightEffectBreathing(const SyncLightState& state);
  void LightEffectStatic(const SyncLightState& state);
  void LightEffectBlink(const SyncLightState& state);
  void LightEffectRandomColor(const SyncLightState& state);
  void LightEffectOff();
  void BroadcastLightColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t level);
  void BroadcastLightColor(const LightSyncColor& color);
  // Only the light-sync worker steps it; tests read it once the worker has ended.
  const LightEffectState& LightEffects() const { return m_lightEffects; }

  // The background, the skin chooser and the about box (CMainWndSkin.cpp).
  // Paints "root" with the chosen colour or picture; returns 1.
  int Receive(SkinChangedParam param) override;
  // Opens the skin chooser under "skinbtn"; an open one is closed first, so there is never two.
  void ShowSkinFrame();
  void ShowAboutWnd();
  HWND AboutWindow() const { return m_aboutWnd; }
  int LightControlEnabled() const { return m_lightControlEnabled; }

  // Discovery (CMainWndDiscovery.cpp). The capture thread changes m_interfaceRows and then
  // sends its message; the UI thread reads the rows inside that send.
  bool MatchSupportedDevice(const HidInterfaceRecord& candidate);
  bool AllSupportedDevicesPresent();
  bool ClaimSupportedDevice(HidInterfaceRecord& candidate, int* row);
  // Marks a row present with a path, or free (present 0, empty path).
  void SetRowPresent(int row, const std::wstring& path);
  void SetRowAbsent(int row);
  std::vector<HidInterfaceRecord>& MutableInterfaceRows() { return m_interfaceRows; }
  void OnDeviceArrived(WPARAM row, LPARAM unused);
  void OnDeviceRemoved(WPARAM row, LPARAM unused);
  void AddMouseDevice(int row);
  void AddKeyboardDevice(int row);
  void AddMousePadDevice(int row);
  void AddHeadsetDevice(int row);
  void RemoveMouseDevice(int row);
  void RemoveKeyboardDevice(int row);
  void RemoveMousePadDevice(int row);
  void RemoveHeadsetDevice(int row);

  // Device pages and the device bar (CMainWndPages.cpp).
  void CreateDeviceOptionPages();
  void DestroyDeviceOptionPages();
  int CreateMouseOptionPage(int row, int subkind);
  int CreateKeyboardOptionPage(int row, int subkind);
  int CreateMousePadOptionPage(int row, int subkind);
  int CreateHeadsetOptionPage(int row, int subkind);
  void DestroyMouseOptionPage(int row, int subkind);
  void DestroyKeyboardOptionPage(int row, int subkind);
  void DestroyMousePadOptionPage(int row, int subkind);
  void DestroyHeadsetOptionPage(int row, int subkind);
  static int FindDeviceOptionRow(int vid, int pid, int kind, int subkind);
  static int FindSupportedDeviceRow(int vid, int pid, int kind, int subkind);
  void SelectDevice(int item, bool visible, bool select);
  void OnDeviceSelected();
  virtual void SelectPrevDevice();
  virtual void SelectNextDevice();
  void RemoveDeviceItem(int item);
  void RemoveOptionItem(int powerPosition, int item);
  bool FindFirstConnectedDevice(int* first, int* count);
  CLumoraUSBDevice* GetCurrentDevice();
  void SetSameModeAvailable(bool available);
  void AttachEventInterface(int row, int kind);
  void DetachEventInterface(int row, int kind);
  bool IsPairedInterfacePresent(int row);
  void SwitchMouseInterface(int row, int subkind = 0);
  bool IsKeySetInProgress() const { return m_keySetInProgress; }
  void LockKeySetPanel(int unlockBar, int unlockProfiles);
  const std::vector<CLumoraUSBDevice*>& Mice() const { return m_mice; }
  const std::vector<CLumoraUSBDevice*>& Keyboards() const { return m_keyboards; }
  const std::vector<CLumoraUSBDevice*>& MousePads() const { return m_mousePads; }
  const std::vector<CLumoraUSBDevice*>& Headsets() const { return m_headsets; }
  const std::vector<CMpDevicePowerUI*>& PowerIndicators() const { return m_powerIndicators; }
  // The item at a position of "device_select_layout", null when none.
  CDeviceOptionUI* DeviceItem(int position);
  int DeviceItemCount();

  // Notification dispatch (CMainWndNotify.cpp). The actions are virtual so tests can watch
  // what a notification reaches.
  void HandleClick(TNotifyUI& msg);
  void HandleMouseLeave(CControlUI* sender);
  void HandleMouseEnter(CControlUI* sender);
  void HandleItemSelect(CControlUI* sender);
  void HandleItemActivate(TNotifyUI& msg);
  void HandleSetFocus(TNotifyUI& msg);
  void HandleSelectEnd(CControlUI* sender);
  void HandleColorChanged(CControlUI* sender);
  void HandleWindowSize(CControlUI* sender);
  void HandleTextChanged(CControlUI* sender);
  // "reset_repeat_btn": the current keyboard clears its key-repeat test.
  virtual void OnResetRepeatTest();
  int SelectedKey() const { return m_selectedKey; }
  bool DisplayChanged() const { return m_displayChanged != 0; }
  void SetDisplayChanged() { m_displayChanged = 1; }

  // Device page value handlers (CMainWndValues.cpp).
  void HandleSelectChanged(CControlUI* sender);
  void HandleValueChanged(CControlUI* sender);
  void HandleMoveValueChanged(CControlUI* sender);
  void HandleKillFocus(CControlUI* sender);
  virtual void ShowColorPallet(int stage);
  // What the stage colour dialog gave: confirmed, the colour (0xAARRGGBB) and its index.
  struct ColorDialogResult {
    bool confirmed = false;
    DWORD color = 0;
    int colorIndex = -1;
  };
  // Runs the dialog modally for a stage.
  virtual ColorDialogResult RunColorDialog(int stage);
  // The writes of one stage code to the input and HID filters.
  virtual void SendDpiToFilters(int stage, const DpiFilterWrite& write);
  virtual void ApplyDpiToFilters(int stage, int code);
  virtual void ApplyDpiEnableToFilter(int value);
  virtual void ApplyMousePollingRate(int index);
  virtual void ApplyKeyButtonSelection(CControlUI* sender);
  virtual void ApplyLightButtonSelection(CControlUI* sender);

  // Lighting actions (CMainWndLight.cpp).
  virtual void OnLightModeSelected();
  virtual void OnCustomLightSelected();
  virtual void OnLightBrightnessChanged();
  virtual void OnLightSpeedChanged();
  virtual void OnLightColorChanged();
  virtual void OnRedEditKillFocus();
  virtual void OnGreenEditKillFocus();
  virtual void OnBlueEditKillFocus();
  virtual void OnColorOptionClick(int index);
  virtual void OnLightDirectionCheck(int direction);
  virtual void OnCustomColorButton(int flag);
  virtual void OnSevenColorCheck();
  virtual void OnSameModeClick();
  virtual void SelectProfileOpTab(int tab);
  virtual void SelectMouseSettingsPage(int page);

  // Key-set actions (CMainWndKeySet.cpp).
  virtual void OnKeyButtonClick(int key);
  virtual void OnDefaultButton();
  virtual void OnProfileAdd();
  virtual void OnProfileDelete();
  virtual void OnProfileExport();
  virtual void OnProfileImport();
  virtual void OnProfileCopy();
  virtual void OnProfileReset();
  virtual void OnProfileRename();
  virtual void OnProfileMenuToggle();
  // Timer 1055: the device whose list armed it loads, applies and writes the profile chosen last.
  virtual void SwitchProfile();
  // A choice in combo's profile list: arms timer 1055 for the device whose page holds combo.
  virtual void ArmProfileSwitch(CControlUI* combo);
  virtual void OnKeySetSave();
  virtual void OnKeySetDefault();
  virtual void OnKeySetCancel();
  virtual void OnKeySetProfileSave();
  virtual void OnKeyFunctionSelected();
  virtual void OnMouseKeyFunctionSelected(int index);
  virtual void OnKeyComboCheck(int index);
  virtual void OnMacroRecordStart();
  virtual void OnMacroRecordStop();
  virtual void OnMacroAdd();
  virtual void OnMacroDelete();
  virtual void OnMacroRename();
  virtual void SaveSelectedMacro();
  virtual void OnMacroCancel();
  virtual void OnMacroExport();
  virtual void OnMacroImport();
  virtual void OnMacroEventUp();
  virtual void OnMacroEventDown();
  virtual void OnMacroEventToTop();
  virtual void OnMacroEventToBottom();
  virtual void OnMacroEventDelete();
  virtual void OnMacroEventDeleteAll();
  virtual void OnMacroInsertMoveX(int left);
  virtual void OnMacroInsertMoveY(int up);
  virtual void OnMacroCycleSelected();
  virtual void OnMacroSelected();
  virtual void ShowMacroActionMenu();
  void StartMacroRecord(int delayMode, int hookMode);
  void SetMacroHook(int mode, bool on, bool keyboardHook, bool libraryHook);
  // The macro action menu's items; false for a name that is none of them.
  bool OnMacroMenuCommand(const CDuiString& name);
  // The hooks' registered messages; false for any other message.
  bool RouteMacroHookMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnHookKbMacro(WPARAM wParam, LPARAM lParam);
  void OnHookKbMacroPrevious(WPARAM wParam, LPARAM lParam);
  void OnHookKbMacroLater(WPARAM wParam, LPARAM lParam);
  void OnHookKbMacroSingle(WPARAM wParam, LPARAM lParam);
  void OnHookMsMacro(WPARAM wParam, LPARAM lParam);
  void OnHookMsMacroPrevious(WPARAM wParam, LPARAM lParam);
  void OnHookMsMacroLater(WPARAM wParam, LPARAM lParam);
  void OnHookMsMacroSingle(WPARAM wParam, LPARAM lParam);
  virtual void OnShootReset();
  virtual void OnShootImport();
  virtual void OnShootExport();
  virtual void OnShootBulletPrevNext(int next);
  virtual void OnShootGunSelected(int index);
  virtual void OnShootBulletSelected(int index);
  virtual void OnShootXCheck();
  virtual void OnShootYCheck();
  virtual void OnShootBulletSave();
  virtual void OnEqSave();
  virtual void OnEqDelete();
  virtual void OnEqEnableSelected();
  virtual void OnEqPresetSelected(int index);
  virtual void OnEqSliderChanged(int index);
  virtual void OnMagicVoiceSelected(int index);
  virtual void OnMagicVoiceEnable();
  virtual void OnHeadsetMuteCheck();
  virtual void OnMicMuteCheck();
  virtual void OnHeadsetVolumeChanged();
  virtual void OnMicVolumeChanged();
  virtual void OpenSkinFrame();

  // Update check and settings window (CMainWndUpdate.cpp). The list is rebuilt and copied under
  // one lock; both run on the UI thread.
  void BuildUpdateDeviceList();
  std::vector<UpdateDeviceInfo> TakeUpdateDeviceList();
  std::vector<UpdateDeviceInfo> UpdateDeviceList();
  void SetUpdateBadge(bool shown);
  // Centred when opened by the program, beside the settings button when by the user.
  virtual void ShowSetWnd(bool centre);
  HWND SetWndHandle() const { return m_setWnd; }
  UpdateListWatch updateListWatch;  // what the update check's copy of the list depends on

  // Key assignment on the key page and key capture (CMainWndKeySet.cpp).
  void OnHookSingleKey(WPARAM wParam, LPARAM lParam);
  // The key-assignment editor of the current device's page; null for a device without one.
  class CKeySetControlUI* CurrentKeySetControl();
  // True when key n of the list is the only one whose current record is the left button.
  static bool IsOnlyLeftButtonKey(const std::vector<KeyAssignment>& list, int n);

  static std::wstring GetDefaultDataPath();
  static std::wstring GetUserDataPath();
  // DPI for a monitor of that size: 144 past 1500 x 960, else 96.
  static int DpiForMonitor(int width, int height);

  bool IsInitDone() const { return m_initDone; }
  int Dpi() const { return m_dpi; }
  int LanguageIndex() const { return m_languageIndex; }
  HANDLE StopEvent(int slot) const;
  HANDLE WorkerThread(int slot) const;
  const std::vector<HidInterfaceRecord>& InterfaceRows() const { return m_interfaceRows; }
  int WindowInitCount() const { return m_windowInitCount; }

  DUI_DECLARE_MESSAGE_MAP()

protected:
  CDuiString GetSkinFile() override { return L"XML_MAIN"; }
  LPCTSTR GetWindowClassName() const override { return L"MainWnd"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  void OnClick(TNotifyUI& msg) override;
  LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT OnGetMinMaxInfo(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT OnLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT OnLButtonUp(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT OnMouseMove(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

private:
  void ToggleLightControl(CControlUI* button);
  CLumoraUSBDevice* CurrentDeviceOfKind(int kind);
  CLumoraMouseDevice* CurrentMouse();
  // The current device's profile panel; null without a device or panel.
  CDeviceProfileUI* CurrentProfilePanel(CLumoraUSBDevice** device = nullptr);
  // A message of ours saying a profile operation failed (text id, confirm only).
  void ShowProfileMessage(const wchar_t* textId, bool owned);
  // Writes the device's key table; a keyboard that refuses it (or whose table was never read
  // whole) is told about, the keys staying in the profile.
  void WriteKeyTableOrSay(CLumoraUSBDevice& device);
  CControlUI* FindPageControl(const std::wstring& name);
  void SelectChangedByPrefix(CControlUI* sender, const std::wstring& prefix, long n);
  void SelectChangedByName(const CDuiString& name);
  void StoreTypedDpi(CControlUI* edit, long n);
  // The current device's lighting editor; null without a device or editor.
  CLightControlUI* CurrentLightEditor(CLumoraUSBDevice** device);
  // Out of the shared effect, then stored, saved, applied and written to the device.
  void WriteLight(CLumoraUSBDevice& device, const LightSetting& setting);
  enum class ColorComponent { Red, Green, Blue };
  void OnColorEditKillFocus(ColorComponent component);
  void SetKeyPicture(CControlUI* sender, bool entered);
  // Set by a handler that ran a modal loop during the current notification.
  bool m_modalRan = false;

  // Message groups of HandleCustomMessage (CMainWndMessages.cpp).
  bool HandleAlwaysMessages(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  bool HandleAwakeMessages(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  void StartWorkers();
  void FindTitleButtons();
  void CreateStopEvents();
  void StopWorkerThread(int slot);
  void CloseStopEvents();

  int m_languageIndex = -1;
  std::array<HANDLE, kWorkerSlots> m_stopEvents{};
  std::array<HANDLE, kWorkerSlots> m_workerThreads{};
  std::array<WorkerThreadParam, kWorkerSlots> m_workerParams{};
  CJsonFile m_languageFile;
  int m_lightControlEnabled = 1;
  CControlUI* m_closeBtn = nullptr;
  CControlUI* m_maxBtn = nullptr;
  CControlUI* m_restoreBtn = nullptr;
  CControlUI* m_minBtn = nullptr;
  CControlUI* m_skinBtn = nullptr;
  CControlUI* m_gameModeBtn = nullptr;
  CControlUI* m_cloudBtn = nullptr;
  CControlUI* m_smartEyesBtn = nullptr;
  CControlUI* m_setBtn = nullptr;
  CMenuWnd* m_trayMenu = nullptr;
  CMenuWnd* m_macroActionMenu = nullptr;
  CTrayIcon m_trayIcon;
  // Desktop: the system bus's sleep signal, from window init to WM_DESTROY.
  std::unique_ptr<corvane::desktop::SleepSignal> m_sleepSignal;
  bool m_initDone = false;
  bool m_stoppingWorkers = false;  // UI thread: set while StopWorkerThreads waits
  bool m_keySetInProgress = false;
  CMainPage m_mainPage{&m_PaintManager};
  int m_selectedKey = -1;
  std::vector<CLumoraUSBDevice*> m_mousePads;
  // The keyboard and mouse hooks of key capture and macro recording.
  CDeviceHook m_deviceHook;
  std::vector<CLumoraUSBDevice*> m_mice;
  std::vector<CLumoraUSBDevice*> m_keyboards;
  std::vector<CLumoraUSBDevice*> m_headsets;
  std::vector<CMpDevicePowerUI*> m_powerIndicators;
  int m_currentOptionRow = 0;
  int m_windowInitCount = 0;
  std::vector<HidInterfaceRecord> m_interfaceRows;
  std::wstring m_profileStem;
  // The device timer 1055 switches; null while none is armed.
  CLumoraUSBDevice* m_profileSwitchDevice = nullptr;
  HWND m_setWnd = nullptr;
  std::vector<UpdateDeviceInfo> m_updateDevices;
  CCriticalSection m_updateDevicesLock;
  CUpdateClient m_updateClient;
  HWND m_aboutWnd = nullptr;
  int m_dpi = 96;
  int m_displayChanged = 0;
  int m_windowActive = 0;
  int m_windowHover = 0;
  LightEffectState m_lightEffects;

  // Discovery and pages state.
  friend unsigned DeviceCaptureThread(void* param);
  // The capture thread's loop and the two halves of a poll (CMainWndDiscovery.cpp).
  void RunDeviceCapture(HANDLE stopEvent);
  void RunEnumerationPass(HidDeviceContext& context, HWND target, HANDLE stopEvent, bool* scanFailing);
  void ProbePresentRows(HWND target, HANDLE stopEvent);
  // A copy of one working row taken under m_interfaceRowsLock; false for an index out of range.
  bool CopyInterfaceRow(int row, HidInterfaceRecord* out) const;
  int InterfaceRowCount() const;
  // Arrival and removal of a command or event row, told once for the four kinds.
  void AddDevice(int row, std::vector<CLumoraUSBDevice*>& list, bool mouse);
  void RemoveDevice(int row, std::vector<CLumoraUSBDevice*>& list, bool mouse);
  // Page build and teardown, told once for the four kinds (CMainWndPages.cpp).
  int CreateOptionPage(int row, int subkind, std::vector<CLumoraUSBDevice*>& list, bool mouse);
  void DestroyOptionPage(int row, std::vector<CLumoraUSBDevice*>& list);
  static CLumoraUSBDevice* FindListedDevice(const std::vector<CLumoraUSBDevice*>& list,
                                            const HidInterfaceRecord& record);
  int ItemPositionOf(const CLumoraUSBDevice* device);
  void ShowPowerPage(CDeviceOptionUI* item);
  void UpdateDeviceBar();
  void ForgetDevice(const CLumoraUSBDevice* device);
  void ReopenEventChannel(CLumoraUSBDevice& device, const std::wstring& path);
  // The device list of an interface row's kind (2 and 6 both mice); null for other kinds.
  std::vector<CLumoraUSBDevice*>* DeviceListOfKind(int kind);
  // Guards present and path of every row of m_interfaceRows: the capture thread writes them,
  // the UI thread reads them and frees a row whose channel it cannot open. Never held across a
  // send or a channel open. The vector itself is filled once before the thread starts.
  mutable CCriticalSection m_interfaceRowsLock;
};
