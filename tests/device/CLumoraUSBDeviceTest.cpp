// The device base class: its page controls, setters, tab pages, paths and frame preview.

#include "device/CLumoraUSBDevice.h"

#include "platform/os/TextConvert.h"
#include "platform/ui/CTabLayoutUI.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Exercises the device base class without real editors or hardware. Fake controls answer to the
// class and interface names the device looks up, and a table of editor calls routes colour,
// visibility and power requests into records the tests can read. A typical test builds a control
// tree, sets the layout name and the key and LED counts, and only then calls InitDeviceControls,
// which fills the key and light lists that PresentLightFrame later draws to. The editor calls and
// the power record are shared by the whole process, so a scoped object installs and removes them
// around a test.
class FakeSelectPanel : public CContainerUI {
public:
  LPCTSTR GetClass() const override { return L"SelectPanel"; }
};

// Stands in for the editors' key button; records what the device shows in it.
class FakeKeyButton : public CControlUI {
public:
  FakeKeyButton(const wchar_t* name, const wchar_t* userData) {
    SetName(name);
    SetUserData(userData);
  }
  LPCTSTR GetClass() const override { return L"DeviceKeyButton"; }
  // Answers with the address of the fake itself, which the device then holds as a
  // CDeviceKeyButtonUI pointer. AsFake relies on getting exactly this address back.
  LPVOID GetInterface(LPCTSTR name) override {
    if (name && std::wcscmp(name, L"DeviceKeyButton") == 0) return this;
    return CControlUI::GetInterface(name);
  }
  DWORD colour = 0;
  // No level a test expects is negative, so -1 shows that the device never set one.
  int level = -1;
  int calls = 0;
};

// Goes through void because the two classes are unrelated. It holds only for pointers that began
// as a FakeKeyButton; a real button would be misread.
FakeKeyButton* AsFake(CDeviceKeyButtonUI* button) { return static_cast<FakeKeyButton*>(static_cast<void*>(button)); }

std::map<CMpDevicePowerUI*, BOOL> g_powerShown;

// Installs editor calls that land in the fakes, and removes them again.
class ScopedFakeEditors {
public:
  ScopedFakeEditors() {
    CLumoraUSBDevice::EditorCalls calls;
    calls.setKeyButtonColor = [](CDeviceKeyButtonUI* button, DWORD colour, int level, BOOL) {
      FakeKeyButton* fake = AsFake(button);
      fake->colour = colour;
      fake->level = level;
      ++fake->calls;
    };
    calls.isKeyButtonVisible = [](CDeviceKeyButtonUI* button) { return AsFake(button)->IsVisible(); };
    calls.showPowerLayout = [](CMpDevicePowerUI* control, BOOL show) { g_powerShown[control] = show; };
    CLumoraUSBDevice::SetEditorCalls(calls);
    g_powerShown.clear();
  }
  // The table belongs to the class, not to one device, so leaving it in place would send a later
  // test's calls into these fakes.
  ~ScopedFakeEditors() { CLumoraUSBDevice::SetEditorCalls({}); }
};

class TestDevice : public CLumoraUSBDevice {
public:
  const std::vector<CDeviceKeyButtonUI*>& Keys() const { return keyControls; }
  const std::vector<CDeviceKeyButtonUI*>& Lights() const { return lightControls; }
  int KeyCount() const { return keyCount; }
  int SelectedKey() const { return selectedKey; }
  // Writes the field directly, so a test can choose the kind without building an interface record.
  void SetType(int type) { deviceType = type; }
};

using Names = std::vector<std::pair<const wchar_t*, const wchar_t*>>;

// A device page: a select panel holding the given key buttons.
struct Page {
  TestDevice device;
  FakeSelectPanel* panel = nullptr;
  std::vector<FakeKeyButton*> buttons;

  explicit Page(const Names& names) {
    device.Add(new CContainerUI());  // something before the panel
    panel = new FakeSelectPanel();
    device.Add(panel);
    for (const auto& [name, userData] : names) {
      buttons.push_back(new FakeKeyButton(name, userData));
      panel->Add(buttons.back());
    }
  }
};

// The reverse of AsFake, used to compare addresses with what the device collected.
CDeviceKeyButtonUI* Key(FakeKeyButton* fake) { return static_cast<CDeviceKeyButtonUI*>(static_cast<void*>(fake)); }

