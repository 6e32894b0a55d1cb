// The mouse page's values clicked on the simulated machine with the real skin and the real mouse
// filter: DPI stages into the sensor's registers and the profile, the report rate and the pointer
// scale into the filter driver, the stage colour dialog and the lighting editor's stage colours.

#include "tests/integration/ProgramFixture.h"

#include "device/CLumoraMouseDevice.h"
#include "device/CMouseProfiledata.h"
#include "device/DpiStageColors.h"
#include "driver/MouFiltrControl.h"
#include "editors/CLightControlUI.h"
#include "platform/os/FileObject.h"
#include "platform/os/TextConvert.h"
#include "platform/peers/ProgramPeers.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CSliderUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/UiTestDriver.h"
#include "shell/MouseFilterEntry.h"
#include "sim/SimMouse.h"
#include "sim/SimMousePad.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace integration {
namespace {

using corvane::sim::SimDeviceKind;

constexpr int kStep = CLumoraMouseDevice::kDpiStep;
constexpr int kBase = CLumoraMouseDevice::kDpiBase;

std::wstring Numbered(const wchar_t* prefix, int n) { return prefix + std::to_wstring(n); }

class MouseValues : public ProgramTest {
protected:
  const char* MachineKinds() const override { return "mouse,mousepad"; }
  bool FitsScreenAt96Dpi() const override { return true; }
  void BeforeWindow() override {
    corvane::peers::InstallProgramPeers();
    ASSERT_TRUE(m_machine->HostMouseFilter(MouseFilterEntryPoint()).IsOk());
  }
  void SetUp() override {
    ProgramTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(RunUntil([&] { return IsWindowVisible(m_window->GetHWND()); }, 500));
    ASSERT_TRUE(Sim().Plug().IsOk());
    ASSERT_TRUE(RunUntil([&] { return Mouse() != nullptr && Mouse()->DriverTablesSent(); }, 2000));
    ASSERT_TRUE(Current(kMouseItem));
    m_active = Mouse()->ProfileData().GetActiveDpiStage();
    m_profile = Mouse()->GetProfilePath().Str();
  }
  void TearDown() override {
    CWindowWnd::SetModalScript(nullptr);
    ProgramTest::TearDown();
    corvane::peers::UninstallProgramPeers();
  }

  corvane::sim::SimMouse& Sim() { return *m_machine->Mouse(); }
  CLumoraMouseDevice* Mouse() { return dynamic_cast<CLumoraMouseDevice*>(DeviceOf(kMouseItem)); }
  CControlUI* Control(const std::wstring& name) { return CPaintManagerUI::FindSubControlByName(Mouse(), name.c_str()); }
  CPaintManagerUI& Manager() { return m_window->GetPaintManager(); }
  // A click on one of the profile editor's tabs, which shows the function page holding control.
  void ShowPage(const wchar_t* tab, const wchar_t* control) {
    ASSERT_TRUE(m_driver.ClickIn(Manager(), Control(tab))) << tab;
    CControlUI* wanted = Control(control);
    ASSERT_NE(nullptr, wanted);
    if (!wanted->IsVisible()) {
      // Without the macro editor the pages after it sit one place earlier than the tabs say.
      auto* pages = static_cast<CTabLayoutUI*>(Control(L"device_function_switch")->GetInterface(L"TabLayout"));
      CControlUI* page = wanted;
      while (page != nullptr && page->GetParent() != pages) page = page->GetParent();
      ASSERT_NE(nullptr, page);
      pages->SelectItem(pages->GetItemIndex(page));
    }
    RunFor(20);
    ASSERT_TRUE(wanted->IsVisible()) << control;
  }
  bool Selected(const std::wstring& name) {
    auto* option = static_cast<COptionUI*>(Control(name)->GetInterface(L"Option"));
    return option != nullptr && option->IsSelected();
  }
  // Types into a stage's DPI edit, then clicks the next stage's edit, so the first loses the focus.
  void TypeDpi(int stage, const wchar_t* text) {
    CControlUI* edit = Control(Numbered(L"DPI_edit_", stage));
    ASSERT_NE(nullptr, edit);
    edit->SetText(L"");
    ASSERT_TRUE(m_driver.TypeIn(Manager(), edit, text));
    ASSERT_TRUE(m_driver.ClickIn(Manager(), Control(Numbered(L"DPI_edit_", (stage + 1) % 4))));
  }

