// The lighting actions on the four connected devices: same mode copies a light state to every
// open device with its kind's mode and sets their synchronised flag; an edit on one device takes
// only that device out of the shared effect.

#include "tests/shell/MainWindowFixture.h"

#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CLightControlUI.h"
#include "editors/CSelectPanelUI.h"
#include "platform/ui/CSliderUI.h"
#include "shell/SyncLightState.h"

#include <fstream>
#include <sstream>

namespace {

using corvane::sim::InterfaceRole;
using corvane::sim::SimDeviceKind;
using namespace shelltest;

// The stock mouse page is replaced by one holding a light editor, since the tests below read
// brightness, red text and colour back from the mouse's editor.
const char* const kMouseWithEditor = R"(<?xml version="1.0" encoding="utf-8"?>
<FakeDevice name="mouse_device">
  <LightControl name="LightControlItem"><LightSetControlUI/></LightControl>
</FakeDevice>
)";

// Reads the skin from the source tree, so the editor has its shipped control names. A file that
// cannot be opened yields an empty string here, not an error.
std::string RealSkinFile(const char* relative) {
  std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/skin/" + relative);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Gives each test four open devices with no worker running. Tests set a device's state directly,
// call the window's handler and read the state back. Items (0 to 3) index devices, while rows name
// the arrival entries, so the two must not be mixed.
class LightActionsTest : public MainWindowTest {
protected:
  void WriteSkin() override {
    MainWindowTest::WriteSkin();
    m_skinFiles["XML/DeviceXml/mousedevice.xml"] = kMouseWithEditor;
    m_skinFiles["XML/CustomControlXML/LightControl.xml"] = RealSkinFile("XML/CustomControlXML/LightControl.xml");
  }
  void SetUp() override {
    MainWindowTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so it has to be checked before
    // the window is used.
    if (HasFatalFailure()) return;
    // This stops the light-sync worker along with the capture thread, so nothing but the test
    // touches the devices once their synchronised flags are set.
    StopCapture();
    const struct {
      SimDeviceKind kind;
      int row;
    } rows[] = {{SimDeviceKind::Mouse, kMouseCommandRow},
                {SimDeviceKind::Keyboard, kKeyboardCommandRow},
                {SimDeviceKind::MousePad, kMousePadCommandRow},
                {SimDeviceKind::Headset, kHeadsetRow}};
    // The arrival message carries only the row number, so the row's path is recorded before it is
    // delivered. The path itself is taken from a device that is already plugged in.
    for (const auto& row : rows) {
      ASSERT_TRUE(Sim(row.kind).Plug().IsOk());
      m_window->SetRowPresent(row.row, Sim(row.kind).PathOf(InterfaceRole::Command));
      m_window->OnDeviceArrived(static_cast<WPARAM>(row.row), 0);
    }
    for (int item = 0; item < 4; ++item) ASSERT_TRUE(DeviceAt(item)->Command().IsOpen()) << item;
  }
  // Selects the item and then calls the handler by hand. The handlers under test take no device
  // argument and work on the current one. A failed ASSERT here ends only this helper, not the
  // calling test.
  void MakeCurrent(int item) {
    m_window->DeviceItem(item)->SelectDevice(true);
    m_window->OnDeviceSelected();
    ASSERT_EQ(DeviceAt(item), m_window->GetCurrentDevice());
  }
  // The device takes its state as three packed words, so the setting goes through the same packing
  // as the rest of the program uses.
  static void SetState(CLumoraUSBDevice* device, LightSetting setting) {
    std::uint32_t w0 = 0, w1 = 0, w2 = 0;
    setting.ToWords(w0, w1, w2);
    device->SetLightSetting(w0, w1, w2);
  }
  bool Synced(int item) { return DeviceAt(item)->Command().syncLighting.load() != FALSE; }
};

TEST_F(LightActionsTest, SameModeFromAModeWithoutASharedEffectChangesNothing) {
  MakeCurrent(kKeyboardItem);
  // The values are mode, brightness, speed, direction, multicolour, red, green and blue. The mouse
  // gets different ones, so a copied state would show.
  SetState(DeviceAt(kKeyboardItem), LightSetting{5, 2, 2, 0, 0, 1, 2, 3, {}, 0});
  SetState(DeviceAt(kMouseItem), LightSetting{0, 1, 1, 0, 0, 9, 9, 9, {}, 0});
  const SyncLightState before = SyncLightState::Load();
  m_window->OnSameModeClick();
  for (int item = 0; item < 4; ++item) EXPECT_FALSE(Synced(item)) << item;
  EXPECT_EQ(0, DeviceAt(kMouseItem)->GetLightState().mode);
  EXPECT_EQ(before, SyncLightState::Load());
}

TEST_F(LightActionsTest, SameModeFromKeyboardBreathingGivesEachKindItsModeAndThenAnEditLeavesOnlyThatDevice) {
  MakeCurrent(kKeyboardItem);
  // Every copied field has a value of its own or differs from the default, and mode 17 belongs to
  // the keyboard's numbering only.
  SetState(DeviceAt(kKeyboardItem), LightSetting{17, 3, 2, 1, 0, 200, 100, 50, {}, 0});
  m_window->OnSameModeClick();
  struct Row {
    int item;
    int mode;
  };
  // The mode is translated for each kind: keyboard 17 becomes 3 on the mouse and 4 on the mouse
  // pad and headset. The other fields arrive unchanged.
  for (const Row& row : {Row{kKeyboardItem, 17}, Row{kMouseItem, 3}, Row{kMousePadItem, 4}, Row{kHeadsetItem, 4}}) {
    SCOPED_TRACE(row.item);
    const LightSetting state = DeviceAt(row.item)->GetLightState();
    EXPECT_EQ(row.mode, state.mode);
    EXPECT_EQ(3, state.brightness);
    EXPECT_EQ(2, state.speed);
    EXPECT_EQ(1, state.direction);
    EXPECT_EQ(200, state.red);
    EXPECT_EQ(50, state.blue);
    EXPECT_TRUE(Synced(row.item));
  }
  // The stored state holds the shared effect number, 2, which is none of the four device modes;
  // the remaining fields match the keyboard's setting.
  EXPECT_EQ((SyncLightState{2, 3, 2, 1, 0, 200, 100, 50}), SyncLightState::Load());
  // The mouse's editor was shown the copied state.
  CLightControlUI* editor = DeviceAt(kMouseItem)->GetLightControl();
  ASSERT_NE(nullptr, editor);
  EXPECT_EQ(3, editor->GetBrightness());
  EXPECT_EQ(L"200", editor->GetRedText().Str());

  // The brightness handler edits the current device, so the mouse must be current before the
  // slider is moved from 3 to 1.
  MakeCurrent(kMouseItem);
  static_cast<CSliderUI*>(Find(L"deng_light_slider")->GetInterface(L"Slider"))->SetValue(1);
  m_window->OnLightBrightnessChanged();
  EXPECT_EQ(1, DeviceAt(kMouseItem)->GetLightState().brightness);
  EXPECT_FALSE(Synced(kMouseItem));
  EXPECT_TRUE(Synced(kKeyboardItem));
  EXPECT_TRUE(Synced(kMousePadItem));
  EXPECT_TRUE(Synced(kHeadsetItem));
}

TEST_F(LightActionsTest, TypedComponentsAreStoredWithBoundsAndShownAsStored) {
  MakeCurrent(kMouseItem);
  // Multicolour starts at 1, so the first typed component has to clear it.
  SetState(DeviceAt(kMouseItem), LightSetting{4, 2, 2, 0, 1, 10, 20, 30, {}, 0});
  CControlUI* red = Find(L"deng_edit_R");
  CControlUI* green = Find(L"deng_edit_G");
  struct Row {
    const wchar_t* typed;
    int stored;
    const wchar_t* shown;
  };
  // 300 and 99999999999 both stop at 255, the latter although it exceeds 32 bits. Empty and
  // negative text give 0, and 042 is read as decimal 42, not octal 34. The last row leaves red at
  // 42 for the colour check below.
  for (const Row& row : {Row{L"300", 255, L"255"}, Row{L"", 0, L"0"}, Row{L"-7", 0, L"0"}, Row{L"99999999999", 255, L"255"},
                         Row{L"042", 42, L"42"}}) {
    SCOPED_TRACE(row.typed);
    red->SetText(row.typed);
    m_window->OnRedEditKillFocus();
    EXPECT_EQ(row.stored, DeviceAt(kMouseItem)->GetLightState().red);
    EXPECT_EQ(row.shown, red->GetText().Str());
    EXPECT_EQ(0, DeviceAt(kMouseItem)->GetLightState().multiColor);
  }
  green->SetText(L"128");
  m_window->OnGreenEditKillFocus();
  // The editor's colour is opaque with red highest: typed 42 and 128 join the untouched blue 30 to
  // give 0xFF2A801E.
  EXPECT_EQ(0xFF000000u | (42u << 16) | (128u << 8) | 30u, DeviceAt(kMouseItem)->GetLightControl()->GetColor());
}

}  // namespace

