// The headset's two audio editors built from their real skin files: exclusive preset groups,
// the custom equaliser list, the fallbacks of a panel without its controls, and no
// notification from any setter.

#include "editors/CMagicControlUI.h"
#include "editors/CVoice6533ControlUI.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/CSliderUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using corvane::ui::UiTestDriver;

// Supplies the two editors by the tag names PageSkin uses. Any other tag yields null.
class Callback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (std::wcscmp(tag, L"Voice6533Control") == 0) return CVoice6533ControlUI::CreateControl();
    if (std::wcscmp(tag, L"MagicControl") == 0) return CMagicControlUI::CreateControl();
    return nullptr;
  }
};

// A layout file of the program's skin, without its XML declaration.
std::wstring SkinLayout(const char* file) {
  // A file that cannot be opened raises no error here: the result is an empty string, and the page
  // is then built with that editor empty.
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/skin/XML/CustomControlXML/" + file);
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  // The layout is pasted inside a Window element, and XML allows a declaration only at the very
  // start of a document. The 2 added to the position takes the "?>" itself away too.
  if (const std::size_t end = body.find("?>"); end != std::string::npos) body.erase(0, end + 2);
  return std::wstring(body.begin(), body.end());  // the layout files are ASCII
}

// Both editors share one window, so a single notification list covers the two of them.
std::wstring PageSkin() {
  return L"<Window size=\"800,400\"><VerticalLayout>"
         L"<Voice6533Control name=\"Voice6533ControlItem\" height=\"300\">" +
         SkinLayout("Voice6533Control.xml") +
         L"</Voice6533Control>"
         L"<MagicControl name=\"MagicControlItem\" height=\"80\">" +
         SkinLayout("MagicControl.xml") + L"</MagicControl></VerticalLayout></Window>";
}

class HeadsetEditorsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ui.BuildSkin(PageSkin(), SIZE{800, 400}, &callback));
    // The string and the cast must name the same class, because the static_cast checks nothing at
    // run time.
    voice = static_cast<CVoice6533ControlUI*>(ui.Find(L"Voice6533ControlItem")->GetInterface(L"Voice6533Control"));
    magic = static_cast<CMagicControlUI*>(ui.Find(L"MagicControlItem")->GetInterface(L"MagicControl"));
    ASSERT_NE(voice, nullptr);
    ASSERT_NE(magic, nullptr);
  }
  // The name must be that of an option present in the loaded skin.
  bool Selected(const std::wstring& name) {
    return static_cast<COptionUI*>(ui.Find(name.c_str())->GetInterface(L"Option"))->IsSelected();
  }
  // Options are numbered from 1. Returning every selected number, not just the first, lets a test
  // tell no selection from two options selected at once.
  std::vector<int> SelectedEqOptions() {
    std::vector<int> out;
    for (int i = 1; i <= 13; ++i)
      if (Selected(L"6533_eq_option_" + std::to_wstring(i))) out.push_back(i);
    return out;
  }
  std::vector<int> SelectedMagicOptions() {
    std::vector<int> out;
    for (int i = 1; i <= 4; ++i)
      if (Selected(L"magic_option_" + std::to_wstring(i))) out.push_back(i);
    return out;
  }

  // Declared before the driver, so it is destroyed after the driver that was given its address.
  Callback callback;
  UiTestDriver ui;
  CVoice6533ControlUI* voice = nullptr;
  CMagicControlUI* magic = nullptr;
};

