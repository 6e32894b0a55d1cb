// The device pages and the device bar, driven on the UI thread: arrivals and removals are handed
// to the main window directly (the capture thread is stopped), with the simulated devices' paths.

#include "tests/shell/MainWindowFixture.h"

#include "editors/CDeviceProfileUI.h"
#include "editors/CMpDevicePowerUI.h"
#include "platform/ui/COptionUI.h"
#include "shell/DeviceTables.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using corvane::os::DebugOutputSink;
using corvane::sim::InterfaceRole;
using corvane::sim::SimDeviceKind;
using namespace shelltest;

// Takes the place of the capture thread: a test marks a table row present or absent and then calls
// the window's handler itself, so each change is finished when the helper returns.
class DevicePagesTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // A fatal failure in the base SetUp does not stop this one by itself; StopCapture() needs the
    // window that the base builds.
    if (HasFatalFailure()) return;
    StopCapture();
  }
  void Arrive(int row, const std::wstring& path) {
    // The handler is given only the row number, so the path has to be in the row before it is
    // called.
    m_window->SetRowPresent(row, path);
    m_window->OnDeviceArrived(static_cast<WPARAM>(row), 0);
  }
  void Leave(int row) {
    m_window->SetRowAbsent(row);
    m_window->OnDeviceRemoved(static_cast<WPARAM>(row), 0);
  }
  // Plugs the simulated device and hands its command interface to the window.
  void Connect(SimDeviceKind kind, int commandRow) {
    // A failed assertion leaves only Connect, not the calling test. The row then stays absent, and
    // the test's own checks fail.
    ASSERT_TRUE(Sim(kind).Plug().IsOk());
    Arrive(commandRow, Sim(kind).PathOf(InterfaceRole::Command));
  }
  // Pages, power indicators and bar items are added and removed together, so this count,
  // PowerCount() and DeviceItemCount() should agree.
  int PageCount() { return dynamic_cast<CTabLayoutUI*>(Find(L"device_switch"))->GetCount(); }
  int PowerCount() { return dynamic_cast<CTabLayoutUI*>(Find(L"device_power_switch"))->GetCount(); }
};