namespace {

using namespace shelltest;

// Free-standing LED buttons in a selection panel, as a drag leaves them.
class LedSelectionTest : public LightActionsTest {
protected:
  // Selected and visible are set apart because a hidden LED can count as picked without being
  // selected.
  struct Led {
    const wchar_t* name;
    bool selected;
    bool visible;
  };
  // Returns how many reloads this one selection caused. The counter is compared before and after,
  // so calls in one test do not add up. The mouse must be current, as its counter is the one read.
  int Drag(const std::vector<Led>& leds) {
    CSelectPanelUI panel;
    for (const Led& led : leds) {
      auto* button = new CDeviceKeyButtonUI();
      button->SetName(led.name);
      button->SetSelected(led.selected);
      button->SetVisible(led.visible);
      panel.Add(button);
    }
    FakeDevice* mouse = DeviceAt(kMouseItem);
    const int before = mouse->loadCalls;
    m_window->ApplyLightButtonSelection(&panel);
    return mouse->loadCalls - before;
  }
  void WriteUserJson(const std::string& text) {
    std::filesystem::path path(CMainWnd::GetUserDataPath() + L".json");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next selection reads it. Earlier content is replaced.
    std::ofstream(path, std::ios::binary) << text;
  }
};

TEST_F(LedSelectionTest, AllLedsPickedReloadOnlyWhenTheUserFileParses) {
  MakeCurrent(kMouseItem);
  DeviceAt(kMouseItem)->SetLedCount(3);
  const std::vector<Led> all = {{L"light_0", true, true}, {L"LIGHT_1", true, true}, {L"light_2", true, true}};
  // The full selection is used with no file and with a broken one, so these zeros can come only
  // from the file.
  EXPECT_EQ(0, Drag(all)) << "no user file";
  WriteUserJson("not json");
  EXPECT_EQ(0, Drag(all));
  WriteUserJson("{\"a\": 1}");
  struct Row {
    const char* name;
    std::vector<Led> leds;
    int reloads;
  };
  // With three LEDs, a reload needs light_0 to light_2 each selected or hidden, and at least one
  // selected button. All hidden gives 0, but adding a selected light_7 gives 1. A missing button
  // is not a hidden one, and key_2 does not stand in for light_2.
  const Row rows[] = {
      {"every LED, names in any case", all, 1},
      {"one LED left out", {{L"light_0", true, true}, {L"light_1", true, true}, {L"light_2", false, true}}, 0},
      {"a hidden LED counts as picked", {{L"light_0", true, true}, {L"light_1", false, false}, {L"light_2", true, true}}, 1},
      {"every LED hidden, none picked", {{L"light_0", false, false}, {L"light_1", false, false}, {L"light_2", false, false}}, 0},
      {"an LED past the count marks nothing but counts as picked",
       {{L"light_0", false, false}, {L"light_1", false, false}, {L"light_2", false, false}, {L"light_7", true, true}}, 1},
      {"no button for one LED", {{L"light_0", true, true}, {L"light_1", true, true}, {L"key_2", true, true}}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.reloads, Drag(row.leds));
  }
}

}  // namespace
