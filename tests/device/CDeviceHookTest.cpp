// The keyboard and library hooks switched together for one window and mode, the messages the
// keyboard hook sends, the keys it swallows, and the registered names they share.

#include "device/CDeviceHook.h"

#include "device/HookMessages.h"
#include "device/KeyCodeTables.h"
#include "platform/os/KeyboardHook.h"
#include "platform/os/WindowMessages.h"
#include "platform/peers/HookLibrary.h"
#include "platform/ui/SdlEventTranslation.h"
#include "tests/platform/os/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using corvane::peers::HookLibrary;

// The window procedure stores what the keyboard hook sends, so a test can press a key and then
// look at m_received. That list is declared before the window and therefore outlives it.
class CDeviceHookTest : public ::testing::Test {
protected:
  CDeviceHookTest()
      : m_window([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
          // Registered messages have numbers from 0xC000 up. Lower ones, such as those from
          // creating the window, go on to the default handling; their lParam is no key record and
          // must not be read as one.
          if (message < 0xC000) return std::nullopt;
          // The key code is copied at once because lParam points to a structure that is local to
          // Press and gone when Press returns.
          m_received.push_back({message, wParam, reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam)->vkCode});
          return 0;
        }) {
    corvane::peers::InstallHookLibrary();
    m_window.Create();
  }
  // The hook is taken out while the hook library is still installed, since Uninstall also calls
  // into that library.
  ~CDeviceHookTest() override {
    (void)m_hook.Uninstall();
    corvane::peers::UninstallHookLibrary();
  }

  struct Received {
    UINT message;
    WPARAM wParam;
    DWORD vk;
  };
  // Returns true when the hook swallowed the key and false when it passed on.
  bool Press(DWORD vk, UINT message) {
    KBDLLHOOKSTRUCT key{};
    key.vkCode = vk;
    return corvane::os::FeedLowLevelKey(message, key);
  }

  std::vector<Received> m_received;
  corvane::os::test::TestWindow m_window;
  CDeviceHook m_hook;
};

TEST_F(CDeviceHookTest, KeyCaptureSendsAndSwallowsBothHalvesOfAKey) {
  // The two flags ask for the keyboard hook and the library hook, in that order. Window and mode
  // are handed to the library as well, which the last two checks read back.
  ASSERT_EQ(m_hook.Install(1, m_window.Hwnd(), TRUE, TRUE), 1);
  EXPECT_TRUE(Press('A', WM_KEYDOWN));
  EXPECT_TRUE(Press('A', WM_KEYUP));
  ASSERT_EQ(m_received.size(), 2u);
  EXPECT_EQ(m_received[0].message, RegisterWindowMessageW(L"WM_HOOK_KEY_SINGLEKEY_MSG"));
  EXPECT_EQ(m_received[0].wParam, WPARAM{WM_KEYDOWN});
  EXPECT_EQ(m_received[0].vk, DWORD{'A'});
  EXPECT_EQ(m_received[1].wParam, WPARAM{WM_KEYUP});
  EXPECT_EQ(HookLibrary::Instance().HookedWindow(), m_window.Hwnd());
  EXPECT_EQ(HookLibrary::Instance().HookedMode(), 1);
}

// The mode picks the message, and the key decides whether it is swallowed. Caps Lock, Num Lock and
// Scroll Lock pass in the modes tried here, even when they are also reported. Mode 64 has no
// message, yet it still swallows 'A'.
TEST_F(CDeviceHookTest, ModesAndLockKeys) {
  struct Row {
    const char* name;
    int mode;
    DWORD vk;
    const wchar_t* message;  // null: nothing is sent
    bool swallowed;
  };
  const Row rows[] = {
      {"recording sends Caps Lock and lets it through", 4, 0x14, L"WM_HOOK_KEY_KBMACRO_MSG", false},
      {"Num Lock passes", 8, 0x90, L"WM_HOOK_KEY_KBMACROPREVIOUS_MSG", false},
      {"Scroll Lock passes", 16, 0x91, L"WM_HOOK_KEY_KBMACROLATER_MSG", false},
      {"single-event replacement", 32, 'Q', L"WM_HOOK_KEY_KBMACROSINGLE_MSG", true},
      {"a mode without a message is silent", 64, 'A', nullptr, true},
      {"silent mode still passes lock keys", 64, 0x14, nullptr, false},
      {"mouse single key mode", 256, 'A', L"WM_HOOK_MOU_SINGLEKEY_MSG", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_received.clear();
    // No Uninstall comes between the rows, so each Install has to replace the hook and mode of the
    // one before.
    ASSERT_EQ(m_hook.Install(row.mode, m_window.Hwnd(), TRUE, FALSE), 1);
    EXPECT_EQ(Press(row.vk, WM_KEYDOWN), row.swallowed);
    if (row.message) {
      ASSERT_EQ(m_received.size(), 1u);
      EXPECT_EQ(m_received[0].message, RegisterWindowMessageW(row.message));
    } else {
      EXPECT_TRUE(m_received.empty());
    }
  }
}

TEST_F(CDeviceHookTest, InstallReplacesAndUninstallRemovesBothHooks) {
  const std::size_t before = HookLibrary::Instance().Calls().size();
  // The result is 0 because nothing was installed, yet the library is still told to uninstall, and
  // that call is counted below.
  EXPECT_EQ(m_hook.Uninstall(), 0);  // nothing installed
  auto calls = HookLibrary::Instance().Calls();
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back().kind, HookLibrary::Call::Kind::Uninstall);

  ASSERT_EQ(m_hook.Install(1, m_window.Hwnd(), TRUE, TRUE), 1);
  // The second Install removes the first pair before it sets the new one. Otherwise two keyboard
  // hooks would stay and a key could be reported twice.
  ASSERT_EQ(m_hook.Install(4, m_window.Hwnd(), TRUE, TRUE), 1);
  EXPECT_EQ(corvane::os::InstalledKeyboardHooks(), 1u);
  calls = HookLibrary::Instance().Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[calls.size() - 2].kind, HookLibrary::Call::Kind::Uninstall);
  EXPECT_EQ(calls.back().kind, HookLibrary::Call::Kind::Install);
  EXPECT_EQ(calls.back().mode, 4);

  EXPECT_EQ(m_hook.Uninstall(), 1);
  EXPECT_EQ(corvane::os::InstalledKeyboardHooks(), 0u);
  EXPECT_FALSE(CDeviceHook::IsLibraryHookInstalled());
  EXPECT_FALSE(Press('A', WM_KEYDOWN));  // keys pass again
}

