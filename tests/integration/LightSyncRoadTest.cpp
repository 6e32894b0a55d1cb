// The software light sync on the simulated machine with all four devices, through the real skin:
// each step of the worker reaches every LED of a synchronised device's frame.

#include "tests/integration/ProgramFixture.h"

#include "shell/SyncLightState.h"

#include <optional>
#include <set>

namespace integration {
namespace {

using corvane::sim::SimDeviceKind;

constexpr int kAllItems[] = {kMouseItem, kKeyboardItem, kMousePadItem, kHeadsetItem};

class LightSyncRoad : public ProgramTest {
protected:
  const char* MachineKinds() const override { return "1"; }
  void BeforeWindow() override { SyncLightState::Store(SyncLightState{}); }

  void PlugAllAndOpen() {
    ASSERT_TRUE(m_machine->PlugAll().IsOk());
    ASSERT_TRUE(RunUntil(
        [&] {
          for (int item : kAllItems) {
            if (!Shown(item) || !DeviceOf(item)->IsCommandChannelOpen()) return false;
          }
          return true;
        },
        2000));
    RunFor(3000);  // every item opens its device and re-reads its state
  }
  bool Synced(int item) { return DeviceOf(item)->GetCommandChannel().syncLighting.load() != FALSE; }
  // The one value every LED of the device holds; none when they differ.
  std::optional<std::uint32_t> FrameValue(int item) {
    CLumoraUSBDevice* device = DeviceOf(item);
    std::set<std::uint32_t> values;
    for (int led = 0; led < device->GetLedCount(); ++led) values.insert(device->GetLedColor(led));
    if (values.size() != 1) return std::nullopt;
    return *values.begin();
  }
  // Runs until the mouse's frame changes, then one present tick more.
  std::uint32_t NextStep(std::uint32_t previous) {
    // The worker may be in its idle second when the flags are set.
    EXPECT_TRUE(RunUntil([&] { return DeviceOf(kMouseItem)->GetLedColor(0) != previous; }, 1100));
    RunFor(6);
    return DeviceOf(kMouseItem)->GetLedColor(0);
  }
  // Every LED of the mouse holds the step's value.
  void ExpectStepOnTheMouse(std::uint32_t value) { EXPECT_EQ(value, FrameValue(kMouseItem)); }
};

// The keyboard, the pad and the headset re-read their state about every 500 ms, and that re-read
// takes them out of the shared effect; the mouse stays in it.
TEST_F(LightSyncRoad, MultiColourBreathingStepsOnTheMouseAndItsPage) {
  PlugAllAndOpen();
  m_window->SelectDevice(kMouseItem, true, true);
  SyncLightState::Store(SyncLightState{0, 4, 4, 1, 1, 0, 0, 0});
  for (int item : kAllItems) DeviceOf(item)->GetCommandChannel().syncLighting.store(TRUE);
  std::uint32_t value = 0;
  for (int step = 0; step < 6; ++step) {
    SCOPED_TRACE(step);
    value = NextStep(value);
    ExpectStepOnTheMouse(value);
  }
  RunFor(1000);
  EXPECT_TRUE(Synced(kMouseItem));
  for (int item : {kKeyboardItem, kMousePadItem, kHeadsetItem}) EXPECT_FALSE(Synced(item)) << item;
  const auto picture = std::filesystem::path(CORVANE_BINARY_DIR) / "light-sync-mouse.png";
  EXPECT_TRUE(m_window->GetPaintManager().SaveSnapshot(picture.string()).IsOk());

  // Taking the mouse out leaves no device synchronised: its own light thread drives it again.
  DeviceOf(kMouseItem)->GetCommandChannel().syncLighting.store(FALSE);
  EXPECT_FALSE(m_window->HasSynchronisedDevice());

  // Closing ends the worker within one wait.
  corvane::os::DebugOutputSink::Clear();
  DestroyWindow(m_window->GetHWND());
  Pump();
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"同步灯光线程设定退出"));
}

TEST_F(LightSyncRoad, DownToOneDeviceEveryFlagIsCleared) {
  PlugAllAndOpen();
  for (int item : kAllItems) DeviceOf(item)->GetCommandChannel().syncLighting.store(TRUE);
  for (SimDeviceKind kind : {SimDeviceKind::Mouse, SimDeviceKind::MousePad, SimDeviceKind::Headset}) {
    m_machine->Device(kind)->Unplug();
  }
  ASSERT_TRUE(RunUntil([&] { return !Shown(kMouseItem) && !Shown(kMousePadItem) && !Shown(kHeadsetItem); }, 1000));
  EXPECT_FALSE(Synced(kKeyboardItem));
  EXPECT_FALSE(m_window->HasSynchronisedDevice());
}

}  // namespace
}  // namespace integration
