// The keyboard's page: key buttons, the settings panel, key texts and assignments, on a small
// page of the controls it looks up. No language file is loaded, so a text shows its id.

#include "device/KeyCodeTables.h"
#include "tests/device/KeyboardTestSupport.h"

#include <gtest/gtest.h>

namespace {

using keyboard_test::TestKeyboard;

class KeyboardPageTest : public ::testing::Test {
protected:
  // The page is built first and InitDeviceControls runs last, so the controls exist and the layout
  // name is set before the device prepares its buttons.
  void SetUp() override {
    keyboard_test::BuildSmallPage(m_device);
    m_device.SetKeyLayoutName(L"XML\\DeviceXml\\keyboarddevice.xml");
    m_device.InitDeviceControls();
  }
  // The name must belong to a control on the small page, because the lookup result is used
  // directly.
  COptionUI* Option(const std::wstring& name) {
    return static_cast<COptionUI*>(m_device.FindSubControl(name.c_str())->GetInterface(L"Option"));
  }
  // Returns the indexes of the options that are on, trying the suffixes 0 to 3. Comparing the
  // whole vector also proves the rest are off: {2} means that 0, 1 and 3 are not selected. The
  // page must hold four options for the prefix.
  std::vector<int> Selected(const wchar_t* prefix) {
    std::vector<int> on;
    for (int k = 0; k < 4; ++k)
      if (Option(prefix + std::to_wstring(k))->IsSelected()) on.push_back(k);
    return on;
  }
  CControlUI* Control(const wchar_t* name) { return m_device.FindSubControl(name); }

  // Declared before the device so that the folders exist first and outlive it; members are
  // destroyed in reverse order.
  device_test::DeviceFolders m_folders;
  TestKeyboard m_device;
};

TEST_F(KeyboardPageTest, KeyButtonsAreKeysAndWhiteLights) {
  ASSERT_EQ(m_device.keyControls.size(), 126u);
  for (int i = 0; i < 126; ++i) {
    ASSERT_NE(m_device.keyControls[i], nullptr) << i;
    EXPECT_EQ(m_device.keyControls[i]->GetColor(), 0xFFFFFFu);
    EXPECT_EQ(m_device.keyControls[i]->GetLevel(), 255);
  }
  EXPECT_EQ(m_device.GetDevicePanel(), Control(L"keyboard_device_key_light"));
  EXPECT_STREQ(m_device.GetClass(), L"LumoraKeyboardDevice");
}

TEST_F(KeyboardPageTest, ProfileStateFillsTheSettingsPanel) {
  // Each argument packs two 16-bit values, the second one shifted into the high half. The first
  // carries repeat rate 3 and delay index 2, and the second has polling index 4 in its high half.
  m_device.SetKeyboardOptions(3 | 2u << 16, 1 | 4u << 16, 0 | 1u << 16);
  m_device.ApplyProfileState();
  EXPECT_EQ(m_device.GetRepeatRate(), 3);
  EXPECT_EQ(Selected(L"repeat_delay_check_"), std::vector<int>{2});
  EXPECT_EQ(Selected(L"polling_rate_option_"), std::vector<int>{0});  // 4 is out of range
  EXPECT_EQ(m_device.Is6Flag(), 1);
  EXPECT_EQ(m_device.IsWinLock(), 1);
  EXPECT_EQ(m_device.IsWFlag(), 0);
  // Delay index 2 shows 750 ms and index 0 shows 250 ms, a step of 250 ms per index. The id stands
  // directly before the number because no text is loaded for it.
  EXPECT_EQ(Control(L"repeat_delay_time_label1")->GetText(), L"Repeat_Delay_Time750ms");
  // The profile keeps the word as it was given: polling index 4 stays stored although the panel
  // fell back to option 0.
  EXPECT_EQ(m_device.ProfileData().GetSystemStages()[1], 1 | 4u << 16);
}

TEST_F(KeyboardPageTest, OptionIndexesOutsideTheGroupPickTheFirst) {
  // A valid index other than 0 is selected first, so the fallback after 7 is a visible change and
  // not just the starting state.
  m_device.SetPollingRateOption(2);
  EXPECT_EQ(Selected(L"polling_rate_option_"), std::vector<int>{2});
  m_device.SetPollingRateOption(7);
  EXPECT_EQ(Selected(L"polling_rate_option_"), std::vector<int>{0});
  // A negative index takes the same fallback as one that is too large.
  m_device.ShowRepeatDelayTime(-1);
  EXPECT_EQ(Control(L"repeat_delay_time_label1")->GetText(), L"Repeat_Delay_Time250ms");
}

TEST_F(KeyboardPageTest, TheFnKeyTakesNoAssignment) {
  CControlUI* fn = m_device.keyControls[110];
  m_device.ShowFunctionPage(2);
  EXPECT_FALSE(fn->IsEnabled());
  m_device.ShowFunctionPage(3);
  EXPECT_FALSE(fn->IsEnabled());
  // Returning to page 1 must enable the key again, so the disabling belongs to the page shown and
  // is not permanent.
  m_device.ShowFunctionPage(1);
  EXPECT_TRUE(fn->IsEnabled());
}

TEST_F(KeyboardPageTest, LightSettingTakesElevenBytes) {
  // The top byte of the third word lies past the eleven setting bytes, so both values must give
  // the same result.
  for (std::uint32_t top : {0x00u, 0x7Fu}) {
    m_device.SetLightSetting(0x04030201u, 0x08070605u, 0x000A0900u | top << 24);
    const LightSetting s = m_device.GetLightSetting();
    // The words are laid out low byte first. 0x04030201 gives 1, 2, 3, 4, and the third word gives
    // 0, 9, 10 before its unused top byte.
    const std::uint8_t expected[11] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 9, 10};
    EXPECT_EQ(0, std::memcmp(&s, expected, sizeof(expected))) << top;
    EXPECT_EQ(m_device.ProfileData().GetLightInfo().red, 6);
  }
}

