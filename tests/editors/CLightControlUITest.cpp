// The lighting editor on the program's own sub-layout: which groups each device kind and mode
// enable, when the same-mode button shows, how a light record and a mode list are shown, and
// the defaults of a layout that lacks its controls.

#include "editors/CLightControlUI.h"

#include "device/DeviceKind.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CSliderUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using corvane::ui::UiTestDriver;

// Drives the lighting editor, built from its own layout file, and checks what it enables, shows
// and reports. UpdateLayout takes a device kind and a mode and switches seven control groups and
// the same-mode button; SetLightData and SelectMode reach the same switching through the device
// kind set earlier. The fixture fills 25 modes, and its helpers turn the group states into a
// string of digits to compare with a table. Two further tests build their own windows: one with
// two editors side by side, one with an editor that has no controls.
class Callback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    return std::wcscmp(tag, L"LightControl") == 0 ? CLightControlUI::CreateControl() : nullptr;
  }
};

// Cuts everything up to and including "?>", because the text is nested in a Window element and an
// XML declaration may only open a document. The file has to carry a declaration. The bytes are
// widened one by one, which is right for ASCII text only.
std::wstring SubLayout() {
  std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/skin/XML/CustomControlXML/LightControl.xml");
  std::stringstream text;
  text << file.rdbuf();
  std::string xml = text.str();
  xml = xml.substr(xml.find("?>") + 2);
  return std::wstring(xml.begin(), xml.end());
}

// Group columns of the layout tables, in this order.
const wchar_t* const kGroups[] = {L"deng_7color_check", L"deng_color_layout", L"colorpallet_layout",
                                  L"deng_light_layout", L"deng_speed_layout",  L"deng_fx_layout",
                                  L"colorpallet_layout1"};
constexpr int kGroupCount = 7;

class CLightControlUITest : public ::testing::Test {
protected:
  // Wraps the body in a LightControl tag, so the callback creates the editor and the builder fills
  // it with the sub-layout's controls.
  void Build(const std::wstring& body) {
    const std::wstring skin = L"<Window size=\"700,400\"><LightControl name=\"editor\">" + body + L"</LightControl></Window>";
    ASSERT_TRUE(ui.BuildSkin(skin, SIZE{700, 400}, &callback));
    editor = static_cast<CLightControlUI*>(ui.Find(L"editor")->GetInterface(L"LightControl"));
    ASSERT_NE(nullptr, editor);
  }
  void SetUp() override {
    Build(SubLayout());
    LightModeList modes;
    // Modes 0 to 24 cover the highest keyboard mode in the table test, 24. All flags are 1, so no
    // row is hidden unless a test sets its own list.
    for (int i = 0; i < 25; ++i) {
      modes.names.push_back(CDuiString((L"light_mode_" + std::to_wstring(i)).c_str()));
      modes.showFlags.push_back(1);
    }
    editor->SetModes(modes);
  }
  // '1' enabled, '0' disabled, per group column.
  std::string Groups() {
    // Position i of the result is the state of kGroups[i]. For example, "000110?" in the table
    // expects only the light and speed groups enabled.
    std::string states;
    for (const wchar_t* name : kGroups) states += ui.Find(name)->IsEnabled() ? '1' : '0';
    return states;
  }
  void SetAllGroups(bool enabled) {
    for (const wchar_t* name : kGroups) ui.Find(name)->SetEnabled(enabled);
  }
  bool SameShown() { return ui.Find(L"deng_same_mode")->IsVisible(); }
  bool Selected(const wchar_t* name) {
    return static_cast<COptionUI*>(ui.Find(name)->GetInterface(L"Option"))->IsSelected();
  }

  Callback callback;
  UiTestDriver ui;
  CLightControlUI* editor = nullptr;
};

