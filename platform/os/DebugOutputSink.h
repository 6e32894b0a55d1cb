#pragma once
// The debugger output: every line goes to an in-process sink that tests can read, and to stderr
// when CORVANE_DEBUG=1. Safe from any thread.

#include <cstddef>
#include <string>
#include <vector>

void OutputDebugStringW(const wchar_t* text);
void OutputDebugStringA(const char* text);

namespace corvane::os {

class DebugOutputSink {
public:
  // Lines written so far (oldest first). The sink keeps the newest kMaxLines.
  static std::vector<std::wstring> Lines();
  static bool Contains(const std::wstring& fragment);
  static void Clear();
  static constexpr std::size_t kMaxLines = 4096;
};

}  // namespace corvane::os
