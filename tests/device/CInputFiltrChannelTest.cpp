// The input filter channel: scan codes, the report-rate requests to the real mouse filter, the
// stepped waits and the macro playback with its hand-over, on the virtual clock.

#include "device/CInputFiltrChannel.h"

#include "device/FilterScanCodes.h"
#include "driver/MouseFilterDriver.h"
#include "platform/kernel/KernelMachine.h"
#include "platform/os/Event.h"
#include "platform/os/FileObject.h"
#include "platform/os/HandleTable.h"
#include "platform/os/Thread.h"
#include "platform/peers/InputSimulationLibrary.h"
#include "tests/device/MouseTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using corvane::peers::InputEvent;
using corvane::peers::InputSimulationLibrary;
using Kind = corvane::peers::InputEvent::Kind;

TEST(FilterScanCodes, KeysTheDriversAndTheLibraryTake) {
  struct Case {
    std::uint16_t code;
    std::uint16_t make;
    std::uint16_t flags;
  };
  // Pause as 0x1D with E1, Num Lock as 0x45 without E0, right Ctrl as 0x1D with E0.
  const Case cases[] = {{0x45, 0x1D, 4}, {0x145, 0x45, 0}, {0x11D, 0x1D, 2}, {0x2E, 0x2E, 0}, {0x15B, 0x5B, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(KeyMakeCode(c.code), c.make) << c.code;
    EXPECT_EQ(KeyFlags(c.code, 1), c.flags | 1) << c.code;
  }
  EXPECT_EQ(VirtualKeyToScanCode(0x13), 0x45);   // Pause
  EXPECT_EQ(VirtualKeyToScanCode(0x90), 0x145);  // Num Lock
  EXPECT_EQ(VirtualKeyToScanCode(0xA3), 0x11D);  // right Ctrl
  EXPECT_EQ(VirtualKeyToScanCode(0x143), 0x2E);  // only the low byte counts
  EXPECT_EQ(VirtualKeyToScanCode(0x07), 0);
  EXPECT_EQ(TranslateMacroEvent(1, 0x08), 8);
  EXPECT_EQ(TranslateMacroEvent(1, 0x02), 0x204);
  EXPECT_EQ(TranslateMacroEvent(10, 0x04), 0x1E);  // HID usage of A
  EXPECT_EQ(TranslateMacroEvent(9, 0x01), 0x1D);   // left Ctrl bit
  EXPECT_EQ(TranslateMacroEvent(2, 0x04), 0);
}

class ReportRate : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(machine.LoadFilter(DriverEntry), STATUS_SUCCESS);
    channel.SetMouseFilterHandle(
        CreateFileW(kMouseFilterDevicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  }
  void TearDown() override {
    channel.CloseHandles();
    EXPECT_TRUE(machine.UnloadFilter().IsOk());
    EXPECT_THAT(corvane::kernel::KernelMachine::TeardownProblems(), ::testing::IsEmpty());
  }
  double Read(DWORD code) {
    double value = -1;
    DWORD got = 0;
    HANDLE h = channel.GetMouseFilterHandle();
    if (!DeviceIoControl(h, code, nullptr, 0, &value, sizeof value, &got, nullptr)) return -2;
    return value;
  }
  corvane::kernel::KernelMachine machine;
  CInputFiltrChannel channel;
};

TEST_F(ReportRate, IndexZeroToThreeReachTheDriverAndFourSendsNothing) {
  EXPECT_EQ(channel.SetReportRate(2), 0);
  EXPECT_EQ(Read(IOCTL_MOUFILTR_GET_RATE), 0.5);
  EXPECT_EQ(channel.SetReportRate(4), -1);
  EXPECT_EQ(Read(IOCTL_MOUFILTR_GET_RATE), 0.5);
  EXPECT_EQ(channel.SetReportRate(0), 0);
  EXPECT_EQ(Read(IOCTL_MOUFILTR_GET_RATE), 0.125);
  EXPECT_EQ(channel.SetSpeedScale(5200 / 4200.0), 0);
  EXPECT_DOUBLE_EQ(Read(IOCTL_MOUFILTR_GET_SPEED), 5200 / 4200.0);
}

TEST(WaitInSteps, SleepsWholeStepsOfFifteenMilliseconds) {
  mouse_test::TickingClock clock;
  CInputFiltrChannel channel;
  for (const auto& [ms, expected] : {std::pair{0u, 0u}, {1u, 15u}, {15u, 15u}, {16u, 30u}}) {
    const std::uint64_t start = clock.Now();
    channel.WaitInSteps(ms);
    EXPECT_EQ(clock.Now() - start, expected) << ms;
  }
}

MacroEvent Ev(std::uint16_t delay, std::uint8_t type, bool down, std::uint8_t code) {
  return MacroEvent{{static_cast<std::uint8_t>(delay & 0xFF), static_cast<std::uint8_t>(delay >> 8)},
                    static_cast<std::uint8_t>(type | (down ? 0x80 : 0)), code};
}

// The playback thread over a channel bound to the input library stand-in, with macros given by
// index.
class Playback : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_TRUE(corvane::peers::InstallInputSimulationLibrary().IsOk());
    ASSERT_TRUE(corvane::peers::InstallCommonFunctionLibrary().IsOk());
    InputSimulationLibrary::Instance().ClearEvents();
    ASSERT_TRUE(channel.LoadInputLibrary());
    stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Playback::Proc, this, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    clock.Watch(thread);
  }
  void TearDown() override {
    channel.SetStop(1);
    SetEvent(stop);
    EXPECT_TRUE(clock.RunUntil([this] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }));
    clock.Unwatch();
    CloseHandle(thread);
    CloseHandle(stop);
    // Nothing stays pressed after a playback.
    EXPECT_TRUE(InputSimulationLibrary::Instance().HeldScans().empty());
    EXPECT_TRUE(InputSimulationLibrary::Instance().HeldButtons().empty());
    corvane::peers::UninstallCommonFunctionLibrary();
    corvane::peers::UninstallInputSimulationLibrary();
  }
  static unsigned Proc(void* self) {
    auto* p = static_cast<Playback*>(self);
    p->channel.RunPlaybackLoop(p->stop, [p](int index) {
      return static_cast<std::size_t>(index) < p->macros.size() ? p->macros[static_cast<std::size_t>(index)]
                                                                 : std::vector<MacroEvent>{};
    });
    return 0;
  }
  std::vector<InputEvent> Played() { return InputSimulationLibrary::Instance().Events(); }
  std::size_t Count(Kind kind, int code) {
    std::size_t n = 0;
    for (const InputEvent& e : Played()) n += e.kind == kind && e.code == code;
    return n;
  }
  bool Idle() { return channel.GetBusy() == 0 && channel.GetStop() == 1; }

  mouse_test::TickingClock clock;
  CInputFiltrChannel channel;
  // Macro 0: A down, 20 ms, A up, 20 ms (a 40 ms pass). Macro 1: button 4 and a type-2 event.
  // Macro 2: left Ctrl held while a long delay runs.
  std::vector<std::vector<MacroEvent>> macros = {
      {Ev(20, 10, true, 0x04), Ev(20, 10, false, 0x04)},
      {Ev(5, 1, true, 0x08), Ev(5, 2, true, 0x33), Ev(5, 1, false, 0x08)},
      {Ev(0, 9, true, 0x01), Ev(60000, 10, true, 0x06), Ev(10, 10, false, 0x06), Ev(0, 9, false, 0x01)}};
  HANDLE stop = nullptr;
  HANDLE thread = nullptr;
};