TEST(CLumoraUSBDevice, NamesItsClass) {
  std::unique_ptr<CControlUI> control(CLumoraUSBDevice::CreateControl());
  EXPECT_STREQ(control->GetClass(), L"LumoraUSBDevice");
  EXPECT_NE(control->GetInterface(L"HorizontalLayout"), nullptr);
}

TEST(CLumoraUSBDevice, CollectsKeyAndLightButtonsByNameAndUserData) {
  ScopedFakeEditors editors;
  // With 4 keys and 8 LEDs, key_3 and light_7 are the last valid indices and light_8 is the first
  // invalid one. The rest cover a negative index, a name without the key prefix and upper case.
  Page page(Names{{L"key_3", L"light_7"}, {L"key_1", L""}, {L"other_2", L"light_0"}, {L"key_-1", L"light_-1"},
             {L"KEY_0", L"LIGHT_8"}});
  page.device.SetKeyLayoutName(L"layout");
  page.device.SetKeyCount(4);
  page.device.SetLedCount(8);
  page.device.InitDeviceControls();
  EXPECT_EQ(page.device.GetDevicePanel(), page.panel);
  const auto& keys = page.device.Keys();
  const auto& lights = page.device.Lights();
  EXPECT_EQ(keys[3], Key(page.buttons[0]));
  EXPECT_EQ(lights[7], Key(page.buttons[0])) << "one button can be key and light";
  EXPECT_EQ(keys[1], Key(page.buttons[1]));
  EXPECT_EQ(lights[0], Key(page.buttons[2]));
  EXPECT_EQ(keys[0], Key(page.buttons[4])) << "prefixes ignore case";
  // Index 2 is in range, but other_2 lacks the key prefix, so the slot stays empty.
  EXPECT_EQ(keys[2], nullptr);
  // Light buttons start white at full level; a button with a bad index is left alone.
  EXPECT_EQ(page.buttons[0]->colour, 0xFFFFFFu);
  EXPECT_EQ(page.buttons[0]->level, 255);
  EXPECT_EQ(page.buttons[3]->calls, 0);
  EXPECT_EQ(page.buttons[4]->calls, 0) << "light_8 is past the 8 LEDs";
}

TEST(CLumoraUSBDevice, KeyIndexMustBeBelowTheKeyCount) {
  // No editor calls are installed here, and the light button is still collected without them.
  Page page(Names{{L"key_3", L"light_7"}});
  page.device.SetKeyLayoutName(L"layout");
  // Three keys allow indices 0 to 2, so key_3 is refused. The same button's light_7 is judged
  // separately, against the LED count.
  page.device.SetKeyCount(3);
  page.device.SetLedCount(8);
  page.device.InitDeviceControls();
  for (auto* key : page.device.Keys()) EXPECT_EQ(key, nullptr);
  EXPECT_EQ(page.device.Lights()[7], Key(page.buttons[0]));
}

TEST(CLumoraUSBDevice, WithoutKeyLayoutNameNoButtonsAreCollected) {
  Page page(Names{{L"key_0", L"light_0"}});
  page.device.SetKeyCount(4);
  page.device.SetLedCount(4);
  page.device.InitDeviceControls();
  // Without a layout name the set-up also resets the counts given above, from 4 to 0, rather than
  // just skipping the search.
  EXPECT_EQ(page.device.KeyCount(), 0);
  EXPECT_EQ(page.device.GetLedCount(), 0);
  EXPECT_TRUE(page.device.Keys().empty());
  EXPECT_TRUE(page.device.Lights().empty());
  EXPECT_EQ(page.device.GetDevicePanel(), nullptr);
}

TEST(CLumoraUSBDevice, SetLedCountClearsTheFrameEvenWhenUnchanged) {
  TestDevice device;
  device.SetLedCount(4);
  device.SetLedColor(2, 0xFF010203);
  // Repeating the same count is not a shortcut: the colour set on LED 2 must be gone afterwards.
  device.SetLedCount(4);
  EXPECT_EQ(device.GetLedColor(2), 0u);
  EXPECT_EQ(device.GetLedRecords().size(), 4u);
}