  // The code the sensor holds for a stage: low four bits in its register, the fifth in 0x08.
  int SensorCode(int stage) {
    const int low = Sim().Register(1, static_cast<std::uint8_t>(0x02 + stage)) & 0x0F;
    const int high = (Sim().Register(1, 0x08) >> (5 - stage)) & 1;
    return low | (high << 4);
  }
  int SensorColour(int stage) { return Sim().Register(1, static_cast<std::uint8_t>(0x02 + stage)) >> 4; }
  int SensorStageCount() { return Sim().Register(1, 0x08) >> 6; }
  double Filter(DWORD code) {
    double value = -1;
    DWORD got = 0;
    if (!DeviceIoControl(Mouse()->InputChannel().GetMouseFilterHandle(), code, nullptr, 0, &value, sizeof value, &got,
                         nullptr)) {
      return -2;
    }
    return value;
  }
  // The profile file as the next start would read it.
  CMouseProfiledata Saved() {
    CMouseProfiledata reread;
    (void)reread.Load(m_profile);
    return reread;
  }
  DpiStage SavedStage(int stage) {
    const std::vector<DpiStage> stages = Saved().GetDpiStages();
    return static_cast<std::size_t>(stage) < stages.size() ? stages[static_cast<std::size_t>(stage)] : DpiStage{};
  }
  int SavedOption(std::size_t i) {
    const CMouseProfiledata::SystemWords words = Saved().GetSystemStages();
    return static_cast<int>((words[i / 2] >> ((i % 2) * 16)) & 0xFFFF);
  }
  // Runs script inside the next modal run.
  void DuringDialog(std::function<void(CWindowWnd&)> script) {
    m_driver.OnModal([script, used = false](CWindowWnd& window) mutable {
      if (used) return;
      used = true;
      script(window);
    });
  }
  static CPaintManagerUI& ManagerOf(CWindowWnd& window) { return dynamic_cast<WindowImplBase&>(window).GetPaintManager(); }

