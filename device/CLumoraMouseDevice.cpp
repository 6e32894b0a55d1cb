/*
 * Runs a mouse's lighting effects and carries its profile into the working settings. Loading a
 * profile fills the key, DPI and system settings and merges the light settings into lightRecord.
 * The mode in that record, reported by GetLightLoopSelection, is what RunLightMode maps to an
 * effect, and the wave and chase effects write packed colours into ledFrame. PresentLightFrame
 * shows that frame on the preview buttons and then calls the base class. Wave and chase share
 * stepCounter, which carries their position from one call to the next.
 */
#include "device/CLumoraMouseDevice.h"

#include "device/DeviceNameLists.h"
#include "device/JsonAccess.h"
#include "platform/ui/CControlUI.h"

namespace {

constexpr std::uint8_t kWaveHueStep = 7;
constexpr std::uint8_t kWaveRampStep = 7;
constexpr std::uint8_t kChaseHueStep = 12;

LedColor Lit(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
  return {red, green, blue, alpha};
}

}  // namespace

CLumoraMouseDevice::CLumoraMouseDevice() {
  deviceType = kDeviceKind;
  ClearLightLevels();
  ring[0] = 1;
  profileData.SetDefaultPath(GetDefaultProfilePath().Str());
}

// The threads are stopped in this body, while the overrides and members of this class still exist;
// once it returns, a virtual call resolves to the base class.
CLumoraMouseDevice::~CLumoraMouseDevice() {
  StopMacroThread();
  StopTertiaryKeyThread();
  StopSecondKeyThread();
  StopMainKeyThread();
  light0Buttons.clear();
  StopLightThread();
  StopSyncThread();
}

void CLumoraMouseDevice::ReadSpecialKeyValues() {
  const Json::Value doc = jsonFile.ReadJsonValue(profileData.GetPath());
  if (doc.isNull()) return;
  const Json::Value& list = corvane::device::MemberOf(doc, "KeyValueList");
  const Json::ArrayIndex count = corvane::device::ArraySizeOf(list);
  // A shorter list leaves the later entries at their previous values, and a longer one is cut off
  // at kSpecialKeys.
  for (Json::ArrayIndex i = 0; i < count && i < kSpecialKeys; ++i) {
    specialKeyValues[i] = static_cast<int>(corvane::device::ClampedIntegerOf(list[i], "value", INT32_MIN, INT32_MAX));
  }
}

// The path is built first because both the load and ReadSpecialKeyValues read from it. The return
// value is 1 whatever the load reports.
int CLumoraMouseDevice::LoadProfile() {
  BuildProfilePath();
  (void)profileData.Load(profileData.GetPath());
  keyAssignments = profileData.GetKeyList();
  ReadSpecialKeyValues();
  (void)ApplyLightSettingsFromProfile();
  dpiStages = profileData.GetDpiStages();
  systemStages = profileData.GetSystemStages();
  return 1;
}

void CLumoraMouseDevice::RestoreDefaultProfile() {
  (void)profileData.Load(GetDefaultProfilePath().Str());
  keyAssignments = profileData.GetKeyList();
  (void)ApplyLightSettingsFromProfile();
  dpiStages = profileData.GetDpiStages();
  systemStages = profileData.GetSystemStages();
  SaveProfile();
  ApplyProfileState();
}

void CLumoraMouseDevice::LoadMacroAndLightLists() { LoadNameLists(kKeyboardMacroFileName); }

int CLumoraMouseDevice::ApplyLightSettingsFromProfile() {
  (void)ApplyLightDataFromProfile(profileData);
  const LightSetting state = GetLightState();
  // The old record is copied before Set replaces it, since the mode comparison below needs the
  // previous mode. A new colour or speed within the same mode requests no reset.
  const LightRecord before = lightRecord.Get();
  lightRecord.Set(WithLightState(before, state));
  if (state.mode != before[light_record::kMode]) RequestLightLevelReset();
  return 1;
}

CLumoraUSBDevice::LightLoopSelection CLumoraMouseDevice::GetLightLoopSelection() {
  // One copy supplies both values, so mode and speed come from the same record even if it is
  // replaced meanwhile.
  const LightRecord record = lightRecord.Get();
  return {record[light_record::kMode], record[light_record::kSpeed]};
}

bool CLumoraMouseDevice::IsBuiltInLightMode(std::uint8_t mode) const { return mode < kBuiltInModes; }

// A mode without a case draws nothing and leaves ledFrame as it was. A new built-in effect needs a
// case here and a kBuiltInModes that covers its number.
void CLumoraMouseDevice::RunLightMode(std::uint8_t mode) {
  switch (mode) {
    case 0: EffectWave(); break;
    case 1: EffectSpectrumCycle(); break;
    case 2: EffectSpectrumBreathing(); break;
    case 3: EffectBreathing(); break;
    case 4: EffectStatic(); break;
    case 5: EffectChase(); break;
    case 6: EffectPresetBreathing(); break;
    case 7: EffectBlink(); break;
    case 8: EffectOff(); break;
    default: break;
  }
}

