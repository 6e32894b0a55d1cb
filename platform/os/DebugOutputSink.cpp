/*
 * Turns debug text into wide lines and keeps them in one bounded queue shared by the process. Both
 * output functions end in Write, which may echo to stderr before it stores the line; readers take
 * the same mutex.
 */
#include "platform/os/DebugOutputSink.h"

#include "platform/os/TextConvert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace corvane::os {
namespace {

struct Sink {
  std::mutex mutex;
  std::deque<std::wstring> lines;
  std::size_t dropped = 0;
};

Sink& TheSink() {
  static auto* sink = new Sink();  // never destroyed: detached threads may outlive main
  return *sink;
}

bool EchoToStderr() {
  // The variable is read once, at the first write, so later changes have no effect.
  static const bool echo = [] {
    const char* v = std::getenv("CORVANE_DEBUG");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  return echo;
}

void Write(std::wstring line) {
  if (EchoToStderr()) {
    std::string utf8 = WideToUtf8(line);
    std::fprintf(stderr, "%s\n", utf8.c_str());
  }
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  if (sink.lines.size() >= DebugOutputSink::kMaxLines) {
    sink.lines.pop_front();
    ++sink.dropped;
  }
  sink.lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::wstring> DebugOutputSink::Lines() {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  // Returns a copy, so the caller can read it while other threads write.
  return {sink.lines.begin(), sink.lines.end()};
}

bool DebugOutputSink::Contains(const std::wstring& fragment) {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  for (const auto& line : sink.lines) {
    if (line.find(fragment) != std::wstring::npos) return true;
  }
  return false;
}

void DebugOutputSink::Clear() {
  Sink& sink = TheSink();
  std::lock_guard lock(sink.mutex);
  sink.lines.clear();
}

}  // namespace corvane::os

void OutputDebugStringW(const wchar_t* text) {
  // Null becomes an empty line, since building a wstring from a null pointer is undefined.
  corvane::os::Write(text == nullptr ? std::wstring() : std::wstring(text));
}

void OutputDebugStringA(const char* text) {
  corvane::os::Write(corvane::os::Utf8ToWide(text == nullptr ? "" : text));
}
