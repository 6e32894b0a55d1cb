// The mouse page on a small page of the controls it looks up (no language file: a text shows
// its id): picture buttons, DPI rows, report-rate options, settings tabs, key texts, the macro
// files the playback reads and the macro upload's probe.

#include "device/CLumoraMouseDevice.h"

#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CSelectPanelUI.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CLabelUI.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CSliderUI.h"
#include "platform/ui/CTabLayoutUI.h"
#include "platform/ui/CTextUI.h"
#include "sim/SimMouse.h"
#include "tests/device/DeviceClassTestSupport.h"
#include "tests/device/KeyboardTestSupport.h"

#include <gtest/gtest.h>

namespace {

using keyboard_test::AddNamed;

// Lifts the state that building the page fills, and the DPI stages and macro names, out of the
// class so that tests can read or replace them directly. Nothing is overridden, so the tests run
// the device class's own code.
class PageMouse : public device_test::Open<CLumoraMouseDevice> {
public:
  // Six is the number of LEDs. It is independent of the sixteen buttons, which SetUp gives through
  // SetKeyCount.
  PageMouse() : Open(6) {}
  using CLumoraMouseDevice::dpiStages;
  using CLumoraMouseDevice::keyControls;
  using CLumoraMouseDevice::light0Buttons;
  using CLumoraMouseDevice::logoButton;
  using CLumoraMouseDevice::macroNames;
};

// Each test gets a new mouse whose controls hang below the mouse itself, since it finds them by
// name. A control added here under another name is not found, so names and index ranges must stay
// in step with what the tests ask for.
class MousePage : public ::testing::Test {
protected:
  void SetUp() override {
    auto* tabs = AddNamed<CTabLayoutUI>(mouse, L"mouse_device_seting_layout");
    auto* panel = AddNamed<CSelectPanelUI>(*tabs, L"panel0");
    // Indices 0 to 15 match the key count of 16 set below, so each key has a button to bind.
    for (int i = 0; i < 16; ++i) AddNamed<CDeviceKeyButtonUI>(*panel, L"key_" + std::to_wstring(i));
    // One button plays two parts: the first test expects it as the sole entry of the light 0 list
    // and also as the logo.
    auto* logo = AddNamed<CDeviceKeyButtonUI>(*panel, L"light_0_2");
    logo->SetToolTip(L"LOGO");
    AddNamed<CVerticalLayoutUI>(*tabs, L"page1");
    // With panel0 and page1 this makes three pages, one for each of the three tab options below,
    // so 2 is the last valid page index.
    AddNamed<CVerticalLayoutUI>(*tabs, L"page2");
    auto* options = AddNamed<CHorizontalLayoutUI>(mouse, L"mouse_option_layout");
    for (int p = 0; p < 3; ++p) AddNamed<COptionUI>(*options, L"mouse_device_seting_option_" + std::to_wstring(p));
    for (int n = 0; n < 4; ++n) {
      // The box beside its row, as on the skin's page.
      AddNamed<COptionUI>(mouse, L"DPI_enable_check_" + std::to_wstring(n));
      auto* row = AddNamed<CHorizontalLayoutUI>(mouse, L"DPI_layout_" + std::to_wstring(n));
      // The upper end of 30 leaves room for the largest code the tests set, 25.
      AddNamed<CSliderUI>(*row, L"DPI_slider_" + std::to_wstring(n))->SetMaxValue(30);
      AddNamed<CEditUI>(*row, L"DPI_edit_" + std::to_wstring(n));
      AddNamed<CButtonUI>(*row, L"btn_color_" + std::to_wstring(n));
    }
    // Five options give the valid indices 0 to 4; the polling-rate test uses 7 as one that lies
    // outside.
    for (int i = 0; i < 5; ++i) AddNamed<COptionUI>(mouse, L"polling_rate_option_" + std::to_wstring(i));
    AddNamed<CTextUI>(mouse, L"text_test");
    AddNamed<CListUI>(mouse, L"device_setkeyinfo_list");
    mouse.SetKeyCount(16);
    mouse.SetKeyLayoutName(L"XML\\DeviceXml\\mousedevice.xml");
    // The build comes last because it looks up the controls added above and needs the key count
    // and layout name already in place.
    mouse.BuildDevicePanel();
  }
  CControlUI* Control(const std::wstring& name) { return mouse.FindSubControl(name.c_str()); }
  // The name must belong to an option on the page: neither the lookup nor the interface result is
  // checked before use.
  COptionUI* Option(const std::wstring& name) { return static_cast<COptionUI*>(Control(name)->GetInterface(L"Option")); }
  // Returns the selected indices in ascending order, so one comparison shows both which options
  // are on and that the rest are off. With a count of 5, the result {4} also proves that 0 to 3
  // are off.
  std::vector<int> Selected(const wchar_t* prefix, int count) {
    std::vector<int> on;
    for (int k = 0; k < count; ++k)
      if (Option(prefix + std::to_wstring(k))->IsSelected()) on.push_back(k);
    return on;
  }

