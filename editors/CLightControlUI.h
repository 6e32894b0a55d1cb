#pragma once
// The lighting editor of a device page ("LightControlItem"): mode, brightness, speed, colour,
// seven-colour flag, direction, the keyboard's custom colour group and the same-mode button. It
// shows what the device gives it and enables its groups for the device kind and mode; it holds
// no device state. UI thread.

#include "device/ProfileRecords.h"
#include "platform/ui/CHorizontalLayoutUI.h"

#include <array>
#include <cstdint>
#include <vector>

class CComboUI;
class COptionUI;
class CSliderUI;
class CColorPaletteUI;

// The modes a device offers: one name (a text id) and one show flag per mode number.
struct LightModeList {
  std::vector<CDuiString> names;
  std::vector<std::int32_t> showFlags;
  std::int32_t maxBrightness = 4;
  std::int32_t maxSpeed = 4;
};

class CLightControlUI : public CHorizontalLayoutUI {
public:
  static constexpr int kModeRowHeight = 30;
  static constexpr DWORD kOpaque = 0xFF000000u;

  static CControlUI* CreateControl();
  LPCTSTR GetClass() const override;  // "LightControl"
  LPVOID GetInterface(LPCTSTR name) override;

  // Also gives the direction options a group of this editor's own: every page's editor
  // lives in the one window, and a shared group would let one page unselect another's.
  void SetDeviceKind(std::int32_t kind);
  std::int32_t GetDeviceKind() const { return m_deviceKind; }
  void SetModes(LightModeList modes);
  void SetLightData(LightParams params);
  void SelectMode(int mode);
  int GetModeIndex();
  void SelectCustomMode(int row);
  int GetCustomModeIndex();
  void SetBrightness(int value);
  int GetBrightness();
  void SetSpeed(int value);
  int GetSpeed();
  void SetRedText(const CDuiString& text);
  CDuiString GetRedText();
  void SetGreenText(const CDuiString& text);
  CDuiString GetGreenText();
  void SetBlueText(const CDuiString& text);
  CDuiString GetBlueText();
  void SetColor(DWORD argb);
  DWORD GetColor();
  void SetColorButton(DWORD argb);
  DWORD GetColorOptionColor(int n);
  // The only setter that notifies: "deng_7color_check" reports its change.
  void SetSevenColor(int flag);
  int IsSevenColor();
  void SetDirection(int direction);
  void SetSameModeAvailable(bool available);
  bool IsSameModeAvailable() const { return m_sameModeAvailable; }
  void ShowSameMode(bool show);
  void UpdateLayout(std::int32_t kind, int mode);

  static DWORD ArgbOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

private:
  CControlUI* Child(CControlUI*& cache, const wchar_t* name);
  CComboUI* ModeCombo();
  CComboUI* CustomCombo();
  CSliderUI* Slider(CControlUI*& cache, const wchar_t* name);
  COptionUI* Option(CControlUI*& cache, const wchar_t* name);
  CColorPaletteUI* Palette();
  void SetGroupEnabled(const wchar_t* name, bool enabled);
  void SetGroupVisible(const wchar_t* name, bool visible);

  std::int32_t m_deviceKind = 0;
  bool m_sameModeAvailable = false;
  CControlUI* m_modeCombo = nullptr;
  CControlUI* m_customCombo = nullptr;
  CControlUI* m_brightness = nullptr;
  CControlUI* m_speed = nullptr;
  CControlUI* m_palette = nullptr;
  CControlUI* m_colorButton = nullptr;
  CControlUI* m_red = nullptr;
  CControlUI* m_green = nullptr;
  CControlUI* m_blue = nullptr;
  CControlUI* m_sevenColor = nullptr;
  CControlUI* m_left = nullptr;
  CControlUI* m_right = nullptr;
  CControlUI* m_sameMode = nullptr;
};
