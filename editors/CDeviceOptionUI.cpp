#include "editors/CDeviceOptionUI.h"

#include "device/CLumoraUSBDevice.h"
#include "device/DeviceKind.h"
#include "platform/os/Clock.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/UIDefs.h"

#include <cwchar>
#include <new>

namespace {

// The four icons of a device kind, spelled out whole so that the skin check sees every file.
struct IconSet {
  const wchar_t* normal;
  const wchar_t* selected;
  const wchar_t* synchroNormal;
  const wchar_t* synchroSelected;
  const wchar_t* toolTip;
};

constexpr IconSet kKeyboardIcons{
    L"common/device_ico/kb_device_normal.png",
    L"common/device_ico/kb_device_selected.png",
    L"common/device_ico/kb_device_synchro_normal.png",
    L"common/device_ico/kb_device_synchro_selected.png",
    L"kb_device_name_text"};
constexpr IconSet kMouseIcons{
    L"common/device_ico/ms_device_normal.png",
    L"common/device_ico/ms_device_selected.png",
    L"common/device_ico/ms_device_synchro_normal.png",
    L"common/device_ico/ms_device_synchro_selected.png",
    L"ms_device_name_text"};
constexpr IconSet kHardPadIcons{
    L"common/device_ico/hard_mp_device_normal.png",
    L"common/device_ico/hard_mp_device_selected.png",
    L"common/device_ico/hard_mp_device_synchro_normal.png",
    L"common/device_ico/hard_mp_device_synchro_selected.png",
    L"hard_mp_device_name_text"};
constexpr IconSet kSoftPadIcons{
    L"common/device_ico/soft_mp_device_normal.png",
    L"common/device_ico/soft_mp_device_selected.png",
    L"common/device_ico/soft_mp_device_synchro_normal.png",
    L"common/device_ico/soft_mp_device_synchro_selected.png",
    L"soft_mp_device_name_text"};
constexpr IconSet kHeadsetIcons{
    L"common/device_ico/hd_device_normal.png",
    L"common/device_ico/hd_device_selected.png",
    L"common/device_ico/hd_device_synchro_normal.png",
    L"common/device_ico/hd_device_synchro_selected.png",
    L"hd_device_name_text"};
constexpr IconSet kHubIcons{
    L"common/device_ico/hub_device_normal.png",
    L"common/device_ico/hub_device_selected.png",
    L"common/device_ico/hub_device_synchro_normal.png",
    L"common/device_ico/hub_device_synchro_selected.png",
    L"hub_device_name_text"};
constexpr IconSet kUnknownIcons{
    L"common/device_ico/unknow_device_normal.png",
    L"common/device_ico/unknow_device_selected.png",
    L"common/device_ico/unknow_device_synchro_normal.png",
    L"common/device_ico/unknow_device_synchro_selected.png",
    L"unknow_device_name_text"};

// The icons and tooltip text id of a device kind; nothing for a mouse pad of unknown sub-kind,
// which keeps the icons it has.
const IconSet* IconSetFor(int kind, int subKind) {
  switch (kind) {
    case DeviceKind::kKeyboard:
      return &kKeyboardIcons;
    case DeviceKind::kMouse:
      return &kMouseIcons;
    case DeviceKind::kMousePad:
      if (subKind == 0) return &kHardPadIcons;
      if (subKind == 1) return &kSoftPadIcons;
      return nullptr;
    case DeviceKind::kHeadsetEditor:
    case DeviceKind::kHeadset:
      return &kHeadsetIcons;
    case DeviceKind::kHub:
      return &kHubIcons;
    default:
      return &kUnknownIcons;
  }
}

COptionUI* FindOption(CControlUI* parent, const wchar_t* name) {
  CControlUI* found = CPaintManagerUI::FindSubControlByName(parent, name);
  return found ? static_cast<COptionUI*>(found->GetInterface(L"Option")) : nullptr;
}

}  // namespace

CDeviceOptionUI::CDeviceOptionUI() = default;
CDeviceOptionUI::~CDeviceOptionUI() = default;

CControlUI* CDeviceOptionUI::CreateControl() { return new (std::nothrow) CDeviceOptionUI(); }

LPCTSTR CDeviceOptionUI::GetClass() const { return L"DeviceOption"; }

