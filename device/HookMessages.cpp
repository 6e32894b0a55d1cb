/*
 * Turns a position in the shared name list into a window message id. Windows gives every caller in
 * a session the same id for the same string, so separate modules agree on ids by spelling alone.
 * The names must stay in the order of HookMessage, whose values index them.
 */
#include "device/HookMessages.h"

#include "platform/os/RegisteredMessages.h"

const std::array<const wchar_t*, kHookMessageCount> HookMessageNames = {
    L"WM_HOOK_KEY_SINGLEKEY_MSG",        L"WM_HOOK_KEY_HITKEY_MSG",          L"WM_HOOK_KEY_KBMACRO_MSG",
    L"WM_HOOK_KEY_MSMACRO_MSG",          L"WM_HOOK_KEY_KBMACROSINGLE_MSG",   L"WM_HOOK_KEY_KBMACROPREVIOUS_MSG",
    L"WM_HOOK_KEY_KBMACROLATER_MSG",     L"WM_HOOK_MOU_SINGLEKEY_MSG",       L"WM_HOOK_MOU_HITKEY_MSG",
    L"WM_HOOK_MOU_KBMACRO_MSG",          L"WM_HOOK_MOU_MSMACRO_MSG",         L"WM_HOOK_KEY_MSMACROSINGLE_MSG",
    L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG",  L"WM_HOOK_KEY_MSMACROLATER_MSG",    L"UWM_MOUSERBUTTONDOWN_USER_MSG",
    L"UWM_MOUSELBUTTONUP_USER_MSG",      L"UWM_MOUSELBUTTONDOWN_USER_MSG",   L"UWM_MOUSERBUTTONUP_USER_MSG",
    L"UWM_MOUSERBUTTONDOWN_USER_MSG",    L"UWM_MOUSEMOVE_USER_MSG",
};

UINT HookMessageId(HookMessage message) {
  const auto index = static_cast<std::size_t>(message);
  // A position past the list gives 0, the same value a failed registration returns.
  return index < HookMessageNames.size() ? RegisterWindowMessageW(HookMessageNames[index]) : 0;
}
