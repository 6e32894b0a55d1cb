// The keyboard page's own controls clicked on the simulated keyboard with the real skin: its system
// options and repeat settings, its custom colour groups and the language change, each followed
// into the keyboard's option words, its profile file, the system settings and the keyboard's memory.

#include "tests/integration/ProgramFixture.h"

#include "device/CKeyboardProfiledata.h"
#include "device/CLumoraKeyboardDevice.h"
#include "device/KeyboardLightRecord.h"
#include "editors/CLightControlUI.h"
#include "platform/os/SentMessage.h"
#include "platform/os/TextConvert.h"
#include "platform/os/SystemParameters.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/UiTestDriver.h"
#include "sim/DeviceMemory.h"
#include "sim/SimKeyboard.h"

#include <cstring>
#include <string>
#include <vector>

namespace integration {
namespace {

using corvane::os::SystemParameters;
using corvane::sim::MemoryRegion;

class KeyboardPage : public ProgramTest {
protected:
  const char* MachineKinds() const override { return "keyboard"; }
  bool FitsScreenAt96Dpi() const override { return true; }
  void SetUp() override {
    ProgramTest::SetUp();
    if (HasFatalFailure()) return;
    SystemParameters::Reset();
    ASSERT_TRUE(RunUntil([&] { return IsWindowVisible(m_window->GetHWND()); }, 500));
    ASSERT_TRUE(m_machine->Keyboard()->Plug().IsOk());
    ASSERT_TRUE(RunUntil([&] { return Shown(kKeyboardItem) && Current(kKeyboardItem); }, 600));
    m_keyboard = dynamic_cast<CLumoraKeyboardDevice*>(DeviceOf(kKeyboardItem));
    ASSERT_NE(nullptr, m_keyboard);
    ASSERT_TRUE(RunUntil([&] { return m_keyboard->IsLightThreadRunning(); }, 800));
  }
  void TearDown() override {
    ProgramTest::TearDown();
    SystemParameters::Reset();
  }

  // The tab's click picks the system page by its place among the function pages, which the macro
  // editor, not built yet, does not hold; the page is shown through its switch instead.
  void ShowSystemPage() {
    ASSERT_TRUE(Click(L"system_Op_tab"));
    ASSERT_EQ(4, m_keyboard->GetFunctionPage());
    CControlUI* page = Control(L"winlockflag_option")->GetParent()->GetParent();
    auto* pages = static_cast<CTabLayoutUI*>(Control(L"device_function_switch")->GetInterface(L"TabLayout"));
    ASSERT_NE(nullptr, pages);
    ASSERT_TRUE(pages->SelectItem(page));
  }
  CControlUI* Control(const wchar_t* name) { return CPaintManagerUI::FindSubControlByName(m_keyboard, name); }
  CPaintManagerUI& Manager() { return m_window->GetPaintManager(); }
  bool Click(const wchar_t* name) { return m_driver.ClickIn(Manager(), Control(name)); }
  bool IsSelected(const wchar_t* name) {
    CControlUI* found = Control(name);
    auto* option = found != nullptr ? static_cast<COptionUI*>(found->GetInterface(L"Option")) : nullptr;
    return option != nullptr && option->IsSelected();
  }
  // The keyboard's profile file as it is on disk.
  CKeyboardProfiledata Saved() {
    CKeyboardProfiledata reread;
    (void)reread.Load(m_keyboard->GetProfilePath().Str());
    return reread;
  }
  KeyboardLightRecord StoredRecord() {
    const std::vector<std::uint8_t> memory = m_machine->Keyboard()->Memory().Snapshot(MemoryRegion::Main);
    KeyboardLightRecord record{};
    if (memory.size() >= sizeof(record)) std::memcpy(&record, memory.data(), sizeof(record));
    return record;
  }
  static std::uint32_t Half(const KeyboardSystemWords& words, int word, bool high) {
    return high ? words[static_cast<std::size_t>(word)] >> 16 : words[static_cast<std::size_t>(word)] & 0xFFFFu;
  }
  // The red, green and blue the keyboard last received for a UI key in its live frame.
  std::array<std::uint8_t, 3> FrameColourOf(int key) {
    const int position = m_keyboard->GetLedPositionMap().at(key);
    corvane::sim::DeviceMemory& memory = m_machine->Keyboard()->Memory();
    const auto at = static_cast<std::size_t>(position) * 3;
    return {memory.Byte(MemoryRegion::LightFrame, at), memory.Byte(MemoryRegion::LightFrame, at + 1),
            memory.Byte(MemoryRegion::LightFrame, at + 2)};
  }

