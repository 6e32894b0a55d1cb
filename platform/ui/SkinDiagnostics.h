#pragma once
// What the builder and the attribute tables could not apply: unknown classes, unknown or
// malformed attributes, missing skin files. Each entry also goes to the debugger output; the
// skin tests read the list and fail on any entry. Safe from any thread.

#include <string>
#include <vector>

namespace corvane::ui {

class SkinDiagnostics {
public:
  static void Report(const std::wstring& line);
  static std::vector<std::wstring> Lines();
  static void Clear();
  static constexpr std::size_t kMaxLines = 1024;
};

}  // namespace corvane::ui
