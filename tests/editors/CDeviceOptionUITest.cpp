// The device-bar entry: the timers that open a device, present its frames, re-read its state
// and query its power, on the virtual clock; its icons by kind; and its setters and getters.

#include "editors/CDeviceOptionUI.h"

#include "device/CLumoraUSBDevice.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cwchar>
#include <memory>
#include <string>
#include <thread>

namespace {

using corvane::ui::UiTestDriver;

// Counts what the entry's timers ask of the device.
class CountingDevice : public CLumoraUSBDevice {
public:
  // Of the overrides only PresentLightFrame goes on to the base. The others just count, so a test
  // sees that a timer fired without the work behind it, and OpenDevice leaves the channel flag as
  // the test set it.
  void OpenDevice() override { ++opens; }
  // Each frame lights the one LED in another colour unless the test holds the lights still.
  void PresentLightFrame() override {
    ++frames;
    // The counter has already gone up, so the first frame writes colour 1, the second 2, and each
    // frame differs from the one before. With stillLights set the LED keeps its last colour and
    // the frame repeats.
    if (!stillLights) SetLedColor(0, static_cast<std::uint32_t>(frames));
    // Called after the colour is set, so the base presents the frame with the new colour in it.
    CLumoraUSBDevice::PresentLightFrame();
  }
  void ReadStateFromDevice() override { ++syncs; }
  void Reserved153() override { ++reserved153; }
  void Reserved154() override { ++reserved154; }
  void QueryPowerStatus() override { ++powerQueries; }
  // Writes the flag straight into the command channel, because the counting OpenDevice above never
  // opens it.
  void SetChannelOpen(bool open) { commandChannel.open.store(open ? TRUE : FALSE); }

  bool stillLights = false;
  int opens = 0;
  int frames = 0;
  int syncs = 0;
  int reserved153 = 0;
  int reserved154 = 0;
  int powerQueries = 0;
};

class Callback : public IDialogBuilderCallback {
public:
  // Null for every other tag leaves the Option, Label, Control and layout elements of the skin to
  // the builder.
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (std::wcscmp(tag, L"DeviceOption") == 0) return CDeviceOptionUI::CreateControl();
    return nullptr;
  }
};

// Two entries as the device bar holds them, one without any of its named controls, and a panel
// apart from them, so an invalidation of the panel is the panel's alone.
const wchar_t* const kSkin = LR"(<Window size="400,200">
  <HorizontalLayout name="root">
    <DeviceOption name="entry" width="120" height="48">
      <Option name="device_select" width="48" height="48"/>
      <VerticalLayout mouse="false">
        <Label name="device_select_name" height="24" mouse="false"/>
        <Option name="synchro_device_select" height="20" visible="false"/>
      </VerticalLayout>
    </DeviceOption>
    <DeviceOption name="second" width="120" height="48">
      <Option name="device_select" width="48" height="48"/>
    </DeviceOption>
    <DeviceOption name="bare" width="40" height="48"/>
    <Control name="panel" width="100" height="100"/>
  </HorizontalLayout>
</Window>)";

// Asks the control for its interface by class name instead of casting the base pointer, and passes
// null through, so a name missing from the skin ends in the ASSERT_NE checks of SetUp.
CDeviceOptionUI* EntryOf(CControlUI* control) {
  return control ? static_cast<CDeviceOptionUI*>(control->GetInterface(L"DeviceOption")) : nullptr;
}

class CDeviceOptionUITest : public ::testing::Test {
protected:
  void SetUp() override {
    // PresentLightFrame writes to LED 0, so the device needs one LED before the first tick.
    device.SetLedCount(1);
    ASSERT_TRUE(ui.BuildSkin(kSkin, SIZE{400, 200}, &callback));
    entry = EntryOf(ui.Find(L"entry"));
    second = EntryOf(ui.Find(L"second"));
    bare = EntryOf(ui.Find(L"bare"));
    panel = ui.Find(L"panel");
    // These checks come before the entry is searched for its options; a fatal failure in SetUp
    // also keeps the test body from running on null pointers.
    ASSERT_NE(nullptr, entry);
    ASSERT_NE(nullptr, second);
    ASSERT_NE(nullptr, bare);
    ASSERT_NE(nullptr, panel);
    // The search starts at the entry, not at the window, because the second entry has an option
    // named device_select as well.
    select = static_cast<COptionUI*>(CPaintManagerUI::FindSubControlByName(entry, L"device_select"));
    synchro = static_cast<COptionUI*>(CPaintManagerUI::FindSubControlByName(entry, L"synchro_device_select"));
    ASSERT_NE(nullptr, select);
    ASSERT_NE(nullptr, synchro);
    // Works off what building the window left to do, so a paint that a test finds pending comes
    // from that test.
    ui.RunUntilIdle();
  }