TEST_F(DevicePagesTest, WindowInitBuildsOneHiddenSetPerDeviceKind) {
  struct Row {
    const char* name;
    int item;
    int commandRow;
    // A reference to the window's own list, so the row sees what the window holds. The item
    // position and the interface row are different numbers: the mouse is item 0 on the bar, while
    // its interfaces are rows 2 and 3 of HidInterfaceTable.
    const std::vector<CLumoraUSBDevice*>& list;
  };
  const Row rows[] = {
      {"mouse", kMouseItem, kMouseCommandRow, m_window->Mice()},
      {"keyboard", kKeyboardItem, kKeyboardCommandRow, m_window->Keyboards()},
      {"mouse pad", kMousePadItem, kMousePadCommandRow, m_window->MousePads()},
      {"headset", kHeadsetItem, kHeadsetRow, m_window->Headsets()},
  };
  ASSERT_EQ(4, m_window->DeviceItemCount());
  EXPECT_EQ(4, PageCount());
  EXPECT_EQ(4, PowerCount());
  ASSERT_EQ(4u, m_window->PowerIndicators().size());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const DeviceOptionRow& option = DeviceTypeOptionTable[row.item];
    const DevicePageRow& page = DevicePageTable[row.item];
    CDeviceOptionUI* item = m_window->DeviceItem(row.item);
    FakeDevice* device = DeviceAt(row.item);
    ASSERT_NE(nullptr, device);
    ASSERT_EQ(1u, row.list.size());
    EXPECT_EQ(device, row.list[0]);
    EXPECT_FALSE(item->IsShown());
    // The bound tab index equals the item's position, so choosing an item turns to the page with
    // the same number.
    EXPECT_EQ(row.item, item->GetBindTabIndex());
    EXPECT_EQ(L"device_switch", item->GetBindTabLayoutName().Str());
    EXPECT_EQ(row.item, item->GetDeviceIndex());
    // GetDeviceName() holds the name of the tab layout for the power indicators, not a product
    // name.
    EXPECT_EQ(option.powerSwitch, item->GetDeviceName().Str());
    EXPECT_EQ(option.kind, item->GetDeviceKind());
    // The link runs both ways: the item leads to its device, and the device back to its item and
    // its power control.
    EXPECT_EQ(item, device->GetDeviceOptionItem());
    EXPECT_EQ(m_window->PowerIndicators()[static_cast<std::size_t>(row.item)], device->GetPowerControl());
    EXPECT_EQ(option.kind, m_window->PowerIndicators()[static_cast<std::size_t>(row.item)]->GetDeviceKind());
    // The device knows its identifiers from the table before any hardware arrives; this is what
    // lets a later arrival be matched to it.
    EXPECT_TRUE(device->GetDeviceInfo().IsSame(HidInterfaceTable[row.commandRow]));
    EXPECT_EQ(page.pageXml, device->KeyLayoutName().Str());
    EXPECT_EQ(m_window->GetHWND(), device->HostWindow());
    EXPECT_EQ(page.keyCount, device->KeyCount());
    EXPECT_EQ(page.ledCount, device->GetLedCount());
    EXPECT_EQ(option.typeName, device->DeviceFolder().Str());
    // The profile index is not the bar position: the mouse stands at 0 with profile index 1, the
    // keyboard at 1 with profile index 0.
    EXPECT_EQ(option.profileDeviceIndex, device->GetProfileIndex());
    EXPECT_EQ(page.lightConfigName, device->ConfigStem().Str());
    // Initialised once with the window, although nothing is plugged in yet.
    EXPECT_EQ(1, device->initCalls);
  }
  // The mouse opens on its key page, in the page and in its profile editor.
  EXPECT_EQ(2, DeviceAt(kMouseItem)->GetFunctionPage());
  auto* keyTab = dynamic_cast<COptionUI*>(Find(L"key_Op_tab"));
  auto* lightTab = dynamic_cast<COptionUI*>(Find(L"deng_Op_tab"));
  ASSERT_NE(nullptr, keyTab);
  EXPECT_TRUE(keyTab->IsSelected());
  EXPECT_FALSE(lightTab->IsSelected());
  EXPECT_EQ(nullptr, m_window->GetCurrentDevice());
  // Started at 7, a value the search cannot leave by chance: a failed search must itself write -1
  // and 0.
  int first = 7;
  int count = 7;
  EXPECT_FALSE(m_window->FindFirstConnectedDevice(&first, &count));
  EXPECT_EQ(-1, first);
  EXPECT_EQ(0, count);
}

TEST_F(DevicePagesTest, TheFirstArrivalBecomesCurrentAndLaterOnesAreOnlyShown) {
  // Read before the device is handed over, so the measured delay includes all of Connect.
  const std::uint64_t arrival = m_clock->NowMs();
  Connect(SimDeviceKind::Mouse, kMouseCommandRow);
  FakeDevice* mouse = DeviceAt(kMouseItem);
  EXPECT_TRUE(Shown(kMouseItem));
  EXPECT_TRUE(Selected(kMouseItem));
  EXPECT_EQ(mouse, m_window->GetCurrentDevice());
  // The command channel is open as soon as the arrival is handled. The device's own open call,
  // counted by openCalls, follows later by timer.
  EXPECT_TRUE(mouse->Command().IsOpen());
  EXPECT_EQ(kMouseItem, TabSelection(L"device_switch"));
  EXPECT_EQ(kMouseItem, TabSelection(L"device_power_switch"));
  EXPECT_FALSE(Find(L"No_device_Link")->IsVisible());
  // The first arrival also brings the window up.
  EXPECT_TRUE(IsWindowVisible(m_window->GetHWND()));

  Connect(SimDeviceKind::Keyboard, kKeyboardCommandRow);
  EXPECT_TRUE(Shown(kKeyboardItem));
  EXPECT_FALSE(Selected(kKeyboardItem));
  EXPECT_EQ(mouse, m_window->GetCurrentDevice());
  EXPECT_EQ(kMouseItem, TabSelection(L"device_switch"));

  // The open timer runs once per arrival, 500 ms after it.
  EXPECT_EQ(0, mouse->openCalls);
  // The limit of 600 ms leaves 100 ms of slack over the delay; the two checks below then narrow it
  // to between 500 and 520 ms on the test's clock.
  ASSERT_TRUE(RunUntil([&] { return mouse->openCalls == 1; }, 600));
  EXPECT_GE(m_clock->NowMs() - arrival, 500u);
  EXPECT_LE(m_clock->NowMs() - arrival, 520u);
  // The keyboard arrived just after the mouse, so its own delay has nearly run out by now and 100
  // ms more are enough.
  ASSERT_TRUE(RunUntil([&] { return DeviceAt(kKeyboardItem)->openCalls == 1; }, 100));
  // A second arrival of an open channel changes nothing.
  Arrive(kMouseCommandRow, Sim(SimDeviceKind::Mouse).PathOf(InterfaceRole::Command));
  // Longer than the open delay, so a timer started by the second arrival would have fired and
  // raised the count to 2.
  RunFor(600);
  EXPECT_EQ(1, mouse->openCalls);
}