const wchar_t* CLumoraMouseDevice::LightThreadExitText() const { return L"MS灯光线程设定退出"; }

void CLumoraMouseDevice::EffectWave() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  if (s.multiColor) {
    stepCounter = StepWrapped(s.direction, kColourWheelPeriod, stepCounter, 1);
    // If the step leaves stepCounter at 10, LED 0 takes entry 11, LED 1 entry 18 and LED 2 entry
    // 25, as long as none passes the end of the wheel. The modulo keeps the index inside the
    // table.
    unsigned p = (stepCounter + 1u) % kColourWheelPeriod;
    for (int i = 0; i < ledFrame.Size(); ++i) {
      const WheelColour& c = ColourWheel[p];
      ledFrame.Set(i, Lit(c.red, c.green, c.blue, alpha).Packed());
      p = (p + kWaveHueStep) % kColourWheelPeriod;
    }
    return;
  }
  stepCounter = StepWrapped(s.direction, kBrightnessRampSize, stepCounter, 1);
  unsigned p = (stepCounter + 1u) % kBrightnessRampSize;
  for (int i = 0; i < ledFrame.Size(); ++i) {
    // With a single colour the hue stays fixed and the wave travels through alpha alone.
    ledFrame.Set(i, Lit(s.red, s.green, s.blue, ScaleLevel(alpha, BrightnessRamp[p])).Packed());
    p = (p + kWaveRampStep) % kBrightnessRampSize;
  }
}

void CLumoraMouseDevice::EffectChase() {
  const LightSetting s = GetLightState();
  const std::uint8_t alpha = BrightnessAlpha(s.brightness);
  stepCounter = StepWrapped(s.direction, kColourWheelPeriod, stepCounter, 1);
  MarkRingKeys();
  RotateLightRing(s.direction != 0 ? 1 : 0);
  for (std::size_t g = 0; g < kMouseChaseGroupCount; ++g) {
    // The level is faded before it is read below. Levels are indexed by group, not by LED, so the
    // LEDs of a group share one colour and one level.
    FadeKeyLevel(static_cast<std::uint8_t>(g), s.mode);
    WheelColour colour{s.red, s.green, s.blue};
    if (s.multiColor) {
      stepCounter = static_cast<std::uint8_t>(stepCounter + kChaseHueStep);
      colour = ColourWheel[stepCounter >= kColourWheelPeriod ? stepCounter - kColourWheelPeriod : stepCounter];
    }
    const std::uint8_t level = ScaleLevel(alpha, levels[g]);
    const std::uint32_t value = Lit(colour.red, colour.green, colour.blue, level).Packed();
    for (const std::uint8_t led : MouseChaseGroups[g]) {
      // kNoLed entries name no LED, and the size test drops positions beyond the current frame.
      if (led != kNoLed && led < ledFrame.Size()) ledFrame.Set(led, value);
    }
  }
}

void CLumoraMouseDevice::ShowPreviewLed(CDeviceKeyButtonUI* button, int led) const {
  const EditorCalls calls = GetEditorCalls();
  if (calls.setKeyButtonColor == nullptr) return;
  const LedColor c = LedColor::FromPacked(ledFrame.Get(led));
  // The key buttons tint with red in the low byte, then green, then blue.
  const DWORD colour = c.red | (DWORD{c.green} << 8) | (DWORD{c.blue} << 16);
  // Red 0x10, green 0x20 and blue 0x30 give 0x00302010; alpha is passed separately because the top
  // byte stays zero.
  calls.setKeyButtonColor(button, colour, c.alpha, TRUE);
}

void CLumoraMouseDevice::PresentLightFrame() {
  // With light control off, neither the preview nor the base class gets the frame.
  if (!IsLightControlEnabled()) return;
  const EditorCalls calls = GetEditorCalls();
  // Without a visibility callback, a button that exists counts as visible.
  auto visible = [&](CDeviceKeyButtonUI* button) {
    return button != nullptr && (calls.isKeyButtonVisible == nullptr || calls.isKeyButtonVisible(button));
  };
  for (std::size_t n = 0; n < light0Buttons.size(); ++n) {
    if (visible(light0Buttons[n]) && static_cast<int>(n) < ledFrame.Size()) {
      ShowPreviewLed(light0Buttons[n], static_cast<int>(n));
    }
  }
  if (light0Panel != nullptr && IsWindowActive()) light0Panel->Invalidate();
  if (visible(logoButton) && previewLedIndex >= 0 && previewLedIndex < ledFrame.Size()) {
    ShowPreviewLed(logoButton, previewLedIndex);
  }
  CLumoraUSBDevice::PresentLightFrame();
}
