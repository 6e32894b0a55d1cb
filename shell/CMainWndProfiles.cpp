// The main window's profile actions: the panel's whole-file operations with the dialogs and
// questions around them, and the switch that makes the device follow the chosen profile.

#include "shell/CMainWnd.h"

#include "device/CLumoraMouseDevice.h"
#include "device/CLumoraUSBDevice.h"
#include "device/DeviceKind.h"
#include "editors/CDeviceOptionUI.h"
#include "editors/CDeviceProfileUI.h"
#include "editors/CKeySetControlUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/os/WindowTimers.h"
#include "platform/ui/CResourceManager.h"
#include "shell/CMsgWnd.h"
#include "shell/FileDialogs.h"

#include <string>

namespace {

constexpr UINT kProfileSwitchDelayMs = 400;

// Pairs of name and pattern, each ending in a zero, the list ending in an empty name.
constexpr wchar_t kProfileFilter[] = L"Profile Files(*.json)\0*.json;\0";

const wchar_t* const kNotWrittenText = L"message_text_profile_not_written";
const wchar_t* const kNotImportedText = L"message_text_profile_not_imported";
const wchar_t* const kNotExportedText = L"message_text_profile_not_exported";
const wchar_t* const kFileKeptText = L"message_text_profile_file_kept";
const wchar_t* const kKeysNotWrittenText = L"message_text_keys_not_written";

// text with its one integer conversion replaced by value; every other character stays as it is,
// so a translation never acts as a format.
std::wstring WithCount(std::wstring text, int value) {
  const std::size_t at = text.find(L"%d");
  if (at != std::wstring::npos) text.replace(at, 2, std::to_wstring(value));
  return text;
}

CDeviceProfileUI* ProfilePanelOf(CLumoraUSBDevice* device) {
  CControlUI* found = device != nullptr ? CPaintManagerUI::FindSubControlByName(device, L"DeviceProfileItem") : nullptr;
  return found != nullptr ? static_cast<CDeviceProfileUI*>(found->GetInterface(L"DeviceProfile")) : nullptr;
}

}  // namespace

CDeviceProfileUI* CMainWnd::CurrentProfilePanel(CLumoraUSBDevice** device) {
  CLumoraUSBDevice* current = GetCurrentDevice();
  if (device != nullptr) *device = current;
  return ProfilePanelOf(current);
}

void CMainWnd::ShowProfileMessage(const wchar_t* textId, bool owned) {
  (void)ShowMessageBox(owned ? GetHWND() : nullptr, L"", textId, Dpi(), true, 0);
}

void CMainWnd::WriteKeyTableOrSay(CLumoraUSBDevice& device) {
  const int written = device.WriteCurrentKeyTable(0);
  // Only the keyboard answers for its table; the others have none or say so when opened.
  if (device.GetDeviceType() == DeviceKind::kKeyboard && written != 1) ShowProfileMessage(kKeysNotWrittenText, true);
}

void CMainWnd::OnProfileAdd() {
  if (CDeviceProfileUI* panel = CurrentProfilePanel()) {
    if (!panel->AddProfile()) ShowProfileMessage(kNotWrittenText, true);
  }
}

void CMainWnd::OnProfileCopy() {
  if (CDeviceProfileUI* panel = CurrentProfilePanel()) {
    if (!panel->CopyProfile()) ShowProfileMessage(kNotWrittenText, true);
  }
}

void CMainWnd::OnProfileDelete() {
  if (CDeviceProfileUI* panel = CurrentProfilePanel()) {
    const int deleted = panel->DeleteProfile();
    if (deleted == -1) ShowProfileMessage(kNotWrittenText, true);
    else if (deleted < 0) ShowProfileMessage(kFileKeptText, true);
  }
}

void CMainWnd::OnProfileImport() {
  CDeviceProfileUI* panel = CurrentProfilePanel();
  if (panel == nullptr || panel->GetSelectedIndex() < 0) return;
  std::wstring path;
  if (ShowOpenFileDialog(kProfileFilter, GetHWND(), path) == 0 || path.empty()) return;
  const int imported = panel->ImportProfile(path.c_str());
  if (imported == 0) ShowProfileMessage(kNotImportedText, true);
  else if (imported < 0) ShowProfileMessage(kNotWrittenText, true);
}

void CMainWnd::OnProfileExport() {
  CDeviceProfileUI* panel = CurrentProfilePanel();
  if (panel == nullptr || panel->GetSelectedIndex() < 0) return;
  std::wstring path;
  if (ShowSaveFileDialog(kProfileFilter, GetHWND(), path) == 0 || path.empty()) return;
  if (!panel->ExportProfile(path.c_str())) ShowProfileMessage(kNotExportedText, true);
}

void CMainWnd::OnProfileRename() {
  CDeviceProfileUI* panel = CurrentProfilePanel();
  if (panel == nullptr) return;
  const CDuiString name = panel->GetNameEditText();
  if (name.IsEmpty()) return;
  const int renamed = panel->RenameProfile(name);
  if (renamed == 0) ShowProfileMessage(L"message_text_5", false);
  else if (renamed < 0) ShowProfileMessage(kNotWrittenText, true);
}