  CLumoraKeyboardDevice* m_keyboard = nullptr;
  corvane::ui::UiTestDriver m_driver{*m_clock};
};

TEST_F(KeyboardPage, SystemOptionsReachTheWordsTheProfileFileAndTheStoredRecord) {
  ShowSystemPage();
  struct Row {
    const wchar_t* option;
    int word;
    bool high;
    std::uint32_t expected;
    std::uint8_t KeyboardLightRecord::*stored;
  };
  const Row rows[] = {
      {L"winlockflag_option", 2, true, 1, &KeyboardLightRecord::winFlag},
      {L"wflag_option", 2, false, 1, &KeyboardLightRecord::wFlag},
      {L"6flag_option", 1, false, 1, &KeyboardLightRecord::key6Flag},
      {L"polling_rate_option_1", 1, true, 1, &KeyboardLightRecord::pollingRate},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << corvane::os::WideToUtf8(row.option));
    ASSERT_TRUE(Click(row.option));
    EXPECT_TRUE(IsSelected(row.option));
    EXPECT_EQ(row.expected, Half(m_keyboard->GetKeyboardOptions(), row.word, row.high));
    EXPECT_EQ(row.expected, Half(Saved().GetSystemStages(), row.word, row.high));
    EXPECT_EQ(row.expected, StoredRecord().*row.stored);
  }
  // A second click turns a flag off again, in the keyboard too.
  ASSERT_TRUE(Click(L"wflag_option"));
  EXPECT_EQ(0u, Half(Saved().GetSystemStages(), 2, false));
  EXPECT_EQ(0, StoredRecord().wFlag);

  // The periodic re-read takes the flags back from the keyboard: they stay as chosen.
  RunFor(1200);
  EXPECT_TRUE(IsSelected(L"winlockflag_option"));
  EXPECT_FALSE(IsSelected(L"wflag_option"));
  EXPECT_TRUE(IsSelected(L"6flag_option"));
  EXPECT_TRUE(IsSelected(L"polling_rate_option_1"));
  EXPECT_EQ(1u, Half(Saved().GetSystemStages(), 2, true));
  EXPECT_EQ(1u, Half(Saved().GetSystemStages(), 1, true));
}

TEST_F(KeyboardPage, RepeatSettingsReachTheProfileAndTheSystemAndTheTestFieldClearsOnlyOnReset) {
  ShowSystemPage();
  const KeyboardSystemWords before = m_keyboard->GetKeyboardOptions();

  ASSERT_TRUE(Click(L"repeat_delay_check_3"));
  EXPECT_EQ(3u, Half(m_keyboard->GetKeyboardOptions(), 0, true));
  EXPECT_EQ(3u, Half(Saved().GetSystemStages(), 0, true));
  EXPECT_EQ(3u, SystemParameters::Get().keyboardDelay);
  const std::wstring delay = Control(L"repeat_delay_time_label1")->GetText().Str();
  EXPECT_EQ(L"1000ms", delay.substr(delay.size() - 6));

  // The slider's left end: the slowest repeat.
  ASSERT_TRUE(m_driver.ClickSliderIn(Manager(), Control(L"repeat_rate_slider"), 0.0));
  EXPECT_EQ(0u, Half(m_keyboard->GetKeyboardOptions(), 0, false));
  EXPECT_EQ(0u, Half(Saved().GetSystemStages(), 0, false));
  EXPECT_EQ(0u, SystemParameters::Get().keyboardSpeed);
  // The other halves are kept.
  EXPECT_EQ(before[1], m_keyboard->GetKeyboardOptions()[1]);
  EXPECT_EQ(before[2], m_keyboard->GetKeyboardOptions()[2]);

  CControlUI* test = Control(L"repeat_input_richedit");
  ASSERT_NE(nullptr, test);
  ASSERT_TRUE(m_driver.TypeIn(Manager(), test, L"aaaa"));
  RunFor(1200);
  EXPECT_EQ(L"aaaa", test->GetText().Str()) << "the re-read keeps what is typed";
  ASSERT_TRUE(Click(L"reset_repeat_btn"));
  EXPECT_EQ(L"", test->GetText().Str());
  EXPECT_EQ(3u, Half(Saved().GetSystemStages(), 0, true)) << "a reread keeps the delay chosen";
}

TEST_F(KeyboardPage, CustomColourGroupsAreFilledChosenSavedAndSent) {
  CLightControlUI* editor = m_keyboard->GetLightControl();
  ASSERT_NE(nullptr, editor);
  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), Control(L"light_combo_modeSelect"), 8));
  ASSERT_EQ(8, m_keyboard->GetLightState().mode);
  EXPECT_TRUE(Control(L"lightcustom_layout")->IsVisible());
  EXPECT_EQ(0, editor->GetCustomModeIndex()) << "the editor shows the profile's group";

  // Green into group 0.
  ASSERT_TRUE(Click(L"color_option_3"));
  ASSERT_TRUE(Click(L"custom_bright_color_btn"));
  std::vector<LedColor> group0 = Saved().GetCustomLightColors(0, 126);
  EXPECT_EQ(0, group0[64].red);
  EXPECT_EQ(255, group0[64].green);
  EXPECT_EQ(255, group0[0].green);
  EXPECT_TRUE(RunUntil([&] { return FrameColourOf(64)[1] > 0 && FrameColourOf(64)[0] == 0; }, 500));

  // Group 2 is chosen, shows its own (black) colours and takes red.
  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), Control(L"light_combo_custommodeSelect"), 2));
  EXPECT_EQ(2, Saved().GetCustomLightGroupIndex());
  EXPECT_TRUE(RunUntil([&] { return FrameColourOf(64)[1] == 0; }, 500));
  ASSERT_TRUE(Click(L"color_option_0"));
  ASSERT_TRUE(Click(L"custom_bright_color_btn"));
  EXPECT_EQ(255, Saved().GetCustomLightColors(2, 126)[64].red);
  EXPECT_EQ(255, Saved().GetCustomLightColors(0, 126)[64].green) << "group 0 is kept";

  // Back to group 0: green again; the off button then blackens that group only.
  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), Control(L"light_combo_custommodeSelect"), 0));
  EXPECT_TRUE(RunUntil([&] { return FrameColourOf(64)[1] > 0 && FrameColourOf(64)[0] == 0; }, 500));
  ASSERT_TRUE(Click(L"custom_off_color_btn"));
  EXPECT_EQ(0, Saved().GetCustomLightColors(0, 126)[64].green);
  EXPECT_EQ(255, Saved().GetCustomLightColors(2, 126)[64].red);
  EXPECT_TRUE(RunUntil([&] { return FrameColourOf(64) == std::array<std::uint8_t, 3>{0, 0, 0}; }, 500));
}