  // As the main window does at an arrival: the channel is open, the entry's timers start.
  void Arrive(bool channelOpen = true) {
    // The device is attached before the timers start, since a timer that fires on an entry without
    // one does nothing and ends the chain.
    entry->AttachDevice(&device);
    // A closed channel does not hold back the opening at 500 ms or the first frame at 510 ms. It
    // decides whether further ticks and power queries are armed.
    device.SetChannelOpen(channelOpen);
    entry->StartDeviceTimer();
  }

  // Looks only at the timers of entry; second runs its own under the same ids.
  bool Pending(UINT timerId) { return ui.Manager().IsTimerPending(entry, timerId); }

  // Members are destroyed in reverse order, so ui goes before the device that its entry may still
  // point at.
  CountingDevice device;
  Callback callback;
  UiTestDriver ui;
  CDeviceOptionUI* entry = nullptr;
  CDeviceOptionUI* second = nullptr;
  CDeviceOptionUI* bare = nullptr;
  CControlUI* panel = nullptr;
  COptionUI* select = nullptr;
  COptionUI* synchro = nullptr;
};

TEST_F(CDeviceOptionUITest, OpensHalfASecondAfterArrivalThenTicksAtThePlatformFloor) {
  Arrive();
  // 490 and then 10 ms bracket the due time: nothing may run early, and the opening must come at
  // exactly 500.
  ui.Advance(490);
  EXPECT_EQ(0, device.opens);
  ui.Advance(10);
  EXPECT_EQ(1, device.opens);
  EXPECT_EQ(0, device.frames) << "the first frame waits for its own tick";
  // 5 ms ticks run every 10 ms, the platform's floor.
  ui.Advance(10);
  EXPECT_EQ(1, device.frames);
  ui.Advance(100);
  // Ticks at 520, 530 and so on to 610 add ten frames to the one at 510, which makes 11.
  EXPECT_EQ(11, device.frames);
  EXPECT_EQ(1, device.opens) << "the open timer is a one-shot";
  EXPECT_EQ(0, device.powerQueries) << "a device without a power value is never asked";
}