void CMainWnd::OnProfileReset() {
  if (ShowMessageBox(GetHWND(), L"", L"message_text_22", Dpi(), true, 1) != 1) return;
  CLumoraUSBDevice* device = nullptr;
  CDeviceProfileUI* panel = CurrentProfilePanel(&device);
  if (device != nullptr) {
    if (panel != nullptr && !panel->ResetProfile()) ShowProfileMessage(kNotWrittenText, true);
    (void)device->LoadProfile();
    device->ApplyProfileState();
    (void)device->WriteLightSettings(0, 0, 1, ScreenWidth, ScreenHeight);
    const int kind = device->GetDeviceType();
    if (kind == DeviceKind::kKeyboard) {
      if (CKeySetControlUI* editor = CurrentKeySetControl()) editor->ShowKeySetLayout(false);
      const int uploaded = device->UploadMacros();
      if (uploaded == -1) {
        ShowProfileMessage(L"message_text_7", true);
      } else if (uploaded != 0) {
        // The language's text, through the hidden label where the skin has it.
        std::wstring text;
        if (CControlUI* label = m_PaintManager.FindControl(L"str_test")) {
          label->SetText(L"message_text_16");
          text = label->GetText().Str();
        } else if (LPCTSTR found = CResourceManager::GetInstance()->GetText(L"message_text_16")) {
          text = found;
        }
        (void)ShowMessageBox(GetHWND(), L"", WithCount(text, uploaded), Dpi(), false, 0);
      }
      WriteKeyTableOrSay(*device);
    } else if (kind == DeviceKind::kMouse) {
      (void)device->UploadMacros();
      WriteKeyTableOrSay(*device);
      if (CKeySetControlUI* editor = CurrentKeySetControl()) editor->ShowKeySetLayout(false);
    }
  }
  LockKeySetPanel(0, 1);
}

void CMainWnd::OnDefaultButton() {
  if (ShowMessageBox(GetHWND(), L"", L"message_text_22", Dpi(), true, 1) != 1) return;
  CLumoraUSBDevice* device = GetCurrentDevice();
  if (device == nullptr) return;
  device->RestoreDefaultProfile();
  WriteKeyTableOrSay(*device);
  (void)device->WriteLightSettings(0, 0, 1, ScreenWidth, ScreenHeight);
}

namespace {

// The device whose page holds control; null for a control on no device's page.
CLumoraUSBDevice* DeviceHolding(CControlUI* control) {
  for (CControlUI* at = control; at != nullptr; at = at->GetParent()) {
    if (auto* device = dynamic_cast<CLumoraUSBDevice*>(at)) return device;
  }
  return nullptr;
}

}  // namespace

void CMainWnd::ArmProfileSwitch(CControlUI* combo) {
  CLumoraUSBDevice* device = DeviceHolding(combo);
  if (device == nullptr) device = GetCurrentDevice();
  // A choice still pending on another device is carried out now: the timer serves one device.
  if (m_profileSwitchDevice != nullptr && m_profileSwitchDevice != device) {
    ::KillTimer(GetHWND(), kTimerProfileSwitch);
    SwitchProfile();
  }
  m_profileSwitchDevice = device;
  // Armed again by each choice, so the switch follows the last one.
  ::SetTimer(GetHWND(), kTimerProfileSwitch, kProfileSwitchDelayMs, nullptr);
}

// Acts on the device whose list armed the timer, whichever device is current by now.
void CMainWnd::SwitchProfile() {
  CLumoraUSBDevice* device = m_profileSwitchDevice;
  m_profileSwitchDevice = nullptr;
  // A device whose page went is forgotten, so the pointer is null by then.
  CDeviceOptionUI* item = device != nullptr ? device->GetDeviceOptionItem() : nullptr;
  if (item == nullptr) return;
  CDeviceProfileUI* panel = ProfilePanelOf(device);
  if (panel == nullptr) return;
  panel->SelectProfile(panel->GetSelectedIndex(), false);
  if (panel->GetProfileDir().IsEmpty()) return;
  device->SetProfileFileStem(panel->GetProfileDir());
  // Unplugged meanwhile: the device loads the chosen profile when it is opened again.
  if (!item->IsShown()) return;
  (void)device->LoadProfile();
  device->DropStaleMacroAssignments();
  device->ApplyProfileState();
  (void)device->WriteLightSettings(0, 0, 1, ScreenWidth, ScreenHeight);
  (void)device->UploadMacros();
  WriteKeyTableOrSay(*device);
  if (device->GetDeviceType() == DeviceKind::kMouse) {
    auto* mouse = dynamic_cast<CLumoraMouseDevice*>(device);
    if (CKeySetControlUI* editor = mouse != nullptr ? mouse->GetKeySetControl() : nullptr) editor->ShowKeySetLayout(false);
  }
}

void CMainWnd::OnProfileMenuToggle() {
  if (CDeviceProfileUI* panel = CurrentProfilePanel()) panel->ShowProfileMenu(panel->IsProfileMenuVisible() ? 0 : 1);
}