TEST_F(HeadsetEditorsTest, PresetGroupsSelectOneOrNone) {
  struct Row {
    int preset;
    std::vector<int> selected;
    int stored;
  };
  // 14, 0 and -1 lie outside the options 1 to 13. Each must leave no option selected and read back
  // as 0, not as the number passed in.
  const Row eqRows[] = {{14, {}, 0}, {0, {}, 0}, {-1, {}, 0}, {13, {13}, 13}, {1, {1}, 1}, {7, {7}, 7}};
  // Starting from a live selection makes the first row, 14, prove that an unknown preset clears
  // the group. Without it the empty result could just be the initial state.
  voice->SelectEqPreset(3);
  for (const Row& row : eqRows) {
    SCOPED_TRACE(row.preset);
    voice->SelectEqPreset(row.preset);
    EXPECT_EQ(SelectedEqOptions(), row.selected);
    EXPECT_EQ(voice->GetEqPreset(), row.stored);
  }
  const Row magicRows[] = {{5, {}, 0}, {0, {}, 0}, {4, {4}, 4}, {2, {2}, 2}};
  // Same idea as above: the first row, 5, is one past the last of the four options and has to
  // clear preset 1.
  magic->SelectMagicPreset(1);
  for (const Row& row : magicRows) {
    SCOPED_TRACE(row.preset);
    magic->SelectMagicPreset(row.preset);
    EXPECT_EQ(SelectedMagicOptions(), row.selected);
    EXPECT_EQ(magic->GetMagicPreset(), row.stored);
  }
}

TEST_F(HeadsetEditorsTest, NoSetterNotifies) {
  // Drops whatever building the skin reported, so anything found later comes from the setters
  // below.
  ui.ClearNotifications();
  voice->SelectEqPreset(5);
  voice->EnableCustomEqLayout(1);
  // The ten bands get -5 up to 4, so band 9 must read back as 9 - 5 = 4 further down.
  for (int band = 0; band < 10; ++band) voice->SetEqBandValue(band, band - 5);
  voice->SetMicInEnabled(1);
  voice->SetMicMonitorEnabled(1);
  voice->SetMicInLevel(37);
  voice->SetMicMonitorLevel(12);
  voice->AddCustomEqName(L"A");
  voice->AddCustomEqName(L"B");
  // Both directions are covered: choosing a row and then clearing the choice with -1.
  voice->SelectCustomEq(1);
  voice->SelectCustomEq(-1);
  voice->SetCustomEqName(L"name");
  voice->RemoveCustomEqAt(0);
  voice->RemoveAllCustomEq();
  magic->SetMagicEnabled(1);
  magic->SelectMagicPreset(3);
  magic->EnableMagicOptions(0);
  // Runs the window until nothing is pending, so that a late notification would be in the list
  // before it is checked.
  ui.RunUntilIdle();
  // The streamed front() is evaluated only when the expectation fails, which is when the list has
  // an element.
  EXPECT_TRUE(ui.Notifications().empty()) << ui.Notifications().front().type;
  // And the values are shown.
  EXPECT_EQ(voice->GetMicInLevel(), 37);
  EXPECT_EQ(voice->GetMicMonitorLevel(), 12);
  EXPECT_EQ(voice->GetEqBandValue(9), 4);
  EXPECT_TRUE(Selected(L"6533_MicIn_option"));
  EXPECT_TRUE(Selected(L"6533_MicMoniter_option"));
  EXPECT_TRUE(ui.Find(L"custom_eq_option_layout")->IsEnabled());
  EXPECT_TRUE(magic->IsMagicEnabled());
}

TEST_F(HeadsetEditorsTest, CustomEqualiserList) {
  // Refusing a second row of the same name is the device's job; a name equal to a text id
  // stays the name.
  ASSERT_TRUE(CResourceManager::GetInstance()->LoadLanguage(L"<Language><Text id=\"save_text\" value=\"Save\"/></Language>"));
  // The language loaded above maps save_text to "Save". The third name would therefore come back
  // as "Save" if names were looked up as text ids.
  voice->AddCustomEqName(L"Rock");
  voice->AddCustomEqName(L"Rock");
  voice->AddCustomEqName(L"save_text");
  EXPECT_EQ(voice->GetCustomEqCount(), 3);
  EXPECT_EQ(voice->GetCustomEqNameAt(2), L"save_text");
  // Three rows occupy 0 to 2, so index 3 is one past the end and gives an empty name.
  EXPECT_EQ(voice->GetCustomEqNameAt(3), L"");
  auto* combo = static_cast<CComboUI*>(ui.Find(L"custom_eq_name_combo")->GetInterface(L"Combo"));
  EXPECT_EQ(combo->GetItemAt(0)->GetFixedHeight(), 30);
  // The unchanged name is also kept as the row's user data.
  EXPECT_EQ(combo->GetItemAt(2)->GetUserData(), L"save_text");

  // Text is put in the name field first, so the empty name after the selection shows that
  // selecting a row clears the field. The same is done again before selecting -1.
  voice->SetCustomEqName(L"typed");
  voice->SelectCustomEq(2);
  EXPECT_EQ(voice->GetSelectedCustomEq(), 2);
  EXPECT_EQ(voice->GetCustomEqName(), L"");
  voice->SetCustomEqName(L"typed");
  voice->SelectCustomEq(-1);
  EXPECT_EQ(voice->GetSelectedCustomEq(), -1);
  EXPECT_EQ(voice->GetCustomEqName(), L"");

  // With row 1 selected, removing row 0 shifts the selected row to index 0. The selection has to
  // follow the row, not stay at the old number.
  voice->SelectCustomEq(1);
  voice->RemoveCustomEqAt(0);
  EXPECT_EQ(voice->GetCustomEqCount(), 2);
  EXPECT_EQ(voice->GetSelectedCustomEq(), 0);  // the selected row moved up
  voice->RemoveAllCustomEq();
  EXPECT_EQ(voice->GetCustomEqCount(), 0);
  EXPECT_EQ(voice->GetSelectedCustomEq(), -1);
  // The resource manager is one shared instance, so the text map is emptied to keep save_text out
  // of later tests.
  CResourceManager::GetInstance()->ResetTextMap();
}