  corvane::ui::UiTestDriver m_driver{*m_clock};
  int m_active = 0;
  std::wstring m_profile;
};

TEST_F(MouseValues, TypedAndSlidDpiReachTheSensorThePointerScaleAndTheProfile) {
  ShowPage(L"system_Op_tab", L"DPI_slider_0");
  const int other = (m_active + 1) % 4;
  struct Case {
    const char* name;
    int stage;
    const wchar_t* typed;
    int code;      // stored in the stage and the profile
    int sensor;    // reaching the sensor
    double scale;  // the filter's pointer scale afterwards
    const wchar_t* shown;
    bool editUnbounded = false;  // the edit brings no typed value into a range
  };
  const double before = Filter(IOCTL_MOUFILTR_GET_SPEED);
  const Case cases[] = {
      {"inactive stage", other, L"1600", (1600 - kBase) / kStep, (1600 - kBase) / kStep, before, L"1600"},
      {"active, held to the edit's 4200", m_active, L"5200", 20, 20, 1.0, L"4200"},
      {"an edit without limits: the highest code", m_active, L"99999", 20, 20, 1.0, L"4200", true},
      {"active, within", m_active, L"1000", 4, 4, 1.0, L"1000"},
      {"truncated toward zero", other, L"1799", 7, 7, 1.0, L"1600"},
      {"below the base", other, L"50", 0, 0, 1.0, L"200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // As a page whose edit gives no limits would leave it.
    if (c.editUnbounded) {
      static_cast<CEditUI*>(Control(Numbered(L"DPI_edit_", c.stage))->GetInterface(L"Edit"))->SetMaxValue(INT_MAX);
    }
    TypeDpi(c.stage, c.typed);
    EXPECT_EQ(c.sensor, SensorCode(c.stage));
    EXPECT_DOUBLE_EQ(c.scale, Filter(IOCTL_MOUFILTR_GET_SPEED));
    EXPECT_EQ(c.code, SavedStage(c.stage).DpiX());
    EXPECT_EQ(c.code, Mouse()->GetDpiStages()[static_cast<std::size_t>(c.stage)].DpiX());
    EXPECT_EQ(c.shown, Control(Numbered(L"DPI_edit_", c.stage))->GetText().Str());
  }

  // A code past the sensor's on the stage in use: the sensor gets 20, the pointer the rest.
  m_window->ApplyDpiToFilters(m_active, 25);
  EXPECT_EQ(20, SensorCode(m_active));
  EXPECT_DOUBLE_EQ(5200 / 4200.0, Filter(IOCTL_MOUFILTR_GET_SPEED));
  m_window->ApplyDpiToFilters(other, 25);
  EXPECT_EQ(20, SensorCode(other));
  EXPECT_DOUBLE_EQ(5200 / 4200.0, Filter(IOCTL_MOUFILTR_GET_SPEED)) << "another stage leaves the scale";

  // The slider let go at either end: the edit follows, the scale is back to 1.
  struct End {
    double at;
    int code;
    const wchar_t* shown;
  };
  for (const End& end : {End{0.0, 0, L"200"}, End{1.0, 20, L"4200"}}) {
    ASSERT_TRUE(m_driver.ClickSliderIn(Manager(), Control(Numbered(L"DPI_slider_", m_active)), end.at));
    EXPECT_EQ(end.code, SensorCode(m_active));
    EXPECT_EQ(end.code, SavedStage(m_active).DpiX());
    EXPECT_EQ(end.shown, Control(Numbered(L"DPI_edit_", m_active))->GetText().Str());
    EXPECT_DOUBLE_EQ(1.0, Filter(IOCTL_MOUFILTR_GET_SPEED));
  }
}

TEST_F(MouseValues, StageChecksAndTheReportRateReachTheSensorTheFilterAndTheProfile) {
  ShowPage(L"system_Op_tab", L"DPI_slider_0");
  ASSERT_EQ(1, SensorStageCount()) << "the profile's four stages";
  ASSERT_TRUE(m_driver.ClickIn(Manager(), Control(L"DPI_enable_check_3")));
  EXPECT_FALSE(Selected(L"DPI_enable_check_3"));
  EXPECT_EQ(0, SensorStageCount());
  EXPECT_EQ(0, SavedStage(3).active);
  EXPECT_FALSE(Control(L"DPI_layout_3")->IsEnabled());
  // The first stages' checks give no stage count: the sensor keeps its three stages.
  for (const wchar_t* check : {L"DPI_enable_check_0", L"DPI_enable_check_1"}) {
    ASSERT_TRUE(m_driver.ClickIn(Manager(), Control(check)));
    EXPECT_EQ(0, SensorStageCount()) << check;
  }
  EXPECT_EQ(0, SavedStage(0).active);

  // The row went off with the stage; its box did not, so the pointer turns the stage back on.
  ASSERT_TRUE(m_driver.ClickIn(Manager(), Control(L"DPI_enable_check_3")));
  EXPECT_TRUE(Selected(L"DPI_enable_check_3"));
  EXPECT_EQ(1, SensorStageCount());
  EXPECT_EQ(1, SavedStage(3).active);
  EXPECT_TRUE(Control(L"DPI_layout_3")->IsEnabled());

  struct Rate {
    int option;
    double period;
  };
  for (const Rate& r : {Rate{2, 0.5}, Rate{0, 0.125}}) {
    ASSERT_TRUE(m_driver.ClickIn(Manager(), Control(Numbered(L"polling_rate_option_", r.option))));
    EXPECT_DOUBLE_EQ(r.period, Filter(IOCTL_MOUFILTR_GET_RATE)) << r.option;
    EXPECT_EQ(r.option, SavedOption(5)) << r.option;
    EXPECT_TRUE(Selected(Numbered(L"polling_rate_option_", r.option)));
  }
}

TEST_F(MouseValues, PointerScrollAndDoubleClickOptionsAreStoredInTheProfile) {
  ShowPage(L"cursor_Op_tab", L"pointer_speed_slider");
  ASSERT_TRUE(m_driver.ClickSliderIn(Manager(), Control(L"pointer_speed_slider"), 1.0));
  EXPECT_EQ(20, SavedOption(1));
  ASSERT_TRUE(m_driver.ClickSliderIn(Manager(), Control(L"double_click_slider"), 0.0));
  EXPECT_EQ(0, SavedOption(0));
  const bool precise = Selected(L"pointer_precision_check");
  ASSERT_TRUE(m_driver.ClickIn(Manager(), Control(L"pointer_precision_check")));
  EXPECT_EQ(precise ? 0 : 1, SavedOption(2));

  ASSERT_TRUE(m_driver.ClickIn(Manager(), Control(L"scrolls_page_check")));
  EXPECT_EQ(1, SavedOption(3));
  ASSERT_TRUE(m_driver.ClickSliderIn(Manager(), Control(L"scroll_speed_slider"), 1.0));
  EXPECT_EQ(0, SavedOption(3)) << "moving the speed ends scrolling by page";
  EXPECT_EQ(100, SavedOption(4));
  EXPECT_FALSE(Selected(L"scrolls_page_check"));
}

TEST_F(MouseValues, TheColourDialogsChoiceReachesTheStageTheSensorAndTheLight) {
  ShowPage(L"system_Op_tab", L"DPI_slider_0");
  Sim().SetRegister(0, 0x02, 1);  // the sensor is in stage 1
  DuringDialog([&](CWindowWnd& dialog) {
    EXPECT_TRUE(m_driver.ClickIn(ManagerOf(dialog), L"DPI_color_check_9"));
    EXPECT_TRUE(m_driver.ClickIn(ManagerOf(dialog), L"DPI_color_check_5"));
    EXPECT_TRUE(m_driver.ClickIn(ManagerOf(dialog), L"confirm_btn"));
  });
  ASSERT_TRUE(m_driver.ClickIn(Manager(), Control(L"btn_color_1")));
  const DpiStageColor& five = kDpiStageColors[5];
  EXPECT_EQ(5, SensorColour(1));
  EXPECT_EQ(DpiStageColorArgb(5), Control(L"btn_color_1")->GetBkColor());
  const DpiStage saved = SavedStage(1);
  EXPECT_EQ(5, saved.colorIndex);
  EXPECT_EQ(five.green, saved.green);
  EXPECT_EQ(five.red, Mouse()->GetLightState().red) << "stage 1 is in use";
  EXPECT_EQ(five.green, Saved().GetLightInfo().green);

  // Another stage than the one in use leaves the light alone; a cancelled dialog changes nothing.
  const LightSetting light = Mouse()->GetLightState();
  DuringDialog([&](CWindowWnd& dialog) {
    EXPECT_TRUE(m_driver.ClickIn(ManagerOf(dialog), L"DPI_color_check_8"));
    EXPECT_TRUE(m_driver.ClickIn(ManagerOf(dialog), L"confirm_btn"));
  });
  ASSERT_TRUE(m_driver.ClickIn(Manager(), Control(L"btn_color_2")));
  EXPECT_EQ(8, SensorColour(2));
  EXPECT_EQ(light.blue, Mouse()->GetLightState().blue);
  DuringDialog([&](CWindowWnd& dialog) {
    EXPECT_TRUE(m_driver.ClickIn(ManagerOf(dialog), L"DPI_color_check_12"));
    EXPECT_TRUE(m_driver.ClickIn(ManagerOf(dialog), L"cancel_btn"));
  });
  ASSERT_TRUE(m_driver.ClickIn(Manager(), Control(L"btn_color_2")));
  EXPECT_EQ(8, SensorColour(2));
  EXPECT_EQ(8, SavedStage(2).colorIndex);
}

TEST_F(MouseValues, AnUnplugDuringTheColourDialogWritesNothing) {
  ASSERT_TRUE(m_machine->MousePad()->Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Shown(kMousePadItem); }, 600));
  ShowPage(L"system_Op_tab", L"DPI_slider_0");
  CLumoraMouseDevice* mouse = Mouse();
  const std::vector<DpiStage> stages = mouse->GetDpiStages();
  const DpiStage savedBefore = SavedStage(0);
  const DWORD button = Control(L"btn_color_0")->GetBkColor();
  DuringDialog([&](CWindowWnd& dialog) {
    Sim().Unplug();
    EXPECT_TRUE(RunUntil([&] { return !Shown(kMouseItem); }, 600));
    EXPECT_TRUE(RunUntil([&] { return Current(kMousePadItem); }, 600)) << "the pad became current meanwhile";
    EXPECT_TRUE(m_driver.ClickIn(ManagerOf(dialog), L"DPI_color_check_6"));
    EXPECT_TRUE(m_driver.ClickIn(ManagerOf(dialog), L"confirm_btn"));
  });
  ASSERT_TRUE(m_driver.ClickIn(Manager(), Control(L"btn_color_0")));
  EXPECT_EQ(savedBefore.colorIndex, SavedStage(0).colorIndex);
  EXPECT_EQ(savedBefore.red, SavedStage(0).red);
  EXPECT_EQ(stages[0].colorIndex, mouse->GetDpiStages()[0].colorIndex);
  EXPECT_EQ(button, CPaintManagerUI::FindSubControlByName(mouse, L"btn_color_0")->GetBkColor());
}

