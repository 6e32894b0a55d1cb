#pragma once
// The twenty registered message names the keyboard hook, the hook library and the main window
// share, in registration order. Equal names give equal ids, so the name at position 19 (the
// name of position 15 again) gives position 15's id. Any thread.

#include "platform/os/WinUserTypes.h"

#include <array>
#include <cstddef>

inline constexpr std::size_t kHookMessageCount = 20;
extern const std::array<const wchar_t*, kHookMessageCount> HookMessageNames;

// Indexes into HookMessageNames.
enum class HookMessage : std::size_t {
  KeySingleKey = 0,
  KeyHitKey,
  KeyKbMacro,
  KeyMsMacro,
  KeyKbMacroSingle,
  KeyKbMacroPrevious,
  KeyKbMacroLater,
  MouSingleKey,
  MouHitKey,
  MouKbMacro,
  MouMsMacro,
  KeyMsMacroSingle,
  KeyMsMacroPrevious,
  KeyMsMacroLater,
  MouseRButtonDown,
  MouseLButtonUp,
  MouseLButtonDown,
  MouseRButtonUp,
  MouseRButtonDownAgain,
  MouseMove,
};

// The registered id of one of the names (registered on first use).
UINT HookMessageId(HookMessage message);
