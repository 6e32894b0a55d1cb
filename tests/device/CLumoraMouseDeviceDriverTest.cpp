// The mouse's driver tables, its opening, the DPI stages on the sensor, the special keys and the
// exit reset, against the real mouse filter and the stand-ins.

#include "tests/device/MouseRig.h"

#include "device/KeyCodeTables.h"
#include "platform/os/Event.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CSliderUI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

namespace {

using mouse_test::Code;
using corvane::peers::HidFilterDriver;
using corvane::peers::KeyboardFilterDriver;
namespace ff = filter_function;

std::uint64_t Value(HANDLE h) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(h))));
}

class MouseTables : public mouse_test::MouseRig {};

TEST_F(MouseTables, AssignmentsBecomeTheThreeDriverTables) {
  ASSERT_TRUE(mouse.InputChannel().LoadInputLibrary());
  SetAssignment(0, Code(0x10, 0x02, 0));     // left as right
  SetAssignment(1, Code(0x20, 0x01, 0x06));  // LCtrl + C
  SetAssignment(2, Code(0x22, 0, 1));        // copy shortcut
  SetAssignment(3, Code(0x70, 2, 1));        // forward: macro 2, mode 1
  SetAssignment(4, Code(0x55, 0, 0));        // a type the filters do not know
  SetAssignment(10, Code(0x30, 0xE9, 0));    // left Ctrl stroke: volume up
  SetAssignment(11, Code(0x55, 0, 0));
  SetAssignment(12, Code(0xA0, 0, 0));       // disabled
  WriteProfile();
  mouse.OpenDevice();
  CInputFiltrChannel& in = mouse.InputChannel();
  EXPECT_EQ(in.GetButtonFunction(0), (FiltrButtonFunction{ff::kButton, 0, 1}));
  EXPECT_EQ(in.GetButtonFunction(1), (FiltrButtonFunction{ff::kKeyStroke, 0x1D, 0x2E}));
  EXPECT_EQ(in.GetButtonFunction(2), (FiltrButtonFunction{ff::kShortcut, 0, 1}));
  EXPECT_EQ(in.GetButtonFunction(4), (FiltrButtonFunction{ff::kMacro, 1, 2}));  // key 3 is filter button 4
  EXPECT_EQ(in.GetButtonFunction(3), (FiltrButtonFunction{ff::kDisable, 0, 0}));
  EXPECT_EQ(in.GetKeyFunction(0), (FiltrButtonFunction{ff::kConsumer, 0, 6}));
  EXPECT_EQ(in.GetKeyFunction(1), (FiltrButtonFunction{}));  // keyboard targets keep an unknown type
  EXPECT_EQ(in.GetHidFunction(), (FiltrButtonFunction{ff::kDisable, 0, 0}));

  const auto buttons = in.GetButtonMap();
  EXPECT_EQ(buttons[0].Action, kButtonActionReplace);
  EXPECT_EQ(buttons[0].SourceFlags, 0x0001);
  EXPECT_EQ(buttons[0].TargetFlags, 0x0004);
  EXPECT_EQ(buttons[5].SourceFlags, 0x0002);
  EXPECT_EQ(buttons[5].TargetFlags, 0x0008);
  EXPECT_EQ(buttons[0].HasEvent, 0);
  for (const std::size_t r : {4u, 9u}) {
    EXPECT_EQ(buttons[r].HasEvent, 1) << r;
    EXPECT_EQ(buttons[r].Action, kButtonActionDrop) << r;
    EXPECT_EQ(buttons[r].Event, Value(in.ButtonEvent(r))) << r;
  }
  EXPECT_EQ(buttons[4].SourceFlags, 0x0100);
  EXPECT_EQ(buttons[9].SourceFlags, 0x0200);
  EXPECT_EQ(buttons[3].Action, kButtonActionDrop);
  EXPECT_EQ(buttons[3].HasEvent, 0);
  // The events are the named ones the drivers reference.
  HANDLE fifth = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"MouCustom_Event_Tertiary_05");
  ASSERT_NE(fifth, nullptr);
  CloseHandle(fifth);
  HANDLE last = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"MouCustom_Event_Second_02");
  ASSERT_NE(last, nullptr);
  CloseHandle(last);

  const KeyboardFilterDriver::KeyMap keys = KeyboardFilterDriver::Instance().CurrentKeyMap();
  const std::uint16_t makes[4] = {0x1D, 0x5B, 0x1D, 0x5B};
  const std::uint16_t flags[4] = {0, 2, 1, 3};
  for (std::size_t r = 0; r < 4; ++r) {
    EXPECT_EQ(keys.entries[r].MakeCode, makes[r]) << r;
    EXPECT_EQ(keys.entries[r].Flags, flags[r]) << r;
  }
  EXPECT_EQ(keys.entries[0].Action, FILTR_ACTION_DROP);
  EXPECT_EQ(keys.entries[0].Event, Value(in.KeyEvent(0)));
  EXPECT_EQ(keys.entries[2].Event, Value(in.KeyEvent(2)));
  EXPECT_EQ(keys.entries[1].Action, FILTR_ACTION_KEEP);

  const HID_MAP_ENTRY hid = HidFilterDriver::Instance().CurrentReportMap().entry;
  EXPECT_EQ(hid.HasEvent, 0);
  EXPECT_EQ(hid.Action, 2);
  EXPECT_EQ(hid.ReleaseFlag, 0);
  const std::uint8_t pattern1[8] = {7, 0, 0, 0, 2, 0x23, 0x02, 0};
  EXPECT_EQ(std::memcmp(hid.Pattern[0], pattern1, 8), 0);
  EXPECT_EQ(hid.Pattern[0][8], 0);
}