// A tick within the tolerance of a grid point waits a plain 10 ms. Any other aims at the grid
// point after the next one, because the next is nearer than the 10 ms floor: from 1'000'004 it is
// only 6 ms away, so the delay is 16 and the tick lands on 1'000'020.
TEST(CDeviceOptionUI, TickDelayKeepsPaceWhenALittleLateAndRejoinsTheGridOtherwise) {
  struct Row {
    const char* name;
    ULONGLONG now;
    // How many milliseconds past a grid point still count as on time; with 0 every offset makes
    // the tick rejoin the grid.
    UINT tolerance;
    UINT delay;
  };
  const Row rows[] = {
      {"on the grid", 1'000'000, 3, 10},
      {"zero", 0, 0, 10},
      {"first tick a millisecond off", 1'000'001, 0, 19},
      {"first tick half way", 1'000'005, 0, 15},
      {"first tick just before the next point", 1'000'009, 0, 11},
      {"late within the tolerance", 1'000'003, 3, 10},
      {"late past the tolerance", 1'000'004, 3, 16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const UINT delay = CDeviceOptionUI::TickDelay(row.now, row.tolerance);
    EXPECT_EQ(row.delay, delay);
    EXPECT_GE(delay, 10u) << "never under the platform's floor";
    // Ticks inside the tolerance are left out, since they keep their small offset: 1'000'003 plus
    // 10 gives 1'000'013, which is off the grid.
    if (row.now % CDeviceOptionUI::kTickGridMs > row.tolerance) {
      EXPECT_EQ(0u, (row.now + delay) % CDeviceOptionUI::kTickGridMs);
    }
  }
}

// Devices that arrived at different moments still tick in the same millisecond, so the UI
// thread wakes once per period for all of them.
TEST_F(CDeviceOptionUITest, EntriesOpenedApartTickTogether) {
  CountingDevice other;
  other.SetLedCount(1);
  Arrive();
  // The 3 ms are less than a tick period, so without a shared grid the two entries would go on
  // ticking 3 ms apart.
  ui.Advance(3);
  second->AttachDevice(&other);
  other.SetChannelOpen(true);
  second->StartDeviceTimer();
  // One millisecond at a time: the driver's longer steps would line the ticks up by themselves.
  for (int ms = 0; ms < 530; ++ms) ui.Advance(1);  // both opened; each has had its first tick
  // Both entries must be ticking by now, or the count of lone ticks below would be 0 without
  // proving anything.
  ASSERT_GT(device.frames, 0);
  ASSERT_GT(other.frames, 0);
  int apart = 0;
  for (int ms = 0; ms < 200; ++ms) {
    const int before = device.frames;
    const int otherBefore = other.frames;
    ui.Advance(1);
    // Comparing the two results with != picks the milliseconds in which exactly one device got a
    // frame; both or neither is fine.
    if ((device.frames != before) != (other.frames != otherBefore)) ++apart;
  }
  EXPECT_EQ(0, apart) << "a tick of one entry without the other's";
  // 200 ms at one frame every 10 ms gives 20, so sharing the grid must not cost an entry any of
  // its ticks.
  EXPECT_GE(device.frames, 20) << "still one frame every 10 ms";
}

// Ticks come every 10 ms and the re-read waits 500 ms. If each tick started that wait afresh, the
// re-read would never run while the device is ticking, so a tick must leave a pending one alone.
TEST_F(CDeviceOptionUITest, ReReadFollowsTheFramesWithoutBeingPushedBackByEachTick) {
  Arrive();
  ui.Advance(510);  // opened at 500, first tick at 510 arms the re-read for 1010
  ASSERT_EQ(1, device.frames);
  // The clock stands at 1000 after this, 10 ms short of the re-read.
  ui.Advance(490);
  EXPECT_EQ(0, device.syncs);
  ui.Advance(10);
  EXPECT_EQ(1, device.syncs) << "fires 500 ms after the first tick armed it, ticks or not";
  // The next tick (at 1010 or 1020, as the two due at 1010 fall) arms it again.
  ui.Advance(480);
  EXPECT_EQ(1, device.syncs);
  // Takes the clock from 1490 to 1520. That covers a second re-read armed at 1010 and due at 1510
  // as well as one armed at 1020 and due at 1520, and stays far from a third.
  ui.Advance(30);
  EXPECT_EQ(2, device.syncs);
}

TEST_F(CDeviceOptionUITest, LoopStopsWhenTheChannelClosesAndTheReReadComesOnceMore) {
  Arrive();
  // By now the tick at 510 has armed a re-read for 1010, which is still pending when the channel
  // closes.
  ui.Advance(600);
  const int framesBefore = device.frames;
  device.SetChannelOpen(false);
  // The tick due at 610 was armed while the channel was open. It presents its frame first, then
  // finds the channel closed and arms no successor.
  ui.Advance(10);
  EXPECT_EQ(framesBefore + 1, device.frames) << "the pending tick presents one last frame";
  EXPECT_FALSE(Pending(kTimerDeviceTick));
  EXPECT_EQ(0, device.syncs);
  // Runs well past 1010, so the one pending re-read comes; with the ticks gone nothing arms
  // another.
  ui.Advance(2000);
  EXPECT_EQ(framesBefore + 1, device.frames);
  EXPECT_EQ(1, device.syncs) << "the re-read armed by the ticks comes once after they stop";
  EXPECT_FALSE(Pending(kTimerDeviceSync));

  // A new arrival starts the whole sequence again.
  device.SetChannelOpen(true);
  entry->StartDeviceTimer();
  // The sequence takes its full time again: opening after 500 ms, first frame 10 ms later. The
  // device is still attached, so starting the timers is enough.
  ui.Advance(510);
  EXPECT_EQ(2, device.opens);
  EXPECT_EQ(framesBefore + 2, device.frames);
  EXPECT_TRUE(Pending(kTimerDeviceTick));
}

TEST_F(CDeviceOptionUITest, ChannelThatDidNotOpenGetsOneFrameAndNoPowerQuery) {
  // With a power value present, the closed channel is the only thing left that can keep the query
  // from being armed.
  device.SetPowerValue(1);
  Arrive(false);
  ui.Advance(510);
  EXPECT_EQ(1, device.opens);
  EXPECT_EQ(1, device.frames);
  // Goes past 5500, when a query armed at the opening would have run. The single frame still arms
  // its re-read, hence one sync and no more.
  ui.Advance(6000);
  EXPECT_EQ(1, device.frames);
  EXPECT_EQ(1, device.syncs);
  EXPECT_EQ(0, device.powerQueries);
}

TEST_F(CDeviceOptionUITest, PowerIsQueriedEveryFiveSecondsWhileItHasAValueAndTheChannelIsOpen) {
  device.SetPowerValue(1);
  Arrive();
  // The query is armed at the opening, so the first is due at 500 plus 5000, and 5490 is just
  // short of it.
  ui.Advance(5490);  // opened at 500
  EXPECT_EQ(0, device.powerQueries);
  ui.Advance(10);
  EXPECT_EQ(1, device.powerQueries);
  ui.Advance(5000);
  EXPECT_EQ(2, device.powerQueries);
  // The query due next still runs, then no further one is armed.
  device.SetChannelOpen(false);
  // The query due at 15500 was armed while the channel was open and runs regardless; the condition
  // is looked at only when the next one would be armed.
  ui.Advance(5000);
  EXPECT_EQ(3, device.powerQueries);
  // Four periods long, enough to show that the chain has ended and is not merely late.
  ui.Advance(20000);
  EXPECT_EQ(3, device.powerQueries);

  // The same when the power value goes to 0 instead.
  device.SetChannelOpen(true);
  entry->StartDeviceTimer();
  // 500 ms to the opening and 5000 to the query: the restarted chain begins with a full period.
  ui.Advance(5500);
  EXPECT_EQ(4, device.powerQueries);
  device.SetPowerValue(0);
  ui.Advance(5000);
  EXPECT_EQ(5, device.powerQueries);
  ui.Advance(20000);
  EXPECT_EQ(5, device.powerQueries);
}

TEST_F(CDeviceOptionUITest, StateRequestWaitsForAPendingReReadAndRunsAloneOtherwise) {
  // The closed channel ends the ticks after one frame, so no later tick can arm a re-read and blur
  // the timing of the requests below.
  Arrive(false);
  ui.Advance(510);  // one frame; the re-read is due at 1010
  // Taken at its word, this request would fire at 610. The re-read due at 1010 is already pending,
  // so it keeps its time and no second one is added.
  entry->ArmTimer(kTimerDeviceSync, 100);
  ui.Advance(100);
  EXPECT_EQ(0, device.syncs) << "a request while pending keeps the old schedule";
  ui.Advance(400);
  EXPECT_EQ(1, device.syncs);
  // With nothing pending, the shorter delay a sync thread asks for holds.
  entry->ArmTimer(kTimerDeviceSync, 100);
  // Armed at 1010 with nothing pending, the request runs 100 ms later, at 1110.
  ui.Advance(100);
  EXPECT_EQ(2, device.syncs);
}

TEST_F(CDeviceOptionUITest, StateRequestFromAnotherThreadRunsOnTheUiThread) {
  // The entry's timers are not started, so the only source of a re-read is the worker's request.
  entry->AttachDevice(&device);
  std::thread worker([this] { entry->ArmTimer(kTimerDeviceSync, 100); });
  // Joining first means the request has been made before the clock moves, and the counter is never
  // read while the worker runs.
  worker.join();
  EXPECT_EQ(0, device.syncs) << "nothing runs on the worker";
  ui.Advance(100);
  EXPECT_EQ(1, device.syncs);
}

// The user clicks the device's name as readily as its icon: both select the device, once.
TEST_F(CDeviceOptionUITest, AClickOnTheNameSelectsTheDeviceAsOneOnTheIconDoes) {
  // The click point is worked out from the label's rectangle, so the layout has to be up to date
  // first.
  ui.Manager().UpdateLayout();
  const RECT& name = ui.Find(L"device_select_name")->GetPos();
  ui.ClearNotifications();
  // The label and the layout around it have mouse="false" in the skin, so the click falls through
  // to the entry, which has to hand it on to its select option.
  ASSERT_TRUE(ui.ClickAt(POINT{(name.left + name.right) / 2, (name.top + name.bottom) / 2}));
  EXPECT_TRUE(select->IsSelected());
  const std::vector<std::wstring> types = ui.NotificationTypes(L"device_select");
  EXPECT_EQ(1, std::count(types.begin(), types.end(), L"selectchanged"));
  // A click on the icon itself is the option's own, not handed on a second time.
  select->Selected(false, false);
  ui.ClearNotifications();
  ASSERT_TRUE(ui.ClickControl(select));
  EXPECT_TRUE(select->IsSelected());
  const std::vector<std::wstring> again = ui.NotificationTypes(L"device_select");
  // An entry that also passed on clicks made on the icon would bring this to 2.
  EXPECT_EQ(1, std::count(again.begin(), again.end(), L"click"));
}

TEST_F(CDeviceOptionUITest, ReservedTimersCallTheirDeviceSlotsOnce) {
  entry->AttachDevice(&device);
  entry->ArmTimer(kTimerDeviceReserved153, 50);
  entry->ArmTimer(kTimerDeviceReserved154, 50);
  // Ten times the armed delay, so a timer that repeated would be counted more than once.
  ui.Advance(500);
  EXPECT_EQ(1, device.reserved153);
  EXPECT_EQ(1, device.reserved154);
  // The counters only go up, so a sum of 0 means that each of them is 0.
  EXPECT_EQ(0, device.opens + device.frames + device.syncs + device.powerQueries);
}

TEST_F(CDeviceOptionUITest, WithoutADeviceEveryTimerJustStops) {
  entry->StartDeviceTimer();
  ui.Advance(600);
  EXPECT_FALSE(Pending(kTimerDeviceOpen));
  EXPECT_FALSE(Pending(kTimerDeviceTick));
  // The chain above stops at the opening, before a tick or power query would be armed, so these
  // two are armed by hand to reach their own handling of a missing device.
  entry->ArmTimer(kTimerDeviceTick, 5);
  entry->ArmTimer(kTimerDevicePower, 10);
  ui.Advance(20);
  EXPECT_FALSE(Pending(kTimerDeviceTick));
  EXPECT_FALSE(Pending(kTimerDeviceSync)) << "no re-read is asked for without a device";
  EXPECT_FALSE(Pending(kTimerDevicePower));
}

// Each of the first three rows lacks exactly one condition for a repaint and the last has all of
// them, so every condition is shown to matter by itself.
TEST_F(CDeviceOptionUITest, TickRepaintsThePanelOnlyForTheSelectedEntryOfAnActiveWindow) {
  struct Row {
    const char* name;
    bool selected;
    BOOL windowActive;
    bool target;
    bool repaint;
  };
  const Row rows[] = {
      {"unselected entry", false, TRUE, true, false},
      {"inactive window", true, FALSE, true, false},
      {"no repaint target", true, TRUE, false, false},
      {"selected entry of the active window", true, TRUE, true, true},
  };
  entry->AttachDevice(&device);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    select->Selected(row.selected, false);
    device.SetWindowActive(row.windowActive);
    entry->SetRepaintTarget(row.target ? panel : nullptr);
    // Selecting an option may cause painting of its own. It is worked off here, so a paint pending
    // after the tick is the tick's.
    ui.RunUntilIdle();
    ASSERT_FALSE(ui.Manager().IsPaintPending());
    const int frames = device.frames;
    // The handler is called directly, without moving the clock, so the paint it asks for is still
    // pending when it is checked.
    entry->OnDeviceTimer(kTimerDeviceTick);
    EXPECT_EQ(frames + 1, device.frames) << "a frame is presented either way";
    EXPECT_EQ(row.repaint, ui.Manager().IsPaintPending());
    if (row.repaint) {
      const RECT invalid = ui.Manager().GetInvalidRect();
      const RECT target = panel->GetPos();
      // The entries and the panel stand side by side, so matching left and right edges show that
      // no neighbour is repainted along with the panel.
      EXPECT_EQ(target.left, invalid.left);
      EXPECT_EQ(target.right, invalid.right);
    }
  }
  // A frame like the one before leaves the panel as it is.
  ui.RunUntilIdle();
  // The last row left the entry selected, the window active and the panel as target, so unchanged
  // lights are the only reason left not to repaint.
  device.stillLights = true;
  entry->OnDeviceTimer(kTimerDeviceTick);
  ui.RunUntilIdle();
  entry->OnDeviceTimer(kTimerDeviceTick);
  EXPECT_FALSE(ui.Manager().IsPaintPending());
}