  // Declared before the mouse so that the folders exist first and are destroyed last, after the
  // mouse that reads files from them.
  device_test::DeviceFolders folders;
  PageMouse mouse;
};

TEST_F(MousePage, PictureButtonsLightZeroAndTheLogo) {
  for (int i = 0; i < 16; ++i) EXPECT_NE(mouse.keyControls[static_cast<std::size_t>(i)], nullptr) << i;
  ASSERT_EQ(mouse.light0Buttons.size(), 1u);  // button 2 appended to the empty list
  EXPECT_EQ(mouse.logoButton, mouse.light0Buttons[0]);
  EXPECT_EQ(mouse.logoButton->GetColor(), 0xFFFFFFu);
  EXPECT_EQ(mouse.GetDevicePanel(), Control(L"panel0"));
  // The build itself leaves the first settings tab chosen; no page has been selected yet.
  EXPECT_EQ(Selected(L"mouse_device_seting_option_", 3), std::vector<int>{0});
  mouse.UpdateLightPanelTexts();
  EXPECT_EQ(mouse.logoButton->GetUserToolTitle(), L"Logo");
  EXPECT_EQ(mouse.logoButton->GetUserToolText(), L"Light_Set\nOverall_Light_Set");
}

TEST_F(MousePage, DpiRowsAndOptions) {
  // ShowDpiStageCount: below 3 nothing; 3 with 0 leaves stage 3 off; 4 turns all on.
  mouse.SetDpiStages(std::vector<DpiStage>(4, DpiStage{}));
  // The boxes start off and a count of 2 switches none of them on, not even the first two.
  mouse.ShowDpiStageCount(2, 0);
  EXPECT_EQ(Selected(L"DPI_enable_check_", 4), std::vector<int>{});
  mouse.ShowDpiStageCount(3, 0);
  EXPECT_EQ(Selected(L"DPI_enable_check_", 4), (std::vector<int>{0, 1, 2}));
  // Turning stage 3 off reaches three places: its box, its row of controls and the active field of
  // the stored stage.
  EXPECT_FALSE(Control(L"DPI_layout_3")->IsEnabled());
  EXPECT_EQ(mouse.dpiStages[3].active, 0);
  mouse.ShowDpiStageCount(4, 0);
  EXPECT_EQ(Selected(L"DPI_enable_check_", 4), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(mouse.IsDpiStageEnabled(3), 1);

  // Stage 1 active: code 25 shows 5200 (the channel's speed scale is checked on the real filter).
  mouse.ProfileData().SetActiveDpiStage(1);
  // The DPI values in these tests fit 200 * (code + 1): code 25 gives 200 * 26 = 5200, and code 3
  // gives 200 * 4 = 800.
  mouse.SetDpiSlider(1, 25);
  EXPECT_EQ(Control(L"DPI_edit_1")->GetText(), L"5200");
  EXPECT_EQ(mouse.GetDpiSlider(1), 25);
  // The bar's picture sets the active stage apart: stage 1 gets BK3 here, while stage 2, which is
  // not active, gets BK1 below.
  EXPECT_EQ(Control(L"DPI_slider_1")->GetForeImage(), L"Control/SliderBar_BK3.png");
  mouse.SetDpiSlider(2, 3);
  EXPECT_EQ(Control(L"DPI_edit_2")->GetText(), L"800");
  EXPECT_EQ(Control(L"DPI_slider_2")->GetForeImage(), L"Control/SliderBar_BK1.png");

  // An index past the five options ends with option 0 alone selected, not with an empty group.
  mouse.SetPollingRateOption(7);
  EXPECT_EQ(Selected(L"polling_rate_option_", 5), std::vector<int>{0});
  mouse.SetPollingRateOption(4);
  EXPECT_EQ(Selected(L"polling_rate_option_", 5), std::vector<int>{4});

  // There is no page 9, so the layout stays on page 0. A valid index moves the tab option along
  // with the page.
  mouse.SelectSettingsPage(9);
  EXPECT_EQ(static_cast<CTabLayoutUI*>(Control(L"mouse_device_seting_layout"))->GetCurSel(), 0);
  mouse.SelectSettingsPage(2);
  EXPECT_EQ(Selected(L"mouse_device_seting_option_", 3), std::vector<int>{2});
  mouse.SetButtonColor(0, 0xFF112233);
  EXPECT_EQ(Control(L"btn_color_0")->GetBkColor(), 0xFF112233u);
}

// Checks that the upper limit follows the device's information block and that GetDpiEdit returns a
// usable DPI for text that is too large, too small, empty or negative.
TEST_F(MousePage, DpiEditIsHeldToTheCodesOnceTheScaleIsFixed) {
  corvane::sim::SimMouse sim;
  device_test::Connect(sim, mouse);
  // The page may give the edits other limits; the open sets the toolkit's own.
  auto* edit = static_cast<CEditUI*>(Control(L"DPI_edit_0")->GetInterface(L"Edit"));
  ASSERT_NE(edit, nullptr);
  // These limits differ from the expected 0 and 4200 on purpose, so that the values checked below
  // can come from nothing but InitDpiSliders.
  edit->SetMinValue(100);
  edit->SetMaxValue(9000);
  mouse.InitDpiSliders(0);
  EXPECT_EQ(mouse.GetInfoBlock().bytes[11], 200);
  // The edit's minimum is 0, not the lowest DPI, so the floor of 200 in the cases below does not
  // come from this limit.
  EXPECT_EQ(edit->GetMinValue(), 0);
  // The highest code is 20 here, and 200 * (20 + 1) = 4200.
  EXPECT_EQ(edit->GetMaxValue(), 4200);
  // Whatever text the edit holds, the DPI read from it stays within codes 0 to 20.
  struct Case {
    const wchar_t* text;
    int dpi;
  };
  // The first number does not fit in 32 bits and must still end at 4200. 4201 and 4200 sit on
  // either side of the upper bound; 150, empty text and -5 all rise to 200, the DPI of code 0.
  const Case cases[] = {{L"99999999999", 4200}, {L"4201", 4200}, {L"4200", 4200}, {L"1600", 1600},
                        {L"150", 200},          {L"", 200},     {L"-5", 200}};
  for (const Case& c : cases) {
    edit->SetText(c.text);
    EXPECT_EQ(mouse.GetDpiEdit(0), c.dpi) << corvane::os::WideToUtf8(c.text);
  }
  // The simulated mouse is local to this test and is destroyed before the fixture's mouse, so the
  // channel is closed while both still exist.
  channel_test::CloseChannel(mouse.commandChannel);
}

TEST_F(MousePage, KeyTextsOfTheMouse) {
  // Two names make 0 and 1 the valid macro indices.
  mouse.macroNames = {CDuiString(L"first"), CDuiString(L"second")};
  struct Case {
    KeyAction action;
    const wchar_t* text;  // null: no text
  };
  // After 0x70 comes an index into macroNames: 1 gives "second" and 2 is past the end, so there is
  // no text. After 0x72 the index counts from zero while the text counts from one, so 2 gives
  // gun_3_txt. In the 0x20 row, 0x01 is the left Ctrl bit and 0x06 the HID usage of C.
  const Case cases[] = {
      {{0, 0x72, 2, 0, 0}, L"gun_3_txt"},
      {{0, 0x72, 4, 0, 0}, nullptr},
      {{0, 0x70, 1, 0, 0}, L"second"},
      {{0, 0x70, 2, 0, 0}, nullptr},
      {{0, 0x10, 0x08, 0, 0}, L"mouse_key_back"},
      {{0, 0xA0, 0, 0, 0}, L"close_text"},
      {{0, 0x20, 0x01, 0x06, 0}, L"keyboard_key_LCtrl+keyboard_key_C"},
      {{0, 0x33, 0, 0, 0}, nullptr},  // no rule: named only on the special keys
      {{0, 0xD0, 0xA2, 3, 0}, nullptr},  // the keyboard's macro key M3 has no rule on the mouse
  };
  for (const Case& c : cases) {
    const std::optional<std::wstring> text = mouse.AssignmentText(c.action);
    if (c.text == nullptr) {
      EXPECT_FALSE(text.has_value()) << int(c.action.type);
    } else {
      EXPECT_EQ(text.value_or(L"<none>"), c.text) << int(c.action.type);
    }
  }
}

TEST_F(MousePage, KeyListRowsAndSpecialKeyNames) {
  // KeyIndex is the key that the first list entry belongs to: 12 goes to key 13, 40 to key 14 and
  // 0 to key 15.
  folders.WriteUserFile("profile.Json", R"({"KeyIndex":13,"KeyValueList":[{"value":12},{"value":40},{"value":0}]})");
  std::vector<KeyAssignment> list(16);
  list[0].current = {0, 0x10, 0x01, 0, 0};
  // AssignmentText has no rule for 0x33, so the texts of these three keys have to come from the
  // profile values above.
  for (int i = 13; i < 16; ++i) list[static_cast<std::size_t>(i)].current = {0, 0x33, 0, 0, 0};
  mouse.SetKeyAssignments(list);
  mouse.BuildKeyAssignmentText();
  auto* rows = static_cast<CListUI*>(Control(L"device_setkeyinfo_list")->GetInterface(L"List"));
  // Every key gets a row, including key 14, which has no name to show, and the keys left at their
  // default-constructed assignment.
  ASSERT_EQ(rows->GetCount(), 16);
  EXPECT_EQ(mouse.keyControls[0]->GetUserToolText(), L"mouse_key_left");
  EXPECT_EQ(mouse.keyControls[13]->GetUserToolText(), L"media_play");  // value 12 of key 13
  EXPECT_EQ(mouse.keyControls[14]->GetUserToolText(), L"");            // 40 has no name
  EXPECT_EQ(mouse.keyControls[15]->GetUserToolText(), L"mouse_key_forward");
  // The first cell of a row names the key and the second its function, so the second must agree
  // with the button's tool text.
  auto* row13 = static_cast<CContainerUI*>(rows->GetItemAt(13)->GetInterface(L"Container"));
  EXPECT_EQ(row13->GetItemAt(0)->GetText(), L"keyboard_key_M1");
  EXPECT_EQ(row13->GetItemAt(1)->GetText(), L"media_play");
}

TEST_F(MousePage, DeletedMacrosTurnTheirButtonsBackToDefault) {
  // Two macros remain, so the valid indices are 0 and 1.
  folders.WriteUserFile("macro.config", R"({"MacroInfo":[{"Guid":"a","Name":"A"},{"Guid":"b","Name":"B"}]})");
  std::vector<KeyAssignment> list(16);
  list[0].current = {0, 0x70, 2, 0, 0};  // the third macro, deleted
  list[0].defaultAction = {0, 0x10, 0x01, 0, 0};
  // A second button whose number 1 is still within the list shows that the pass does not reset
  // every assignment.
  list[1].current = {0, 0x71, 1, 3, 0};
  mouse.SetKeyAssignments(list);
  mouse.DropStaleMacroAssignments();
  EXPECT_TRUE(mouse.GetKeyAssignments()[0].current.SameFunction(list[0].defaultAction));
  EXPECT_TRUE(mouse.GetKeyAssignments()[1].current.SameFunction(list[1].current));
}

TEST_F(MousePage, MacroFilesOnlyNameFilesOfTheMacroFolder) {
  // The entries are, in order: a good name, one that climbs out of the folder, a number in place
  // of text, a name without a file, and an element that is no object. Indices 5, 100000 and -1 in
  // the loop below lie outside the list.
  folders.WriteUserFile("macro.config",
                        R"({"MacroInfo":[{"Guid":"ok"},{"Guid":"../escape"},{"Guid":7},{"Guid":"missing"},"x"]})");
  folders.WriteUserFile("ok.mac", R"({"Events":[{"Action":"down","Type":10,"Button":4,"Delay":"5"},3]})");
  // Holds one valid event, so if the second entry ever reached this file, one event would come
  // back where none is expected.
  folders.WriteUserFile("escape.mac", R"({"Events":[{"Action":"down","Type":10,"Button":4,"Delay":"5"}]})");
  EXPECT_EQ(mouse.LoadMacroEvents(0).size(), 1u);  // the entry that is no object is left out
  for (int bad : {1, 2, 3, 4, 5, 100000, -1}) EXPECT_TRUE(mouse.LoadMacroEvents(bad).empty()) << bad;
  // The same mouse gives a new answer after the files change, because both files are read again on
  // each call. Text that does not parse gives an empty list.
  folders.WriteUserFile("macro.config", "not json");
  EXPECT_TRUE(mouse.LoadMacroEvents(0).empty());
  folders.WriteUserFile("macro.config", R"({"MacroInfo":[{"Guid":"ok"}]})");
  folders.WriteUserFile("ok.mac", "{");
  EXPECT_TRUE(mouse.LoadMacroEvents(0).empty());
}

// UploadMacros sends several probes, and its result depends on which of them fails: 0 for the
// first, -1 for the later ones tried here.
TEST_F(MousePage, TheUploadStopsAtAFailedProbe) {
  corvane::sim::SimMouse sim;
  device_test::Connect(sim, mouse);
  folders.WriteUserFile("macro.config", R"({"MacroInfo":[{"Guid":"ok"}]})");
  folders.WriteUserFile("ok.mac", R"({"Events":[{"Action":"down","Type":10,"Button":4,"Delay":"5"}]})");
  // A run without faults shows that the files and the connection work, so the failures below are
  // due to the faults.
  EXPECT_EQ(mouse.UploadMacros(), 0);
  mouse.commandChannel.longTimeout.store(TRUE);
  using corvane::sim::Fault;
  using corvane::sim::FaultKind;
  // The third value is how many matching commands pass before the fault strikes: 0 hits the first
  // probe, 1 the second and 3 the fourth. Arming is asserted because this run expects the same 0
  // as a good upload, so a fault that was never armed would go unnoticed.
  ASSERT_TRUE(sim.Faults().Arm(Fault{FaultKind::StatusFF, 0xAA, 0, 1, 0}));
  EXPECT_EQ(mouse.UploadMacros(), 0);  // the probe before the information read
  ASSERT_TRUE(sim.Faults().Arm(Fault{FaultKind::StatusFF, 0xAA, 1, 1, 0}));
  EXPECT_EQ(mouse.UploadMacros(), -1);  // the probe before the begin
  ASSERT_TRUE(sim.Faults().Arm(Fault{FaultKind::StatusFF, 0xAA, 3, 1, 0}));
  EXPECT_EQ(mouse.UploadMacros(), -1);  // the probe before the end
  // The armed faults are used up, and a stopped upload leaves nothing behind that keeps the next
  // one from succeeding.
  EXPECT_EQ(mouse.UploadMacros(), 0);
  mouse.commandChannel.longTimeout.store(FALSE);
  channel_test::CloseChannel(mouse.commandChannel);
}

}  // namespace