TEST_F(MouseTables, AFunctionTheFiltersCannotCarryOutLeavesTheButtonAsItself) {
  ASSERT_TRUE(mouse.InputChannel().LoadInputLibrary());
  SetAssignment(0, Code(0x20, 0x01, 0x06));
  WriteProfile();
  mouse.OpenDevice();
  ASSERT_EQ(mouse.InputChannel().GetButtonFunction(0).function, ff::kKeyStroke);
  // Moved from a stroke to DPI up: the stroke must stop.
  std::vector<KeyAssignment> list = mouse.GetKeyAssignments();
  list[0].current = KeyAction{0, 0x13, 1, 0, 0};
  // A key with parameters naming no key at all.
  list[1].current = KeyAction{0, 0x20, 0x03, 0xFE, 0};
  mouse.SetKeyAssignments(list);
  EXPECT_EQ(mouse.WriteCurrentKeyTable(0), 1);
  EXPECT_EQ(mouse.InputChannel().GetButtonFunction(0), FiltrButtonFunction{});
  EXPECT_EQ(mouse.InputChannel().GetButtonFunction(1), FiltrButtonFunction{});
  EXPECT_EQ(mouse.InputChannel().GetButtonMap()[0].Action, kButtonActionKeep);
  // A short list: the keys it lacks work as themselves.
  list.resize(5);
  mouse.SetKeyAssignments(list);
  (void)mouse.WriteCurrentKeyTable(0);
  EXPECT_EQ(mouse.InputChannel().GetKeyFunction(0), FiltrButtonFunction{});
  EXPECT_EQ(mouse.InputChannel().GetHidFunction(), FiltrButtonFunction{});
}

TEST_F(MouseTables, WithoutTheInputLibraryNoButtonIsDroppedForNobody) {
  corvane::peers::UninstallInputSimulationLibrary();
  SetAssignment(0, Code(0x20, 0x01, 0x06));
  SetAssignment(1, Code(0xA0, 0, 0));
  SetAssignment(10, Code(0x30, 0xE9, 0));
  WriteProfile();
  EXPECT_FALSE(mouse.InputChannel().LoadInputLibrary());
  mouse.OpenDevice();
  const auto buttons = mouse.InputChannel().GetButtonMap();
  EXPECT_EQ(buttons[0].Action, kButtonActionKeep);
  EXPECT_EQ(buttons[0].Event, 0u);
  EXPECT_EQ(buttons[1].Action, kButtonActionDrop);  // disabling needs nobody
  EXPECT_EQ(KeyboardFilterDriver::Instance().CurrentKeyMap().entries[0].Action, FILTR_ACTION_KEEP);
}