TEST_F(CLightControlUITest, EachKindAndModeEnablesItsGroupsAndOffersSameMode) {
  struct Row {
    const char* name;
    std::int32_t kind;
    int mode;
    // A '?' marks a group that UpdateLayout must leave as it found it.
    std::string groups;  // columns of kGroups; palette 2 is left alone where a table says so
    bool same;
  };
  // Groups start all enabled ("1") or all disabled ("0") to tell a kept state from a set one.
  const Row rows[] = {
      {"keyboard 1 cycle", DeviceKind::kKeyboard, 1, "000110?", true},
      {"keyboard 3 static", DeviceKind::kKeyboard, 3, "011100?", true},
      {"keyboard 8 custom", DeviceKind::kKeyboard, 8, "011100?", false},
      {"keyboard 13", DeviceKind::kKeyboard, 13, "000111?", false},
      {"keyboard 17 breathing", DeviceKind::kKeyboard, 17, "111110?", true},
      {"keyboard 24 off", DeviceKind::kKeyboard, 24, "000000?", true},
      {"keyboard 40 past the table", DeviceKind::kKeyboard, 40, "000000?", false},
      {"mouse 0", DeviceKind::kMouse, 0, "111111?", false},
      {"mouse 2", DeviceKind::kMouse, 2, "1111110", true},
      {"mouse 3", DeviceKind::kMouse, 3, "1111101", true},
      {"mouse 4 static", DeviceKind::kMouse, 4, "0111001", true},
      {"mouse 8 off", DeviceKind::kMouse, 8, "0000000", true},
      {"pad 0 wave", DeviceKind::kMousePad, 0, "111111?", false},
      {"pad 1", DeviceKind::kMousePad, 1, "000110?", true},
      {"pad 4 breathing", DeviceKind::kMousePad, 4, "111110?", true},
      {"pad 5", DeviceKind::kMousePad, 5, "000000?", false},
      {"headset 3", DeviceKind::kHeadset, 3, "011100?", true},
      {"headset editor 2", DeviceKind::kHeadsetEditor, 2, "111110?", true},
      {"hub 1", DeviceKind::kHub, 1, "01110??", false},
      {"hub 4", DeviceKind::kHub, 4, "00011??", false},
  };
  // With the shared mode available, the button's state depends on kind and mode alone, which is
  // what the same column describes.
  editor->SetSameModeAvailable(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row runs from both starting states. A group that is set ends the same both times; a
    // group that is left alone ends as it started, so one run could not tell the two apart.
    for (bool start : {true, false}) {
      SetAllGroups(start);
      // Hidden before the call, so a visible button must have been shown by UpdateLayout. For the
      // hub, false therefore means it was not touched.
      ui.Find(L"deng_same_mode")->SetVisible(false);
      editor->UpdateLayout(row.kind, row.mode);
      std::string expected = row.groups;
      for (char& c : expected) {
        if (c == '?') c = start ? '1' : '0';
      }
      if (row.kind == DeviceKind::kHub) expected[5] = start ? '1' : '0';
      EXPECT_EQ(expected, Groups());
      EXPECT_EQ(row.same, SameShown());
      EXPECT_TRUE(ui.Find(L"lighteffect_layout")->IsEnabled());
    }
  }
}

TEST_F(CLightControlUITest, KindsWithoutATableAndTheHubLeaveWhatTheyDoNotOwn) {
  editor->SetSameModeAvailable(true);
  // These kinds have no group table. The call must return with the groups still disabled and the
  // button still visible.
  for (std::int32_t kind : {0, DeviceKind::kLongTimeoutMouse, 8}) {
    SCOPED_TRACE(kind);
    SetAllGroups(false);
    ui.Find(L"deng_same_mode")->SetVisible(true);
    editor->UpdateLayout(kind, 0);
    EXPECT_EQ("0000000", Groups());
    EXPECT_TRUE(SameShown());
  }
  // The hub keeps the same-mode button as it was, shown or hidden.
  for (bool shown : {true, false}) {
    // Both states are tried, since a single one could match by chance a value the call had set.
    ui.Find(L"deng_same_mode")->SetVisible(shown);
    editor->UpdateLayout(DeviceKind::kHub, 1);
    EXPECT_EQ(shown, SameShown());
  }
}

TEST_F(CLightControlUITest, KeyboardCustomModeAloneShowsTheColourGroupRow) {
  // Mode 8 appears twice to show that the row comes back after another mode has hidden it. Mode 17
  // then checks that it is hidden again.
  for (int mode : {8, 4, 8, 17}) {
    SCOPED_TRACE(mode);
    editor->UpdateLayout(DeviceKind::kKeyboard, mode);
    EXPECT_EQ(mode == 8, ui.Find(L"lightcustom_layout")->IsVisible());
  }
}

