// Lighting edits made by clicking a page's lighting editor, followed into the device's light
// state, its profile file and the simulated device's memory.

#include "tests/integration/ProgramFixture.h"

#include "device/CBasicProfiledata.h"
#include "device/CLumoraKeyboardDevice.h"
#include "device/CLumoraMousePadDevice.h"
#include "device/DeviceLightRecord.h"
#include "device/KeyboardLightRecord.h"
#include "editors/CLightControlUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/UiTestDriver.h"
#include "sim/DeviceMemory.h"
#include "sim/SimMousePad.h"

namespace integration {
namespace {

using corvane::sim::SimDeviceKind;

// Each test plugs a simulated device, edits its lighting through m_driver as a user would, then
// compares up to three copies of the result: the light state held by the device object, the
// profile read back from disk, and the bytes in the simulated device's memory. The device has to
// be shown and opened before the first edit, so every test begins with those waits.
class LightingRoad : public ProgramTest {
protected:
  bool FitsScreenAt96Dpi() const override { return true; }

  // Plugs the pad and waits until its item has opened it and it is the current device.
  CLumoraMousePadDevice* OpenPad() {
    // Googletest's ASSERT macros need a function returning void, so failed waits here are only
    // recorded and the run goes on; callers stop on the null result.
    EXPECT_TRUE(RunUntil([&] { return IsWindowVisible(m_window->GetHWND()); }, 500));
    EXPECT_TRUE(m_machine->MousePad()->Plug().IsOk());
    auto* pad = dynamic_cast<CLumoraMousePadDevice*>(DeviceOf(kMousePadItem));
    if (pad == nullptr) return nullptr;
    EXPECT_TRUE(RunUntil([&] { return pad->IsLightThreadRunning(); }, 1200));
    EXPECT_TRUE(Current(kMousePadItem));
    return pad;
  }
  // The search starts at the given device, so one control name can be looked up on the pad's page
  // or the keyboard's.
  CControlUI* PadControl(CLumoraUSBDevice* device, const wchar_t* name) {
    return CPaintManagerUI::FindSubControlByName(device, name);
  }
  // Copies the record at the very start of main memory. A snapshot shorter than a record leaves
  // the result zeroed instead of being read past its end.
  LightRecord PadMemorySlot0() {
    const std::vector<std::uint8_t> memory = m_machine->MousePad()->Memory().Snapshot(corvane::sim::MemoryRegion::Main);
    LightRecord record{};
    if (memory.size() >= record.size()) std::copy_n(memory.begin(), record.size(), record.begin());
    return record;
  }
  // The light state stored in the profile file, read back from disk.
  LightSetting SavedLight(CLumoraUSBDevice* device) {
    // A fresh object is loaded so that the values come from the file and not from the device's own
    // copy. Load's result is dropped, so a failed read can show only in the caller's comparisons.
    CBasicProfiledata reread;
    (void)reread.Load(device->GetProfilePath().Str());
    return reread.GetLightInfo();
  }
  CPaintManagerUI& Manager() { return m_window->GetPaintManager(); }

  // Initialised right after the ProgramTest base is constructed and before SetUp runs, so m_clock
  // must be valid by then.
  corvane::ui::UiTestDriver m_driver{*m_clock};
};

// The steps build on each other: the brightness, red and preset edits all run in the mode chosen
// first.
TEST_F(LightingRoad, PadModeBrightnessColourAndPresetReachTheStateTheProfileAndTheMemory) {
  CLumoraMousePadDevice* pad = OpenPad();
  ASSERT_NE(nullptr, pad);
  CLightControlUI* editor = pad->GetLightControl();
  ASSERT_NE(nullptr, editor);
  EXPECT_EQ(pad->GetLightState().mode, editor->GetModeIndex()) << "the open showed the light state";

  // Mode 4 (breathing) chosen in the combo.
  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), PadControl(pad, L"light_combo_modeSelect"), 4));
  EXPECT_EQ(4, pad->GetLightState().mode);
  EXPECT_EQ(4, SavedLight(pad).mode);
  // Compares the whole record, so a wrong byte outside the mode fails too.
  EXPECT_EQ(StoredDeviceLightRecord(pad->GetLightRecord()), PadMemorySlot0());
  EXPECT_EQ(4, PadMemorySlot0()[light_record::kMode]);

  // Brightness: a click at the slider's left end.
  ASSERT_TRUE(m_driver.ClickSliderIn(Manager(), PadControl(pad, L"deng_light_slider"), 0.0));
  EXPECT_EQ(0, pad->GetLightState().brightness);
  EXPECT_EQ(0, SavedLight(pad).brightness);
  EXPECT_EQ(0, PadMemorySlot0()[light_record::kBrightness]);

  // 300 typed into red is stored as 255 and shown as such once the edit loses the focus.
  CControlUI* red = PadControl(pad, L"deng_edit_R");
  ASSERT_NE(nullptr, red);
  // Emptied first so that the typed digits stand alone as 300.
  red->SetText(L"");
  ASSERT_TRUE(m_driver.TypeIn(Manager(), red, L"300"));
  ASSERT_TRUE(m_driver.ClickIn(Manager(), PadControl(pad, L"deng_colordp_btn")));
  EXPECT_EQ(L"255", red->GetText().Str());
  EXPECT_EQ(255, pad->GetLightState().red);
  EXPECT_EQ(255, SavedLight(pad).red);
  EXPECT_EQ(255, PadMemorySlot0()[light_record::kRed]);
  // Packed as alpha, red, green, blue from the top byte down: red 255 with green and blue 0 would
  // give 0xFFFF0000.
  EXPECT_EQ(0xFF000000u | (255u << 16) | (pad->GetLightState().green << 8) | pad->GetLightState().blue,
            editor->GetColor());

  // A preset colour changes the state and the profile, not the device's memory.
  const LightRecord before = PadMemorySlot0();
  ASSERT_TRUE(m_driver.ClickIn(Manager(), PadControl(pad, L"color_option_5")));
  const DWORD preset = editor->GetColorOptionColor(5);
  // The casts keep one byte of the packed colour: for 0xFF0080FF the shift by 16 leaves red 0x00,
  // and the plain cast leaves blue 0xFF.
  EXPECT_EQ(static_cast<std::uint8_t>(preset >> 16), pad->GetLightState().red);
  EXPECT_EQ(static_cast<std::uint8_t>(preset), SavedLight(pad).blue);
  EXPECT_EQ(0, pad->GetLightState().multiColor);
  EXPECT_EQ(L"0", red->GetText().Str());
  // Memory still holds red 255 from the typed edit, while the red field already reads 0.
  EXPECT_EQ(before, PadMemorySlot0());
}

