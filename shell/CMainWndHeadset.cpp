// The headset page's audio actions: each forwards to one operation of the headset and does
// nothing while another kind of device, or none, is current.

#include "shell/CMainWnd.h"

#include "device/CLumoraHS6533Device.h"
#include "device/DeviceKind.h"
#include "shell/CMsgWnd.h"

namespace {

// The one result of SaveCustomEq that OnEqSave answers with a message box. Any other result ends
// that action without a word.
constexpr int kNameTaken = 0;

// Accepts null so that the handlers can pass the result of CurrentDeviceOfKind straight in. No
// device and a device of another class both come back as null, which lets one test in each handler
// cover both cases.
CLumoraHS6533Device* AsHeadset(CLumoraUSBDevice* device) {
  return device != nullptr ? dynamic_cast<CLumoraHS6533Device*>(device) : nullptr;
}

}  // namespace

void CMainWnd::OnMagicVoiceEnable() {
  if (CLumoraHS6533Device* headset = AsHeadset(CurrentDeviceOfKind(DeviceKind::kHeadset))) headset->SetMagicVoice();
}

// The index is passed on as it came from the dispatch. No range is checked here, and the same
// holds for the equalizer handlers that take an index.
void CMainWnd::OnMagicVoiceSelected(int index) {
  if (CLumoraHS6533Device* headset = AsHeadset(CurrentDeviceOfKind(DeviceKind::kHeadset)))
    headset->SetMagicVoiceSelection(index);
}

void CMainWnd::OnHeadsetMuteCheck() {
  if (CLumoraHS6533Device* headset = AsHeadset(CurrentDeviceOfKind(DeviceKind::kHeadset))) headset->SetMute();
}

void CMainWnd::OnHeadsetVolumeChanged() {
  if (CLumoraHS6533Device* headset = AsHeadset(CurrentDeviceOfKind(DeviceKind::kHeadset))) headset->SetVolume();
}

// The microphone handlers use the AA pair of calls, while SetMute and SetVolume serve the headset
// handlers above. The two pairs must not be swapped.
void CMainWnd::OnMicMuteCheck() {
  if (CLumoraHS6533Device* headset = AsHeadset(CurrentDeviceOfKind(DeviceKind::kHeadset))) headset->SetAAMute();
}

void CMainWnd::OnMicVolumeChanged() {
  if (CLumoraHS6533Device* headset = AsHeadset(CurrentDeviceOfKind(DeviceKind::kHeadset))) headset->SetAAVolume();
}

void CMainWnd::OnEqSliderChanged(int index) {
  if (CLumoraHS6533Device* headset = AsHeadset(CurrentDeviceOfKind(DeviceKind::kHeadset))) headset->SetEqSlider(index);
}

void CMainWnd::OnEqPresetSelected(int index) {
  if (CLumoraHS6533Device* headset = AsHeadset(CurrentDeviceOfKind(DeviceKind::kHeadset))) headset->SetEqualizer(index);
}

void CMainWnd::OnEqEnableSelected() {
  if (CLumoraHS6533Device* headset = AsHeadset(CurrentDeviceOfKind(DeviceKind::kHeadset)))
    headset->ApplySelectedCustomEq();
}

void CMainWnd::OnEqSave() {
  CLumoraHS6533Device* headset = AsHeadset(CurrentDeviceOfKind(DeviceKind::kHeadset));
  // The null test has to stand first, because the right-hand side already performs the save
  // through the pointer.
  if (headset == nullptr || headset->SaveCustomEq() != kNameTaken) return;
  (void)ShowMessageBox(nullptr, L"", L"message_text_5", Dpi(), true, 0);
  // Set only on the path that showed the message box, after that call has returned. The early
  // return leaves the flag as it was.
  m_modalRan = true;
}

void CMainWnd::OnEqDelete() {
  if (CLumoraHS6533Device* headset = AsHeadset(CurrentDeviceOfKind(DeviceKind::kHeadset))) headset->DeleteCustomEq();
}