TEST_F(KeyboardPageTest, TheReReadKeepsTheRepeatTestText) {
  Control(L"repeat_input_richedit")->SetText(L"aaaa");
  // Reading the state again must not wipe what the user is typing in the test box, whereas
  // applying a profile or opening the device does clear it.
  m_device.ReadStateFromDevice();
  EXPECT_EQ(Control(L"repeat_input_richedit")->GetText(), L"aaaa");
  m_device.ApplyProfileState();  // a profile change
  EXPECT_EQ(Control(L"repeat_input_richedit")->GetText(), L"");
  Control(L"repeat_input_richedit")->SetText(L"bb");
  m_device.OpenDevice();
  m_device.StopLightThread();
  EXPECT_EQ(Control(L"repeat_input_richedit")->GetText(), L"");
  EXPECT_EQ(static_cast<CEditUI*>(Control(L"repeat_input_richedit")->GetInterface(L"Edit"))->GetTipValue(),
            L"Repeat_input_text");
}

TEST_F(KeyboardPageTest, AssignmentTexts) {
  // Macro actions hold a zero-based index in param1, so with these two names index 1 is "second"
  // and index 2 is already past the end.
  m_device.macroNames = {L"first", L"second"};
  struct Row {
    const char* name;
    KeyAction action;
    // An empty optional means that the action has no text at all. That differs from a text saying
    // the key is closed, and BuildKeyAssignmentText relies on it to leave a tooltip alone.
    std::optional<std::wstring> text;
  };
  const Row rows[] = {
      {"a macro past the list has no text", {0, 0x70, 2, 0, 0}, std::nullopt},
      {"usage 0x32 names no key", {0, 0x00, 0, 0x32, 0}, std::nullopt},
      {"a rule-less type", {0, 0x72, 1, 0, 0}, L"关闭"},
      {"type 0x01", {0, 0x01, 0, 0, 0}, L"关闭"},
      {"no-text type", {0, 0x21, 0, 0, 0}, std::nullopt},
      {"LCtrl+C", {0, 0x20, 0x01, 0x06, 0}, L"keyboard_key_LCtrl+keyboard_key_C"},
      {"LCtrl alone", {0, 0x20, 0x01, 0x00, 0}, L"keyboard_key_LCtrl"},
      {"A", {0, 0x20, 0, 0x04, 0}, L"keyboard_key_A"},
      {"type 0x00 finds A too", {0, 0x00, 0, 0x04, 0}, L"keyboard_key_A"},
      {"nothing at all", {0, 0x20, 0, 0, 0}, L"close_text"},
      {"volume up", {0, 0x30, 0xE9, 0x00, 0}, L"media_vol_add"},
      {"a macro", {0, 0x71, 1, 3, 0}, L"second"},
      {"FN", {0, 0xA0, 0x01, 0, 0}, L"keyboard_key_FN"},
      {"M3", {0, 0xD0, 0xA2, 3, 0}, L"keyboard_key_M3"},
      {"disabled key", {0, 0xA0, 0, 7, 0}, L"close_text"},
      {"copy", {0, 0x22, 0, 1, 0}, L"custem_copy"},
      {"swing right", {0, 0x11, 0, 0x85, 0}, L"mouse_key_right_Swing"},
      {"DPI down", {0, 0x13, 2, 0, 0}, L"mouse_key_DPI_sub"},
      {"show desktop with parameters", {0, 0x23, 1, 0, 0}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(m_device.AssignmentText(row.action), row.text);
  }
}

TEST_F(KeyboardPageTest, KeyTooltipsAndTheChangedMark) {
  std::vector<KeyAssignment> list = keyboard_test::DefaultAssignments();
  list[64].current = {64, 0x20, 0x01, 0x06, 0};  // A becomes LCtrl+C
  list[65].current = {65, 0x00, 0, 0x16, 0};     // S as type 0x00: the same name as its own
  list[66].current = {66, 0x70, 5, 0, 0};        // a macro that does not exist
  // Set beforehand so that the check below can tell an untouched tooltip from one that was
  // cleared.
  m_device.keyControls[66]->SetUserToolText(L"earlier");
  m_device.SetKeyAssignments(list);
  m_device.BuildKeyAssignmentText();
  CDeviceKeyButtonUI* a = m_device.keyControls[64];
  EXPECT_EQ(a->GetUserToolTitle(), L"keyboard_key_A");
  EXPECT_EQ(a->GetUserToolText(), L"keyboard_key_AKey_Setkeyboard_key_LCtrl+keyboard_key_C");
  EXPECT_FALSE(a->IsKeySetImageHidden());
  // The mark follows the displayed name, not the raw action: type 0x00 and type 0x20 both name
  // this key S, so it counts as unchanged.
  EXPECT_TRUE(m_device.keyControls[65]->IsKeySetImageHidden());
  EXPECT_EQ(m_device.keyControls[66]->GetUserToolText(), L"earlier");
  EXPECT_EQ(m_device.keyControls[18]->GetUserToolTitle(), L"");  // a key without a name of its own
}

TEST_F(KeyboardPageTest, AssigningActsOnlyInsideTheList) {
  m_device.SetKeyAssignments(keyboard_test::DefaultAssignments());
  const KeyAssignment changed{{0, 0x20, 0, 0x05, 0}, {0, 0x20, 0, 0x29, 0}};
  // Key 200 is past the 126 entries, so the assignment must be dropped without growing the list.
  m_device.SelectKey(200);
  m_device.AssignSelectedKey(changed);
  EXPECT_EQ(m_device.GetKeyAssignments().size(), 126u);
  m_device.SelectKey(0);
  m_device.AssignSelectedKey(changed);
  EXPECT_EQ(m_device.GetKeyAssignments()[0].current.param2, 0x05);
  // Assigning updates the device's list and the profile in memory together, while saving to disk
  // stays a separate step.
  EXPECT_EQ(m_device.ProfileData().GetKeyList()[0].current.param2, 0x05);
  EXPECT_TRUE(m_folders.ReadUserFile("profile.Json").empty());  // nothing written
}

TEST_F(KeyboardPageTest, DeletedMacrosGiveTheirKeysBackTheirDefaults) {
  m_folders.WriteUserFile("macro.config", R"({"MacroInfo": [{"MacroName": "a"}, {"MacroName": "b"}, {"MacroName": "c"}]})");
  std::vector<KeyAssignment> list = keyboard_test::DefaultAssignments();
  // The file lists three macros, so index 3 is just past the end and is reset, while index 2 is
  // the last valid one and stays.
  list[10].current = {10, 0x70, 3, 0, 0};
  list[11].current = {11, 0x70, 2, 0, 0};
  m_device.keyAssignments = list;
  m_device.DropStaleMacroAssignments();
  EXPECT_TRUE(m_device.GetKeyAssignments()[10].current.SameFunction(list[10].defaultAction));
  EXPECT_EQ(m_device.GetKeyAssignments()[11].current.param1, 2);
  EXPECT_EQ(m_device.ProfileData().GetKeyList()[10].current.type, list[10].defaultAction.type);
  // The same call also refreshes the tooltips. The name "c" must come from macro.config, since the
  // test never fills macroNames itself.
  EXPECT_EQ(m_device.keyControls[11]->GetUserToolText(), L"keyboard_key_F11Key_Setc");
}

}  // namespace
