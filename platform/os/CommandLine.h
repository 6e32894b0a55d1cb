#pragma once
// Splits a command line into arguments by the original platform's rules, so parameters written
// for it arrive unchanged: blanks separate arguments, double quotes group, "" inside quotes is
// one quote, 2n backslashes before a quote give n backslashes and 2n+1 give n and a literal
// quote; other backslashes are plain characters. No character has any other meaning: nothing
// is ever handed to a command interpreter. Plain functions; safe from any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::os {

class CommandLine {
public:
  static constexpr std::size_t kMaxLength = 32767;  // characters, as on the original platform

  // nullopt past kMaxLength.
  static std::optional<std::vector<std::wstring>> Split(std::wstring_view line);
};

}  // namespace corvane::os