TEST_F(KeyboardPage, AGroupTheEditorHasNoRowForIsNeverSavedIntoAnother) {
  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), Control(L"light_combo_modeSelect"), 8));
  ASSERT_TRUE(Click(L"color_option_3"));
  ASSERT_TRUE(Click(L"custom_bright_color_btn"));
  ASSERT_EQ(255, Saved().GetCustomLightColors(0, 126)[10].green);

  // A profile naming group 7 (the editor offers four) is shown, but edits are saved nowhere.
  m_keyboard->ProfileData().SetCustomLightGroupIndex(7);
  m_keyboard->LoadCustomColorGroup();
  EXPECT_EQ(-1, m_keyboard->GetLightControl()->GetCustomModeIndex());
  ASSERT_TRUE(Click(L"custom_off_color_btn"));
  EXPECT_EQ(255, Saved().GetCustomLightColors(0, 126)[10].green);
}

TEST_F(KeyboardPage, AProfileLoadedInTheCustomModeShowsItsOwnColours) {
  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), Control(L"light_combo_modeSelect"), 8));
  ASSERT_TRUE(Click(L"color_option_3"));
  ASSERT_TRUE(Click(L"custom_bright_color_btn"));
  ASSERT_TRUE(RunUntil([&] { return FrameColourOf(64)[1] > 0; }, 500));

  // The file now holds red in the same mode and group, as another profile would.
  CKeyboardProfiledata other;
  (void)other.Load(m_keyboard->GetProfilePath().Str());
  other.SetPath(m_keyboard->GetProfilePath().Str());
  other.SetCustomLightColors(std::vector<LedColor>(126, LedColor{255, 0, 0, 255}), 0);
  ASSERT_TRUE(other.Save().IsOk());
  (void)m_keyboard->LoadProfile();
  ASSERT_EQ(8, m_keyboard->GetLightState().mode);
  EXPECT_TRUE(RunUntil([&] { return FrameColourOf(64)[0] > 0 && FrameColourOf(64)[1] == 0; }, 500));
  // A key painted now saves the loaded colours of the others, not the earlier ones.
  ASSERT_TRUE(Click(L"color_option_3"));
  m_keyboard->PaintCustomKey(10);
  const std::vector<LedColor> saved = Saved().GetCustomLightColors(0, 126);
  EXPECT_EQ(255, saved[10].green);
  EXPECT_EQ(0, saved[10].red);
  EXPECT_EQ(255, saved[11].red);
  EXPECT_EQ(0, saved[11].green);
}

TEST_F(KeyboardPage, ALanguageChangeRenamesTheKeysAndTheDelay) {
  int leftCtrl = -1;
  for (int key = 0; key < 126 && leftCtrl < 0; ++key) {
    CControlUI* button = Control((L"key_" + std::to_wstring(key)).c_str());
    if (button != nullptr && button->GetUserToolTitle() == L"Left Ctrl") leftCtrl = key;
  }
  ASSERT_GE(leftCtrl, 0) << "the English names are shown first";
  const std::wstring englishDelay = Control(L"repeat_delay_time_label1")->GetText().Str();

  SendMessageW(m_window->GetHWND(), WM_LANGUAGE_CHANGED_MSG, 1, 0);
  CControlUI* button = Control((L"key_" + std::to_wstring(leftCtrl)).c_str());
  EXPECT_EQ(L"左 Ctrl", button->GetUserToolTitle().Str());
  EXPECT_EQ(0u, button->GetUserToolText().Str().find(L"左 Ctrl"));
  const std::wstring delay = Control(L"repeat_delay_time_label1")->GetText().Str();
  EXPECT_NE(englishDelay, delay);
  EXPECT_EQ(0u, delay.find(L"重复延时"));
}

}  // namespace
}  // namespace integration
