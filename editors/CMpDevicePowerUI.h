#pragma once
// The power indicator of one device page (wireless devices): charge value and bar, cable,
// charging or battery picture, and for a mouse pad the type of phone lying on it. It draws
// nothing itself: it sets the sub-controls its skin file provides. UI thread.

#include "platform/os/Win32Types.h"
#include "platform/ui/CHorizontalLayoutUI.h"

#include <array>
#include <cstdint>

class CProgressUI;

class CMpDevicePowerUI : public CHorizontalLayoutUI {
public:
  static constexpr int kStatusBytes = 64;

  CMpDevicePowerUI();
  ~CMpDevicePowerUI() override;
  static CControlUI* CreateControl();

  LPCTSTR GetClass() const override;  // "MpDevicePower"
  LPVOID GetInterface(LPCTSTR name) override;
  // The base activation; when it succeeds, "selectchanged" from this control.
  bool Activate() override;

  void SetDevice(int kind, int slot);
  int GetDeviceKind() const { return m_kind; }
  int GetDeviceSlot() const { return m_slot; }
  void ShowPowerLayout(BOOL show);
  // Copies up to 64 status bytes (the rest zero) and shows them.
  void UpdatePowerStatus(const std::uint8_t* status, int length);

private:
  struct Parts {
    CControlUI* valueLabel;
    CControlUI* wirelessLogo;
    CProgressUI* levelBar;
    CControlUI* statusPicture;
    CControlUI* phonePicture;
  };
  // All five sub-controls, or false when one is missing.
  bool FindParts(Parts& parts);
  void ShowLevel(const Parts& parts, int level);
  void ShowCharging(const Parts& parts, std::uint8_t state, bool wireless);
  void ShowPhone(const Parts& parts, std::uint8_t phone);

  int m_kind = 0;
  int m_slot = 0;
  std::array<std::uint8_t, kStatusBytes> m_status{};
  CControlUI* m_powerLayout = nullptr;
  CControlUI* m_valueLabel = nullptr;
  CControlUI* m_wirelessLogo = nullptr;
  CControlUI* m_statusPicture = nullptr;
  CProgressUI* m_levelBar = nullptr;
  CControlUI* m_phonePicture = nullptr;
};
