#pragma once
// The headset's equaliser and microphone panel: thirteen equaliser presets, ten band sliders,
// the named custom equalisers and the microphone and monitoring switches and levels. A passive
// view: the headset pushes values in and reads the user's changes back; no setter notifies.
// UI thread.

#include "platform/ui/CDuiString.h"
#include "platform/ui/CHorizontalLayoutUI.h"

class CControlUI;

class CVoice6533ControlUI : public CHorizontalLayoutUI {
public:
  static constexpr int kEqPresets = 13;
  static constexpr int kEqBands = 10;
  static constexpr int kRowHeight = 30;

  CVoice6533ControlUI() = default;
  ~CVoice6533ControlUI() override;
  static CControlUI* CreateControl();

  LPCTSTR GetClass() const override;  // "Voice6533Control"
  LPVOID GetInterface(LPCTSTR name) override;

  void SetDeviceKind(int kind) { deviceKind = kind; }
  int GetDeviceKind() const { return deviceKind; }
  void EnableCustomEqLayout(int enable);
  // Selects preset n (1-13) alone; any other n selects none and stores 0.
  void SelectEqPreset(int n);
  int GetEqPreset() const { return eqPreset; }
  void SetEqBandValue(int band, int value);
  int GetEqBandValue(int band);  // -1 when the band's slider is missing
  void SetMicInEnabled(int on);
  void SetMicMonitorEnabled(int on);
  void SetMicInLevel(int value);
  int GetMicInLevel();  // -1 when the slider is missing
  void SetMicMonitorLevel(int value);
  int GetMicMonitorLevel();  // -1 when the slider is missing
  void SetCustomEqName(const CDuiString& text);
  CDuiString GetCustomEqName();
  void AddCustomEqName(const CDuiString& name);
  int GetSelectedCustomEq();  // -1 when none or the list is missing
  int GetCustomEqCount();
  // Selects item n (-1 none) and empties the name edit.
  void SelectCustomEq(int n);
  void RemoveCustomEqAt(int n);
  void RemoveAllCustomEq();
  CDuiString GetCustomEqNameAt(int n);

private:
  CControlUI* Child(CControlUI*& cache, const wchar_t* name);
  class CComboUI* NameList();

  CControlUI* customLayout = nullptr;
  CControlUI* bandSlider = nullptr;
  CControlUI* monitorSlider = nullptr;
  CControlUI* micSlider = nullptr;
  CControlUI* micOption = nullptr;
  CControlUI* monitorOption = nullptr;
  CControlUI* nameEdit = nullptr;
  CControlUI* nameList = nullptr;
  int deviceKind = 0;
  int eqPreset = 0;
};
