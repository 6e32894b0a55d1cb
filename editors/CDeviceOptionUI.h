#pragma once
// One entry of the main window's device bar: the option that selects the device's page, the
// option that marks it for synchronised lighting, its name label, and the toolkit timers that
// open the device, present its light frames, re-read its state and query its power. UI thread.

#include "platform/ui/CHorizontalLayoutUI.h"

class CLumoraUSBDevice;
class COptionUI;

inline constexpr UINT kTimerDeviceTick = 1000;
inline constexpr UINT kTimerDeviceOpen = 1001;
inline constexpr UINT kTimerDeviceSync = 1002;
inline constexpr UINT kTimerDeviceReserved153 = 1003;
inline constexpr UINT kTimerDeviceReserved154 = 1004;
inline constexpr UINT kTimerDevicePower = 1005;

class CDeviceOptionUI : public CHorizontalLayoutUI {
public:
  static constexpr UINT kTickMs = 5;
  static constexpr UINT kOpenDelayMs = 500;
  static constexpr UINT kSyncDelayMs = 500;
  static constexpr UINT kPowerPeriodMs = 5000;
  // Ticks fall due on this grid of the clock, so the entries of all devices share one wakeup.
  static constexpr UINT kTickGridMs = 10;

  CDeviceOptionUI();
  ~CDeviceOptionUI() override;
  static CControlUI* CreateControl();

  LPCTSTR GetClass() const override;  // "DeviceOption"
  LPVOID GetInterface(LPCTSTR name) override;
  bool Activate() override;
  void SetVisible(bool visible = true) override;
  void DoEvent(TEventUI& event) override;

  void ShowSynchroOption(bool show);
  void SetSynchroSelected(bool selected);
  bool IsSynchroSelected();
  void SelectDevice(bool selected);
  bool IsDeviceSelected();
  void SetDeviceKind(int kind, int subKind);
  int GetDeviceKind() const { return m_kind; }
  int GetDeviceSubKind() const { return m_subKind; }
  void BindTab(LPCTSTR layoutName, int index);
  int GetBindTabIndex();                 // -1 when the select option is missing
  CDuiString GetBindTabLayoutName();      // empty when the select option is missing
  void SetGroup(LPCTSTR group);
  void SetDeviceName(LPCTSTR name, int index);
  CDuiString GetDeviceName() const { return m_powerPageName; }
  int GetDeviceIndex() const { return m_powerPageIndex; }
  void SetDeviceNameText(LPCTSTR text);
  void AttachDevice(CLumoraUSBDevice* device);
  CLumoraUSBDevice* GetDevice() const { return m_device; }
  void SetRepaintTarget(CControlUI* control) { m_repaintTarget = control; }
  void StartDeviceTimer();
  bool IsShown() const { return m_shown; }

  // The timer machine; DoEvent hands it every timer event's id.
  void OnDeviceTimer(UINT timerId);
  // Arms one of the entry's timers; arming a running one does not restart it. A request from
  // another thread is carried over to the window's thread by the toolkit.
  void ArmTimer(UINT timerId, UINT elapseMs);
  // The delay of the next tick armed at nowMs: one platform timer floor (10 ms) when nowMs is
  // on the grid or at most lateToleranceMs past it, else to the first grid point at least the
  // floor away. The first tick snaps to the grid; later ones keep their pace when a little late
  // and rejoin the grid when further off.
  static UINT TickDelay(ULONGLONG nowMs, UINT lateToleranceMs);
  static constexpr UINT kTickLateToleranceMs = 3;

private:
  COptionUI* SelectOption();
  COptionUI* SynchroOption();
  CControlUI* NameLabel();
  void ApplySelectImages(bool synchroSelected);
  void KillDeviceTimer(UINT timerId);
  bool IsChannelOpen() const;
  void OnOpenTimer();
  void OnTickTimer();
  void OnPowerTimer();

  CControlUI* m_repaintTarget = nullptr;
  CLumoraUSBDevice* m_device = nullptr;
  COptionUI* m_synchroOption = nullptr;
  COptionUI* m_selectOption = nullptr;
  CControlUI* m_nameLabel = nullptr;
  int m_kind = 0;
  int m_subKind = 0;
  CDuiString m_synchroSelectedIcon = L"common/device_ico/unknow_device_synchro_selected.png";
  CDuiString m_synchroNormalIcon = L"common/device_ico/unknow_device_synchro_normal.png";
  CDuiString m_selectedIcon = L"common/device_ico/unknow_device_selected.png";
  CDuiString m_normalIcon = L"common/device_ico/unknow_device_normal.png";
  CDuiString m_powerPageName;
  int m_powerPageIndex = -1;
  bool m_shown = true;
};
