/*
 * Binds the mouse pad's page and brings the pad up on top of the record-light base. Opening reads
 * the device information, loads the profile, fills the lists and light display from it, and only
 * then starts the light thread. The page build collects the key and light buttons from the skin's
 * panel, or drops them when no key layout is set.
 */
#include "device/CLumoraMousePadDevice.h"

#include "device/DevicePanelSteps.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CDeviceProfileUI.h"
#include "platform/ui/CPaintManagerUI.h"

#include <new>

namespace {

constexpr RecordLightDevice::WaveSteps kPadWave = {/*hueStep*/ 7, /*counterStep*/ 1, /*startOffset*/ 1, /*rampStep*/ 7};

}  // namespace

CLumoraMousePadDevice::CLumoraMousePadDevice() : RecordLightDevice(kPadWave) {
  deviceType = kDeviceKind;
  profileData.SetDefaultPath(GetDefaultProfilePath().Str());
}

// The threads must end here, while this class's members and overrides still exist; both are gone
// once the base destructor runs.
CLumoraMousePadDevice::~CLumoraMousePadDevice() {
  StopLightThread();
  StopSyncThread();
}

CControlUI* CLumoraMousePadDevice::CreateControl() { return new (std::nothrow) CLumoraMousePadDevice(); }

LPCTSTR CLumoraMousePadDevice::GetClass() const { return L"LumoraMousePadDevice"; }

void CLumoraMousePadDevice::InitDeviceControls() { BuildDevicePanel(); }

void CLumoraMousePadDevice::BuildDevicePanel() {
  if (keyLayoutName.IsEmpty()) {
    keyCount = 0;
    ledCount = 0;
    ledFrame.Resize(0);
    lightControls.clear();
    keyControls.clear();
    return;
  }
  CControlUI* found = CPaintManagerUI::FindSubControlByName(this, L"mousepad_device_key_light");
  auto* panel = found ? static_cast<CContainerUI*>(found->GetInterface(L"Container")) : nullptr;
  // Without a panel the controls collected earlier stay as they were.
  if (!panel) return;
  CollectKeyAndLightButtons(*panel, keyControls, lightControls);
  if (!devicePanel) devicePanel = found;
  profileControl = BindProfileList(*this, deviceType, profileStem.Str());
  BindLightControl();
}

void CLumoraMousePadDevice::ReadDeviceInfo() {
  if (!commandChannel.IsOpen()) return;
  (void)commandChannel.BeginSession();
  (void)commandChannel.ReadDeviceInfo(&infoBlock);
  (void)commandChannel.EndSession();
}

void CLumoraMousePadDevice::OpenDevice() {
  // Nothing is written at open: the pad keeps the light records it holds.
  ReadDeviceInfo();
  (void)LoadProfile();
  // Comes before the light thread starts, so its loop begins with the loaded profile's state.
  ApplyProfileState();
  StartLightThread();
}

void CLumoraMousePadDevice::ApplyProfileState() {
  LoadMacroAndLightLists();
  ShowLightData();
}