// Lights that changed while the panel could not be shown are painted once it can be, even when
// they have held still since.
TEST_F(CDeviceOptionUITest, LightsChangedWhileHiddenArePaintedOnceShown) {
  struct Row {
    const char* name;
    bool selected;
    BOOL windowActive;
  };
  const Row rows[] = {{"inactive window", true, FALSE}, {"unselected entry", false, TRUE}};
  entry->AttachDevice(&device);
  entry->SetRepaintTarget(panel);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The row before left the lights still; this one needs a change to happen while the panel is
    // hidden.
    device.stillLights = false;
    select->Selected(row.selected, false);
    device.SetWindowActive(row.windowActive);
    ui.RunUntilIdle();
    entry->OnDeviceTimer(kTimerDeviceTick);  // the lights change while the panel is not shown
    EXPECT_FALSE(ui.Manager().IsPaintPending());
    device.stillLights = true;
    select->Selected(true, false);
    device.SetWindowActive(TRUE);
    // Selecting the entry and activating the window may ask for paint too, so that is cleared
    // before the tick under test.
    ui.RunUntilIdle();
    // This frame equals the one before it, so comparing neighbouring frames would find nothing to
    // paint. The change seen while hidden has to be remembered until a tick can show it.
    entry->OnDeviceTimer(kTimerDeviceTick);
    EXPECT_TRUE(ui.Manager().IsPaintPending());
    ui.RunUntilIdle();
    entry->OnDeviceTimer(kTimerDeviceTick);
    EXPECT_FALSE(ui.Manager().IsPaintPending()) << "painted once, not on every tick";
  }
}