TEST(CLumoraUSBDevice, SetDeviceInfoTakesKindAndSubkind) {
  TestDevice device;
  HidInterfaceRecord record;
  record.kind = 3;
  // The highest byte value must come back as 255, not as a negative number.
  record.subkind = 0xFF;
  record.path = L"path";
  device.SetDeviceInfo(record);
  EXPECT_EQ(device.GetDeviceType(), 3);
  EXPECT_EQ(device.GetInterfaceRole(), 0xFF);
  EXPECT_EQ(device.GetDeviceInfo().path, L"path");
}

TEST(CLumoraUSBDevice, SetLightSettingSplitsThreeWords) {
  TestDevice device;
  // mode 2, brightness 3, speed 1, direction 1 | multicolour 1, red 10, green 20, blue 30 | valid 1
  device.SetLightSetting(0x01010302, 0x1E140A01, 0x00010000);
  // Fields are packed lowest byte first: 0x1E140A01 splits into 0x01, 0x0A = 10, 0x14 = 20 and
  // 0x1E = 30. In the third word the valid flag sits in bits 16 to 23.
  const LightSetting s = device.GetLightState();
  EXPECT_EQ(s.mode, 2);
  EXPECT_EQ(s.brightness, 3);
  EXPECT_EQ(s.speed, 1);
  EXPECT_EQ(s.direction, 1);
  EXPECT_EQ(s.multiColor, 1);
  EXPECT_EQ(s.red, 10);
  EXPECT_EQ(s.green, 20);
  EXPECT_EQ(s.blue, 30);
  EXPECT_EQ(s.valid, 1);
}

// A device with the two tab layouts of a page, four pages each.
struct TabPage {
  TestDevice device;
  CTabLayoutUI* function = new CTabLayoutUI();
  CTabLayoutUI* keyFunction = new CTabLayoutUI();
  TabPage() {
    function->SetName(L"device_function_switch");
    keyFunction->SetName(L"device_key_function_switch");
    // The highest tab a row expects is 3, so each layout needs four pages for the selection to
    // succeed.
    for (int i = 0; i < 4; ++i) {
      function->Add(new CControlUI());
      keyFunction->Add(new CControlUI());
    }
    device.Add(function);
    device.Add(keyFunction);
  }
};

TEST(CLumoraUSBDevice, ShowFunctionPageSelectsTabsByTypeAndKind) {
  struct Row {
    const char* name;
    // The kind goes in as the device type, while the type is the argument of ShowFunctionPage.
    int kind, type, functionTab, keyTab;
  };
  // Type 4 is the one listed with several kinds: kinds 1 and 2 open function tab 3, kind 3 opens
  // tab 0.
  const Row rows[] = {
      {"type 4 keyboard", 1, 4, 3, 2},  // key tab unchanged from the preset 2
      {"type 4 mouse", 2, 4, 3, 2},
      {"type 4 mouse pad", 3, 4, 0, 2},
      {"type 2", 3, 2, 0, 1},
      {"type 3 keeps the key tab", 3, 3, 1, 2},
      {"type 5", 7, 5, 2, 2},
      {"type 7", 7, 7, 0, 2},
      {"type 8", 7, 8, 1, 2},
      {"other type", 7, 42, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TabPage page;
    page.device.SetType(row.kind);
    // Starting at 2 makes a move to 0 or 1 visible, and shows that type 3 leaves the key tab where
    // it was.
    page.keyFunction->SelectItem(2);
    page.device.ShowFunctionPage(row.type);
    EXPECT_EQ(page.device.GetFunctionPage(), row.type);
    EXPECT_EQ(page.function->GetCurSel(), row.functionTab);
    EXPECT_EQ(page.keyFunction->GetCurSel(), row.keyTab);
  }
}

TEST(CLumoraUSBDevice, ShowFunctionPageWithoutTabsOnlyStoresTheType) {
  TestDevice device;
  device.ShowFunctionPage(5);
  EXPECT_EQ(device.GetFunctionPage(), 5);
}

TEST(CLumoraUSBDevice, UserDataFolderIsCreatedAndEndsWithASeparator) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "devbase-appdata";
  std::filesystem::remove_all(root);
  // Only the root is made here, so the two folders below it must come from GetUserDataFolder.
  std::filesystem::create_directories(root);
  const char* previous = std::getenv("XDG_DATA_HOME");
  // Copied because the setenv below may invalidate the pointer getenv returned.
  const std::string saved = previous ? previous : "";
  ::setenv("XDG_DATA_HOME", root.c_str(), 1);
  TestDevice device;
  device.SetDeviceFolder(L"MousePad");
  const std::wstring folder = device.GetUserDataFolder().Str();
  if (previous) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(folder, corvane::os::Utf8ToWide((root / "Q204-1" / "MousePad").string()) + L"/");
  EXPECT_TRUE(std::filesystem::is_directory(root / "Q204-1" / "MousePad"));
  std::filesystem::remove_all(root);
}

