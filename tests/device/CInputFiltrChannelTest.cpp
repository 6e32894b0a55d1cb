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

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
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
    // What the program itself lets go of is what shows.
    InputSimulationLibrary::Instance().SetClearReleasesKeys(false);
    ASSERT_TRUE(channel.LoadInputLibrary());
    stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Playback::Proc, this, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    clock.Watch(thread);
    // Until then a request is only stored, for the thread to take when it starts.
    ASSERT_TRUE(clock.RunUntil([this] { return channel.IsPlaybackRunning(); }));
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
  // Macro 0: A down, 20 ms, A up, 20 ms (a 60 ms pass in steps of 15 ms). Macro 1: button 4 and
  // a type-2 event. Macro 2: left Ctrl and button 5 held while a long delay runs. Macro 3: a
  // recording that ended with left Ctrl still down.
  std::vector<std::vector<MacroEvent>> macros = {
      {Ev(20, 10, true, 0x04), Ev(20, 10, false, 0x04)},
      {Ev(5, 1, true, 0x08), Ev(5, 2, true, 0x33), Ev(5, 1, false, 0x08)},
      {Ev(0, 9, true, 0x01), Ev(0, 1, true, 0x10), Ev(60000, 10, true, 0x06), Ev(10, 10, false, 0x06),
       Ev(0, 1, false, 0x10), Ev(0, 9, false, 0x01)},
      {Ev(5, 9, true, 0x01), Ev(5, 10, true, 0x04), Ev(5, 10, false, 0x04)}};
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
  // The stopped macro's Ctrl, C and button 5 came up, by the program's own release.
  EXPECT_EQ(Count(Kind::ScanUp, 0x1D), 1u);
  EXPECT_EQ(Count(Kind::ScanUp, 0x2E), 1u);
  EXPECT_EQ(Count(Kind::ButtonUp, 4), 1u);
  EXPECT_EQ(Count(Kind::ScanDown, 0x1E), 1u);  // the later macro played whole
}

TEST_F(Playback, AMacroPressGoesOnAtOnceAndTheNextRequestWaitsUntilItIsTaken) {
  // The idle playback thread looks for a request only every 100 ms: the button thread that asked
  // must not wait for that, but a request right after it must not replace it either.
  channel.SetButtonFunction(0, {filter_function::kMacro, 0, 0});
  clock.RunFor(10);  // well inside the idle wait
  const std::uint64_t pressed = clock.Now();
  channel.PerformEntry(CInputFiltrChannel::Table::Buttons, 0, true);
  EXPECT_EQ(clock.Now(), pressed);
  channel.PerformEntry(CInputFiltrChannel::Table::Buttons, 0, false);
  ASSERT_TRUE(channel.RequestPlayback(4, 1, 0));  // another button, before the first was taken
  ASSERT_TRUE(clock.RunUntil([this] { return Idle(); }, 2000));
  EXPECT_EQ(Count(Kind::ScanDown, 0x1E), 1u);  // the press's macro played, stopped by the next
  EXPECT_EQ(Count(Kind::ButtonDown, 3), 1u);   // and the next played whole
  EXPECT_EQ(Count(Kind::ButtonUp, 3), 1u);
  channel.ReleaseEntries(CInputFiltrChannel::Table::Buttons, CInputFiltrChannel::Release::All);
}

TEST_F(Playback, AMacroThatEndsByItselfLetsGoOfWhatItStillHolds) {
  ASSERT_TRUE(channel.RequestPlayback(10, 3, 2));
  ASSERT_TRUE(clock.RunUntil([this] { return Idle(); }, 2000));
  const std::vector<InputEvent> played = Played();
  ASSERT_FALSE(played.empty());
  EXPECT_EQ(Count(Kind::ScanDown, 0x1E), 2u);
  // Ctrl stays down between the passes and comes up after the last.
  EXPECT_EQ(Count(Kind::ScanUp, 0x1D), 1u);
  EXPECT_EQ(played.back(), (InputEvent{Kind::ScanUp, 0x1D, 0, 0, 0}));
}

