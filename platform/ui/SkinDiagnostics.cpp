/*
 * Holds skin problem reports in one process-wide list behind one mutex. Lines returns a copy, so a
 * caller can walk it while other threads go on reporting.
 */
#include "platform/ui/SkinDiagnostics.h"

#include "platform/os/DebugOutputSink.h"

#include <deque>
#include <mutex>

namespace corvane::ui {

namespace {
std::mutex& Lock() {
  static std::mutex mutex;
  return mutex;
}
std::deque<std::wstring>& Store() {
  static std::deque<std::wstring> lines;
  return lines;
}
}  // namespace

void SkinDiagnostics::Report(const std::wstring& line) {
  OutputDebugStringW((L"skin: " + line + L"\n").c_str());
  std::lock_guard lock(Lock());
  auto& lines = Store();
  // When 1024 lines are held the oldest makes room, so the latest reports survive.
  if (lines.size() == kMaxLines) lines.pop_front();
  lines.push_back(line);
}

std::vector<std::wstring> SkinDiagnostics::Lines() {
  std::lock_guard lock(Lock());
  return {Store().begin(), Store().end()};
}

void SkinDiagnostics::Clear() {
  std::lock_guard lock(Lock());
  Store().clear();
}

}  // namespace corvane::ui