TEST_F(DevicePagesTest, RemovalHidesTheItemAndHandsTheCurrentRoleOn) {
  Connect(SimDeviceKind::Mouse, kMouseCommandRow);
  Connect(SimDeviceKind::Keyboard, kKeyboardCommandRow);
  Connect(SimDeviceKind::Headset, kHeadsetRow);
  // The keyboard is made current so that the headset can leave without being current, and the
  // keyboard can then leave with the mouse still shown.
  m_window->SelectDevice(kKeyboardItem, true, true);
  ASSERT_EQ(DeviceAt(kKeyboardItem), m_window->GetCurrentDevice());

  // A shown device that is not current only goes out of sight.
  Leave(kHeadsetRow);
  EXPECT_FALSE(Shown(kHeadsetItem));
  EXPECT_FALSE(DeviceAt(kHeadsetItem)->Command().IsOpen());
  EXPECT_EQ(DeviceAt(kKeyboardItem), m_window->GetCurrentDevice());

  // The current one hands over to the first other shown item.
  Leave(kKeyboardCommandRow);
  EXPECT_FALSE(Shown(kKeyboardItem));
  EXPECT_FALSE(DeviceAt(kKeyboardItem)->Command().IsOpen());
  EXPECT_EQ(DeviceAt(kMouseItem), m_window->GetCurrentDevice());
  EXPECT_EQ(kMouseItem, TabSelection(L"device_switch"));

  Leave(kMouseCommandRow);
  // With nothing shown both tab layouts return to page 0, which is also the mouse's page. The null
  // device and the visible link are what tell this state from a selected mouse.
  EXPECT_EQ(nullptr, m_window->GetCurrentDevice());
  EXPECT_TRUE(Find(L"No_device_Link")->IsVisible());
  EXPECT_EQ(0, TabSelection(L"device_switch"));
  EXPECT_EQ(0, TabSelection(L"device_power_switch"));
}

TEST_F(DevicePagesTest, ADeviceRemovedWithinTheOpenDelayIsNotOpened) {
  Connect(SimDeviceKind::Keyboard, kKeyboardCommandRow);
  FakeDevice* keyboard = DeviceAt(kKeyboardItem);
  // Well inside the 500 ms delay. The 600 ms after the removal then pass the moment when the first
  // timer was due.
  RunFor(100);
  Leave(kKeyboardCommandRow);
  RunFor(600);
  EXPECT_EQ(0, keyboard->openCalls);
  // Its next arrival opens it as usual.
  Arrive(kKeyboardCommandRow, Sim(SimDeviceKind::Keyboard).PathOf(InterfaceRole::Command));
  // The count was still 0, so the one call comes from the second arrival alone.
  EXPECT_TRUE(RunUntil([&] { return keyboard->openCalls == 1; }, 600));
}

TEST_F(DevicePagesTest, RemovingTheCurrentDeviceReleasesAKeyCapture) {
  Connect(SimDeviceKind::Mouse, kMouseCommandRow);
  // While a key is being captured the device bar is disabled. If the removal did not end the
  // capture, the bar would stay locked with no device left to finish it.
  m_window->LockKeySetPanel(1, 0);
  ASSERT_TRUE(m_window->IsKeySetInProgress());
  ASSERT_FALSE(Find(L"device_select_layout")->IsEnabled());
  Leave(kMouseCommandRow);
  EXPECT_FALSE(m_window->IsKeySetInProgress());
  EXPECT_TRUE(Find(L"device_select_layout")->IsEnabled());
}