TEST_F(MouseValues, LightingEditorPresetsAndModesColourTheSensorsStageInUse) {
  ShowPage(L"deng_Op_tab", L"color_option_5");
  CLightControlUI* editor = Mouse()->GetLightControl();
  ASSERT_NE(nullptr, editor) << "the mouse page binds its lighting editor";
  EXPECT_EQ(Mouse()->GetLightState().mode, editor->GetModeIndex()) << "the open showed the light state";

  // Mode 4 (static) puts the colour index of the stage in use back on the sensor.
  Sim().SetRegister(0, 0x02, 2);
  Sim().SetRegister(1, 0x04, static_cast<std::uint8_t>((Sim().Register(1, 0x04) & 0x0F) | 0xC0));
  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), Control(L"light_combo_modeSelect"), 4));
  EXPECT_EQ(4, Mouse()->GetLightState().mode);
  EXPECT_EQ(Mouse()->GetDpiStages()[2].colorIndex, SensorColour(2));

  // Preset 5 while the sensor is in stage 2.
  ASSERT_TRUE(m_driver.ClickIn(Manager(), Control(L"color_option_5")));
  const DWORD preset = editor->GetColorOptionColor(5);
  EXPECT_EQ(5, SensorColour(2));
  EXPECT_EQ(preset, Control(L"btn_color_2")->GetBkColor());
  EXPECT_EQ(5, SavedStage(2).colorIndex);
  EXPECT_EQ(static_cast<std::uint8_t>(preset >> 8), SavedStage(2).green);
  EXPECT_EQ(static_cast<std::uint8_t>(preset >> 16), Saved().GetLightInfo().red);

  // A stage past the four the mouse keeps: no register, no button, no record.
  auto colours = [&] {
    std::vector<int> all;
    for (int stage = 0; stage < 4; ++stage) all.push_back(SensorColour(stage));
    return all;
  };
  const std::vector<int> before = colours();
  Sim().SetRegister(0, 0x02, 6);
  const std::vector<DpiStage> stages = Mouse()->GetDpiStages();
  ASSERT_TRUE(m_driver.ClickIn(Manager(), Control(L"color_option_7")));
  EXPECT_EQ(editor->GetColorOptionColor(7), editor->GetColor()) << "the click was taken";
  EXPECT_EQ(before, colours());
  EXPECT_EQ(preset, Control(L"btn_color_2")->GetBkColor());
  for (std::size_t stage = 0; stage < stages.size(); ++stage) {
    EXPECT_EQ(stages[stage].colorIndex, Mouse()->GetDpiStages()[stage].colorIndex) << stage;
  }
  // A preset past the sensor's sixteen colours is never sent as an index: not even the stage is read.
  Sim().SetRegister(0, 0x02, 2);
  const std::size_t transfers = Sim().Transfers();
  m_window->OnColorOptionClick(16);
  EXPECT_EQ(transfers, Sim().Transfers());
}