LPVOID CDeviceOptionUI::GetInterface(LPCTSTR name) {
  if (name && std::wcscmp(name, L"DeviceOption") == 0) return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

bool CDeviceOptionUI::Activate() {
  if (!CHorizontalLayoutUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
  return true;
}

void CDeviceOptionUI::SetVisible(bool visible) {
  m_shown = visible;
  CHorizontalLayoutUI::SetVisible(visible);
}

void CDeviceOptionUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_TIMER) OnDeviceTimer(static_cast<UINT>(event.wParam));
  // A click on the entry's name selects the device, as one on its icon does (the name label takes
  // no mouse input, so the click comes to the entry itself).
  if (event.Type == UIEVENT_BUTTONUP && IsEnabled() && RectContains(GetPos(), event.ptMouse)) {
    if (COptionUI* select = SelectOption()) select->Activate();
  }
  CHorizontalLayoutUI::DoEvent(event);
}

void CDeviceOptionUI::ShowSynchroOption(bool show) {
  if (COptionUI* synchro = SynchroOption()) synchro->SetVisible(show);
  ApplySelectImages(IsSynchroSelected());
}

void CDeviceOptionUI::SetSynchroSelected(bool selected) {
  COptionUI* synchro = SynchroOption();
  if (!synchro) return;
  synchro->Selected(selected, true);
  ApplySelectImages(selected);
}

bool CDeviceOptionUI::IsSynchroSelected() {
  COptionUI* synchro = SynchroOption();
  return synchro && synchro->IsSelected();
}

void CDeviceOptionUI::SelectDevice(bool selected) {
  if (COptionUI* select = SelectOption()) select->Selected(selected, true);
}

bool CDeviceOptionUI::IsDeviceSelected() {
  COptionUI* select = SelectOption();
  return select && select->IsSelected();
}

void CDeviceOptionUI::SetDeviceKind(int kind, int subKind) {
  m_kind = kind;
  m_subKind = subKind;
  const IconSet* set = IconSetFor(kind, subKind);
  if (!set) return;
  m_normalIcon = set->normal;
  m_selectedIcon = set->selected;
  m_synchroNormalIcon = set->synchroNormal;
  m_synchroSelectedIcon = set->synchroSelected;
  COptionUI* select = SelectOption();
  if (!select) return;
  select->SetNormalImage(m_normalIcon);
  select->SetSelectedImage(m_selectedIcon);
  select->SetDisabledImage(m_normalIcon);
  // The tooltip is a text id, shown in the current language.
  select->SetResourceText(true);
  select->SetToolTip(set->toolTip);
}

void CDeviceOptionUI::BindTab(LPCTSTR layoutName, int index) {
  COptionUI* select = SelectOption();
  if (!select) return;
  select->BindTabLayoutName(layoutName);
  select->BindTabIndex(index);
}

int CDeviceOptionUI::GetBindTabIndex() {
  COptionUI* select = SelectOption();
  return select ? select->GetBindTabLayoutIndex() : -1;
}

CDuiString CDeviceOptionUI::GetBindTabLayoutName() {
  COptionUI* select = SelectOption();
  return select ? select->GetBindTabLayoutName() : CDuiString();
}

void CDeviceOptionUI::SetGroup(LPCTSTR group) {
  if (COptionUI* select = SelectOption()) select->SetGroup(group);
}

void CDeviceOptionUI::SetDeviceName(LPCTSTR name, int index) {
  if (!name) return;
  m_powerPageName = name;
  if (index >= 0) m_powerPageIndex = index;
}

void CDeviceOptionUI::SetDeviceNameText(LPCTSTR text) {
  if (CControlUI* label = NameLabel()) label->SetText(text);
}

void CDeviceOptionUI::AttachDevice(CLumoraUSBDevice* device) {
  // A device left behind must not keep arming this entry's timers for the new one.
  if (m_device && m_device != device && m_device->GetDeviceOptionItem() == this) m_device->SetDeviceOptionItem(nullptr);
  m_device = device;
  if (m_device) m_device->SetDeviceOptionItem(this);
}

void CDeviceOptionUI::StartDeviceTimer() { ArmTimer(kTimerDeviceOpen, kOpenDelayMs); }

void CDeviceOptionUI::ArmTimer(UINT timerId, UINT elapseMs) {
  if (m_pManager) m_pManager->SetTimer(this, timerId, elapseMs);
}

