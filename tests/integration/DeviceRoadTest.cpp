// The main road end to end on the simulated machine: a device is plugged in, discovery finds
// it, its item shows, the item opens it, frames run, the event interface asks for a re-read,
// and unplugging closes it again.

#include "tests/integration/ProgramFixture.h"

#include "device/CLumoraMousePadDevice.h"
#include "device/DeviceLightRecord.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/WindowImplBase.h"
#include "sim/DeviceMemory.h"
#include "sim/SimMousePad.h"

#include <random>

namespace integration {
namespace {

using corvane::sim::SimDeviceKind;

// Lines that are exactly the text.
int CountLines(const wchar_t* text) {
  int count = 0;
  for (const std::wstring& line : corvane::os::DebugOutputSink::Lines()) count += line == text ? 1 : 0;
  return count;
}

// Any lit LED button of the page whose colour the frames have set.
bool AnyLedLit(CControlUI* panel) {
  auto* container = panel != nullptr ? static_cast<CContainerUI*>(panel->GetInterface(L"Container")) : nullptr;
  if (container == nullptr) return false;
  for (int i = 0; i < container->GetCount(); ++i) {
    auto* button = static_cast<CDeviceKeyButtonUI*>(container->GetItemAt(i)->GetInterface(L"DeviceKeyButton"));
    if (button != nullptr && button->IsLit()) return true;
    if (AnyLedLit(container->GetItemAt(i))) return true;
  }
  return false;
}

class MousePadRoad : public ProgramTest {};

TEST_F(MousePadRoad, PlugOpenAnimateReReadAndUnplug) {
  ASSERT_FALSE(Shown(kMousePadItem));
  ASSERT_TRUE(RunUntil([&] { return IsWindowVisible(m_window->GetHWND()); }, 500)) << "the first pass shows the window";
  EXPECT_TRUE(Find(L"No_device_Link")->IsVisible());

  corvane::sim::SimMousePad& sim = *m_machine->MousePad();
  ASSERT_TRUE(sim.Plug().IsOk());
  const std::uint64_t plugged = Now();
  ASSERT_TRUE(RunUntil([&] { return Shown(kMousePadItem); }, 300)) << "found within a poll";
  EXPECT_LE(Now() - plugged, 220u);
  EXPECT_TRUE(Current(kMousePadItem));
  EXPECT_FALSE(Find(L"No_device_Link")->IsVisible());
  auto* pad = dynamic_cast<CLumoraMousePadDevice*>(DeviceOf(kMousePadItem));
  ASSERT_NE(nullptr, pad);
  EXPECT_TRUE(pad->IsCommandChannelOpen());

  // The item opens the device 500 ms after it showed.
  const std::uint64_t shown = Now();
  ASSERT_TRUE(RunUntil([&] { return pad->IsLightThreadRunning(); }, 800));
  EXPECT_GE(Now() - shown, 490u);
  EXPECT_LE(Now() - shown, 560u);
  EXPECT_TRUE(std::filesystem::exists(m_folder / "data" / "Q204-1")) << "the user data folder";

  // Frames are presented on the page, which stays in the build folder as a picture.
  EXPECT_TRUE(RunUntil([&] { return AnyLedLit(pad->GetDevicePanel()); }, 500));
  const std::filesystem::path picture = std::filesystem::path(CORVANE_BINARY_DIR) / "main-window-mousepad.png";
  EXPECT_TRUE(m_window->GetPaintManager().SaveSnapshot(picture.string()).IsOk());
  EXPECT_GT(std::filesystem::file_size(picture), 1000u);

  // A light change writes the pad's record into its memory where the next re-read looks.
  EXPECT_EQ(1, pad->WriteLightSettings(0, 0, 1, ScreenWidth, ScreenHeight));
  const std::vector<std::uint8_t> memory = sim.Memory().Snapshot(corvane::sim::MemoryRegion::Main);
  const LightRecord stored = StoredDeviceLightRecord(pad->GetLightRecord());
  ASSERT_GE(memory.size(), stored.size());
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), memory.begin())) << "the record in device memory";

  // The event interface's state change asks for one re-read.
  ASSERT_TRUE(RunUntil([&] { return pad->IsSyncThreadRunning(); }, 500));
  const int before = CountLines(L"接收到自动添加设备的同步信息要求");
  ASSERT_TRUE(sim.SendEventUsage(0x401));
  EXPECT_TRUE(RunUntil([&] { return CountLines(L"接收到自动添加设备的同步信息要求") == before + 1; }, 500));
  RunFor(600);
  EXPECT_EQ(before + 1, CountLines(L"接收到自动添加设备的同步信息要求"));

  sim.Unplug();
  ASSERT_TRUE(RunUntil([&] { return !Shown(kMousePadItem); }, 300));
  EXPECT_FALSE(pad->IsCommandChannelOpen());
  EXPECT_EQ(nullptr, m_window->GetCurrentDevice());
  EXPECT_TRUE(Find(L"No_device_Link")->IsVisible());
  EXPECT_TRUE(CaptureAlive());
}

// A small modal window that closes itself after a while, as a dialog would.
class ModalProbe : public WindowImplBase {
public:
  explicit ModalProbe(UINT closeAfterMs) : m_closeAfterMs(closeAfterMs) {}

protected:
  CDuiString GetSkinFile() override {
    return L"<?xml version=\"1.0\" encoding=\"utf-8\"?><Window size=\"200,100\"><VerticalLayout/></Window>";
  }
  LPCTSTR GetWindowClassName() const override { return L"ModalProbe"; }
  void InitWindow() override { ::SetTimer(GetHWND(), 1, m_closeAfterMs, nullptr); }
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL& handled) override {
    ::KillTimer(GetHWND(), 1);
    Close(0);
    handled = TRUE;
    return 0;
  }