TEST_F(CDeviceOptionUITest, TimerEventsStillReachTheBase) {
  entry->AttachDevice(&device);
  entry->ArmTimer(kTimerDeviceSync, 10);
  ui.Advance(10);
  EXPECT_EQ(1, device.syncs);
  // The entry acts on its own timer and still passes the event on; if it kept the event to itself,
  // this list would be empty.
  EXPECT_EQ(1u, ui.NotificationTypes(L"entry").size());
  EXPECT_EQ(L"timer", ui.NotificationTypes(L"entry").front());
}

TEST_F(CDeviceOptionUITest, IconsAndTooltipFollowTheKind) {
  struct Row {
    const char* name;
    int kind;
    int subKind;
    // The part of the file name shared by the images of a kind: kb_device gives
    // common/device_ico/kb_device_normal.png, and kb_device_synchro_normal.png for the synchro
    // set. The sub-kind changes it only for mouse pads, kind 3; the keyboard row carries sub-kind
    // 5 to show that it is ignored there.
    const wchar_t* stem;
    const wchar_t* toolTip;
  };
  const Row rows[] = {
      {"kind outside the table", 9, 0, L"unknow_device", L"unknow_device_name_text"},
      {"no kind", 0, 0, L"unknow_device", L"unknow_device_name_text"},
      {"keyboard", 1, 5, L"kb_device", L"kb_device_name_text"},
      {"mouse", 2, 0, L"ms_device", L"ms_device_name_text"},
      {"hard mouse pad", 3, 0, L"hard_mp_device", L"hard_mp_device_name_text"},
      {"soft mouse pad", 3, 1, L"soft_mp_device", L"soft_mp_device_name_text"},
      {"headset", 4, 0, L"hd_device", L"hd_device_name_text"},
      {"headset device kind", 7, 0, L"hd_device", L"hd_device_name_text"},
      {"hub", 5, 0, L"hub_device", L"hub_device_name_text"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    entry->SetDeviceKind(row.kind, row.subKind);
    const std::wstring base = std::wstring(L"common/device_ico/") + row.stem;
    EXPECT_EQ(row.kind, entry->GetDeviceKind());
    EXPECT_EQ(row.subKind, entry->GetDeviceSubKind());
    EXPECT_EQ(base + L"_normal.png", select->GetNormalImage().Str());
    EXPECT_EQ(base + L"_selected.png", select->GetSelectedImage().Str());
    // There is no image of its own for the disabled state; the normal one serves.
    EXPECT_EQ(base + L"_normal.png", select->GetDisabledImage().Str());
    EXPECT_EQ(row.toolTip, select->GetToolTip().Str());
    // The synchro set belongs to the same kind.
    entry->SetSynchroSelected(true);
    EXPECT_EQ(base + L"_synchro_normal.png", select->GetNormalImage().Str());
    EXPECT_EQ(base + L"_synchro_selected.png", select->GetSelectedImage().Str());
    // Back to the plain set, which the next row expects right after its SetDeviceKind.
    entry->SetSynchroSelected(false);
    EXPECT_EQ(base + L"_normal.png", select->GetNormalImage().Str());
  }
}

TEST_F(CDeviceOptionUITest, MousePadOfUnknownSubKindKeepsTheIconsItHad) {
  // The mouse comes first so that there are known icons to keep; the pad's sub-kind 2 matches
  // neither the hard pad (0) nor the soft one (1).
  entry->SetDeviceKind(2, 0);
  entry->SetDeviceKind(3, 2);
  // The kind and sub-kind are stored even though no icon set goes with them, so the getters and
  // the images differ from here on.
  EXPECT_EQ(3, entry->GetDeviceKind());
  EXPECT_EQ(2, entry->GetDeviceSubKind());
  EXPECT_EQ(L"common/device_ico/ms_device_normal.png", select->GetNormalImage().Str());
  EXPECT_EQ(L"ms_device_name_text", select->GetToolTip().Str());
  entry->SetSynchroSelected(true);
  EXPECT_EQ(L"common/device_ico/ms_device_synchro_selected.png", select->GetSelectedImage().Str());
}

TEST_F(CDeviceOptionUITest, SynchroOptionShowsAndSelectsWithItsNotification) {
  entry->SetDeviceKind(1, 0);
  EXPECT_FALSE(synchro->IsVisible());
  entry->ShowSynchroOption(true);
  EXPECT_TRUE(synchro->IsVisible());
  // Showing the synchro option does not switch the images; only selecting it does.
  EXPECT_EQ(L"common/device_ico/kb_device_normal.png", select->GetNormalImage().Str());

  entry->SetSynchroSelected(true);
  EXPECT_TRUE(entry->IsSynchroSelected());
  EXPECT_EQ((std::vector<std::wstring>{L"selectchanged"}), ui.NotificationTypes(L"synchro_device_select"));

  // Hiding keeps the selection, so the images stay the synchro ones.
  entry->ShowSynchroOption(false);
  EXPECT_FALSE(synchro->IsVisible());
  EXPECT_EQ(L"common/device_ico/kb_device_synchro_normal.png", select->GetNormalImage().Str());
}

TEST_F(CDeviceOptionUITest, EntriesOfOneGroupExcludeEachOtherAndNotify) {
  entry->SetGroup(L"device_bar");
  second->SetGroup(L"device_bar");
  entry->SelectDevice(true);
  EXPECT_TRUE(entry->IsDeviceSelected());
  second->SelectDevice(true);
  EXPECT_TRUE(second->IsDeviceSelected());
  EXPECT_FALSE(entry->IsDeviceSelected());
  // Three changes: entry on, second on, and entry off because its group allows one selection. Both
  // options are named device_select, so one query collects the notifications of both.
  EXPECT_EQ((std::vector<std::wstring>{L"selectchanged", L"selectchanged", L"selectchanged"}),
            ui.NotificationTypes(L"device_select"));
}

TEST_F(CDeviceOptionUITest, BindsTheSelectOptionToItsPage) {
  EXPECT_EQ(-1, entry->GetBindTabIndex());
  entry->BindTab(L"device_switch", 3);
  EXPECT_EQ(3, entry->GetBindTabIndex());
  EXPECT_EQ(L"device_switch", entry->GetBindTabLayoutName().Str());
  // The name is read from the option as well, which shows that the binding is stored there and the
  // entry's getter only reports it.
  EXPECT_EQ(L"device_switch", select->GetBindTabLayoutName().Str());
}

TEST_F(CDeviceOptionUITest, EntryWithoutItsControlsAnswersNoneAndFindsThemLater) {
  bare->BindTab(L"device_switch", 2);
  bare->SetDeviceKind(1, 0);
  bare->SetGroup(L"device_bar");
  bare->SelectDevice(true);
  bare->SetSynchroSelected(true);
  bare->ShowSynchroOption(true);
  bare->SetDeviceNameText(L"Keyboard");
  // Nothing was stored for the missing option, so the getters give the same answers as for an
  // entry that was never bound.
  EXPECT_EQ(-1, bare->GetBindTabIndex());
  EXPECT_TRUE(bare->GetBindTabLayoutName().IsEmpty());
  EXPECT_FALSE(bare->IsDeviceSelected());
  EXPECT_FALSE(bare->IsSynchroSelected());
  EXPECT_EQ(1, bare->GetDeviceKind()) << "the kind is kept all the same";

  // A look-up that found nothing is tried again at the next use.
  auto* option = new COptionUI();
  option->SetName(L"device_select");
  ASSERT_TRUE(bare->Add(option));
  // Bound again because the first BindTab had no option to store the page in; unlike the kind, the
  // binding is not kept by the entry.
  bare->BindTab(L"device_switch", 2);
  EXPECT_EQ(2, bare->GetBindTabIndex());
  // There is still no synchro option to hide. The call matters because it applies the images anew,
  // now to an option that exists, and without a synchro selection they are the normal ones.
  bare->ShowSynchroOption(false);
  EXPECT_EQ(L"common/device_ico/kb_device_normal.png", option->GetNormalImage().Str())
      << "the icons stored while the option was missing";
}

TEST_F(CDeviceOptionUITest, StoresThePowerPageOnlyWhenANameIsGiven) {
  struct Row {
    const char* name;
    const wchar_t* pageName;
    int index;
    const wchar_t* expectName;
    int expectIndex;
  };
  const Row rows[] = {
      {"no name changes nothing", nullptr, 3, L"", -1},
      {"a name with a negative index keeps the index", L"device_power_switch", -1, L"device_power_switch", -1},
      {"a name with an index stores both", L"device_power_switch", 2, L"device_power_switch", 2},
      {"index 0 is an index", L"power", 0, L"power", 0},
      {"a later name alone keeps the index", L"other", -5, L"other", 0},
      {"no name again changes nothing", nullptr, 7, L"other", 0},
  };
  EXPECT_EQ(-1, entry->GetDeviceIndex());
  // The rows run in order on one entry, so each starts from what the one before stored: "other"
  // with -5 still shows index 0 from the "power" row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    entry->SetDeviceName(row.pageName, row.index);
    EXPECT_EQ(row.expectName, entry->GetDeviceName().Str());
    EXPECT_EQ(row.expectIndex, entry->GetDeviceIndex());
  }
}