// Two conditions must hold together: the mode must offer a shared effect, and one must be
// available. Mode 0 fails the first, the last call removes the second, and the button follows at
// once without a new SelectMode.
TEST_F(CLightControlUITest, SameModeShowsOnlyWhenAvailableAndTheModeOffersIt) {
  editor->SetDeviceKind(DeviceKind::kMousePad);
  editor->SelectMode(0);
  editor->SetSameModeAvailable(true);
  EXPECT_FALSE(SameShown()) << "wave has no shared effect";
  editor->SelectMode(1);
  EXPECT_TRUE(SameShown());
  editor->SetSameModeAvailable(false);
  EXPECT_FALSE(SameShown());
}

TEST_F(CLightControlUITest, ALightRecordOnAMouseShowsEveryField) {
  editor->SetDeviceKind(DeviceKind::kMouse);
  editor->SetSameModeAvailable(true);
  // Delivers what the setup has queued before the list is cleared, so that only notifications
  // caused by SetLightData are counted below.
  ui.RunUntilIdle();
  ui.ClearNotifications();
  // The values are mode 2, brightness 3, speed 1, direction 0, seven-colour on, then red, green
  // and blue.
  editor->SetLightData(LightParams{2, 3, 1, 0, 1, 255, 128, 0});
  EXPECT_EQ(2, editor->GetModeIndex());
  EXPECT_EQ(3, editor->GetBrightness());
  EXPECT_EQ(1, editor->GetSpeed());
  EXPECT_EQ(L"255", editor->GetRedText().Str());
  EXPECT_EQ(L"128", editor->GetGreenText().Str());
  EXPECT_EQ(L"0", editor->GetBlueText().Str());
  // The colour is opaque alpha followed by the three parts: 255, 128 and 0 give FF, 80 and 00.
  EXPECT_EQ(0xFFFF8000u, editor->GetColor());
  EXPECT_EQ(0xFFFF8000u, ui.Find(L"deng_colordp_btn")->GetBkColor());
  EXPECT_EQ(1, editor->IsSevenColor());
  // Direction 0 selects the FXR option and direction 1 the FXL one.
  EXPECT_TRUE(Selected(L"deng_FXR_check"));
  EXPECT_FALSE(Selected(L"deng_FXL_check"));
  // The same result as the table row for mouse mode 2. SetLightData updates the groups itself, so
  // no separate UpdateLayout call is needed.
  EXPECT_EQ("1111110", Groups());
  EXPECT_TRUE(SameShown());
  // Only the seven-colour option reports its change; the mode, sliders and direction do not.
  ui.RunUntilIdle();
  EXPECT_EQ(std::vector<std::wstring>{L"selectchanged"}, ui.NotificationTypes(L"deng_7color_check"));
  EXPECT_TRUE(ui.NotificationTypes(L"light_combo_modeSelect").empty());
  EXPECT_TRUE(ui.NotificationTypes(L"deng_FXR_check").empty());
}

TEST_F(CLightControlUITest, ModeRowsFollowTheirFlagsAndKeepTheirNumbers) {
  LightModeList modes;
  modes.names = {CDuiString(L"light_mode_a"), CDuiString(L"light_mode_b"), CDuiString(L"light_mode_c")};
  modes.showFlags = {1, 0, 1};
  modes.maxBrightness = 4;
  modes.maxSpeed = 3;
  // Replaces the 25 modes from the setup instead of adding to them.
  editor->SetModes(modes);
  auto* combo = static_cast<CComboUI*>(ui.Find(L"light_combo_modeSelect")->GetInterface(L"Combo"));
  ASSERT_EQ(3, combo->GetCount());
  EXPECT_TRUE(combo->GetItemAt(0)->IsVisible());
  // The row with flag 0 is hidden but not removed. Removing it would shift the third mode to index
  // 1, and SelectMode(2) would no longer mean the device's mode 2.
  EXPECT_FALSE(combo->GetItemAt(1)->IsVisible());
  EXPECT_TRUE(combo->GetItemAt(2)->IsVisible());
  EXPECT_EQ(L"light_mode_c", combo->GetItemAt(2)->GetUserData().Str());
  editor->SelectMode(2);
  EXPECT_EQ(2, editor->GetModeIndex());
  // The slider takes its upper end from the list's maxSpeed.
  EXPECT_EQ(3, static_cast<CSliderUI*>(ui.Find(L"deng_speed_slider")->GetInterface(L"Slider"))->GetMaxValue());
}

