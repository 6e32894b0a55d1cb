#pragma once
// The headset's voice-changer panel: an on/off option and four voice presets. A passive view:
// the headset pushes values in and reads the switch back; no setter notifies. UI thread.

#include "platform/ui/CHorizontalLayoutUI.h"

class CMagicControlUI : public CHorizontalLayoutUI {
public:
  static constexpr int kPresets = 4;

  CMagicControlUI() = default;
  ~CMagicControlUI() override;
  static CControlUI* CreateControl();

  LPCTSTR GetClass() const override;  // "MagicControl"
  LPVOID GetInterface(LPCTSTR name) override;

  void SetDeviceKind(int kind) { deviceKind = kind; }
  int GetDeviceKind() const { return deviceKind; }
  void EnableMagicOptions(int enable);
  void SetMagicEnabled(int on);
  bool IsMagicEnabled();
  // Selects preset n (1-4) alone; any other n selects none and stores 0.
  void SelectMagicPreset(int n);
  int GetMagicPreset() const { return voicePreset; }

private:
  CControlUI* Child(CControlUI*& cache, const wchar_t* name);

  CControlUI* optionLayout = nullptr;
  CControlUI* enableOption = nullptr;
  int deviceKind = 0;
  int voicePreset = 0;
};
