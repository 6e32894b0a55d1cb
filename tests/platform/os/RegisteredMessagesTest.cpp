/*
 * Checks that registering a window message name gives a stable id in the range 0xC000 to 0xFFFF,
 * with equal names sharing an id and different names kept apart. The ids live in a table shared by
 * the whole process, so a name registered in one place must give the same id in any other, even
 * before main starts. Names are compared without regard to case, and 0 is the answer for a name
 * that is refused or not found.
 */
#include "platform/os/LastError.h"
#include "platform/os/RegisteredMessages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Registered during static initialisation, as the program's source files do.
const UINT s_staticHookMessage = RegisterWindowMessageW(L"WM_HOOK_KEY_SINGLEKEY_MSG");

TEST(RegisterWindowMessageW, GivesTheSameIdForTheSameNameAndDistinctIdsOtherwise) {
  const wchar_t* names[] = {
      L"WM_HOOK_KEY_SINGLEKEY_MSG",      L"WM_HOOK_KEY_HITKEY_MSG",          L"WM_HOOK_KEY_KBMACRO_MSG",
      L"WM_HOOK_KEY_MSMACRO_MSG",        L"WM_HOOK_KEY_KBMACROSINGLE_MSG",   L"WM_HOOK_KEY_KBMACROPREVIOUS_MSG",
      L"WM_HOOK_KEY_KBMACROLATER_MSG",   L"WM_HOOK_MOU_SINGLEKEY_MSG",       L"WM_HOOK_MOU_HITKEY_MSG",
      L"WM_HOOK_MOU_KBMACRO_MSG",        L"WM_HOOK_MOU_MSMACRO_MSG",         L"WM_HOOK_KEY_MSMACROSINGLE_MSG",
      L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG", L"WM_HOOK_KEY_MSMACROLATER_MSG",   L"UWM_MOUSERBUTTONDOWN_USER_MSG",
      L"UWM_MOUSELBUTTONUP_USER_MSG",    L"UWM_MOUSELBUTTONDOWN_USER_MSG",   L"UWM_MOUSERBUTTONUP_USER_MSG",
      L"UWM_MOUSERBUTTONDOWN_USER_MSG",  L"UWM_MOUSEMOVE_USER_MSG",
  };
  std::set<UINT> ids;
  for (const wchar_t* name : names) {
    const UINT id = RegisterWindowMessageW(name);
    EXPECT_GE(id, 0xC000u);
    EXPECT_LE(id, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageW(name), id);
    ids.insert(id);
  }
  // The list has twenty entries, so one fewer id means that the repeated name added nothing and
  // that no two different names collided.
  EXPECT_EQ(ids.size(), 19u);  // positions 15 and 19 share a name
  EXPECT_EQ(RegisterWindowMessageW(names[14]), RegisterWindowMessageW(names[18]));
  // The static was set before any test ran, so this fails if the table is built anew after static
  // initialisation.
  EXPECT_EQ(RegisterWindowMessageW(names[0]), s_staticHookMessage);
}

TEST(RegisterWindowMessageW, ComparesNamesCaseBlindAndKeepsTheFirstSpelling) {
  const UINT id = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}");
  EXPECT_EQ(RegisterWindowMessageW(L"{4695579f-999a-41D4-9faf-effce93ebf15}"), id);
  EXPECT_EQ(RegisterWindowMessageA("{4695579F-999A-41D4-9FAF-EFFCE93EBF15}"), id);
  // The first call wrote "41d4" and the later ones "41D4"; the stored name must still be the
  // first.
  EXPECT_EQ(corvane::os::RegisteredMessages::NameOf(id).value_or(L""), L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}");
  EXPECT_EQ(corvane::os::RegisteredMessages::Find(L"never registered here"), 0u);
}

TEST(RegisterWindowMessageW, RejectsEmptyMissingAndOverlongNames) {
  SetLastError(0);
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
  // A name of exactly kMaxNameLength characters is still accepted; one more is refused and not
  // cut, as cutting could give two long names the same id.
  const std::wstring atLimit(corvane::os::RegisteredMessages::kMaxNameLength, L'x');
  EXPECT_NE(RegisterWindowMessageW(atLimit.c_str()), 0u);
  const std::wstring pastLimit(corvane::os::RegisteredMessages::kMaxNameLength + 1, L'x');
  EXPECT_EQ(RegisterWindowMessageW(pastLimit.c_str()), 0u);
}

}  // namespace
