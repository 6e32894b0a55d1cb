#pragma once
// A keyboard whose tables, maps and assignment list the tests can reach, and a small page of the
// settings controls and key buttons the keyboard looks up by name.

#include "device/CLumoraKeyboardDevice.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CLabelUI.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CRichEditUI.h"
#include "platform/ui/CSliderUI.h"
#include "platform/ui/CTextUI.h"
#include "tests/device/DeviceClassTestSupport.h"

#include <string>

namespace keyboard_test {

class TestKeyboard : public device_test::Open<CLumoraKeyboardDevice> {
public:
  TestKeyboard() : Open(126) { SetKeyCount(126); }
  using CLumoraKeyboardDevice::deviceKeyTable;
  using CLumoraKeyboardDevice::deviceLedTable;
  using CLumoraKeyboardDevice::infoBlock;
  using CLumoraKeyboardDevice::keyAssignments;
  using CLumoraKeyboardDevice::keyPositionMap;
  using CLumoraKeyboardDevice::keyStates;
  using CLumoraKeyboardDevice::keyPressed;
  using CLumoraKeyboardDevice::twinklePhases;
  using CLumoraKeyboardDevice::hues;
  using CLumoraKeyboardDevice::levels;
  using CLumoraKeyboardDevice::ripplePlanes;
  using CLumoraKeyboardDevice::patternPhase;
  using CLumoraKeyboardDevice::macroNames;
  using CLumoraKeyboardDevice::keyControls;
  using CLumoraKeyboardDevice::ResetLightLevels;
  using CLumoraKeyboardDevice::selectedKey;
  using CLumoraKeyboardDevice::OnEventUsage;
  void SetPositionCount(std::uint8_t n) { infoBlock.bytes[5] = n; }
  void SetMode(std::uint8_t mode) {
    LightSetting s = GetLightState();
    s.mode = mode;
    SetLightState(s);
    LightRecord r = lightRecord.Get();
    r[light_record::kMode] = mode;
    lightRecord.Set(r);
  }
};

// Every UI key maps to the position of its own number, as the simulated keyboard's table does.
inline std::vector<KeyAssignment> DefaultAssignments() {
  std::vector<KeyAssignment> list(126);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const KeyLayoutCode& c = KeyboardDefaultLayout[i];
    list[i].current = {static_cast<std::uint16_t>(i), c.type, c.param1, c.param2, 0};
    list[i].defaultAction = list[i].current;
  }
  return list;
}

template <typename T>
T* AddNamed(CContainerUI& parent, const std::wstring& name) {
  auto* control = new T();
  control->SetName(name.c_str());
  parent.Add(control);
  return control;
}

// The settings controls, "text_test" and the picture panel with 126 key buttons.
inline void BuildSmallPage(CContainerUI& device) {
  for (const wchar_t* prefix : {L"polling_rate_option_", L"repeat_delay_check_"})
    for (int k = 0; k < 4; ++k) AddNamed<COptionUI>(device, prefix + std::to_wstring(k));
  for (const wchar_t* name : {L"winlockflag_option", L"wflag_option", L"6flag_option"}) AddNamed<COptionUI>(device, name);
  AddNamed<CSliderUI>(device, L"repeat_rate_slider")->SetMaxValue(100);
  AddNamed<CLabelUI>(device, L"repeat_delay_time_label1");
  AddNamed<CRichEditUI>(device, L"repeat_input_richedit");
  AddNamed<CTextUI>(device, L"text_test");
  auto* panel = AddNamed<CContainerUI>(device, L"keyboard_device_key_light");
  for (int i = 0; i < 126; ++i) {
    auto* key = AddNamed<CDeviceKeyButtonUI>(*panel, L"key_" + std::to_wstring(i));
    key->SetUserData((L"light_" + std::to_wstring(i)).c_str());
  }
}

}  // namespace keyboard_test
