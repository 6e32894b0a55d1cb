// Key assignment on the simulated machine with the real skin: a key chosen on the keyboard's
// picture, its function and modifier chosen, a key captured through the hook, the assignment
// written to the keyboard and the profile, and the panel's buttons and flag along the way.

#include "tests/integration/ProgramFixture.h"

#include "device/CDeviceHook.h"
#include "device/CHidCommandChannel.h"
#include "device/CJsonFile.h"
#include "device/CLumoraKeyboardDevice.h"
#include "device/HookMessages.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CKeySetControlUI.h"
#include "platform/os/KeyboardHook.h"
#include "platform/os/SentMessage.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/SdlEventTranslation.h"
#include "sim/DeviceMemory.h"
#include "sim/SimKeyboard.h"

#include <fstream>

namespace integration {
namespace {

using corvane::sim::MemoryRegion;
// The page number handed to ShowFunctionPage to bring up the key-function page.
constexpr int kKeyPage = 2;
// Index of key A, the same number in the control name key_64, in the assignment list and in the
// keyboard's key table, where it counts entries of three bytes.
constexpr int kKeyA = 64;
constexpr WPARAM kCapsLock = 0x14;

// Fixture that drives the key page through window messages, hooks and the simulated keyboard.
// OpenKeyPage has to come first in a test that uses the page, because it sets m_page, on which
// OnPage and through it Click, ChooseRow and the button checks depend. The helpers mostly use
// EXPECT, which records a failure and goes on, so tests assert on what the helpers return.
class KeySetRoad : public ProgramTest {
protected:
  const char* MachineKinds() const override { return "keyboard"; }