TEST_F(DevicePagesTest, PreviousAndNextStopAtTheEnds) {
  Connect(SimDeviceKind::Mouse, kMouseCommandRow);
  Connect(SimDeviceKind::Keyboard, kKeyboardCommandRow);
  Connect(SimDeviceKind::Headset, kHeadsetRow);
  ASSERT_EQ(DeviceAt(kMouseItem), m_window->GetCurrentDevice());
  struct Step {
    const char* name;
    // The move is stored as a member function pointer, so one loop drives both directions. The
    // steps form a chain: each starts from the device where the one before it ended, and their
    // order matters.
    void (CMainWnd::*move)();
    int current;
  };
  // The hidden mouse pad item between keyboard and headset is skipped.
  const Step steps[] = {
      {"next from the mouse", &CMainWnd::SelectNextDevice, kKeyboardItem},
      {"next from the keyboard", &CMainWnd::SelectNextDevice, kHeadsetItem},
      {"next at the end", &CMainWnd::SelectNextDevice, kHeadsetItem},
      {"previous from the headset", &CMainWnd::SelectPrevDevice, kKeyboardItem},
      {"previous from the keyboard", &CMainWnd::SelectPrevDevice, kMouseItem},
      {"previous at the start", &CMainWnd::SelectPrevDevice, kMouseItem},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    (m_window.get()->*step.move)();
    EXPECT_EQ(DeviceAt(step.current), m_window->GetCurrentDevice());
    // The page must follow the device; at either end both stay as they were.
    EXPECT_EQ(step.current, TabSelection(L"device_switch"));
  }
}

TEST_F(DevicePagesTest, RemoveOptionItemShiftsTheLaterPositions) {
  // The devices are kept by pointer before the removal because their positions change: the pad
  // moves from 2 to 1 and the headset from 3 to 2.
  FakeDevice* pad = DeviceAt(kMousePadItem);
  FakeDevice* headset = DeviceAt(kHeadsetItem);
  // After the removal this pointer is only compared, never followed, since the control may be gone
  // by then.
  CMpDevicePowerUI* keyboardPower = m_window->PowerIndicators()[kKeyboardItem];
  // Out-of-range positions change nothing.
  m_window->RemoveOptionItem(-1, 7);
  m_window->RemoveOptionItem(9, -1);
  ASSERT_EQ(4, m_window->DeviceItemCount());
  ASSERT_EQ(4, PowerCount());

  m_window->RemoveOptionItem(kKeyboardItem, kKeyboardItem);
  ASSERT_EQ(3, m_window->DeviceItemCount());
  EXPECT_EQ(3, PageCount());
  EXPECT_EQ(3, PowerCount());
  EXPECT_TRUE(m_window->Keyboards().empty());
  EXPECT_EQ(3u, m_window->PowerIndicators().size());
  EXPECT_EQ(m_window->PowerIndicators().end(),
            std::find(m_window->PowerIndicators().begin(), m_window->PowerIndicators().end(), keyboardPower));
  const FakeDevice* expected[] = {DeviceAt(kMouseItem), pad, headset};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    CDeviceOptionUI* item = m_window->DeviceItem(i);
    EXPECT_EQ(expected[i], item->GetDevice());
    // Item, device index, tab index and page have to move together; one left at its old number
    // would make the bar open another device's page.
    EXPECT_EQ(i, item->GetBindTabIndex());
    EXPECT_EQ(i, item->GetDeviceIndex());
    EXPECT_EQ(expected[i], dynamic_cast<CTabLayoutUI*>(Find(L"device_switch"))->GetItemAt(i));
  }
  // The bar works on with the moved positions.
  Connect(SimDeviceKind::MousePad, kMousePadCommandRow);
  // The interface row of the pad has not changed while its bar position has, so the arrival must
  // find the device by its identity and not by a fixed position.
  EXPECT_EQ(pad, m_window->GetCurrentDevice());
  EXPECT_EQ(1, TabSelection(L"device_switch"));
  EXPECT_EQ(1, TabSelection(L"device_power_switch"));
}