TEST_F(HeadsetEditorsTest, VoiceChangerSwitchEnablesThePresetsAndKeepsTheChoice) {
  // The preset is chosen before the switch is touched, so the last check shows that neither
  // turning on nor turning off alters it.
  magic->SelectMagicPreset(3);
  magic->SetMagicEnabled(1);
  EXPECT_TRUE(ui.Find(L"magic_option_layout")->IsEnabled());
  magic->SetMagicEnabled(0);
  EXPECT_FALSE(magic->IsMagicEnabled());
  EXPECT_FALSE(ui.Find(L"magic_option_layout")->IsEnabled());
  EXPECT_EQ(SelectedMagicOptions(), std::vector<int>{3});
}

TEST(HeadsetEditorsWithoutControls, GettersGiveTheirFallbacksAndSettersDoNothing) {
  Callback callback;
  UiTestDriver ui;
  // The only equaliser control in this skin is the slider of band 0, and the second editor has no
  // children at all.
  ASSERT_TRUE(ui.BuildSkin(L"<Window size=\"200,100\"><VerticalLayout>"
                           L"<Voice6533Control name=\"v\"><Slider name=\"6533_eq_hz_slider_0\"/></Voice6533Control>"
                           L"<MagicControl name=\"m\"/></VerticalLayout></Window>",
                           SIZE{200, 100}, &callback));
  auto* voice = static_cast<CVoice6533ControlUI*>(ui.Find(L"v")->GetInterface(L"Voice6533Control"));
  auto* magic = static_cast<CMagicControlUI*>(ui.Find(L"m")->GetInterface(L"MagicControl"));
  // These setters aim at controls the skin lacks. They must return quietly, and the getters below
  // must show no trace of them.
  voice->SetEqBandValue(1, 5);
  voice->SetMicInLevel(5);
  voice->AddCustomEqName(L"A");
  voice->SelectCustomEq(0);
  EXPECT_EQ(voice->GetEqBandValue(0), 0);  // present
  // -1 marks a missing slider and so differs from band 0, which exists and really stands at 0.
  EXPECT_EQ(voice->GetEqBandValue(1), -1);
  // Band 10 is past the ten bands, 0 to 9.
  EXPECT_EQ(voice->GetEqBandValue(10), -1);
  EXPECT_EQ(voice->GetMicInLevel(), -1);
  EXPECT_EQ(voice->GetMicMonitorLevel(), -1);
  EXPECT_EQ(voice->GetCustomEqName(), L"");
  EXPECT_EQ(voice->GetSelectedCustomEq(), -1);
  EXPECT_EQ(voice->GetCustomEqCount(), 0);
  EXPECT_EQ(voice->GetCustomEqNameAt(0), L"");
  // There is no option to hold the state, so switching on is not remembered.
  magic->SetMagicEnabled(1);
  EXPECT_FALSE(magic->IsMagicEnabled());
}

}  // namespace
