#pragma once
// The power indicator of one device page (wireless devices): charge value and bar, cable,
// charging or battery picture, and for a mouse pad the type of phone lying on it. UI thread.

#include "platform/os/Win32Types.h"
#include "platform/ui/CVerticalLayoutUI.h"

#include <array>
#include <cstdint>

class CMpDevicePowerUI : public CVerticalLayoutUI {
public:
  static constexpr int kStatusBytes = 64;

  CMpDevicePowerUI();
  ~CMpDevicePowerUI() override;
  static CControlUI* CreateControl();

  LPCTSTR GetClass() const override;  // "MpDevicePower"
  LPVOID GetInterface(LPCTSTR name) override;

  void SetDevice(int kind, int slot);
  int GetDeviceKind() const { return m_kind; }
  int GetDeviceSlot() const { return m_slot; }
  void ShowPowerLayout(BOOL show);
  // Copies up to 64 status bytes (the rest zero) and shows them.
  void UpdatePowerStatus(const std::uint8_t* status, int length);

private:
  int m_kind = 0;
  int m_slot = 0;
  std::array<std::uint8_t, kStatusBytes> m_status{};
  // Helpers may add the cached controls below.
};
