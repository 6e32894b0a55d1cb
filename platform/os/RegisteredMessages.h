#pragma once
// Registered window messages: one id in 0xC000..0xFFFF per name, compared case-blind, the same
// id for the same name. Safe from any thread and during static initialisation.

#include "platform/os/WinUserTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvane::os {

class RegisteredMessages {
public:
  static constexpr std::size_t kMaxNameLength = 255;
  // 0 for an empty or too long name, or when every id is taken.
  static UINT Register(std::wstring_view name);
  // The id of a name registered in this process, or 0.
  static UINT Find(std::wstring_view name);
  // The name an id was first registered with.
  static std::optional<std::wstring> NameOf(UINT id);
};

}  // namespace corvane::os

UINT RegisterWindowMessageW(LPCWSTR name);
UINT RegisterWindowMessageA(LPCSTR name);