TEST(CLumoraUSBDevice, DefaultPathsLieInTheProgramsDefaultData) {
  TestDevice device;
  device.SetDeviceFolder(L"Keyboard");
  const std::wstring folder = device.GetDefaultDataFolder().Str();
  // The substr start is size minus 12, the length of "DefaultData/". A shorter path would wrap
  // that unsigned subtraction, so the test stops here first.
  ASSERT_GE(folder.size(), 12u);
  EXPECT_EQ(folder.substr(folder.size() - 12), L"DefaultData/");
  EXPECT_EQ(device.GetDefaultProfilePath().Str(), folder + L"Keyboard.Json");
}

TEST(CLumoraUSBDevice, PresentLightFrameShowsVisibleLightButtonsInButtonColourOrder) {
  ScopedFakeEditors editors;
  Page page(Names{{L"b_0", L"light_0"}, {L"b_1", L"light_1"}, {L"b_2", L"light_2"}});
  page.device.SetKeyLayoutName(L"layout");
  page.device.SetLedCount(3);
  page.device.InitDeviceControls();
  // Hidden only after the set-up, so this button has already had its one white call.
  page.buttons[2]->SetVisible(false);
  page.device.SetLedColor(0, LedColor{0x11, 0x22, 0x33, 0x44}.Packed());
  page.device.SetLedColor(2, LedColor{1, 2, 3, 4}.Packed());
  page.device.PresentLightFrame();
  EXPECT_EQ(page.buttons[0]->colour, 0x332211u) << "red low, green middle, blue high, as the buttons tint";
  // The fourth colour component travels separately from the tint, as the button's level.
  EXPECT_EQ(page.buttons[0]->level, 0x44);
  EXPECT_EQ(page.buttons[2]->calls, 1) << "hidden: only the initial white";
  // With light control off, the zeroed LED 0 must not reach its button, which keeps the earlier
  // tint.
  page.device.SetLightControlEnabled(FALSE);
  page.device.SetLedColor(0, 0);
  page.device.PresentLightFrame();
  EXPECT_EQ(page.buttons[0]->colour, 0x332211u);
}

TEST(CLumoraUSBDevice, PowerIndicatorFollowsThePowerValue) {
  ScopedFakeEditors editors;
  TestDevice device;
  auto* indicator = reinterpret_cast<CMpDevicePowerUI*>(&device);  // only compared, never used
  device.SetPowerValue(1);
  EXPECT_TRUE(g_powerShown.empty()) << "no indicator bound yet";
  // The value 1 was stored before any indicator existed, so binding one must show it at once.
  device.SetPowerControl(indicator);
  EXPECT_EQ(g_powerShown[indicator], TRUE);
  device.SetPowerValue(0);
  // Reading a missing map key would also give FALSE, but this entry held TRUE a moment ago, so the
  // device must have called again.
  EXPECT_EQ(g_powerShown[indicator], FALSE);
  EXPECT_EQ(device.GetPowerValue(), 0);
}

TEST(CLumoraUSBDevice, NeutralSlotsKeepTheirValues) {
  TestDevice device;
  device.SetProfileIndex(2);
  EXPECT_EQ(device.GetProfileIndex(), 2);
  device.SelectKey(5);
  EXPECT_EQ(device.SelectedKey(), 5);
  // The base class supplies no profile or key table of its own: these calls return 0 and the path
  // stays empty.
  EXPECT_EQ(device.LoadProfile(), 0);
  EXPECT_EQ(device.ApplyLightSettingsFromProfile(), 0);
  EXPECT_EQ(device.WriteKeyTable(0, {KeyAssignment{}}), 0);
  EXPECT_TRUE(device.GetProfilePath().IsEmpty());
}

}  // namespace