// Without the mouse filter the open never fixes the DPI scale: a typed DPI has no code.
class MouseValuesUnscaled : public ProgramTest {
protected:
  const char* MachineKinds() const override { return "mouse"; }
};

TEST_F(MouseValuesUnscaled, ATypedDpiWithoutAStepStoresNothing) {
  ASSERT_TRUE(RunUntil([&] { return IsWindowVisible(m_window->GetHWND()); }, 500));
  ASSERT_TRUE(m_machine->Mouse()->Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Shown(kMouseItem) && Current(kMouseItem); }, 600));
  auto* mouse = dynamic_cast<CLumoraMouseDevice*>(DeviceOf(kMouseItem));
  ASSERT_NE(nullptr, mouse);
  ASSERT_EQ(0, mouse->GetInfoBlock().bytes[11]) << "the step this test is about";
  const std::vector<DpiStage> before = mouse->GetDpiStages();
  const std::filesystem::path profile = corvane::os::WideToUtf8(mouse->GetProfilePath().Str());
  auto contents = [&] {
    std::ifstream in(profile);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const bool existed = std::filesystem::exists(profile);
  const std::string text = contents();
  CControlUI* edit = CPaintManagerUI::FindSubControlByName(mouse, L"DPI_edit_1");
  ASSERT_NE(nullptr, edit);
  edit->SetText(L"1600");
  m_window->HandleKillFocus(edit);
  const std::vector<DpiStage> after = mouse->GetDpiStages();
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i].DpiX(), after[i].DpiX()) << i;
  EXPECT_EQ(existed, std::filesystem::exists(profile));
  EXPECT_EQ(text, contents()) << "the profile file is left as it was";
}

}  // namespace
}  // namespace integration
