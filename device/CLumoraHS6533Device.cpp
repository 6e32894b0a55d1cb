/*
 * Runs the headset's page: it builds the panel, finds the audio editors, loads the profile into
 * them and sends light frames to the device as HID output reports. The property buffers are
 * allocated before the audio set-up reads properties. Opening the device loads the profile, reads
 * the volume levels over it, fills the editors and only then starts the light thread. The stage
 * array, the custom equaliser names and the ten bands carry the loaded state from one step to the
 * next.
 */
#include "device/CLumoraHS6533Device.h"

#include "device/AudioConfLib.h"
#include "device/DevicePanelSteps.h"
#include "editors/CMagicControlUI.h"
#include "editors/CVoice6533ControlUI.h"
#include "platform/hid/HidClass.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CPaintManagerUI.h"

#include <new>

namespace {

constexpr RecordLightDevice::WaveSteps kHeadsetWave = {/*hueStep*/ 16, /*counterStep*/ 3, /*startOffset*/ 0,
                                                        /*rampStep*/ 10};
// "SystemSetStages" fields.
constexpr std::size_t kMagicEnableStage = 0;
constexpr std::size_t kMagicTypeStage = 1;
constexpr std::size_t kEqTypeStage = 2;
// Chooses the bands only while the equaliser type stage equals kCustomEqType.
constexpr std::size_t kCustomEqIndexStage = 3;
constexpr std::size_t kMicInSelectStage = 4;
constexpr std::size_t kMicInValueStage = 5;
constexpr std::size_t kMonitorSelectStage = 6;
constexpr std::size_t kMonitorValueStage = 7;
constexpr int kCustomEqType = 13;

// The bands a loaded profile selects, always ten. A custom index that names no listed custom
// equaliser selects none, so reading it adds no entry to the profile.
std::vector<int> LoadedBands(CHs6533Profiledata& profile, const CHs6533Profiledata::SystemSetStages& stages,
                             std::size_t customCount) {
  std::vector<int> bands;
  // With type 13, index 1 and two custom names, the bands come from GetCustomEqValues(1). Index 2
  // or -1 fails the range test and leaves the vector empty, so the resize below turns it into ten
  // zeros.
  if (stages[kEqTypeStage] != kCustomEqType) {
    bands = profile.GetEqValues(stages[kEqTypeStage]);
  } else if (const int index = stages[kCustomEqIndexStage]; index >= 0 && static_cast<std::size_t>(index) < customCount) {
    bands = profile.GetCustomEqValues(index);
  }
  // Pads a short list with zeros and cuts a long one, so callers can rely on the length.
  bands.resize(CHs6533Profiledata::kEqBands, 0);
  return bands;
}

}  // namespace

CLumoraHS6533Device::CLumoraHS6533Device() : RecordLightDevice(kHeadsetWave), eqBands(CHs6533Profiledata::kEqBands, 0) {
  deviceType = kDeviceKind;
  profileData.SetDefaultPath(GetDefaultProfilePath().Str());
}

// Both threads are stopped while the object is still whole. Once this body ends, the members are
// destroyed and virtual calls no longer reach this class's overrides.
CLumoraHS6533Device::~CLumoraHS6533Device() {
  StopLightThread();
  StopSyncThread();
}

CControlUI* CLumoraHS6533Device::CreateControl() { return new (std::nothrow) CLumoraHS6533Device(); }

LPCTSTR CLumoraHS6533Device::GetClass() const { return L"LumoraHS6533Device"; }

void CLumoraHS6533Device::InitDeviceControls() {
  BuildDevicePanel();
  InitAudio();
}

void CLumoraHS6533Device::BuildDevicePanel() {
  // The buffers come first: every property call needs them, also on a page without a picture.
  AllocatePropertyBuffers();
  // Without a layout name the counts, the frame and both control lists are emptied, so nothing
  // from an earlier layout stays in use. The audio editors are still bound afterwards.
  if (keyLayoutName.IsEmpty()) {
    keyCount = 0;
    ledCount = 0;
    ledFrame.Resize(0);
    lightControls.clear();
    keyControls.clear();
  } else if (CControlUI* found = CPaintManagerUI::FindSubControlByName(this, L"hs6533_device_key_light")) {
    if (auto* panel = static_cast<CContainerUI*>(found->GetInterface(L"Container"))) {
      CollectKeyAndLightButtons(*panel, keyControls, lightControls);
      // The first panel found is kept when the build runs again.
      if (!devicePanel) devicePanel = found;
      profileControl = BindProfileList(*this, deviceType, profileStem.Str());
      BindLightControl();
    }
  }
  BindAudioEditors();
}