TEST_F(CDeviceHookTest, ARefusedKeyboardHookInstallsNothing) {
  // With both flags off no hook is set, but window and mode are stored. That gives the refused
  // call below something it could wrongly overwrite.
  ASSERT_EQ(m_hook.Install(2, m_window.Hwnd(), FALSE, FALSE), 1);
  corvane::os::RefuseKeyboardHooks(true);
  // The refusal must leave nothing half done: no library hook without its keyboard hook, and mode
  // 2 with its window still in force.
  EXPECT_EQ(m_hook.Install(1, nullptr, TRUE, TRUE), 0);
  // The refusal is a setting of the whole process, so it is lifted before the checks.
  corvane::os::RefuseKeyboardHooks(false);
  EXPECT_EQ(CDeviceHook::HookWindow(), m_window.Hwnd());
  EXPECT_EQ(CDeviceHook::HookMode(), 2);
  EXPECT_FALSE(CDeviceHook::IsLibraryHookInstalled());
  EXPECT_FALSE(CDeviceHook::IsKeyboardHookInstalled());
}

// Windows gives the same number to the same name, so twenty entries with one repeated name make 19
// numbers. The library must get the same number for mode 4, or a window would know the message
// from one hook and not from the other.
TEST(HookMessages, TwentyNamesWithTheRepeatedOneSharingItsId) {
  std::set<UINT> ids;
  for (std::size_t i = 0; i < kHookMessageCount; ++i) ids.insert(HookMessageId(static_cast<HookMessage>(i)));
  EXPECT_EQ(ids.size(), 19u);
  EXPECT_EQ(HookMessageId(HookMessage::MouseRButtonDownAgain), HookMessageId(HookMessage::MouseRButtonDown));
  EXPECT_EQ(HookMessageId(HookMessage::KeyMsMacro), corvane::peers::HookLibrary::MessageForMode(4));
  for (UINT id : ids) EXPECT_GE(id, 0xC000u);
}

// Every key the scan-code table knows and SDL can report comes back from the window host's
// translation with the make code and flag that find that very row.
TEST(WindowHostKeys, EveryScanCodeRowComesBackAsItself) {
  int checked = 0;
  for (std::size_t row = 0; row < KeyScanCodeTable.size(); ++row) {
    SCOPED_TRACE(row);
    // Rows 0 to 7 are the modifier keys, SDL codes 0xE0 to 0xE7. Later rows take their code from
    // KeyCodeTable at the same index, so both tables have to keep the same order.
    const auto code = static_cast<SDL_Scancode>(row < 8 ? 0xE0 + row : KeyCodeTable[row].param2);
    SDL_KeyboardEvent e{};
    e.type = SDL_KEYDOWN;
    e.keysym.scancode = code;
    e.keysym.sym = SDL_GetKeyFromName(SDL_GetScancodeName(code));  // SDL_GetKeyFromScancode needs video
    const auto actions = corvane::ui::sdl::TranslateKey(e, reinterpret_cast<HWND>(4));
    if (actions.empty()) continue;  // a key the window messages have no virtual key for
    ASSERT_EQ(actions[0].kind, corvane::ui::sdl::HostAction::Kind::Key);
    EXPECT_EQ(FindScanCodeRow(actions[0].hookScanCode, actions[0].hookExtended != 0), row);
    ++checked;
  }
  // Rows without a translation are skipped above, so this lower bound keeps the test from passing
  // with hardly a row checked.
  EXPECT_GE(checked, 100);
  // The second pass skips no row: LowLevelKeyOf must know each code, also where TranslateKey gives
  // no action.
  for (std::size_t row = 0; row < KeyScanCodeTable.size(); ++row) {
    corvane::ui::sdl::LowLevelKey key{};
    const auto code = static_cast<SDL_Scancode>(row < 8 ? 0xE0 + row : KeyCodeTable[row].param2);
    ASSERT_TRUE(corvane::ui::sdl::LowLevelKeyOf(code, &key)) << row;
    EXPECT_EQ(FindScanCodeRow(key.scanCode, key.extended != 0), row);
  }
}

}  // namespace
