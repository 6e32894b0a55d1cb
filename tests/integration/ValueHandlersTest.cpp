// The device pages' value handlers on the real pages: DPI edits and sliders toward the filters,
// the system input settings, and the kinds each branch is for.

#include "tests/integration/ProgramFixture.h"

#include "platform/os/SystemParameters.h"
#include "platform/ui/CButtonUI.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CSliderUI.h"
#include "shell/PageValues.h"
#include "shell/SystemInputSettings.h"

#include <string>
#include <vector>

namespace integration {
namespace {

using corvane::os::SystemParameters;
using corvane::sim::SimDeviceKind;

// The real main window with its three filter calls replaced by recorders, so a test can see what
// the handlers decided to send without a filter behind them.
class FilterWnd : public CMainWnd {
public:
  struct Sent {
    int stage;
    int sensor;
    // Tells only whether a speed scale came with the write, not its value.
    bool scaled;
  };
  std::vector<Sent> dpi;
  std::vector<int> enables;
  std::vector<int> rates;
  void SendDpiToFilters(int stage, const DpiFilterWrite& write) override {
    dpi.push_back({stage, write.sensorCode, write.speedScale.has_value()});
  }
  void ApplyDpiEnableToFilter(int value) override { enables.push_back(value); }
  void ApplyMousePollingRate(int index) override { rates.push_back(index); }
};

// Tests call the window's handlers directly with controls from the real pages. FilterWnd is what
// MakeWindow creates, which is what makes the unchecked cast in Window() valid.
class ValueHandlers : public ProgramTest {
protected:
  const char* MachineKinds() const override { return "mouse,headset"; }
  std::unique_ptr<CMainWnd> MakeWindow() override { return std::make_unique<FilterWnd>(); }
  FilterWnd& Window() { return static_cast<FilterWnd&>(*m_window); }
  void SetUp() override {
    ProgramTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // code below would go on with a half-built program.
    if (HasFatalFailure()) return;
    // The system settings are shared by the whole process. They are reset after the program has
    // started, and again once it is torn down, so that each test sees only its own changes.
    SystemParameters::Reset();
    ASSERT_TRUE(RunUntil([&] { return IsWindowVisible(m_window->GetHWND()); }, 500));
    for (SimDeviceKind kind : {SimDeviceKind::Mouse, SimDeviceKind::Headset}) ASSERT_TRUE(Sim(kind).Plug().IsOk());
    ASSERT_TRUE(RunUntil([&] { return Shown(kMouseItem) && Shown(kHeadsetItem); }, 400));
    ASSERT_TRUE(Current(kMouseItem));
  }
  void TearDown() override {
    ProgramTest::TearDown();
    SystemParameters::Reset();
  }
  CControlUI* MouseControl(const std::wstring& name) {
    return CPaintManagerUI::FindSubControlByName(DeviceOf(kMouseItem), name.c_str());
  }
  // Puts the value in place and then calls the handler by hand, as the handler gets only the
  // control and must read the value from it.
  void Slide(CControlUI* slider, int value) {
    ASSERT_NE(nullptr, slider);
    static_cast<CSliderUI*>(slider->GetInterface(L"Slider"))->SetValue(value);
    m_window->HandleValueChanged(slider);
  }
  void Check(CControlUI* option, bool selected) {
    ASSERT_NE(nullptr, option);
    static_cast<COptionUI*>(option->GetInterface(L"Option"))->Selected(selected, false);
    m_window->HandleSelectChanged(option);
  }
  template <typename Cond>
  bool SystemReaches(Cond cond) {
    // For settings that may arrive some time after the handler returns; pointer speed and scroll
    // lines are polled this way, while the double-click time is read at once.
    return RunUntil(cond, 500);
  }
};

TEST_F(ValueHandlers, DpiEditsAndSlidersOnlyForTheMousesFourStages) {
  // The information block was never read: a typed DPI has no code and nothing is sent.
  CControlUI* edit = MouseControl(L"DPI_edit_1");
  ASSERT_NE(nullptr, edit);
  edit->SetText(L"1600");
  m_window->HandleKillFocus(edit);
  EXPECT_TRUE(Window().dpi.empty());

  // A slider release sends its code; the active stage (0) also sets the pointer scale, another
  // stage leaves it alone.
  Slide(MouseControl(L"DPI_slider_0"), 18);
  Slide(MouseControl(L"DPI_slider_2"), 15);
  ASSERT_EQ(2u, Window().dpi.size());
  EXPECT_EQ(0, Window().dpi[0].stage);
  EXPECT_EQ(18, Window().dpi[0].sensor);
  EXPECT_TRUE(Window().dpi[0].scaled);
  EXPECT_EQ(2, Window().dpi[1].stage);
  EXPECT_EQ(15, Window().dpi[1].sensor);
  EXPECT_FALSE(Window().dpi[1].scaled);

  // A stage check sends n + e - 3; stage numbers past four are no stages.
  Check(MouseControl(L"DPI_enable_check_2"), true);
  // Belongs to no page and has only a name, which is enough to show that the number in the name
  // decides whether a stage is accepted.
  CButtonUI stray;
  stray.SetName(L"DPI_enable_check_9");
  m_window->HandleSelectChanged(&stray);
  stray.SetName(L"DPI_slider_4");
  m_window->HandleValueChanged(&stray);
  // The one entry comes from check 2 being set: 2 + 1 - 3 = 0. The stray stage 9 added none.
  EXPECT_EQ(std::vector<int>{0}, Window().enables);
  EXPECT_EQ(2u, Window().dpi.size());

  Check(MouseControl(L"polling_rate_option_3"), true);
  EXPECT_EQ(std::vector<int>{3}, Window().rates);
}

// Typed values are held between 200 and 6500: 100 becomes 200, 7000 becomes 6500 and 1600 stays.
// The corrected number goes back into the edit and on to the slider.
TEST_F(ValueHandlers, ThePlainDpiEditIsClampedAndItsSliderFollows) {
  struct Row {
    const wchar_t* typed;
    const wchar_t* shown;
  };
  CControlUI* edit = MouseControl(L"qorix_DPI_edit_2");
  auto* slider = static_cast<CSliderUI*>(MouseControl(L"qorix_DPI_slider_2")->GetInterface(L"Slider"));
  ASSERT_NE(nullptr, edit);
  for (const Row& row : {Row{L"100", L"200"}, Row{L"7000", L"6500"}, Row{L"1600", L"1600"}}) {
    edit->SetText(row.typed);
    m_window->HandleKillFocus(edit);
    EXPECT_EQ(row.shown, edit->GetText().Str());
    EXPECT_EQ(std::stoi(row.shown), slider->GetValue());
  }
  slider->SetValue(3000);
  // The opposite direction: while the slider is being moved, the edit follows it.
  m_window->HandleMoveValueChanged(slider);
  EXPECT_EQ(L"3000", edit->GetText().Str());
}

TEST_F(ValueHandlers, MouseSlidersAndChecksReachTheSystemSettings) {
  Slide(MouseControl(L"pointer_speed_slider"), 9);
  // The slider's ends, 9 and 0, give 20 and 2, which fits 2 * (position + 1).
  EXPECT_TRUE(SystemReaches([] { return SystemParameters::Get().mouseSpeed == 20; }));
  Slide(MouseControl(L"pointer_speed_slider"), 0);
  EXPECT_TRUE(SystemReaches([] { return SystemParameters::Get().mouseSpeed == 2; }));

  Slide(MouseControl(L"double_click_slider"), 10);
  // This slider runs backwards: position 10 gives the shortest time, 100, and position 1 the
  // longest, 1000.
  EXPECT_EQ(100u, SystemParameters::Get().doubleClickTime);
  Slide(MouseControl(L"double_click_slider"), 1);
  EXPECT_EQ(1000u, SystemParameters::Get().doubleClickTime);

  // Scrolling by page hands 255 lines; moving the speed afterwards ends it and hands speed + 1.
  Check(MouseControl(L"scrolls_page_check"), true);
  EXPECT_TRUE(SystemReaches([] { return SystemParameters::Get().wheelScrollLines == 255; }));
  Slide(MouseControl(L"scroll_speed_slider"), 6);
  EXPECT_TRUE(SystemReaches([] { return SystemParameters::Get().wheelScrollLines == 7; }));
  EXPECT_FALSE(static_cast<COptionUI*>(MouseControl(L"scrolls_page_check")->GetInterface(L"Option"))->IsSelected());

  Check(MouseControl(L"pointer_precision_check"), false);
  EXPECT_EQ(0, SystemParameters::Get().mouse[2]);
}

TEST_F(ValueHandlers, AHeadsetPageTakesNoMouseOrKeyboardValue) {
  m_window->DeviceItem(kHeadsetItem)->SelectDevice(true);
  m_window->OnDeviceSelected();
  ASSERT_TRUE(Current(kHeadsetItem));
  // A copy, not a reference, so that later changes to the settings would show up against it.
  const SystemParameters::Values before = SystemParameters::Get();
  CButtonUI stray;
  // Names that the mouse and keyboard branches would act on, so only the current device's kind can
  // hold them back.
  for (const wchar_t* name : {L"polling_rate_option_2", L"DPI_enable_check_1", L"repeat_delay_check_2"}) {
    stray.SetName(name);
    m_window->HandleSelectChanged(&stray);
  }
  // The mouse page's own controls, reached while the headset is current.
  Slide(MouseControl(L"double_click_slider"), 3);
  Slide(MouseControl(L"DPI_slider_1"), 5);
  EXPECT_TRUE(Window().rates.empty());
  EXPECT_TRUE(Window().enables.empty());
  EXPECT_TRUE(Window().dpi.empty());
  EXPECT_EQ(before.doubleClickTime, SystemParameters::Get().doubleClickTime);
  EXPECT_EQ(before.keyboardDelay, SystemParameters::Get().keyboardDelay);
}

}  // namespace
}  // namespace integration