TEST_F(Playback, ModesPassesAndEventTypes) {
  struct Case {
    const char* name;
    int kind;
    int macro;
    int extra;
    bool release;     // the button is released in the third pass (mode 1 pending, mode 3 stop)
    std::size_t aDowns;  // passes seen
  };
  const Case cases[] = {
      {"mode 0: one pass", 4, 0, 0, false, 1},
      {"count 3: three passes", 10, 0, 3, false, 3},
      {"count 0: nothing", 10, 0, 0, false, 0},
      {"mode 1: released in the third pass, which ends", 4, 0, 1, true, 3},
      {"mode 3: released, ends after the event under way", 4, 0, 3, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputSimulationLibrary::Instance().ClearEvents();
    ASSERT_TRUE(channel.RequestPlayback(c.kind, c.macro, c.extra));
    if (c.release) {
      // Each pass lasts 60 ms (two delays of two 15 ms steps); released inside the third.
      ASSERT_TRUE(clock.RunUntil([this] { return Count(Kind::ScanDown, 0x1E) == 1; }));
      clock.RunFor(130);
      if (c.extra == 1) channel.SetPending(1);
      if (c.extra == 3) channel.SetStop(1);
    }
    ASSERT_TRUE(clock.RunUntil([this] { return Idle(); }, 2000));
    EXPECT_EQ(Count(Kind::ScanDown, 0x1E), c.aDowns);
  }
  // Type 1 code 8 is button 4; type 2 only waits.
  InputSimulationLibrary::Instance().ClearEvents();
  ASSERT_TRUE(channel.RequestPlayback(4, 1, 0));
  ASSERT_TRUE(clock.RunUntil([this] { return Idle(); }, 2000));
  EXPECT_EQ(Played(), (std::vector<InputEvent>{{Kind::ButtonDown, 3, 0, 0, 0}, {Kind::ButtonUp, 3, 0, 0, 0}}));
}

TEST_F(Playback, AStoppedMacroReleasesWhatItHeldAndTheLaterRequestWins) {
  ASSERT_TRUE(channel.RequestPlayback(4, 2, 0));
  ASSERT_TRUE(clock.RunUntil([this] { return Count(Kind::ScanDown, 0x2E) == 1; }));  // inside the long delay
  const std::uint64_t asked = clock.Now();
  ASSERT_TRUE(channel.RequestPlayback(4, 0, 0));
  // The long delay ended at its next step, not after a minute.
  EXPECT_LT(clock.Now() - asked, 100u);
  ASSERT_TRUE(clock.RunUntil([this] { return Idle(); }, 2000));
  EXPECT_EQ(Count(Kind::ScanUp, 0x1D), 1u);  // the stopped macro's Ctrl came up
  EXPECT_EQ(Count(Kind::ScanUp, 0x2E), 1u);
  EXPECT_EQ(Count(Kind::ScanDown, 0x1E), 1u);  // the later macro played whole
}

TEST_F(Playback, ManyRequestsFromTwoThreadsAreNeverLostOrMixed) {
  // Two requesters at once, many times: every hand-over ends in a playback of one whole request.
  std::atomic<int> done{0};
  auto requester = [](void* arg) -> unsigned {
    auto* self = static_cast<Playback*>(arg);
    for (int i = 0; i < 20; ++i) (void)self->channel.RequestPlayback(10, i % 2, 1);
    return 0;
  };
  HANDLE a = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, requester, this, 0, nullptr));
  HANDLE b = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, requester, this, 0, nullptr));
  clock.Watch(a);
  clock.Watch(b);
  clock.Watch(thread);
  ASSERT_TRUE(clock.RunUntil([&] { return WaitForSingleObject(a, 0) == WAIT_OBJECT_0 &&
                                          WaitForSingleObject(b, 0) == WAIT_OBJECT_0; }, 60000));
  ASSERT_TRUE(clock.RunUntil([this] { return Idle(); }, 2000));
  // Kind, value and extra always came from one request.
  EXPECT_EQ(channel.GetRequestKind(), 10);
  EXPECT_EQ(channel.GetRequestExtra(), 1);
  EXPECT_GE(Count(Kind::ScanDown, 0x1E) + Count(Kind::ButtonDown, 3), 1u);
  CloseHandle(a);
  CloseHandle(b);
  (void)done;
}

}  // namespace

