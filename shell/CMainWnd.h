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
#include "device/CLumoraUSBDevice.h"

#include <array>
#include <string>
#include <vector>

class CButtonUI;
class CDeviceOptionUI;
class CMpDevicePowerUI;
class CMenuWnd;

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

// Set in InitWindow; the workers send and post to it.
extern HWND MainWindowHandle;
extern int ScreenWidth;
extern int ScreenHeight;

class CMainWnd : public WindowImplBase {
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
  // The light-sync and device light hand-over; the light-sync issue fills these in.
  void SetSoftwareLightControl(int enabled);
  void SetWindowActiveFlag(int active);
  void CloseChildWindows();
  CTrayIcon& TrayIcon() { return m_trayIcon; }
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
  void SelectPrevDevice();
  void SelectNextDevice();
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

  // Key assignment on the key page and key capture (CMainWndKeySet.cpp).
  // The key-set rows of the notification dispatch; true when msg was one of them.
  bool RouteKeySetNotify(TNotifyUI& msg);
  void OnKeyButtonClick(int n);
  void OnKeyFunctionSelected();
  void OnMacroCycleSelected();
  void OnKeySetSave();
  void OnKeyComboCheck(int n);
  void OnKeySetDefault();
  void OnKeySetCancel();
  void OnKeySetProfileSave();
  void OnMouseKeyFunctionSelected();
  void OnHookSingleKey(WPARAM wParam, LPARAM lParam);
  // The key-assignment editor of the current device's page; null for a device without one.
  class CKeySetControlUI* CurrentKeySetControl();
  // True when key n of the list is the only one whose current record is the left button.
  static bool IsOnlyLeftButtonKey(const std::vector<KeyAssignment>& list, int n);
  int SelectedKey() const { return m_selectedKey; }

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
  HWND m_setWnd = nullptr;
  HWND m_aboutWnd = nullptr;
  int m_dpi = 96;
  int m_displayChanged = 0;
  int m_windowActive = 0;
  int m_windowHover = 0;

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