TEST_F(Playback, ManyRequestsFromTwoThreadsAreNeverLostOrMixed) {
  // Two requesters at once, each request with a macro of its own (its own key) and a pass count
  // of its own: every request plays, in its requester's order, and never more passes than its
  // own count; the last one plays whole.
  constexpr int kFirst = 4;
  constexpr int kPerRequester = 15;
  struct Request {
    int macro;
    int passes;
    std::int32_t scan;
  };
  std::vector<Request> requests;
  for (int m = kFirst; m < kFirst + 2 * kPerRequester; ++m) {
    const auto usage = static_cast<std::uint8_t>(0x04 + m - kFirst);  // A ... 4
    macros.resize(static_cast<std::size_t>(m) + 1);
    macros[static_cast<std::size_t>(m)] = {Ev(5, 10, true, usage), Ev(5, 10, false, usage)};
    requests.push_back({m, 1 + m % 4, TranslateMacroEvent(10, usage)});
  }
  struct Requester {
    Playback* self;
    const Request* first;
  };
  auto requester = [](void* arg) -> unsigned {
    const auto* r = static_cast<const Requester*>(arg);
    for (int i = 0; i < kPerRequester; ++i)
      EXPECT_TRUE(r->self->channel.RequestPlayback(10, r->first[i].macro, r->first[i].passes));
    return 0;
  };
  const Requester one{this, requests.data()};
  const Requester two{this, requests.data() + kPerRequester};
  HANDLE a = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, requester, const_cast<Requester*>(&one), 0, nullptr));
  HANDLE b = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, requester, const_cast<Requester*>(&two), 0, nullptr));
  clock.Watch(a);
  clock.Watch(b);
  ASSERT_TRUE(clock.RunUntil([&] { return WaitForSingleObject(a, 0) == WAIT_OBJECT_0 &&
                                          WaitForSingleObject(b, 0) == WAIT_OBJECT_0; }, 60000));
  ASSERT_TRUE(clock.RunUntil([this] { return Idle(); }, 2000));
  CloseHandle(a);
  CloseHandle(b);

  const std::vector<InputEvent> played = Played();
  auto firstAt = [&](std::int32_t scan) {
    for (std::size_t i = 0; i < played.size(); ++i)
      if (played[i].kind == Kind::ScanDown && played[i].code == scan) return i;
    return played.size();
  };
  for (int r = 0; r < 2; ++r) {
    std::size_t previous = 0;
    for (int i = 0; i < kPerRequester; ++i) {
      const Request& q = requests[static_cast<std::size_t>(r * kPerRequester + i)];
      SCOPED_TRACE(q.macro);
      const std::size_t passes = Count(Kind::ScanDown, q.scan);
      EXPECT_GE(passes, 1u) << "lost";
      EXPECT_LE(passes, static_cast<std::size_t>(q.passes)) << "another request's count";
      EXPECT_EQ(Count(Kind::ScanUp, q.scan), passes);
      const std::size_t at = firstAt(q.scan);
      if (i > 0) {
        EXPECT_GT(at, previous) << "out of its requester's order";
      }
      previous = at;
    }
  }
  // The last playback was stopped by nobody.
  ASSERT_FALSE(played.empty());
  const auto last = std::find_if(requests.begin(), requests.end(),
                                 [&](const Request& q) { return q.scan == played.back().code; });
  ASSERT_NE(last, requests.end());
  EXPECT_EQ(Count(Kind::ScanDown, last->scan), static_cast<std::size_t>(last->passes));
}