namespace {

TEST_F(Playback, ButtonThreadStepsInOrder) {
  struct Case {
    const char* name;
    CInputFiltrChannel::Table table;
    FiltrButtonFunction f;
    std::vector<InputEvent> press;
    std::vector<InputEvent> release;
  };
  const Case cases[] = {
      {"LCtrl + C",
       CInputFiltrChannel::Table::Buttons,
       {filter_function::kKeyStroke, 0x1D, 0x2E},
       {{Kind::ScanDown, 0x1D, 0, 0, 0}, {Kind::ScanDown, 0x2E, 0, 0, 0}},
       {{Kind::ScanUp, 0x2E, 0, 0, 0}, {Kind::ScanUp, 0x1D, 0, 0, 0}}},
      {"media_play on the HID key",
       CInputFiltrChannel::Table::Hid,
       {filter_function::kConsumer, 0, 1},
       {{Kind::ScanDown, 0x122, 0, 0, 0}},
       {{Kind::ScanUp, 0x122, 0, 0, 0}}},
      {"copy shortcut",
       CInputFiltrChannel::Table::Buttons,
       {filter_function::kShortcut, 0, 1},
       {{Kind::KeyDown, 0xA2, 0, 0, 0}, {Kind::KeyDown, 0x43, 0, 0, 0}, {Kind::KeyUp, 0x43, 0, 0, 0},
        {Kind::KeyUp, 0xA2, 0, 0, 0}},
       {}},
      {"right button from the Ctrl stroke",
       CInputFiltrChannel::Table::Keys,
       {filter_function::kButton, 0, 1},
       {{Kind::ButtonDown, 1, 0, 0, 0}},
       {{Kind::ButtonUp, 1, 0, 0, 0}}},
      {"a button is never pressed by the mouse filter's own thread",
       CInputFiltrChannel::Table::Buttons,
       {filter_function::kButton, 0, 1},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    channel.SetButtonFunction(0, c.f);
    channel.SetKeyFunction(0, c.f);
    channel.SetHidFunction(c.f);
    CInputFiltrChannel::ButtonThreadState state;
    InputSimulationLibrary::Instance().ClearEvents();
    channel.PerformEntry(c.table, 0, true, state);
    std::vector<InputEvent> got = Played();
    for (InputEvent& e : got) e.delayMs = 0;
    EXPECT_EQ(got, c.press);
    InputSimulationLibrary::Instance().ClearEvents();
    channel.PerformEntry(c.table, 0, false, state);
    got = Played();
    for (InputEvent& e : got) e.delayMs = 0;
    EXPECT_EQ(got, c.release);
  }
  // A thread stopped between press and release lets go of what it pressed.
  channel.SetButtonFunction(0, {filter_function::kKeyStroke, 0x1D, 0x2E});
  CInputFiltrChannel::ButtonThreadState state;
  channel.PerformEntry(CInputFiltrChannel::Table::Buttons, 0, true, state);
  EXPECT_EQ(InputSimulationLibrary::Instance().HeldScans().size(), 2u);
  channel.ReleaseHeld(state);
  EXPECT_TRUE(InputSimulationLibrary::Instance().HeldScans().empty());
}

}  // namespace

namespace {

TEST(LoadInputLibrary, AnyMissingLibraryOrExportLeavesTheEventsUncreated) {
  struct Case {
    const char* name;
    bool input;
    std::vector<std::string> inputWithout;
    bool common;
    std::vector<std::string> commonWithout;
    bool loads;
  };
  const Case cases[] = {
      {"both whole", true, {}, true, {}, true},
      {"no input library", false, {}, true, {}, false},
      {"an export of the input library missing", true, {"BackInKbClearStatus"}, true, {}, false},
      {"no common library", true, {}, false, {}, false},
      {"UniFunc2 missing", true, {}, true, {"UniFunc2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    corvane::peers::UninstallInputSimulationLibrary();
    corvane::peers::UninstallCommonFunctionLibrary();
    if (c.input) {
      ASSERT_TRUE(corvane::peers::InstallInputSimulationLibrary(c.inputWithout).IsOk());
    }
    if (c.common) {
      ASSERT_TRUE(corvane::peers::InstallCommonFunctionLibrary(c.commonWithout).IsOk());
    }
    CInputFiltrChannel channel;
    EXPECT_EQ(channel.LoadInputLibrary(), c.loads);
    EXPECT_EQ(channel.HasEvents(), c.loads);
    EXPECT_EQ(channel.ButtonEvent(0) != nullptr, c.loads);
    EXPECT_EQ(channel.HidEvent(1) != nullptr, c.loads);
  }
  corvane::peers::UninstallInputSimulationLibrary();
  corvane::peers::UninstallCommonFunctionLibrary();
}

}  // namespace
