/*
 * Wraps methods of the editor controls in plain functions and hands their addresses to
 * CLumoraUSBDevice, which then reaches the controls through function pointers.
 */
#include "editors/DeviceEditorCalls.h"

#include "device/CLumoraUSBDevice.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CDeviceOptionUI.h"
#include "editors/CMpDevicePowerUI.h"

namespace {

// The button is used without a null check, so the caller must pass a live one. Any nonzero lit
// becomes 1.
void SetKeyButtonColor(CDeviceKeyButtonUI* button, DWORD colour, int level, BOOL lit) {
  button->SetColor(colour, level, lit ? 1 : 0);
}

bool IsKeyButtonVisible(CDeviceKeyButtonUI* button) { return button->IsVisible(); }

void ShowPowerLayout(CMpDevicePowerUI* control, BOOL show) { control->ShowPowerLayout(show); }

// The sync thread asks from its own thread; the toolkit carries the request to the UI thread.
void ArmOptionItemTimer(CDeviceOptionUI* item, UINT timerId, UINT elapseMs) { item->ArmTimer(timerId, elapseMs); }

}  // namespace

void InstallDeviceEditorCalls() {
  // The entries are filled in before the one call that hands them over.
  CLumoraUSBDevice::EditorCalls calls;
  calls.setKeyButtonColor = &SetKeyButtonColor;
  calls.isKeyButtonVisible = &IsKeyButtonVisible;
  calls.showPowerLayout = &ShowPowerLayout;
  calls.armOptionItemTimer = &ArmOptionItemTimer;
  CLumoraUSBDevice::SetEditorCalls(calls);
}
