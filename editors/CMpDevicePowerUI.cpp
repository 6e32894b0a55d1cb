/*
 * Turns a raw status record into the look of a power indicator. UpdatePowerStatus copies the
 * bytes, gathers the sub-controls with FindParts and hands them to the Show helpers, which pick
 * texts and pictures from single bytes. SetDevice has to come first, because the device kind
 * decides whether the wireless logo and the phone picture are touched. Sub-controls are kept as
 * pointers after their first look-up, so they must stay alive as long as updates arrive.
 */
#include "editors/CMpDevicePowerUI.h"

#include "device/DeviceKind.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CProgressUI.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

constexpr int kMaxLevel = 100;

// Status record bytes read here.
constexpr int kLevelByte = 0;
constexpr int kChargingByte = 1;
constexpr int kWirelessByte = 3;
constexpr int kPhoneByte = 5;

struct PhoneLook {
  const wchar_t* toolTip;
  const wchar_t* image;
};

// The texts and pictures are literals, so the returned pointers stay valid after the call. Code 0,
// which a short record also yields, and codes above 3 give the no-device look.
PhoneLook PhoneLookFor(std::uint8_t phone) {
  switch (phone) {
    case 1:
      return {L"Phone_type_iphone", L"file='power/Phone_type_iphone.png'"};
    case 2:
      return {L"Phone_type_samsung", L"file='power/Phone_type_samsung.png'"};
    case 3:
      return {L"Phone_type_other", L"file='power/Phone_type_other.png'"};
    default:
      return {L"Phone_type_no_device", L"file='power/Phone_type_no_device.png'"};
  }
}

// Looks a sub-control up the first time it is needed; a miss is tried again next time.
template <typename T>
T* FindCached(CControlUI* parent, T*& cache, const wchar_t* name, const wchar_t* interfaceName) {
  if (!cache) {
    CControlUI* found = CPaintManagerUI::FindSubControlByName(parent, name);
    // A control without the asked interface counts as a miss too. The cast is unchecked, so T has
    // to match what interfaceName returns.
    cache = found ? static_cast<T*>(found->GetInterface(interfaceName)) : nullptr;
  }
  return cache;
}

}  // namespace

CMpDevicePowerUI::CMpDevicePowerUI() = default;
CMpDevicePowerUI::~CMpDevicePowerUI() = default;

CControlUI* CMpDevicePowerUI::CreateControl() { return new (std::nothrow) CMpDevicePowerUI(); }

LPCTSTR CMpDevicePowerUI::GetClass() const { return L"MpDevicePower"; }

LPVOID CMpDevicePowerUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"MpDevicePower") == 0) return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

bool CMpDevicePowerUI::Activate() {
  if (!CHorizontalLayoutUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
  return true;
}

void CMpDevicePowerUI::SetDevice(int kind, int slot) {
  m_kind = kind;
  m_slot = slot;
}

void CMpDevicePowerUI::ShowPowerLayout(BOOL show) {
  CControlUI* layout = FindCached(this, m_powerLayout, L"device_power_Layout", L"Control");
  if (layout) layout->SetVisible(show != 0);
}

void CMpDevicePowerUI::UpdatePowerStatus(const std::uint8_t* status, int length) {
  // Clearing first keeps bytes of a longer earlier record from showing through a shorter one:
  // after a record of 2 bytes, the wireless and phone bytes read 0.
  m_status.fill(0);
  // A null record or a negative length copies nothing and is shown as level 0; a length of 100 is
  // cut to 64.
  const int count = status ? std::clamp(length, 0, kStatusBytes) : 0;
  if (count > 0) std::memcpy(m_status.data(), status, static_cast<std::size_t>(count));

  Parts parts{};
  if (!FindParts(parts)) return;
  // A device that reports more than a full battery is shown full.
  ShowLevel(parts, std::min<int>(m_status[kLevelByte], kMaxLevel));
  const bool wireless = m_status[kWirelessByte] != 0;
  // For other kinds the logo keeps its visibility, though the wireless flag still steers the
  // charging picture below.
  if (m_kind == DeviceKind::kMouse) parts.wirelessLogo->SetVisible(wireless);
  ShowCharging(parts, m_status[kChargingByte], wireless);
  if (m_kind == DeviceKind::kMousePad) ShowPhone(parts, m_status[kPhoneByte]);
}

bool CMpDevicePowerUI::FindParts(Parts& parts) {
  // In this order; the first one missing ends the look-up.
  parts.valueLabel = FindCached(this, m_valueLabel, L"device_power_value", L"Control");
  if (!parts.valueLabel) return false;
  parts.wirelessLogo = FindCached(this, m_wirelessLogo, L"device_wuxian_logo", L"Control");
  if (!parts.wirelessLogo) return false;
  parts.levelBar = FindCached(this, m_levelBar, L"device_Power_progress", L"Progress");
  if (!parts.levelBar) return false;
  parts.statusPicture = FindCached(this, m_statusPicture, L"device_power_status", L"Control");
  if (!parts.statusPicture) return false;
  parts.phonePicture = FindCached(this, m_phonePicture, L"device_phone_type", L"Control");
  // Required for every device kind, so a skin without it gets no display update even for a mouse.
  return parts.phonePicture != nullptr;
}

// Level 30 sets the bar to 70 and the label to 30%. The caller's cap at 100 keeps the bar value
// from going negative.
void CMpDevicePowerUI::ShowLevel(const Parts& parts, int level) {
  // The bar shows the used part of the battery.
  parts.levelBar->SetValue(kMaxLevel - level);
  CDuiString text;
  text.Format(L"%d%s", level, L"%");
  parts.valueLabel->SetText(text);
}

void CMpDevicePowerUI::ShowCharging(const Parts& parts, std::uint8_t state, bool wireless) {
  switch (state) {
    case 0:
      parts.levelBar->SetVisible(true);
      parts.statusPicture->SetBkImage(L"file='power/powered.png'");
      return;
    case 1:
      // Wireless charging hides the bar; states 0 and 2 show it again, whatever the wireless flag
      // says.
      parts.levelBar->SetVisible(!wireless);
      parts.statusPicture->SetBkImage(wireless ? L"file='power/wuxian_powering.png'" : L"file='power/powering.png'");
      return;
    case 2:
      parts.levelBar->SetVisible(true);
      parts.statusPicture->SetBkImage(L"file='power/power.png'");
      return;
    default:
      return;  // an unknown state keeps what the last update showed
  }
}

void CMpDevicePowerUI::ShowPhone(const Parts& parts, std::uint8_t phone) {
  const PhoneLook look = PhoneLookFor(phone);
  parts.phonePicture->SetToolTip(look.toolTip);
  parts.phonePicture->SetBkImage(look.image);
}