TEST_F(DevicePagesTest, TearingThePagesDownRemovesEverySetConnectedOrNot) {
  // One device is connected and current, three are not, so the teardown meets both states in one
  // run.
  Connect(SimDeviceKind::Mouse, kMouseCommandRow);
  m_window->DestroyDeviceOptionPages();
  EXPECT_EQ(0, m_window->DeviceItemCount());
  EXPECT_EQ(0, PageCount());
  EXPECT_EQ(0, PowerCount());
  EXPECT_TRUE(m_window->Mice().empty());
  EXPECT_TRUE(m_window->Keyboards().empty());
  EXPECT_TRUE(m_window->MousePads().empty());
  EXPECT_TRUE(m_window->Headsets().empty());
  EXPECT_TRUE(m_window->PowerIndicators().empty());
  EXPECT_EQ(nullptr, m_window->GetCurrentDevice());
  // Arrivals then find no device and change nothing.
  Arrive(kKeyboardCommandRow, L"");
}

TEST_F(DevicePagesTest, RowIndexesOutsideTheTableAreIgnored) {
  // The table has rows 0 to 6, so 7 is the first index past it. The last value has all bits set
  // and would turn into -1 if cut down to an int, so a signed test of the upper limit alone would
  // let it through.
  for (WPARAM row : {WPARAM{7}, WPARAM{1000}, ~WPARAM{0}}) {
    SCOPED_TRACE(row);
    m_window->OnDeviceArrived(row, 0);
    m_window->OnDeviceRemoved(row, 0);
  }
  EXPECT_FALSE(IsWindowVisible(m_window->GetHWND()));
  // The log must name neither an added nor a removed device, which shows that the handlers stopped
  // before doing any work.
  EXPECT_FALSE(DebugOutputSink::Contains(L"添加一个"));
  EXPECT_FALSE(DebugOutputSink::Contains(L"删除一个"));
  int first = -1;
  int count = 0;
  EXPECT_FALSE(m_window->FindFirstConnectedDevice(&first, &count));
}

TEST_F(DevicePagesTest, EventInterfacesAreGivenToTheirDeviceAndTakenAway) {
  // Connect is not used here, as it would hand over the command interface at once and hide the
  // order under test.
  ASSERT_TRUE(Sim(SimDeviceKind::Keyboard).Plug().IsOk());
  FakeDevice* keyboard = DeviceAt(kKeyboardItem);
  // The event interface may come before the command interface.
  Arrive(kKeyboardEventRow, Sim(SimDeviceKind::Keyboard).PathOf(InterfaceRole::Event));
  // The event channel and its thread start without a command channel, but the item stays hidden:
  // it is the command interface that brings a device onto the bar.
  EXPECT_TRUE(keyboard->Events().IsOpen());
  EXPECT_TRUE(keyboard->IsSyncThreadRunning());
  EXPECT_FALSE(Shown(kKeyboardItem));
  Arrive(kKeyboardCommandRow, Sim(SimDeviceKind::Keyboard).PathOf(InterfaceRole::Command));
  EXPECT_TRUE(Shown(kKeyboardItem));
  Leave(kKeyboardEventRow);
  // Losing the event interface stops its thread and leaves the command channel open, so the device
  // stays usable.
  EXPECT_FALSE(keyboard->Events().IsOpen());
  EXPECT_FALSE(keyboard->IsSyncThreadRunning());
  EXPECT_TRUE(keyboard->Command().IsOpen());
  // No other device took it.
  EXPECT_FALSE(DeviceAt(kMouseItem)->Events().IsOpen());
}

TEST_F(DevicePagesTest, FewerThanTwoShownDevicesEndTheSynchronisedLighting) {
  Connect(SimDeviceKind::Mouse, kMouseCommandRow);
  Connect(SimDeviceKind::Keyboard, kKeyboardCommandRow);
  FakeDevice* mouse = DeviceAt(kMouseItem);
  FakeDevice* keyboard = DeviceAt(kKeyboardItem);
  CDeviceOptionUI* mouseItem = m_window->DeviceItem(kMouseItem);
  CDeviceOptionUI* keyboardItem = m_window->DeviceItem(kKeyboardItem);

  // One synchro option alone is cleared at the next change of the bar; two stay.
  mouseItem->SetSynchroSelected(true);
  // The mouse is current already, yet selecting it again still checks the options. Two devices are
  // shown here, so it is the single chosen option that gets cleared.
  m_window->SelectDevice(kMouseItem, true, true);
  EXPECT_FALSE(mouseItem->IsSynchroSelected());
  mouseItem->SetSynchroSelected(true);
  keyboardItem->SetSynchroSelected(true);
  // The flags are set by hand on both channels, to see later that the window clears them.
  mouse->Command().syncLighting.store(TRUE);
  keyboard->Command().syncLighting.store(TRUE);
  m_window->SelectDevice(kKeyboardItem, true, true);
  EXPECT_TRUE(mouseItem->IsSynchroSelected());
  EXPECT_TRUE(keyboardItem->IsSynchroSelected());
  EXPECT_TRUE(mouse->Command().syncLighting.load());

  Leave(kKeyboardCommandRow);
  // Only the mouse is shown now, one fewer than the two needed. The flags of the removed keyboard
  // are cleared as well, so it does not come back with synchronised lighting still on.
  EXPECT_FALSE(mouse->Command().syncLighting.load());
  EXPECT_FALSE(keyboard->Command().syncLighting.load());
  EXPECT_FALSE(mouseItem->IsSynchroSelected());
  EXPECT_FALSE(keyboardItem->IsSynchroSelected());
}

