#include "shell/CMainWnd.h"

#include "device/CLumoraUSBDevice.h"
#include "device/DeviceKind.h"
#include "editors/CDeviceProfileUI.h"
#include "platform/ui/CPaintManagerUI.h"

void CMainWnd::SelectProfileOpTab(int tab) {
  CLumoraUSBDevice* device = GetCurrentDevice();
  if (device == nullptr) return;
  device->ShowFunctionPage(tab);
  CControlUI* found = CPaintManagerUI::FindSubControlByName(device, L"DeviceProfileItem");
  auto* profile = found != nullptr ? static_cast<CDeviceProfileUI*>(found->GetInterface(L"DeviceProfile")) : nullptr;
  if (profile != nullptr) profile->SelectOpTab(tab);
}

void CMainWnd::SelectMouseSettingsPage(int) {
  if (CurrentMouse() == nullptr) return;
  // FIXME: the mouse's settings panel shows the page once the mouse offers it (issue 19).
}

void CMainWnd::OnLightModeSelected() {}
void CMainWnd::OnCustomLightSelected() {}
void CMainWnd::OnLightBrightnessChanged() {}
void CMainWnd::OnLightSpeedChanged() {}
void CMainWnd::OnLightColorChanged() {}
void CMainWnd::OnRedEditKillFocus() {}
void CMainWnd::OnGreenEditKillFocus() {}
void CMainWnd::OnBlueEditKillFocus() {}
void CMainWnd::OnColorOptionClick(int) {}
void CMainWnd::OnLightDirectionCheck(int) {}
void CMainWnd::OnCustomColorButton(int) {}
void CMainWnd::OnSevenColorCheck() {}
void CMainWnd::OnSameModeClick() {}
void CMainWnd::ApplyLightButtonSelection(CControlUI*) {}