TEST_F(MouseTables, TheExitResetPassesEverythingAndSetsTheSpecialKeys) {
  ASSERT_TRUE(mouse.InputChannel().LoadInputLibrary());
  SetAssignment(0, Code(0x20, 0x01, 0x06));
  WriteProfile();
  mouse.OpenDevice();
  ASSERT_TRUE(mouse.DriverTablesSent());
  struct Case {
    const char* file;
    int reg11;
  };
  const Case cases[] = {{nullptr, 0},
                        {R"({"KeyValueList":[{"value":1},{"value":2},{"value":17}]})", 17},
                        {R"({"KeyValueList":[{"value":1},{"value":2},{"value":40}]})", 0x15},
                        {"not json", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    if (c.file) folders.WriteUserFile("DefaultGame.json", c.file);
    sim.SetRegister(1, 0x11, 0x15);
    sim.SetRegister(1, 0x0B, 0xE0);
    mouse.ResetDriverTables();
    for (const BUTTON_MAP_ENTRY& e : mouse.InputChannel().GetButtonMap()) {
      EXPECT_EQ(e.HasEvent, 0);
      EXPECT_EQ(e.Action, kButtonActionKeep);
    }
    EXPECT_EQ(sim.Register(1, 0x0B), 0xE8);
    EXPECT_EQ(sim.Register(1, 0x0C) & 0x1F, 9);
    // A value with no sensor function writes nothing.
    EXPECT_EQ(sim.Register(1, 0x11), c.reg11 == 0x15 ? 0x15 : c.reg11);
    EXPECT_FALSE(mouse.DriverTablesSent());
  }
}

class MouseButtonThreads : public mouse_test::MouseRig {
protected:
  corvane::peers::InputSimulationLibrary& Library() { return corvane::peers::InputSimulationLibrary::Instance(); }
};

TEST_F(MouseButtonThreads, AHeldButtonIsLetGoAtATableWriteOnlyWhenItsFunctionChanged) {
  ASSERT_TRUE(mouse.InputChannel().LoadInputLibrary());
  SetAssignment(1, Code(0x20, 0x01, 0x06));  // right button: LCtrl + C
  WriteProfile();
  mouse.OpenDevice();
  const std::set<std::int32_t> stroke{0x1D, 0x2E};
  SetEvent(mouse.InputChannel().ButtonEvent(1));  // the filter saw the right button go down
  ASSERT_TRUE(clock.RunUntil([&] { return Library().HeldScans() == stroke; }, 500));
  // The same tables again (a profile save): the stroke stays down.
  EXPECT_EQ(mouse.WriteCurrentKeyTable(0), 1);
  clock.RunFor(50);
  EXPECT_EQ(Library().HeldScans(), stroke);
  // The button given another key: the table write lets the stroke go; its release then sends
  // nothing, as nothing of the new key was pressed.
  std::vector<KeyAssignment> list = mouse.GetKeyAssignments();
  list[1].current = KeyAction{1, 0x20, 0, 0x04, 0};
  mouse.SetKeyAssignments(list);
  EXPECT_EQ(mouse.WriteCurrentKeyTable(0), 1);
  EXPECT_TRUE(Library().HeldScans().empty());
  Library().ClearEvents();
  SetEvent(mouse.InputChannel().ButtonEvent(6));
  clock.RunFor(50);
  EXPECT_THAT(Library().Events(), ::testing::IsEmpty());
  // The new key works.
  SetEvent(mouse.InputChannel().ButtonEvent(1));
  ASSERT_TRUE(clock.RunUntil([&] { return Library().HeldScans() == std::set<std::int32_t>{0x1E}; }, 500));
  mouse.StopTertiaryKeyThread();
  EXPECT_TRUE(Library().HeldScans().empty()) << "a thread stopped for good lets go of all";
}

TEST_F(MouseButtonThreads, AStopReturnsOnlyOnceTheThreadHasEndedEvenPastItsStopWait) {
  ASSERT_TRUE(mouse.InputChannel().LoadInputLibrary());
  SetAssignment(1, Code(0x20, 0, 0x04));  // right button: A
  WriteProfile();
  mouse.OpenDevice();
  // The stroke's call into the library lasts 3 s, past the 1 s stop wait and the layer's
  // unwinding, which waits for the thread's next wait.
  struct Call {
    std::atomic<int> calls{0};
    std::atomic<bool> returned{false};
    std::uint64_t until = 0;
  };
  auto call = std::make_shared<Call>();
  call->until = clock.Now() + 3000;
  mouse_test::TickingClock* ticking = &clock;
  Library().SetSink([call, ticking](const corvane::peers::InputEvent&) {
    if (call->calls.fetch_add(1) != 0) return;
    while (ticking->Now() < call->until) std::this_thread::sleep_for(std::chrono::microseconds(100));
    call->returned.store(true);
  });
  SetEvent(mouse.InputChannel().ButtonEvent(1));
  ASSERT_TRUE(clock.RunUntil([&] { return call->calls.load() > 0; }, 500));
  mouse.StopTertiaryKeyThread();
  EXPECT_TRUE(call->returned.load()) << "the stop returned while its thread still ran";
  EXPECT_GE(clock.Now(), call->until);
  // Whatever happened, nothing of the thread is left when the mouse goes.
  EXPECT_TRUE(clock.RunUntil([&] { return call->returned.load(); }, 5000));
  Library().SetSink(nullptr);
}

class MouseOpen : public mouse_test::MouseRig {};

TEST_F(MouseOpen, TheProfileReachesPageSensorAndDrivers) {
  // Stages: enabled, enabled, disabled, enabled; the third with a colour outside the presets.
  Json::Value& stages = profile["Device"][0]["DPIStages"]["StageDPIs"];
  stages[2]["StageActive"] = 0;
  stages[1]["StageColorR"] = 255;
  stages[1]["StageColorG"] = 128;
  stages[1]["StageColorB"] = 128;
  stages[2]["StageColorR"] = 1;
  stages[2]["StageColorG"] = 2;
  stages[2]["StageColorB"] = 3;
  profile["Device"][0]["ReportStages"]["StageActive"] = 2;
  WriteProfile();
  sim.SetRegister(1, 0x04, 0xA0);
  mouse.OpenDevice();
  EXPECT_EQ(sim.Register(1, 0x08) >> 6, 1);  // the open sets the stage-count bits to 1
  // The colour index comes from the stored StageXY at open.
  EXPECT_EQ(sim.Register(1, 0x03) >> 4, 4);
  mouse.StopLightThread();
  // WriteLightSettings sends the DPI codes and the preset colours.
  EXPECT_EQ(mouse.WriteLightSettings(0, 0, 0, 0, 0), 1);
  EXPECT_EQ(sim.Register(1, 0x02) & 0x0F, 3);
  EXPECT_EQ(sim.Register(1, 0x03) >> 4, 12);     // 255, 128, 128
  EXPECT_EQ(sim.Register(1, 0x04) >> 4, 8);      // no preset: the index the open wrote stays
  EXPECT_EQ(sim.Register(1, 0x04) & 0x0F, 15);
  EXPECT_EQ(sim.Register(1, 0x05) & 0x0F, 20 & 0x0F);
  EXPECT_EQ((sim.Register(1, 0x08) >> 2) & 1, 1);  // bit 4 of code 20 for stage 3
  EXPECT_EQ(sim.Register(1, 0x08) >> 6, 1);
}

TEST_F(MouseOpen, WithThreeStagesTheFourthIsWrittenAsCodeZeroAndTheCountBitsFollow) {
  profile["Device"][0]["DPIStages"]["StageDPIs"].resize(3);
  WriteProfile();
  mouse.OpenDevice();
  EXPECT_EQ(sim.Register(1, 0x08) >> 6, 1);
  sim.SetRegister(1, 0x05, 0x37);
  EXPECT_EQ(mouse.WriteLightSettings(0, 0, 0, 0, 0), 1);
  EXPECT_EQ(sim.Register(1, 0x05), 0x30);  // code 0; stage 3 all zero has colour 0,0,0: no preset
  EXPECT_EQ(sim.Register(1, 0x08) >> 6, 0);
}

TEST_F(MouseOpen, TheStateReReadTakesOverAStageOnlyWhenItChanged) {
  WriteProfile();
  mouse.OpenDevice();
  mouse.StopLightThread();
  const std::string before = folders.ReadUserFile("profile.Json");
  sim.SetRegister(0, 0x02, 1);  // the active stage of the default profile
  mouse.ReadStateFromDevice();
  EXPECT_EQ(folders.ReadUserFile("profile.Json"), before);
  sim.SetRegister(0, 0x02, 6);  // past the four stages
  mouse.ReadStateFromDevice();
  EXPECT_EQ(folders.ReadUserFile("profile.Json"), before);
  sim.SetRegister(0, 0x02, 2);
  EXPECT_EQ(mouse.ReadCurrentDpiStage(), 1);
  EXPECT_EQ(mouse.GetActiveDpiStage(), 2);
  EXPECT_EQ(mouse.GetLightState().blue, 255);  // the stage's colour
  EXPECT_EQ(ReadProfile()["Device"][0]["DPIStages"]["StageActive"].asInt(), 2);
}

TEST_F(MouseOpen, SpecialKeysActOnlyForTheirThreeIndices) {
  WriteProfile();
  mouse.OpenDevice();
  mouse.SelectKey(14);
  EXPECT_EQ(ReadProfile()["KeyIndex"].asInt(), 14);
  mouse.SaveKeyIndex(5);
  EXPECT_EQ(mouse.GetSpecialKeyValues()[1], 5);
  EXPECT_EQ(ReadProfile()["KeyValueList"][1]["value"].asInt(), 5);
  sim.SetRegister(1, 0x0C, 0xE0);
  mouse.LoadKeyIndex();
  EXPECT_EQ(sim.Register(1, 0x0C), 0xE5);
  // A "KeyIndex" outside 13-15 changes nothing.
  Json::Value root = ReadProfile();
  root["KeyIndex"] = 20;
  folders.WriteUserFile("profile.Json", mouse_test::Text(root));
  const std::string before = folders.ReadUserFile("profile.Json");
  const auto values = mouse.GetSpecialKeyValues();
  mouse.SaveKeyIndex(7);
  EXPECT_EQ(mouse.GetSpecialKeyValues(), values);
  EXPECT_EQ(folders.ReadUserFile("profile.Json"), before);
  const std::size_t transfers = sim.Transfers();
  mouse.LoadKeyIndex();
  EXPECT_EQ(sim.Transfers(), transfers);
  // Register values: 28 is the last, 29 and other types write nothing.
  mouse.SetSensorRegister(1, 28);
  EXPECT_EQ(sim.Register(1, 0x0C) & 0x1F, 28);
  const std::size_t after = sim.Transfers();
  mouse.SetSensorRegister(1, 29);
  mouse.SetSensorRegister(3, 5);
  mouse.SetSensorRegister(0, -1);
  EXPECT_EQ(sim.Transfers(), after);
}

TEST_F(MouseOpen, TheActiveStagePastTheSensorsCodesScalesThePointer) {
  auto* slider = new CSliderUI();
  slider->SetName(L"DPI_slider_1");
  slider->SetMaxValue(30);
  mouse.Add(slider);
  auto* edit = new CEditUI();
  edit->SetName(L"DPI_edit_1");
  mouse.Add(edit);
  WriteProfile();
  mouse.OpenDevice();
  ASSERT_EQ(mouse.ProfileData().GetActiveDpiStage(), 1);
  auto speed = [this] {
    double v = 0;
    DWORD got = 0;
    (void)DeviceIoControl(mouse.InputChannel().GetMouseFilterHandle(), IOCTL_MOUFILTR_GET_SPEED, nullptr, 0, &v,
                          sizeof v, &got, nullptr);
    return v;
  };
  mouse.SetDpiSlider(1, 25);
  EXPECT_EQ(edit->GetText(), L"5200");
  EXPECT_DOUBLE_EQ(speed(), 5200 / 4200.0);
  mouse.SetDpiSlider(1, 20);
  EXPECT_EQ(edit->GetText(), L"4200");
  EXPECT_DOUBLE_EQ(speed(), 1.0);
}

class MouseWithoutDrivers : public mouse_test::MouseRig {
protected:
  bool WithFilter() const override { return false; }
};

TEST_F(MouseWithoutDrivers, ThreeBoxesThenQuietFailures) {
  corvane::peers::UninstallHidFilterDriver();
  corvane::peers::UninstallKeyboardFilterDriver();
  WriteProfile();
  mouse.OpenDevice();
  EXPECT_EQ(corvane::ui::MessageBoxSeam::ShownTexts(),
            (std::vector<std::wstring>{L"打开固件失败，请查看是否已经插上设备或安装驱动!",
                                       L"打开鼠标失败，请查看是否已经插上设备或安装驱动!",
                                       L"打开键盘失败，请查看是否已经插上设备或安装驱动!"}));
  EXPECT_EQ(mouse.WriteCurrentKeyTable(0), 0);
  EXPECT_EQ(mouse.WriteLightSettings(0, 0, 0, 0, 0), 1);
  mouse.ReadStateFromDevice();
  EXPECT_EQ(corvane::ui::MessageBoxSeam::ShownTexts().size(), 3u);
}

}  // namespace