private:
  UINT m_closeAfterMs;
};

TEST_F(MousePadRoad, TwoHundredPlugsAndUnplugsAtRandomMoments) {
  corvane::sim::SimMousePad& sim = *m_machine->MousePad();
  std::mt19937 random(20261219);
  std::uniform_int_distribution<int> plugFor(0, 700);
  std::uniform_int_distribution<int> unplugFor(0, 250);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(sim.Plug().IsOk());
    if (round % 10 == 3) {
      // Plug and unplug inside a modal loop: the capture thread's sends are handled there.
      ModalProbe modal(static_cast<UINT>(plugFor(random)) + 10);
      modal.Create(m_window->GetHWND(), L"probe", 0x96CA0000u, 0, 0, 0, 200, 100);
      modal.ShowModal();
    } else {
      RunFor(static_cast<std::uint64_t>(plugFor(random)));
    }
    sim.Unplug();
    RunFor(static_cast<std::uint64_t>(unplugFor(random)));
  }
  ASSERT_TRUE(RunUntil([&] { return !Shown(kMousePadItem); }, 400));
  CLumoraUSBDevice* pad = DeviceOf(kMousePadItem);
  ASSERT_NE(nullptr, pad);
  EXPECT_FALSE(pad->IsCommandChannelOpen());
  EXPECT_TRUE(CaptureAlive());
  // Once more after all that, the road still works.
  ASSERT_TRUE(sim.Plug().IsOk());
  EXPECT_TRUE(RunUntil([&] { return Shown(kMousePadItem) && pad->IsCommandChannelOpen(); }, 300));
  sim.Unplug();
  EXPECT_TRUE(RunUntil([&] { return !Shown(kMousePadItem); }, 300));
  // Every worker ends when asked: none is left running past its stop wait.
  m_window->StopWorkerThreads();
  EXPECT_FALSE(corvane::os::DebugOutputSink::Contains(L"超时"));
  EXPECT_FALSE(CaptureAlive());
}

class FourDevices : public ProgramTest {
protected:
  const char* MachineKinds() const override { return "1"; }
};

TEST_F(FourDevices, TheCurrentDeviceAfterEachRemoval) {
  ASSERT_TRUE(Sim(SimDeviceKind::MousePad).Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Shown(kMousePadItem); }, 300));
  for (SimDeviceKind kind : {SimDeviceKind::Keyboard, SimDeviceKind::Mouse, SimDeviceKind::Headset}) {
    ASSERT_TRUE(Sim(kind).Plug().IsOk());
  }
  ASSERT_TRUE(RunUntil([&] { return Shown(kKeyboardItem) && Shown(kMouseItem) && Shown(kHeadsetItem); }, 400));
  // The first device that arrived stays current while the others arrive.
  EXPECT_TRUE(Current(kMousePadItem));
  RunFor(700);  // every item opens its device

  // Removing a shown device that is not current only hides it.
  Sim(SimDeviceKind::Headset).Unplug();
  ASSERT_TRUE(RunUntil([&] { return !Shown(kHeadsetItem); }, 300));
  EXPECT_TRUE(Current(kMousePadItem));
  // Removing the current device makes the first other shown item current.
  Sim(SimDeviceKind::MousePad).Unplug();
  ASSERT_TRUE(RunUntil([&] { return !Shown(kMousePadItem); }, 300));
  EXPECT_TRUE(Current(kMouseItem));
  Sim(SimDeviceKind::Mouse).Unplug();
  ASSERT_TRUE(RunUntil([&] { return !Shown(kMouseItem); }, 300));
  EXPECT_TRUE(Current(kKeyboardItem));
  Sim(SimDeviceKind::Keyboard).Unplug();
  ASSERT_TRUE(RunUntil([&] { return !Shown(kKeyboardItem); }, 300));
  EXPECT_EQ(nullptr, m_window->GetCurrentDevice());
  EXPECT_TRUE(Find(L"No_device_Link")->IsVisible());
}

class TwoDevices : public ProgramTest {
protected:
  const char* MachineKinds() const override { return "mousepad,keyboard"; }
};

TEST_F(TwoDevices, ReplugKeepsTheOtherCurrentAndSyncNeedsTwo) {
  ASSERT_TRUE(Sim(SimDeviceKind::Keyboard).Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Shown(kKeyboardItem); }, 300));
  ASSERT_TRUE(Sim(SimDeviceKind::MousePad).Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Shown(kMousePadItem); }, 300));
  EXPECT_TRUE(Current(kKeyboardItem));
  RunFor(600);
  Sim(SimDeviceKind::MousePad).Unplug();
  ASSERT_TRUE(RunUntil([&] { return !Shown(kMousePadItem); }, 300));
  EXPECT_TRUE(Current(kKeyboardItem));
  EXPECT_FALSE(DeviceOf(kMousePadItem)->GetCommandChannel().syncLighting.load()) << "one shown device cannot sync";
  ASSERT_TRUE(Sim(SimDeviceKind::MousePad).Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Shown(kMousePadItem) && DeviceOf(kMousePadItem)->IsCommandChannelOpen(); }, 300));
  EXPECT_TRUE(Current(kKeyboardItem));
}

}  // namespace
}  // namespace integration