UINT CDeviceOptionUI::TickDelay(ULONGLONG nowMs, UINT lateToleranceMs) {
  // The tick asks for 5 ms; the platform gives no timer under 10 ms, the grid's period.
  static_assert(kTickMs <= kTickGridMs);
  const auto phase = static_cast<UINT>(nowMs % kTickGridMs);
  return phase <= lateToleranceMs ? kTickGridMs : 2 * kTickGridMs - phase;
}

void CDeviceOptionUI::KillDeviceTimer(UINT timerId) {
  if (m_pManager) m_pManager->KillTimer(this, timerId);
}

bool CDeviceOptionUI::IsChannelOpen() const { return m_device && m_device->IsCommandChannelOpen(); }

// Every timer is a one-shot: its handler kills it first and arms it again when wanted.
void CDeviceOptionUI::OnDeviceTimer(UINT timerId) {
  switch (timerId) {
    case kTimerDeviceOpen:
      OnOpenTimer();
      return;
    case kTimerDeviceTick:
      OnTickTimer();
      return;
    case kTimerDeviceSync:
      KillDeviceTimer(kTimerDeviceSync);
      if (m_device) m_device->ReadStateFromDevice();
      return;
    case kTimerDeviceReserved153:
      KillDeviceTimer(kTimerDeviceReserved153);
      if (m_device) m_device->Reserved153();
      return;
    case kTimerDeviceReserved154:
      KillDeviceTimer(kTimerDeviceReserved154);
      if (m_device) m_device->Reserved154();
      return;
    case kTimerDevicePower:
      OnPowerTimer();
      return;
    default:
      return;
  }
}

void CDeviceOptionUI::OnOpenTimer() {
  KillDeviceTimer(kTimerDeviceOpen);
  if (!m_device) return;
  m_device->OpenDevice();
  // The first tick runs even when the channel did not open: it presents one frame.
  ArmTimer(kTimerDeviceTick, TickDelay(GetTickCount64(), 0));
  if (m_device->GetPowerValue() != 0 && IsChannelOpen()) ArmTimer(kTimerDevicePower, kPowerPeriodMs);
}

void CDeviceOptionUI::OnTickTimer() {
  KillDeviceTimer(kTimerDeviceTick);
  if (!m_device) return;
  // A pending re-read keeps its schedule, so it follows the frames instead of starving.
  ArmTimer(kTimerDeviceSync, kSyncDelayMs);
  COptionUI* select = SelectOption();
  m_device->PresentLightFrame();
  // Only a frame that changed is painted again: most ticks show the same lights. A change is
  // taken only when it can be shown, so one made while the entry was unselected or the window
  // inactive still repaints the panel once it is shown.
  const bool shown = m_repaintTarget && select && select->IsSelected() && m_device->IsWindowActive();
  if (shown && m_device->TakeFrameChange()) m_repaintTarget->Invalidate();
  if (IsChannelOpen()) ArmTimer(kTimerDeviceTick, TickDelay(GetTickCount64(), kTickLateToleranceMs));
}

void CDeviceOptionUI::OnPowerTimer() {
  KillDeviceTimer(kTimerDevicePower);
  if (!m_device) return;
  m_device->QueryPowerStatus();
  if (m_device->GetPowerValue() != 0 && IsChannelOpen()) ArmTimer(kTimerDevicePower, kPowerPeriodMs);
}

COptionUI* CDeviceOptionUI::SelectOption() {
  if (!m_selectOption) m_selectOption = FindOption(this, L"device_select");
  return m_selectOption;
}

COptionUI* CDeviceOptionUI::SynchroOption() {
  if (!m_synchroOption) m_synchroOption = FindOption(this, L"synchro_device_select");
  return m_synchroOption;
}

CControlUI* CDeviceOptionUI::NameLabel() {
  if (!m_nameLabel) m_nameLabel = CPaintManagerUI::FindSubControlByName(this, L"device_select_name");
  return m_nameLabel;
}

void CDeviceOptionUI::ApplySelectImages(bool synchroSelected) {
  COptionUI* select = SelectOption();
  if (!select) return;
  select->SetNormalImage(synchroSelected ? m_synchroNormalIcon : m_normalIcon);
  select->SetSelectedImage(synchroSelected ? m_synchroSelectedIcon : m_selectedIcon);
}