TEST_F(LightingRoad, SnapshotOfThePadEditorInAModeWithDisabledGroups) {
  CLumoraMousePadDevice* pad = OpenPad();
  ASSERT_NE(nullptr, pad);
  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), PadControl(pad, L"light_combo_modeSelect"), 3));
  // Static: no speed and no direction.
  EXPECT_FALSE(PadControl(pad, L"deng_speed_layout")->IsEnabled());
  EXPECT_FALSE(PadControl(pad, L"deng_fx_layout")->IsEnabled());
  EXPECT_TRUE(PadControl(pad, L"deng_light_layout")->IsEnabled());
  const auto picture = std::filesystem::path(CORVANE_BINARY_DIR) / "lighting-editor-mousepad.png";
  EXPECT_TRUE(Manager().SaveSnapshot(picture.string()).IsOk());
  // A floor on the size catches an empty picture; no pixels are compared.
  EXPECT_GT(std::filesystem::file_size(picture), 1000u);
}

// Only the machine's device kind changes; the inherited lookup, click and profile helpers work on
// any CLumoraUSBDevice.
class KeyboardLighting : public LightingRoad {
protected:
  const char* MachineKinds() const override { return "keyboard"; }
};

TEST_F(KeyboardLighting, Mode17ChosenInTheComboReachesTheKeyboardsRecord) {
  ASSERT_TRUE(RunUntil([&] { return IsWindowVisible(m_window->GetHWND()); }, 500));
  ASSERT_TRUE(m_machine->Device(SimDeviceKind::Keyboard)->Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Shown(kKeyboardItem) && Current(kKeyboardItem); }, 600));
  auto* keyboard = dynamic_cast<CLumoraKeyboardDevice*>(DeviceOf(kKeyboardItem));
  ASSERT_NE(nullptr, keyboard);
  // Checked before the edit, so a keyboard that has not opened fails here and not as a mode
  // mismatch further down.
  ASSERT_TRUE(keyboard->IsCommandChannelOpen());
  ASSERT_NE(nullptr, keyboard->GetLightControl());
  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), PadControl(keyboard, L"light_combo_modeSelect"), 17));
  EXPECT_EQ(17, keyboard->GetLightState().mode);
  EXPECT_EQ(17, keyboard->GetLightRecord()[light_record::kMode]);
  const std::vector<std::uint8_t> memory =
      m_machine->Device(SimDeviceKind::Keyboard)->Memory().Snapshot(corvane::sim::MemoryRegion::Main);
  KeyboardLightRecord stored{};
  // Must come before the memcpy, which would otherwise read past the end of a short snapshot.
  ASSERT_GE(memory.size(), sizeof(stored));
  std::memcpy(&stored, memory.data(), sizeof(stored));
  EXPECT_EQ(17, stored.mode);
  // Mode 4 disables colour, palette and direction on a keyboard.
  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), PadControl(keyboard, L"light_combo_modeSelect"), 4));
  EXPECT_FALSE(PadControl(keyboard, L"deng_color_layout")->IsEnabled());
  const auto picture = std::filesystem::path(CORVANE_BINARY_DIR) / "lighting-editor-keyboard.png";
  EXPECT_TRUE(Manager().SaveSnapshot(picture.string()).IsOk());
}

}  // namespace
}  // namespace integration