// Either pointer becomes null when its item is absent or does not offer the interface, so users
// test it before each use.
void CLumoraHS6533Device::BindAudioEditors() {
  CControlUI* found = CPaintManagerUI::FindSubControlByName(this, L"MagicControlItem");
  magicControl = found ? static_cast<CMagicControlUI*>(found->GetInterface(L"MagicControl")) : nullptr;
  if (magicControl) magicControl->SetDeviceKind(kDeviceKind);
  found = CPaintManagerUI::FindSubControlByName(this, L"Voice6533ControlItem");
  voiceControl = found ? static_cast<CVoice6533ControlUI*>(found->GetInterface(L"Voice6533Control")) : nullptr;
  if (voiceControl) voiceControl->SetDeviceKind(kDeviceKind);
}

void CLumoraHS6533Device::AllocatePropertyBuffers() {
  // Only empty slots are filled, so a repeated call keeps existing buffers and their contents. New
  // buffers start zeroed, and a failed allocation leaves its slot null.
  for (auto& buffer : propertyBuffers) {
    if (!buffer) buffer.reset(new (std::nothrow) std::array<std::uint8_t, kPropertyBufferBytes>());
  }
}

void CLumoraHS6533Device::InitAudio() {
  // The mixer and device notifications of systems up to 5.2 are not kept: nothing acts on them.
  if (!LoadConfLib()) return;
  // A failed start is reported, but the device list is still requested and its playback count
  // decides whether to go on.
  if (ConfLibEntries().init() != 0) (void)AfxMessageBox(L"ConfLibInit called failed!", MB_OK);
  (void)ConfLibEntries().createDeviceList();
  if (ConfLibDeviceCount(kConfLibPlayback) == 0) return;
  FindAudioDevices();
  ReadAudioProperties();
  ReadVolumeLevels(0);
}

void CLumoraHS6533Device::OpenDevice() {
  (void)LoadProfile();
  // The chip's microphone and voice-changer state replace the profile's; nothing is written.
  ReadVolumeLevels(0);
  ApplyProfileState();
  // Started last, after the profile state has been loaded and shown.
  StartLightThread();
}

void CLumoraHS6533Device::ApplyProfileState() {
  LoadMacroAndLightLists();
  ShowLightData();
  const CHs6533Profiledata::SystemSetStages& s = systemSetStages;
  if (magicControl) {
    magicControl->SetMagicEnabled(s[kMagicEnableStage]);
    magicControl->SelectMagicPreset(s[kMagicTypeStage]);
  }
  // Everything below needs the voice editor; the magic editor above is served independently of it.
  if (!voiceControl) return;
  voiceControl->SetMicInEnabled(s[kMicInSelectStage]);
  voiceControl->SetMicInLevel(s[kMicInValueStage]);
  voiceControl->SetMicMonitorEnabled(s[kMonitorSelectStage]);
  voiceControl->SetMicMonitorLevel(s[kMonitorValueStage]);
  voiceControl->SelectEqPreset(s[kEqTypeStage]);
  // The list is emptied before it is refilled, so applying a profile again does not duplicate
  // names. The selection follows the refill because its index refers to the new entries.
  voiceControl->RemoveAllCustomEq();
  for (const std::wstring& name : customEqNames) voiceControl->AddCustomEqName(CDuiString(name));
  voiceControl->SelectCustomEq(s[kCustomEqIndexStage]);
  voiceControl->EnableCustomEqLayout(s[kEqTypeStage] == kCustomEqType ? 1 : 0);
  ShowBands();
}

int CLumoraHS6533Device::LoadProfile() {
  // When the base load returns 0, the stages, names and bands keep their previous values.
  if (CLumoraUSBDevice::LoadProfile() == 0) return 0;
  systemSetStages = profileData.GetSystemSetStages();
  customEqNames = profileData.GetCustomEqNames();
  // Comes after the names are read, since their count bounds the custom index.
  eqBands = LoadedBands(profileData, systemSetStages, customEqNames.size());
  return 1;
}

HeadsetFrameReports CLumoraHS6533Device::BuildLedReports() const {
  HeadsetFrame frame{};
  // Stops at the shorter of the two frames. LEDs beyond ledFrame keep the default colour, so an
  // empty ledFrame gives a frame of defaults.
  for (std::size_t i = 0; i < frame.size() && static_cast<int>(i) < ledFrame.Size(); ++i) {
    frame[i] = LedColor::FromPacked(ledFrame.Get(static_cast<int>(i)));
  }
  return BuildHeadsetLedReports(frame);
}

void CLumoraHS6533Device::PresentLightFrame() {
  if (!IsLightControlEnabled()) return;
  CLumoraUSBDevice::PresentLightFrame();
  // Tested after the base call, which therefore runs even when no device channel is open.
  if (!commandChannel.IsOpen()) return;
  // Output reports bypass the channel's locks; every other use of the interface is on this thread.
  HeadsetFrameReports reports = BuildLedReports();
  // Each result is ignored, so one failed report does not hold back the rest of the frame.
  for (HeadsetLedReport& report : reports) {
    (void)HidD_SetOutputReport(commandChannel.context.handle, &report, sizeof(report));
  }
}