  // Plugs the keyboard, waits until its item is shown and current, then until its light thread
  // runs, and only then shows the window and the page. Returns null when the current device is not
  // a CLumoraKeyboardDevice.
  CLumoraKeyboardDevice* OpenKeyPage() {
    EXPECT_TRUE(m_machine->Keyboard()->Plug().IsOk());
    EXPECT_TRUE(RunUntil([&] { return Shown(kKeyboardItem) && Current(kKeyboardItem); }, 300));
    auto* keyboard = dynamic_cast<CLumoraKeyboardDevice*>(DeviceOf(kKeyboardItem));
    EXPECT_NE(nullptr, keyboard);
    if (!keyboard) return nullptr;
    EXPECT_TRUE(RunUntil([&] { return keyboard->IsLightThreadRunning(); }, 800));
    m_window->ShowWindow(true);
    // Set before the first OnPage call below; with a null page OnPage searches the whole window
    // and could find the mouse's control of the same name.
    m_page = keyboard;
    keyboard->ShowFunctionPage(kKeyPage);
    // FIXME: the lighting editor is not built yet, so the editor is not at its page's place
    // in the key-function tabs; show its page directly.
    auto* tabs = static_cast<CTabLayoutUI*>(OnPage(L"device_key_function_switch")->GetInterface(L"TabLayout"));
    (void)tabs->SelectItem(OnPage(L"KeySetControlItem"));
    Pump();
    return keyboard;
  }
  CKeySetControlUI* Editor(CLumoraKeyboardDevice& keyboard) { return keyboard.GetKeySetControl(); }
  // The mouse's page has controls of the same names: look on the keyboard's page.
  CControlUI* OnPage(const wchar_t* name) {
    return m_page != nullptr ? CPaintManagerUI::FindSubControlByName(m_page, name) : Find(name);
  }
  // A click where the user would click, through the window's own messages.
  bool Click(const wchar_t* name) {
    CPaintManagerUI& manager = m_window->GetPaintManager();
    CControlUI* control = OnPage(name);
    if (!control) return false;
    // Positions are read right after this, so the layout must be up to date, for instance after a
    // page switch.
    manager.UpdateLayout();
    const RECT& rc = control->GetPos();
    // A control can be visible and still have an empty rectangle; both cases count as unseen,
    // since there is no point inside to click.
    if (!control->IsVisible() || rc.right <= rc.left || rc.bottom <= rc.top) {
      ADD_FAILURE() << "unseen " << corvane::os::WideToUtf8(name) << " " << control->IsVisible() << " " << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
      return false;
    }
    const POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    // Nothing else may lie on top of it.
    bool hit = false;
    // Starts at the control found under the point and climbs through its parents, so a click that
    // lands on a child of the named control still counts as hitting it.
    for (CControlUI* at = manager.FindControl(pt); at != nullptr && !hit; at = at->GetParent()) hit = at == control;
    if (!hit) {
      CControlUI* top = manager.FindControl(pt);
      ADD_FAILURE() << "covered " << corvane::os::WideToUtf8(name) << " at " << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom
                    << " by " << (top ? corvane::os::WideToUtf8(top->GetName().Str()) + "/" + corvane::os::WideToUtf8(top->GetClass()) : "none");
      return false;
    }
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    // The move goes first, as with a real mouse. The 1 sent with the button-down is MK_LBUTTON; on
    // release no button is held, hence 0.
    SendMessageW(m_window->GetHWND(), WM_MOUSEMOVE, 0, at);
    SendMessageW(m_window->GetHWND(), WM_LBUTTONDOWN, 1, at);
    SendMessageW(m_window->GetHWND(), WM_LBUTTONUP, 0, at);
    Pump();
    return true;
  }
  // A click on a key the picture does not show, through the same dispatch.
  void ClickHidden(const wchar_t* name) {
    // Hands the click notification straight to the window, skipping Click's checks for visibility
    // and cover. The ASSERT leaves only this helper, so the calling test runs on after a missing
    // control.
    TNotifyUI msg{};
    msg.sType = L"click";
    msg.pSender = OnPage(name);
    ASSERT_NE(nullptr, msg.pSender);
    m_window->Notify(msg);
  }
  // The user opens the combo and picks a row.
  bool ChooseRow(const wchar_t* name, int row) {
    // The control must exist on the page: it is dereferenced here, before Click looks it up.
    auto* combo = static_cast<CComboUI*>(OnPage(name)->GetInterface(L"Combo"));
    // A click that does not open the list gives false, so a row is never picked from a closed
    // combo.
    if (!Click(name) || !combo->IsDropped()) return false;
    combo->SelectItem(row, true, true);
    Pump();
    return true;
  }
  // A key as the window host reports it: the hooks first, the window only when none took it.
  bool Press(WPARAM vk, UINT message = WM_KEYDOWN) {
    // Returns whether a hook took the key. True means that the window was not sent the message;
    // false means that it was posted and, after Pump, handled.
    corvane::ui::sdl::LowLevelKey key{};
    EXPECT_TRUE(corvane::ui::sdl::LowLevelKeyOfVirtualKey(vk, &key));
    const bool taken = corvane::ui::sdl::FeedLowLevelKeyHooks(message, key);
    if (!taken) PostMessageW(m_window->GetHWND(), message, vk, 0);
    Pump();
    return taken;
  }
  // Skips the hooks and sends the window the message for a captured key. It must be sent, not
  // posted: lParam points to a local structure that is gone once this method returns.
  void HookKey(std::uint32_t scanCode, bool extended, UINT message = WM_KEYDOWN) {
    KBDLLHOOKSTRUCT key{};
    key.scanCode = scanCode;
    key.flags = extended ? LLKHF_EXTENDED : 0;
    SendMessageW(m_window->GetHWND(), HookMessageId(HookMessage::KeySingleKey), message, reinterpret_cast<LPARAM>(&key));
  }
  // The keyboard's page with key A chosen and the keyboard-key function.
  CKeySetControlUI* CaptureOnKeyA(CLumoraKeyboardDevice& keyboard) {
    EXPECT_TRUE(Click(L"key_64"));
    EXPECT_TRUE(ChooseRow(L"keyset_function_combo", 6));
    return Editor(keyboard);
  }
  // Lists the command byte, frame[3], of each logged request in order. Light data is left out
  // because the running light thread sends it whatever the test does.
  std::vector<std::uint8_t> Commands() {
    std::vector<std::uint8_t> out;
    for (const auto& frame : m_machine->Keyboard()->Engine().Requests())
      if (frame[3] != HIDCMD_LIGHT_DATA) out.push_back(frame[3]);
    return out;
  }
  bool ButtonsEnabled() {
    return OnPage(L"key_butt_keysave")->IsEnabled() && OnPage(L"key_butt_keycancel")->IsEnabled() &&
           OnPage(L"key_butt_prosave")->IsEnabled();
  }
  // Not the opposite of ButtonsEnabled: if just one of the three buttons differs, both methods
  // return false.
  bool ButtonsDisabled() {
    return !OnPage(L"key_butt_keysave")->IsEnabled() && !OnPage(L"key_butt_keycancel")->IsEnabled() &&
           !OnPage(L"key_butt_prosave")->IsEnabled();
  }
  // Null until OpenKeyPage; points to the keyboard's own control and is not owned here.
  CControlUI* m_page = nullptr;
  void WriteUserFile(CLumoraKeyboardDevice& keyboard, const std::string& name, const std::string& text) {
    std::filesystem::path folder(corvane::os::WideToUtf8(keyboard.GetUserDataFolder().Str()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program reads it.
    std::ofstream(folder / name) << text;
  }
};

// Packs a record into one number for comparing: 0x20, 0x01 and 0x06 give 0x200106, the same three
// bytes the key table holds.
std::uint32_t Code(const KeyAction& a) { return a.Code(); }

TEST_F(KeySetRoad, AKeyAssignedOnThePageReachesTheKeyboardAndTheProfile) {
  CLumoraKeyboardDevice* keyboard = OpenKeyPage();
  ASSERT_NE(nullptr, keyboard);
  CKeySetControlUI* editor = Editor(*keyboard);
  ASSERT_NE(nullptr, editor);
  EXPECT_FALSE(OnPage(L"keyset_layout")->IsVisible());  // until a key is chosen

  ASSERT_TRUE(Click(L"key_64"));
  EXPECT_EQ(m_window->SelectedKey(), kKeyA);
  EXPECT_TRUE(OnPage(L"keyset_layout")->IsVisible());
  EXPECT_EQ(editor->GetFunctionId(editor->GetFunctionComboIndex()), 0);  // unchanged: the default

  ASSERT_TRUE(ChooseRow(L"keyset_function_combo", 6));
  // -1 means that no modifier box is checked yet.
  EXPECT_EQ(editor->GetComboCheck(), -1);
  ASSERT_TRUE(Click(L"key_ComBox_check_1"));
  EXPECT_EQ(editor->GetComboCheck(), 1);
  EXPECT_TRUE(m_window->IsKeySetInProgress());
  EXPECT_TRUE(ButtonsEnabled());

  // Focus in the edit installs the hook, so this click must come before the keys are pressed.
  ASSERT_TRUE(Click(L"keyset_keyboard_text_edit"));
  EXPECT_EQ(corvane::os::InstalledKeyboardHooks(), 1u);
  EXPECT_TRUE(Press('C'));
  EXPECT_TRUE(Press('C', WM_KEYUP));
  EXPECT_EQ(editor->GetKeyboardText(), L"C");
  // 0x20 for the keyboard-key function, 0x01 for the checked left Ctrl, 0x06 for C in the HID
  // usage table.
  EXPECT_EQ(Code(keyboard->GetKeyAssignments()[kKeyA].current), 0x200106u);
  auto* key = static_cast<CDeviceKeyButtonUI*>(OnPage(L"key_64")->GetInterface(L"DeviceKeyButton"));
  const std::wstring tip = key->GetUserToolText().Str();
  EXPECT_NE(tip.find(L"Left Ctrl+C"), std::wstring::npos) << corvane::os::WideToUtf8(tip);
  EXPECT_FALSE(key->IsKeySetImageHidden());  // the mark of a changed key

  ASSERT_TRUE(Click(L"key_64"));  // the edit loses the focus
  EXPECT_EQ(corvane::os::InstalledKeyboardHooks(), 0u);
  EXPECT_EQ(editor->GetKeyboardText(), L"C");

  // Both files must be on disk before the profile save, which also sends the macros to the
  // keyboard.
  WriteUserFile(*keyboard, "m1.mac", R"({"Events": [{"Delay": "5", "Type": 1, "Action": "down", "Button": 4}]})");
  WriteUserFile(*keyboard, "macro.config", R"({"MacroInfo": [{"Guid": "m1", "MacroName": "one"}]})");
  ASSERT_TRUE(Click(L"key_butt_prosave"));
  corvane::sim::SimKeyboard& sim = *m_machine->Keyboard();
  // Three bytes a key: key 64 starts at 3 * 64 = 192, so 0x20, 0x01 and 0x06 are expected at 192,
  // 193 and 194.
  EXPECT_EQ(sim.Memory().Byte(MemoryRegion::KeyTable, 3 * kKeyA), 0x20);
  EXPECT_EQ(sim.Memory().Byte(MemoryRegion::KeyTable, 3 * kKeyA + 1), 0x01);
  EXPECT_EQ(sim.Memory().Byte(MemoryRegion::KeyTable, 3 * kKeyA + 2), 0x06);
  EXPECT_EQ(sim.Memory().Byte(MemoryRegion::MacroBuffer, 0), 0xAA);
  EXPECT_EQ(sim.Memory().Byte(MemoryRegion::MacroBuffer, 25), 4);  // the macro's key
  // Read again from disk, so this checks the written file and not the program's own copy.
  const Json::Value profile = CJsonFile().ReadJsonValue(keyboard->GetProfilePath().Str());
  EXPECT_EQ(profile["Device"][0]["KeyList"][kKeyA]["Assignment"].asInt64(), 0x200106);
  EXPECT_FALSE(m_window->IsKeySetInProgress());
  EXPECT_TRUE(ButtonsDisabled());

  const std::filesystem::path picture = std::filesystem::path(CORVANE_BINARY_DIR) / "main-window-key-page.png";
  EXPECT_TRUE(m_window->GetPaintManager().SaveSnapshot(picture.string()).IsOk());
  EXPECT_GT(std::filesystem::file_size(picture), 1000u);
}

TEST_F(KeySetRoad, CapturedKeys) {
  CLumoraKeyboardDevice* keyboard = OpenKeyPage();
  ASSERT_NE(nullptr, keyboard);
  CKeySetControlUI* editor = CaptureOnKeyA(*keyboard);
  ASSERT_NE(nullptr, editor);
  // Fetches the assignments anew at each call, so every check sees the record as it is then. The
  // steps build on each other and cannot be reordered freely.
  auto current = [&] { return Code(keyboard->GetKeyAssignments()[kKeyA].current); };

  // A modifier pressed alone fills only the middle byte and leaves the key byte 0. The right Ctrl,
  // scan code 0x1D with the extended flag, ends up in the same box 1 as the left one.
  HookKey(0x1D, true);  // right Ctrl alone
  EXPECT_EQ(current(), 0x200100u);
  EXPECT_EQ(editor->GetComboCheck(), 1);
  EXPECT_EQ(editor->GetKeyboardText(), L"");

  // The new modifier replaces Ctrl instead of adding to it: 0x02 for Shift and 0x04 for A give
  // 0x200204.
  editor->SelectComboCheck(2);  // Shift, then A
  HookKey(0x1E, false);
  EXPECT_EQ(current(), 0x200204u);
  EXPECT_EQ(editor->GetKeyboardText(), L"A");
  HookKey(0x1E, false, WM_KEYUP);  // the release gives the same record
  EXPECT_EQ(current(), 0x200204u);
  EXPECT_EQ(editor->GetComboCheck(), 2);

  HookKey(0x6F, false);  // no key of the table
  HookKey(0x1E, true);
  EXPECT_EQ(current(), 0x200204u);
  // A null key pointer must leave the record alone.
  SendMessageW(m_window->GetHWND(), HookMessageId(HookMessage::KeySingleKey), WM_KEYDOWN, 0);
  EXPECT_EQ(current(), 0x200204u);
  HookKey(0x11E, false);  // a scan code past a byte is no key
  EXPECT_EQ(current(), 0x200204u);
}

TEST_F(KeySetRoad, TheHookTakesEveryKeyButTheLockKeys) {
  CLumoraKeyboardDevice* keyboard = OpenKeyPage();
  ASSERT_NE(nullptr, keyboard);
  CKeySetControlUI* editor = CaptureOnKeyA(*keyboard);
  ASSERT_NE(nullptr, editor);
  ASSERT_TRUE(Click(L"keyset_keyboard_text_edit"));
  CControlUI* edit = OnPage(L"keyset_keyboard_text_edit");
  ASSERT_EQ(m_window->GetPaintManager().GetFocus(), edit);
  ASSERT_EQ(corvane::os::InstalledKeyboardHooks(), 1u);

  // Press returns false because the hook lets the lock key through, yet the record still takes it:
  // 0x39 is the HID usage of Caps Lock, with no modifier.
  EXPECT_FALSE(Press(kCapsLock));  // captured, and the system sees it too
  EXPECT_EQ(Code(keyboard->GetKeyAssignments()[kKeyA].current), 0x200039u);
  // Tab must not move the focus and Esc must not hide the window while a key is being captured.
  for (WPARAM vk : {WPARAM{VK_TAB}, WPARAM{VK_ESCAPE}}) {
    SCOPED_TRACE(vk);
    EXPECT_TRUE(Press(vk));
    EXPECT_EQ(m_window->GetPaintManager().GetFocus(), edit);
    EXPECT_TRUE(IsWindowVisible(m_window->GetHWND()));
  }
  // Each captured key replaces the one before, so only Esc, the last, is left: 0x29.
  EXPECT_EQ(Code(keyboard->GetKeyAssignments()[kKeyA].current), 0x200029u);  // Esc

  // wParam 0 switches the hook off; the next key then goes to the window.
  SendMessageW(m_window->GetHWND(), WM_KEY_HOOK_MSG, 0, 0);
  EXPECT_EQ(corvane::os::InstalledKeyboardHooks(), 0u);
  EXPECT_FALSE(Press('A'));
}

TEST_F(KeySetRoad, UnpluggedInTheMiddleOfACaptureUnhooksAndFreesThePanel) {
  CLumoraKeyboardDevice* keyboard = OpenKeyPage();
  ASSERT_NE(nullptr, keyboard);
  ASSERT_NE(nullptr, CaptureOnKeyA(*keyboard));
  ASSERT_TRUE(Click(L"keyset_keyboard_text_edit"));
  ASSERT_EQ(corvane::os::InstalledKeyboardHooks(), 1u);
  ASSERT_TRUE(m_window->IsKeySetInProgress());
  m_machine->Keyboard()->Unplug();
  EXPECT_TRUE(RunUntil([&] { return !Shown(kKeyboardItem); }, 400));
  // A hook left behind would go on swallowing typed keys with no editor to receive them.
  EXPECT_EQ(corvane::os::InstalledKeyboardHooks(), 0u);
  EXPECT_FALSE(m_window->IsKeySetInProgress());
  // Uses Find, which is not tied to m_page, the page of the device just removed.
  EXPECT_TRUE(Find(L"device_select_layout")->IsEnabled());
}

TEST_F(KeySetRoad, TheButtonsAndTheFlag) {
  // Without a device only the flag changes.
  m_window->OnKeySetSave();
  EXPECT_TRUE(m_window->IsKeySetInProgress());
  m_window->OnKeySetCancel();
  EXPECT_FALSE(m_window->IsKeySetInProgress());

  CLumoraKeyboardDevice* keyboard = OpenKeyPage();
  ASSERT_NE(nullptr, keyboard);
  // Before any key is chosen nothing is assigned.
  const std::vector<KeyAssignment> untouched = keyboard->GetKeyAssignments();
  // These choices are made with no key selected, so every assignment must stay as it was copied
  // above.
  Editor(*keyboard)->SelectFunctionComboItem(7);
  Editor(*keyboard)->SelectMediaItem(1);
  m_window->OnKeySetSave();
  EXPECT_EQ(keyboard->GetKeyAssignments().size(), untouched.size());
  for (std::size_t i = 0; i < untouched.size(); ++i)
    EXPECT_EQ(Code(keyboard->GetKeyAssignments()[i].current), Code(untouched[i].current)) << i;

  CKeySetControlUI* editor = Editor(*keyboard);
  ASSERT_TRUE(Click(L"key_64"));
  ASSERT_TRUE(ChooseRow(L"keyset_function_combo", 7));
  ASSERT_TRUE(ChooseRow(L"keyset_media_combo", 1));
  // Row 7 of the function combo and row 1 of the media combo make the bytes 0x30, 0xCD and 0x00.
  EXPECT_EQ(Code(keyboard->GetKeyAssignments()[kKeyA].current), 0x30CD00u);
  EXPECT_TRUE(m_window->IsKeySetInProgress());
  EXPECT_TRUE(ButtonsEnabled());

  ASSERT_TRUE(Click(L"key_butt_keycancel"));
  EXPECT_FALSE(m_window->IsKeySetInProgress());
  EXPECT_TRUE(ButtonsDisabled());
  // Cancel clears the flag and greys the buttons, but the combo stays on the function chosen.
  EXPECT_EQ(editor->GetFunctionId(editor->GetFunctionComboIndex()), 7);

  // Going back to the default counts as an edit of its own: the flag and buttons come on again
  // until it is saved.
  ASSERT_TRUE(Click(L"key_butt_keydefalut"));
  EXPECT_EQ(editor->GetFunctionId(editor->GetFunctionComboIndex()), 0);
  EXPECT_TRUE(m_window->IsKeySetInProgress());
  EXPECT_TRUE(ButtonsEnabled());
  ASSERT_TRUE(Click(L"key_butt_keysave"));
  EXPECT_EQ(Code(keyboard->GetKeyAssignments()[kKeyA].current), Code(untouched[kKeyA].current));

  // Key 14 of the keyboard is an ordinary key: macros, key table and profile are written.
  ClickHidden(L"key_14");
  EXPECT_EQ(m_window->SelectedKey(), 14);
  // Clearing the log and deleting the profile first means that the commands and the file found
  // below can only come from this save.
  m_machine->Keyboard()->Engine().ClearLog();
  std::filesystem::remove(corvane::os::WideToUtf8(keyboard->GetProfilePath().Str()));
  ASSERT_TRUE(Click(L"key_butt_prosave"));
  const std::vector<std::uint8_t> commands = Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), HIDCMD_WRITE_BLOCK), commands.end());
  EXPECT_TRUE(std::filesystem::exists(corvane::os::WideToUtf8(keyboard->GetProfilePath().Str())));
  EXPECT_FALSE(m_window->IsKeySetInProgress());
  EXPECT_TRUE(ButtonsDisabled());
}

TEST_F(KeySetRoad, AKeyClickWithAnUnreadableProfileDoesNothing) {
  CLumoraKeyboardDevice* keyboard = OpenKeyPage();
  ASSERT_NE(nullptr, keyboard);
  ASSERT_TRUE(Click(L"key_64"));
  CKeySetControlUI* editor = Editor(*keyboard);
  // A copy taken while the profile can still be read, to compare with after the failed click.
  const KeyAction shown = editor->GetCurrentRecord();
  const std::filesystem::path profile(corvane::os::WideToUtf8(keyboard->GetProfilePath().Str()));
  std::filesystem::remove(profile);
  std::filesystem::create_directory(profile);  // a folder where the file was: unreadable, also as root
  ASSERT_TRUE(Click(L"key_65"));
  // The window's selection moves to 65 although the editor does not follow, so the two differ from
  // here on.
  EXPECT_EQ(m_window->SelectedKey(), 65);
  EXPECT_EQ(Code(editor->GetCurrentRecord()), Code(shown));
  // The keyboard still edits key A.
  const std::uint32_t key65 = Code(keyboard->GetKeyAssignments()[65].current);
  // The edit therefore lands on key A, and 65 keeps the code noted above.
  ASSERT_TRUE(ChooseRow(L"keyset_function_combo", 7));
  ASSERT_TRUE(ChooseRow(L"keyset_media_combo", 1));
  EXPECT_EQ(Code(keyboard->GetKeyAssignments()[kKeyA].current), 0x30CD00u);
  EXPECT_EQ(Code(keyboard->GetKeyAssignments()[65].current), key65);
  // Removes a folder only if it is empty, so this relies on nothing having been written inside it.
  std::filesystem::remove(profile);
}

// Needs no window or device, as the check is a static function over a list. A key is held only if
// its current action is the left button and no other key has it.
TEST(CMainWndKeySet, OnlyTheLastLeftButtonKeyIsHeld) {
  const KeyAction left{0, 0x10, 0x01, 0x00, 0};
  const KeyAction right{1, 0x10, 0x02, 0x00, 0};
  const std::vector<KeyAssignment> one = {{left, left}, {right, right}};
  // The first record of a pair is the current one, so here the right button's key also acts as the
  // left. Key 0 is then no longer the last and may be changed.
  const std::vector<KeyAssignment> two = {{left, left}, {left, right}};
  struct Row {
    const char* name;
    const std::vector<KeyAssignment>* list;
    int key;
    bool held;
  } rows[] = {{"past the list", &one, 2, false},   {"before the list", &one, -1, false},
              {"the only left button", &one, 0, true}, {"another key", &one, 1, false},
              {"two left buttons", &two, 0, false}};
  // The rows cover both ends of the list: with two entries, 2 is the first index past it and -1
  // lies before it. Both must give false.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CMainWnd::IsOnlyLeftButtonKey(*row.list, row.key), row.held);
  }
}

}  // namespace
}  // namespace integration
