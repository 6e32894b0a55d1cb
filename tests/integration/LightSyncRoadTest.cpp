// The software light sync on the simulated machine with all four devices, through the real skin:
// one click on "deng_same_mode" puts every device in the shared effect, and each step of the
// worker reaches every LED, live frame, LED report and light button of the four in one phase.

#include "tests/integration/ProgramFixture.h"

#include "device/CLumoraKeyboardDevice.h"
#include "device/HeadsetLedReport.h"
#include "device/LightTables.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CLightControlUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/UiTestDriver.h"
#include "shell/SyncLightState.h"
#include "sim/DeviceMemory.h"
#include "sim/SimHeadset.h"
#include "sim/SimKeyboard.h"

#include <optional>
#include <set>
#include <vector>

namespace integration {
namespace {

using corvane::sim::MemoryRegion;
using corvane::sim::SimDeviceKind;

constexpr int kAllItems[] = {kMouseItem, kKeyboardItem, kMousePadItem, kHeadsetItem};

class LightSyncRoad : public ProgramTest {
protected:
  const char* MachineKinds() const override { return "1"; }
  void BeforeWindow() override { SyncLightState::Store(SyncLightState{}); }
  bool FitsScreenAt96Dpi() const override { return true; }

  void PlugAllAndOpen() {
    ASSERT_TRUE(RunUntil([&] { return IsWindowVisible(m_window->GetHWND()); }, 500));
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
  // Shows the item's page; the light buttons of a shown mouse or pad page follow the frames.
  void ShowPage(int item) {
    m_window->SelectDevice(item, true, true);
    m_tinted = item == kMouseItem || item == kMousePadItem ? std::optional<int>(item) : std::nullopt;
    RunFor(20);
  }
  // The mouse's lighting as a loaded profile shows it, then a click on its lighting editor's
  // "deng_same_mode".
  void ApplyMouseLightingToAll(LightSetting setting) {
    ShowPage(kMouseItem);
    CPaintManagerUI& manager = m_window->GetPaintManager();
    CLumoraUSBDevice* mouse = DeviceOf(kMouseItem);
    // The lights picture and the lighting editor.
    for (const wchar_t* tab : {L"mouse_device_seting_option_1", L"deng_Op_tab"}) {
      ASSERT_TRUE(m_driver.ClickIn(manager, CPaintManagerUI::FindSubControlByName(mouse, tab)));
    }
    std::uint32_t words[3] = {};
    setting.ToWords(words[0], words[1], words[2]);
    mouse->SetLightSetting(words[0], words[1], words[2]);
    mouse->SaveProfile();
    (void)mouse->ApplyLightSettingsFromProfile();
    mouse->GetLightControl()->SetLightData(setting.Params());
    RunFor(20);
    ASSERT_TRUE(m_driver.ClickIn(manager, CPaintManagerUI::FindSubControlByName(mouse->GetLightControl(), L"deng_same_mode")));
    for (int item : kAllItems) EXPECT_TRUE(Synced(item)) << item;
  }

  // Whether the keyboard's last live frame carries c at every LED it maps, as colour x alpha.
  bool KeyboardFrameCarries(LedColor c) {
    auto* keyboard = dynamic_cast<CLumoraKeyboardDevice*>(DeviceOf(kKeyboardItem));
    const std::map<int, int> positions = keyboard->GetLedPositionMap();
    corvane::sim::DeviceMemory& memory = m_machine->Keyboard()->Memory();
    int mapped = 0;
    for (int led = 0; led < keyboard->GetLedCount(); ++led) {
      const auto entry = positions.find(led);
      if (entry == positions.end() || entry->second < 0 || entry->second >= kNoLed) continue;
      const auto at = static_cast<std::size_t>(entry->second) * 3;
      if (memory.Byte(MemoryRegion::LightFrame, at) != ScaleLevel(c.red, c.alpha) ||
          memory.Byte(MemoryRegion::LightFrame, at + 1) != ScaleLevel(c.green, c.alpha) ||
          memory.Byte(MemoryRegion::LightFrame, at + 2) != ScaleLevel(c.blue, c.alpha)) {
        return false;
      }
      ++mapped;
    }
    return mapped > 0;
  }
  // Whether both LED targets of the headset hold c as its reports encode it.
  bool HeadsetLedsCarry(LedColor c) {
    const corvane::sim::SimHeadset::Rgb expected{HeadsetLedValue(c.red, c.alpha), HeadsetLedValue(c.green, c.alpha),
                                                 HeadsetLedValue(c.blue, c.alpha)};
    for (std::uint8_t target : {std::uint8_t{0x22}, std::uint8_t{0x44}}) {
      for (std::size_t led = 0; led < corvane::sim::SimHeadset::kLedCount; ++led) {
        if (!(m_machine->Headset()->LedColor(target, led) == expected)) return false;
      }
    }
    return true;
  }
  // Whether every shown light button of the device's page is tinted with c at its alpha.
  bool LightButtonsShow(int item, LedColor c) {
    const DWORD tint = c.red | (DWORD{c.green} << 8) | (DWORD{c.blue} << 16);
    int shown = 0;
    for (int i = 0;; ++i) {
      CControlUI* control = CPaintManagerUI::FindSubControlByClass(DeviceOf(item), L"DeviceKeyButton", i);
      if (control == nullptr) break;
      const bool light = control->GetName().Left(6).CompareNoCase(L"light_") == 0 ||
                         control->GetUserData().Left(6).CompareNoCase(L"light_") == 0;
      if (!light || !control->IsVisible()) continue;
      const auto* button = static_cast<CDeviceKeyButtonUI*>(control->GetInterface(L"DeviceKeyButton"));
      if (button->GetColor() != tint || button->GetLevel() != c.alpha) return false;
      ++shown;
    }
    return shown > 0;
  }
  // The value every output of the four devices shows, once they all show one.
  std::optional<std::uint32_t> OnePhase() {
    const std::optional<std::uint32_t> value = FrameValue(kMouseItem);
    if (!value) return std::nullopt;
    for (int item : kAllItems) {
      if (FrameValue(item) != value) return std::nullopt;
    }
    const LedColor c = LedColor::FromPacked(*value);
    if (!KeyboardFrameCarries(c) || !HeadsetLedsCarry(c)) return std::nullopt;
    if (m_tinted && !LightButtonsShow(*m_tinted, c)) return std::nullopt;
    return value;
  }
  // Runs until the worker's next step has reached every output; its value.
  std::uint32_t NextStepInPhase(std::uint32_t previous, std::uint64_t maxMs) {
    std::optional<std::uint32_t> value;
    EXPECT_TRUE(RunUntil(
        [&] {
          value = OnePhase();
          return value && *value != previous;
        },
        maxMs));
    return value.value_or(previous);
  }

  corvane::ui::UiTestDriver m_driver{*m_clock};
  std::optional<int> m_tinted;
};

LightSetting Lighting(std::uint8_t mode) {
  LightSetting s{};
  s.mode = mode;
  s.brightness = 4;
  s.speed = 4;
  s.direction = 1;
  s.multiColor = 1;
  s.valid = 1;
  return s;
}

TEST_F(LightSyncRoad, OneClickPutsAllFourDevicesInOnePhase) {
  PlugAllAndOpen();
  // The mouse's mode 2 is the shared breathing: a step every 7 ticks, 128 steps a breath.
  ApplyMouseLightingToAll(Lighting(2));
  std::uint32_t value = 0;
  std::set<std::uint8_t> levels;
  for (int step = 0; step < 128; ++step) {
    SCOPED_TRACE(step);
    value = NextStepInPhase(value, 1100);  // the worker may be in its idle second at first
    levels.insert(LedColor::FromPacked(value).alpha);
    if (step == 64) {
      ShowPage(kKeyboardItem);
      const auto picture = std::filesystem::path(CORVANE_BINARY_DIR) / "light-sync-keyboard.png";
      EXPECT_TRUE(m_window->GetPaintManager().SaveSnapshot(picture.string()).IsOk());
    }
    if (step == 96) ShowPage(kMousePadItem);
    if (HasFailure()) break;
  }
  EXPECT_GT(levels.size(), 20u) << "the level breathes";
  // Their re-reads every 500 ms found what the click wrote: all four are still synchronised.
  for (int item : kAllItems) EXPECT_TRUE(Synced(item)) << item;

  // The mouse's mode 3 is the shared blink: on and off every 1400 ms, all four together.
  ApplyMouseLightingToAll(Lighting(3));
  std::set<std::uint32_t> blinks;
  for (int toggle = 0; toggle < 3; ++toggle) {
    SCOPED_TRACE(toggle);
    value = NextStepInPhase(value, 1500);
    blinks.insert(value);
  }
  EXPECT_EQ(blinks.count(0u), 1u) << "an off phase";
  EXPECT_EQ(blinks.size(), 3u) << "two lit phases of different hues and one off";

  // Clearing the mouse's flag takes only the mouse out: the other three stay in the effect.
  DeviceOf(kMouseItem)->GetCommandChannel().syncLighting.store(FALSE);
  RunFor(1500);
  EXPECT_FALSE(Synced(kMouseItem));
  for (int item : {kKeyboardItem, kMousePadItem, kHeadsetItem}) EXPECT_TRUE(Synced(item)) << item;
  EXPECT_TRUE(m_window->HasSynchronisedDevice());
  const std::optional<std::uint32_t> before = FrameValue(kMousePadItem);
  EXPECT_TRUE(RunUntil(
      [&] {
        const std::optional<std::uint32_t> pad = FrameValue(kMousePadItem);
        return pad && pad != before && FrameValue(kKeyboardItem) == pad && FrameValue(kHeadsetItem) == pad;
      },
      1500))
      << "the worker still steps the other three together";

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