// The button threads' rules for one entry, step by step, against the input library and the
// playback thread: strokes, media keys, shortcuts and buttons come out at once and what a press
// did comes up at its release; a macro follows its repeat mode.
TEST_F(Playback, ButtonThreadRules) {
  using Table = CInputFiltrChannel::Table;
  namespace ff = filter_function;
  enum class Op {
    Press,
    Release,
    Reassign,  // the table is rebuilt with another function for the entry
    Restart,   // the entry's thread restarts: what changed is let go
    Other,     // another button asks for macro 1 (button 4, once)
    UntilPass, // macro 0's pass n has begun; then 10 ms into it
    Playing,   // still playing n ms on
    Idle,      // idle within n ms
  };
  struct Step {
    Op op;
    std::uint64_t n = 0;
    std::optional<std::vector<InputEvent>> injected = std::nullopt;  // exactly what the step sent
  };
  struct Case {
    const char* name;
    Table table;
    FiltrButtonFunction f;
    std::vector<Step> steps;
    std::size_t passes = 0;  // macro 0's passes in all
  };
  const InputEvent down1D{Kind::ScanDown, 0x1D, 0, 0, 0}, up1D{Kind::ScanUp, 0x1D, 0, 0, 0};
  const InputEvent down2E{Kind::ScanDown, 0x2E, 0, 0, 0}, up2E{Kind::ScanUp, 0x2E, 0, 0, 0};
  const FiltrButtonFunction media{ff::kConsumer, 0, 1};
  const Case cases[] = {
      {"LCtrl + C", Table::Buttons, {ff::kKeyStroke, 0x1D, 0x2E},
       {{Op::Press, 0, {{down1D, down2E}}}, {Op::Release, 0, {{up2E, up1D}}}}},
      {"media_play on the HID key", Table::Hid, media,
       {{Op::Press, 0, {{{Kind::ScanDown, 0x122, 0, 0, 0}}}}, {Op::Release, 0, {{{Kind::ScanUp, 0x122, 0, 0, 0}}}}}},
      {"copy shortcut", Table::Buttons, {ff::kShortcut, 0, 1},
       {{Op::Press, 0, {{{Kind::KeyDown, 0xA2, 0, 0, 0}, {Kind::KeyDown, 0x43, 0, 0, 0}, {Kind::KeyUp, 0x43, 0, 0, 0},
                         {Kind::KeyUp, 0xA2, 0, 0, 0}}}},
        {Op::Release, 0, {{}}}}},
      {"right button from the Ctrl stroke", Table::Keys, {ff::kButton, 0, 1},
       {{Op::Press, 0, {{{Kind::ButtonDown, 1, 0, 0, 0}}}}, {Op::Release, 0, {{{Kind::ButtonUp, 1, 0, 0, 0}}}}}},
      {"a button is never pressed by the mouse filter's own thread", Table::Buttons, {ff::kButton, 0, 1},
       {{Op::Press, 0, {{}}}, {Op::Release, 0, {{}}}}},
      {"a held stroke stays down through a restart that keeps its function", Table::Buttons,
       {ff::kKeyStroke, 0x1D, 0x2E},
       {{Op::Press, 0, {{down1D, down2E}}}, {Op::Restart, 0, {{}}}, {Op::Release, 0, {{up2E, up1D}}}}},
      {"a stroke comes up as pressed when the table changed under it", Table::Keys, {ff::kKeyStroke, 0x1D, 0x2E},
       {{Op::Press, 0, {{down1D, down2E}}}, {Op::Reassign}, {Op::Release, 0, {{up2E, up1D}}}}},
      {"a held stroke whose function changed is let go at the restart, once", Table::Buttons,
       {ff::kKeyStroke, 0x1D, 0x2E},
       {{Op::Press, 0, {{down1D, down2E}}}, {Op::Reassign}, {Op::Restart, 0, {{up2E, up1D}}}, {Op::Release, 0, {{}}}}},
      {"mode 0: one pass per press", Table::Buttons, {ff::kMacro, 0, 0},
       {{Op::Press}, {Op::Release}, {Op::Idle, 200}}, 1},
      {"mode 1: repeats while held; the release lets the pass under way end", Table::Buttons, {ff::kMacro, 1, 0},
       {{Op::Press}, {Op::UntilPass, 3}, {Op::Release}, {Op::Playing, 25}, {Op::Idle, 100}}, 3},
      {"mode 1: a release after another macro took over does not cut the next press short", Table::Buttons,
       {ff::kMacro, 1, 0},
       {{Op::Press}, {Op::UntilPass, 1}, {Op::Other}, {Op::Idle, 300}, {Op::Release}, {Op::Press}, {Op::UntilPass, 3},
        {Op::Release}, {Op::Idle, 100}},
       3},
      {"mode 1 held through a restart: the release still ends it", Table::Buttons, {ff::kMacro, 1, 0},
       {{Op::Press}, {Op::UntilPass, 2}, {Op::Restart}, {Op::UntilPass, 3}, {Op::Release}, {Op::Idle, 100}}, 3},
      {"mode 3: the release stops it after the event under way", Table::Keys, {ff::kMacro, 3, 0},
       {{Op::Press}, {Op::UntilPass, 3}, {Op::Release}, {Op::Idle, 25}}, 3},
      {"mode 3 reassigned while held: the restart stops it", Table::Hid, {ff::kMacro, 3, 0},
       {{Op::Press}, {Op::UntilPass, 2}, {Op::Reassign}, {Op::Restart}, {Op::Idle, 25}, {Op::Release, 0, {{}}}}, 2},
      {"mode 2: the release does nothing, the second press ends the pass under way, the third starts again",
       Table::Buttons, {ff::kMacro, 2, 0},
       {{Op::Press}, {Op::UntilPass, 2}, {Op::Release}, {Op::UntilPass, 4}, {Op::Press}, {Op::Playing, 25},
        {Op::Idle, 100}, {Op::Release}, {Op::Press}, {Op::UntilPass, 5}, {Op::Restart}, {Op::Release}, {Op::Press},
        {Op::Idle, 100}},
       5},
      {"mode 2 reassigned while it repeats: the restart ends it", Table::Buttons, {ff::kMacro, 2, 0},
       {{Op::Press}, {Op::Release}, {Op::UntilPass, 2}, {Op::Reassign}, {Op::Restart}, {Op::Idle, 100}}, 2},
      {"any other mode: the release does nothing", Table::Hid, {ff::kMacro, 7, 0},
       {{Op::Press}, {Op::UntilPass, 2}, {Op::Release}, {Op::UntilPass, 4}}, 4},
      {"count 3: three passes whatever the release does", Table::Keys, {ff::kMacroPasses, 3, 0},
       {{Op::Press}, {Op::Release}, {Op::Idle, 400}}, 3},
  };
  auto setFunction = [this](const FiltrButtonFunction& f) {
    channel.SetButtonFunction(0, f);
    channel.SetKeyFunction(0, f);
    channel.SetHidFunction(f);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setFunction(c.f);
    InputSimulationLibrary::Instance().ClearEvents();
    for (std::size_t s = 0; s < c.steps.size(); ++s) {
      const Step& step = c.steps[s];
      SCOPED_TRACE(s);
      const std::size_t before = Played().size();
      switch (step.op) {
        case Op::Press: channel.PerformEntry(c.table, 0, true); break;
        case Op::Release: channel.PerformEntry(c.table, 0, false); break;
        case Op::Reassign: setFunction(media); break;
        case Op::Restart: channel.ReleaseEntries(c.table, CInputFiltrChannel::Release::Changed); break;
        case Op::Other: ASSERT_TRUE(channel.RequestPlayback(4, 1, 0)); break;
        case Op::UntilPass:
          ASSERT_TRUE(clock.RunUntil([&] { return Count(Kind::ScanDown, 0x1E) == step.n; }, 1000));
          clock.RunFor(10);
          break;
        case Op::Playing:
          clock.RunFor(step.n);
          EXPECT_EQ(channel.GetBusy(), 1);
          break;
        case Op::Idle: EXPECT_TRUE(clock.RunUntil([this] { return Idle(); }, step.n)); break;
      }
      if (step.injected) {
        std::vector<InputEvent> got = Played();
        got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(before));
        for (InputEvent& e : got) e.delayMs = 0;
        EXPECT_EQ(got, *step.injected);
      }
    }
    channel.SetStop(1);
    ASSERT_TRUE(clock.RunUntil([this] { return Idle(); }, 2000));
    EXPECT_EQ(Count(Kind::ScanDown, 0x1E), c.passes);
    channel.ReleaseEntries(c.table, CInputFiltrChannel::Release::All);
  }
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