// No row of the table has a partner: the pair is made in the working copy.
TEST_F(DevicePagesTest, AFailedPartnerSwitchLeavesTheMouseChannelClosed) {
  // This row belongs to the mouse pad's second interface; no pad is connected here, so the row can
  // be overwritten.
  constexpr int kPartnerRow = 5;
  Connect(SimDeviceKind::Mouse, kMouseCommandRow);
  FakeDevice* mouse = DeviceAt(kMouseItem);
  ASSERT_TRUE(mouse->Command().IsOpen());
  std::vector<HidInterfaceRecord>& rows = m_window->MutableInterfaceRows();
  // Starts as a copy of the mouse's row, so the partner shares its identifiers, and only the
  // fields set below differ.
  HidInterfaceRecord partner = rows[kMouseCommandRow];
  partner.kind = 6;
  partner.pairFlag = 1;
  partner.pairIndex = kMouseCommandRow;
  partner.present = 1;
  // No such path exists, so opening the partner has to fail although its row is marked present.
  partner.path = L"/dev/corvane-no-such-interface";
  rows[kPartnerRow] = partner;
  // The link is needed in both rows: each one's pairIndex names the other.
  rows[kMouseCommandRow].pairFlag = 1;
  rows[kMouseCommandRow].pairIndex = kPartnerRow;

  m_window->SwitchMouseInterface(kMouseCommandRow);
  // The open of the partner failed and took the old interface with it.
  EXPECT_FALSE(mouse->Command().IsOpen());
  EXPECT_FALSE(mouse->Command().longTimeout.load());
  // The device keeps the record of its own interface; the path of the partner that could not be
  // opened is not taken over.
  EXPECT_EQ(Sim(SimDeviceKind::Mouse).PathOf(InterfaceRole::Command), mouse->GetDeviceInfo().path);
  rows[kMouseCommandRow].pairFlag = 0;
}

// A kind whose page file builds nothing has no set; its interfaces change nothing later.
class BrokenHeadsetPageTest : public DevicePagesTest {
protected:
  void WriteSkin() override {
    // The base fills m_skinFiles first; the broken page then replaces the entry for the headset.
    // In the reverse order the base could write the working page back.
    DevicePagesTest::WriteSkin();
    m_skinFiles["XML/DeviceXml/hs6533device.xml"] = "<NoSuchControl/>";
  }
};

TEST_F(BrokenHeadsetPageTest, TheOtherKindsAreBuiltAndTheHeadsetIsIgnored) {
  // The headset is the last kind on the bar, so its absence shifts no other item and the usual
  // positions stay valid.
  EXPECT_EQ(3, m_window->DeviceItemCount());
  EXPECT_EQ(3, PageCount());
  EXPECT_EQ(3, PowerCount());
  EXPECT_TRUE(m_window->Headsets().empty());
  EXPECT_EQ(1u, m_window->Mice().size());
  // The device is really plugged in and its row marked present, but no headset object exists to
  // take it, so nothing becomes current.
  Connect(SimDeviceKind::Headset, kHeadsetRow);
  EXPECT_EQ(nullptr, m_window->GetCurrentDevice());
  Connect(SimDeviceKind::MousePad, kMousePadCommandRow);
  EXPECT_EQ(DeviceAt(kMousePadItem), m_window->GetCurrentDevice());
}

}  // namespace