TEST_F(CDeviceOptionUITest, NameTextGoesToTheLabel) {
  entry->SetDeviceNameText(L"Mouse");
  EXPECT_EQ(L"Mouse", ui.Find(L"device_select_name")->GetText().Str());
}

TEST_F(CDeviceOptionUITest, SetVisibleRecordsTheShownFlag) {
  EXPECT_TRUE(entry->IsShown());
  entry->SetVisible(false);
  EXPECT_FALSE(entry->IsShown());
  EXPECT_FALSE(entry->IsVisible());
  entry->SetVisible(true);
  EXPECT_TRUE(entry->IsShown());
  EXPECT_TRUE(entry->IsVisible());
}

TEST_F(CDeviceOptionUITest, AttachedDevicePointsBackAndALeftDeviceForgetsTheEntry) {
  EXPECT_EQ(nullptr, entry->GetDevice());
  entry->AttachDevice(&device);
  EXPECT_EQ(&device, entry->GetDevice());
  EXPECT_EQ(entry, device.GetDeviceOptionItem());

  CountingDevice other;
  // Attaching a second device must also clear the first one's pointer back, or the device that
  // left would go on naming this entry as its own.
  entry->AttachDevice(&other);
  EXPECT_EQ(entry, other.GetDeviceOptionItem());
  EXPECT_EQ(nullptr, device.GetDeviceOptionItem());
  entry->AttachDevice(nullptr);
  EXPECT_EQ(nullptr, entry->GetDevice());
  EXPECT_EQ(nullptr, other.GetDeviceOptionItem());
}

TEST_F(CDeviceOptionUITest, ActivationSendsSelectChangedFromTheEntry) {
  EXPECT_STREQ(L"DeviceOption", entry->GetClass());
  // The entry also answers to the name of its base layout, so code that looks for a
  // HorizontalLayout still finds one.
  EXPECT_NE(nullptr, entry->GetInterface(L"HorizontalLayout"));
  EXPECT_TRUE(entry->Activate());
  EXPECT_EQ((std::vector<std::wstring>{L"selectchanged"}), ui.NotificationTypes(L"entry"));
  ui.ClearNotifications();
  entry->SetVisible(false);
  // A hidden entry refuses activation, and does so without sending the notification.
  EXPECT_FALSE(entry->Activate());
  EXPECT_TRUE(ui.NotificationTypes(L"entry").empty());
}

}  // namespace