// Every page's editor is in the one main window: a direction set on one page stays when
// another page's editor shows the other direction, also when clicked.
TEST(CLightControlUITwoPages, EachEditorKeepsItsOwnDirection) {
  Callback callback;
  UiTestDriver ui;
  const std::wstring body = SubLayout();
  // Each editor gets half of the 800 pixel height, so the options of both are on screen and can be
  // clicked.
  ASSERT_TRUE(ui.BuildSkin(L"<Window size=\"700,800\"><VerticalLayout><LightControl name=\"pad\" height=\"400\">" + body +
                               L"</LightControl><LightControl name=\"mouse\" height=\"400\">" + body +
                               L"</LightControl></VerticalLayout></Window>",
                           SIZE{700, 800}, &callback));
  auto* pad = static_cast<CLightControlUI*>(ui.Find(L"pad")->GetInterface(L"LightControl"));
  auto* mouse = static_cast<CLightControlUI*>(ui.Find(L"mouse")->GetInterface(L"LightControl"));
  ASSERT_TRUE(pad && mouse);
  pad->SetDeviceKind(DeviceKind::kMousePad);
  mouse->SetDeviceKind(DeviceKind::kMouse);
  // Both editors contain controls of the same names, so the search starts at the given editor. A
  // search by name over the whole window could not say whose option it found.
  auto option = [](CLightControlUI* editor, const wchar_t* name) {
    return static_cast<COptionUI*>(CPaintManagerUI::FindSubControlByName(editor, name)->GetInterface(L"Option"));
  };
  // The two editors start with opposite directions, so a selection shared across the window would
  // clear one of them.
  pad->SetDirection(1);
  mouse->SetDirection(0);
  EXPECT_TRUE(option(pad, L"deng_FXL_check")->IsSelected());
  EXPECT_TRUE(option(mouse, L"deng_FXR_check")->IsSelected());
  ASSERT_TRUE(ui.ClickIn(ui.Manager(), option(mouse, L"deng_FXL_check")));
  EXPECT_TRUE(option(mouse, L"deng_FXL_check")->IsSelected());
  EXPECT_FALSE(option(mouse, L"deng_FXR_check")->IsSelected());
  // The click changed the mouse page only. If the options formed one group for the whole window,
  // selecting this one would have cleared the pad's.
  EXPECT_TRUE(option(pad, L"deng_FXL_check")->IsSelected());
  ASSERT_TRUE(ui.ClickIn(ui.Manager(), option(pad, L"deng_FXR_check")));
  EXPECT_TRUE(option(mouse, L"deng_FXL_check")->IsSelected());
  EXPECT_FALSE(option(pad, L"deng_FXL_check")->IsSelected());
}

TEST(CLightControlUIEmpty, ALayoutWithoutItsControlsGivesTheDefaults) {
  Callback callback;
  UiTestDriver ui;
  // The editor element has no children, so each lookup of a control by name finds nothing.
  ASSERT_TRUE(ui.BuildSkin(L"<Window size=\"100,100\"><LightControl name=\"editor\"/></Window>", SIZE{100, 100}, &callback));
  auto* editor = static_cast<CLightControlUI*>(ui.Find(L"editor")->GetInterface(L"LightControl"));
  ASSERT_NE(nullptr, editor);
  editor->SetDeviceKind(DeviceKind::kKeyboard);
  editor->SetModes(LightModeList{});
  // The record holds non-zero values, yet the getters below return defaults: with no control to
  // hold a value, nothing of the record is kept.
  editor->SetLightData(LightParams{3, 1, 1, 1, 1, 1, 2, 3});
  editor->SetSameModeAvailable(true);
  EXPECT_EQ(-1, editor->GetModeIndex());
  EXPECT_EQ(-1, editor->GetCustomModeIndex());
  EXPECT_EQ(0, editor->GetBrightness());
  EXPECT_EQ(0, editor->GetSpeed());
  EXPECT_TRUE(editor->GetRedText().IsEmpty());
  // With no colour control the parts count as 0, and the alpha stays opaque. A colour option that
  // does not exist gives a plain 0, without alpha.
  EXPECT_EQ(0xFF000000u, editor->GetColor());
  EXPECT_EQ(0u, editor->GetColorOptionColor(3));
  EXPECT_EQ(0, editor->IsSevenColor());
}

}  // namespace
