// The keyboard end to end on the simulated machine with the real skin: plugged, found and
// opened with its tables, its keys named, an assignment and macros written into its memory, a
// key report lighting its key, and an upload cut short by unplugging.

#include "tests/integration/ProgramFixture.h"

#include "device/CDeviceHook.h"
#include "device/CLumoraKeyboardDevice.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "platform/os/KeyboardHook.h"
#include "platform/os/SentMessage.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/UiTestDriver.h"
#include "platform/ui/WindowImplBase.h"
#include "sim/DeviceMemory.h"
#include "sim/FaultInjector.h"
#include "sim/SimKeyboard.h"

#include <fstream>

namespace integration {
namespace {

using corvane::sim::MemoryRegion;

class KeyboardRoad : public ProgramTest {
protected:
  const char* MachineKinds() const override { return "keyboard"; }

  CLumoraKeyboardDevice* PlugAndOpen() {
    corvane::sim::SimKeyboard& sim = *m_machine->Keyboard();
    EXPECT_TRUE(sim.Plug().IsOk());
    EXPECT_TRUE(RunUntil([&] { return Shown(kKeyboardItem); }, 300));
    auto* keyboard = dynamic_cast<CLumoraKeyboardDevice*>(DeviceOf(kKeyboardItem));
    EXPECT_NE(nullptr, keyboard);
    if (!keyboard) return nullptr;
    EXPECT_TRUE(RunUntil([&] { return keyboard->IsLightThreadRunning(); }, 800));
    return keyboard;
  }
  // The commands the keyboard received, without the live frames.
  std::vector<std::uint8_t> Commands() {
    std::vector<std::uint8_t> out;
    for (const auto& frame : m_machine->Keyboard()->Engine().Requests())
      if (frame[3] != HIDCMD_LIGHT_DATA) out.push_back(frame[3]);
    return out;
  }
  void WriteUserFile(CLumoraKeyboardDevice& keyboard, const std::string& name, const std::string& text) {
    std::filesystem::path folder(corvane::os::WideToUtf8(keyboard.GetUserDataFolder().Str()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name) << text;
  }
  std::string ReadFile(const std::wstring& path) {
    std::ifstream in(corvane::os::WideToUtf8(path));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(KeyboardRoad, OpensWithItsTablesAndNamesItsKeys) {
  CLumoraKeyboardDevice* keyboard = PlugAndOpen();
  ASSERT_NE(nullptr, keyboard);
  const std::vector<std::uint8_t> commands = Commands();
  const std::vector<std::uint8_t> open = {HIDCMD_BEGIN, HIDCMD_READ_INFO};
  ASSERT_GE(commands.size(), 5u);
  EXPECT_TRUE(std::search(commands.begin(), commands.end(), open.begin(), open.end()) != commands.end());
  int block = 0;
  for (const auto& frame : m_machine->Keyboard()->Engine().Requests())
    if (frame[3] == HIDCMD_READ_BLOCK) block += frame[4];
  EXPECT_EQ(block, 384);
  EXPECT_NE(std::find(commands.begin(), commands.end(), HIDCMD_READ_THIRD_BLOCK), commands.end());
  EXPECT_NE(std::find(commands.begin(), commands.end(), HIDCMD_END), commands.end());
  EXPECT_EQ(keyboard->GetKeyPositionMap().at(64), 64);

  // The key buttons carry their names from the language file.
  auto* a = static_cast<CDeviceKeyButtonUI*>(Find(L"key_64")->GetInterface(L"DeviceKeyButton"));
  ASSERT_NE(nullptr, a);
  EXPECT_FALSE(a->GetUserToolTitle().IsEmpty());
  EXPECT_NE(a->GetUserToolTitle(), L"keyboard_key_A");
  EXPECT_TRUE(a->IsKeySetImageHidden());

  m_window->ShowWindow(true);
  const std::filesystem::path picture = std::filesystem::path(CORVANE_BINARY_DIR) / "main-window-keyboard.png";
  EXPECT_TRUE(m_window->GetPaintManager().SaveSnapshot(picture.string()).IsOk());
  EXPECT_GT(std::filesystem::file_size(picture), 1000u);
}

TEST_F(KeyboardRoad, AssignmentsAndMacrosReachTheKeyboardsMemory) {
  CLumoraKeyboardDevice* keyboard = PlugAndOpen();
  ASSERT_NE(nullptr, keyboard);
  keyboard->SelectKey(64);
  keyboard->AssignSelectedKey({{64, 0x20, 0x01, 0x06, 0}, {64, 0x20, 0x00, 0x04, 0}});
  EXPECT_EQ(keyboard->WriteCurrentKeyTable(0), 1);
  corvane::sim::SimKeyboard& sim = *m_machine->Keyboard();
  EXPECT_EQ(sim.Memory().Byte(MemoryRegion::KeyTable, 192), 0x20);
  EXPECT_EQ(sim.Memory().Byte(MemoryRegion::KeyTable, 193), 0x01);
  EXPECT_EQ(sim.Memory().Byte(MemoryRegion::KeyTable, 194), 0x06);

  WriteUserFile(*keyboard, "m1.mac", R"({"Events": [{"Delay": "5", "Type": 1, "Action": "down", "Button": 4}]})");
  WriteUserFile(*keyboard, "macro.config", R"({"MacroInfo": [{"Guid": "m1", "MacroName": "one"}]})");
  EXPECT_EQ(keyboard->UploadMacros(), 0);
  EXPECT_EQ(sim.Memory().Byte(MemoryRegion::MacroBuffer, 0), 0xAA);
  EXPECT_EQ(sim.Memory().Byte(MemoryRegion::MacroBuffer, 1), 0x55);
  EXPECT_EQ(sim.Memory().Byte(MemoryRegion::MacroBuffer, 2), 26);
  EXPECT_EQ(sim.Memory().Byte(MemoryRegion::MacroBuffer, 25), 4);  // the event's key

  // Unplugged while the image goes out: a failure, and the profile as it was.
  keyboard->SaveProfile();
  const std::string profile = ReadFile(keyboard->GetProfilePath().Str());
  ASSERT_FALSE(profile.empty());
  ASSERT_TRUE(sim.Faults().Arm({corvane::sim::FaultKind::UnplugMidTransfer, HIDCMD_WRITE_BUFFER}));
  EXPECT_EQ(keyboard->UploadMacros(), -1);
  EXPECT_EQ(ReadFile(keyboard->GetProfilePath().Str()), profile);
  EXPECT_TRUE(RunUntil([&] { return !Shown(kKeyboardItem); }, 400));
}

TEST_F(KeyboardRoad, AKeyReportLightsItsKeyInTheNextFrame) {
  CLumoraKeyboardDevice* keyboard = PlugAndOpen();
  ASSERT_NE(nullptr, keyboard);
  ASSERT_TRUE(RunUntil([&] { return keyboard->IsSyncThreadRunning(); }, 500));
  LightSetting glow{};
  glow.mode = 21;
  glow.brightness = 4;
  glow.speed = 0;
  glow.red = 255;
  glow.valid = 1;
  std::uint32_t w0 = 0, w1 = 0, w2 = 0;
  glow.ToWords(w0, w1, w2);
  keyboard->SetLightSetting(w0, w1, w2);
  (void)keyboard->ApplyLightSettingsFromProfile();
  corvane::sim::SimKeyboard& sim = *m_machine->Keyboard();
  RunFor(100);
  EXPECT_EQ(sim.Memory().Byte(MemoryRegion::LightFrame, 192), 0);  // no key is down
  ASSERT_TRUE(sim.SendEventUsage(0x540));                           // position 64 down
  // Virtual time runs ahead of the sync thread's real one; the bound only stops a broken road.
  EXPECT_TRUE(RunUntil([&] { return sim.Memory().Byte(MemoryRegion::LightFrame, 192) > 200; }, 5000))
      << "level " << int(keyboard->GetLevel(64)) << " dropped " << keyboard->DroppedKeyEvents();
  EXPECT_EQ(sim.Memory().Byte(MemoryRegion::LightFrame, 195), 0);  // its neighbour stays dark
}

}  // namespace
}  // namespace integration

namespace integration {
namespace {

// Key capture: the main window switches the hook; while it is on, typed keys are taken.
TEST_F(KeyboardRoad, KeyCaptureHookSwitchesWithTheMainWindow) {
  ASSERT_EQ(corvane::os::InstalledKeyboardHooks(), 0u);
  SendMessageW(m_window->GetHWND(), WM_KEY_HOOK_MSG, 1, 0);
  EXPECT_EQ(corvane::os::InstalledKeyboardHooks(), 1u);
  EXPECT_EQ(CDeviceHook::HookWindow(), m_window->GetHWND());
  KBDLLHOOKSTRUCT a{};
  a.vkCode = 'A';
  a.scanCode = 0x1E;
  EXPECT_TRUE(corvane::os::FeedLowLevelKey(WM_KEYDOWN, a));
  SendMessageW(m_window->GetHWND(), WM_KEY_HOOK_MSG, 0, 0);
  EXPECT_EQ(corvane::os::InstalledKeyboardHooks(), 0u);
  EXPECT_FALSE(corvane::os::FeedLowLevelKey(WM_KEYDOWN, a));
}


// A key table cut short at open is never written back over the keyboard's keys, and the save
// says so in the program's own box instead of passing in silence.
TEST_F(KeyboardRoad, AKeyTableThatWasNotReadIsNotWrittenAndTheSaveSaysSo) {
  corvane::sim::SimKeyboard& sim = *m_machine->Keyboard();
  ASSERT_TRUE(sim.Faults().Arm({corvane::sim::FaultKind::StatusFE, HIDCMD_READ_BLOCK, /*skip=*/2}));
  CLumoraKeyboardDevice* keyboard = PlugAndOpen();
  ASSERT_NE(nullptr, keyboard);
  const std::wstring text = CResourceManager::GetInstance()->GetText(L"message_text_keys_not_written");
  ASSERT_FALSE(text.empty());
  std::size_t boxes = 0;
  corvane::ui::UiTestDriver driver(*m_clock);
  driver.OnModal([&](CWindowWnd& box) {
    CPaintManagerUI& manager = dynamic_cast<WindowImplBase&>(box).GetPaintManager();
    CControlUI* shown = manager.FindControl(L"MessageText");
    EXPECT_EQ(text, shown ? shown->GetText().Str() : L"?");
    EXPECT_EQ(m_window->GetHWND(), GetWindow(box.GetHWND(), GW_OWNER));
    boxes += 1;
    EXPECT_TRUE(driver.ClickIn(manager, L"confirm_btn"));
  });
  const std::size_t before = Commands().size();
  m_window->OnKeySetProfileSave();
  EXPECT_EQ(boxes, 1u);
  const std::vector<std::uint8_t> commands = Commands();
  EXPECT_EQ(std::count(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end(), HIDCMD_WRITE_BLOCK), 0);
}

}  // namespace
}  // namespace integration
