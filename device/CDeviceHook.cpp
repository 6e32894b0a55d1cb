/*
 * Diverts keyboard input through a process-wide low-level hook and sends it to one window, as the
 * message belonging to the current mode. Install keeps the hook, window and mode in file-level
 * atomics because the static hook procedure gets no object, and the procedure reads them for each
 * event. Since that state is shared, destroying any CDeviceHook object removes the hooks,
 * whichever object installed them.
 */
#include "device/CDeviceHook.h"

#include "device/HookMessages.h"
#include "platform/os/SentMessage.h"
#include "platform/peers/HookLibrary.h"

#include <atomic>

namespace {

// Lock keys keep working while the keyboard is hooked.
constexpr DWORD kCapsLock = 0x14;
constexpr DWORD kNumLock = 0x90;
constexpr DWORD kScrollLock = 0x91;

std::atomic<HWND> s_window{nullptr};
std::atomic<int> s_mode{0};
std::atomic<HHOOK> s_keyboardHook{nullptr};
std::atomic<bool> s_libraryHook{false};

}  // namespace

CDeviceHook::~CDeviceHook() { (void)Uninstall(); }

// Modes are single bits that are not combined: 3 matches no case and gives 0, just as 64 and 128
// do.
UINT CDeviceHook::MessageForMode(int mode) {
  switch (mode) {
    case 1: return HookMessageId(HookMessage::KeySingleKey);
    case 2: return HookMessageId(HookMessage::KeyHitKey);
    case 4: return HookMessageId(HookMessage::KeyKbMacro);
    case 8: return HookMessageId(HookMessage::KeyKbMacroPrevious);
    case 16: return HookMessageId(HookMessage::KeyKbMacroLater);
    case 32: return HookMessageId(HookMessage::KeyKbMacroSingle);
    case 256: return HookMessageId(HookMessage::MouSingleKey);
    case 512: return HookMessageId(HookMessage::MouHitKey);
    case 1024: return HookMessageId(HookMessage::MouKbMacro);
    default: return 0;
  }
}

int CDeviceHook::Install(int mode, HWND window, BOOL keyboardHook, BOOL libraryHook) {
  // Removing the earlier hook first keeps a second Install from leaving two hooks that both report
  // keys.
  if (HHOOK old = s_keyboardHook.exchange(nullptr)) (void)UnhookWindowsHookEx(old);
  if (s_libraryHook.load()) (void)UnInstallHook(window);
  if (keyboardHook) {
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, &CDeviceHook::DeviceHookProc, nullptr, 0);
    if (!hook) return 0;
    s_keyboardHook.store(hook);
  }
  if (libraryHook) {
    (void)InstallHook(window, mode);
    s_libraryHook.store(true);
  }
  s_window.store(window);
  s_mode.store(mode);
  return 1;
}

int CDeviceHook::Uninstall() {
  int result = 0;
  if (HHOOK old = s_keyboardHook.exchange(nullptr)) result = UnhookWindowsHookEx(old);
  (void)UnInstallHook(s_window.load());
  s_libraryHook.store(false);
  return result;
}

LRESULT CDeviceHook::DeviceHookProc(int code, WPARAM wParam, LPARAM lParam) {
  const UINT message = MessageForMode(s_mode.load());
  // The message must be sent, not posted: lParam points to a structure that is valid only during
  // this call.
  if (code == HC_ACTION && message != 0) (void)SendMessageW(s_window.load(), message, wParam, lParam);
  const DWORD key = lParam ? reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam)->vkCode : 0;
  if (key == kCapsLock || key == kNumLock || key == kScrollLock)
    return CallNextHookEx(s_keyboardHook.load(), code, wParam, lParam);
  // A nonzero result swallows the key, even in a mode that has no message to send.
  return 1;
}

HWND CDeviceHook::HookWindow() { return s_window.load(); }
int CDeviceHook::HookMode() { return s_mode.load(); }
bool CDeviceHook::IsKeyboardHookInstalled() { return s_keyboardHook.load() != nullptr; }
bool CDeviceHook::IsLibraryHookInstalled() { return s_libraryHook.load(); }
