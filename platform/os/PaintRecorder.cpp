/*
 * Keeps what windows draw as data, in two maps under one mutex. BeginPaint makes up a device
 * context handle and opens a pass under it, DrawTextW finds the pass by that handle and appends to
 * it, and EndPaint moves the texts into the window's record and closes the pass. Readers get
 * copies of the record, so a pass still being drawn is not visible to them. The calls must
 * therefore come in that order, with the handle BeginPaint returned.
 */
#include "platform/os/PaintRecorder.h"

#include "platform/os/LastError.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace corvane::os {
namespace {

struct OpenPass {
  HWND hwnd = nullptr;
  std::vector<DrawnText> texts;
};

struct WindowRecord {
  std::vector<DrawnText> lastPaint;
  std::size_t paintCount = 0;
};

// Windows whose records are kept; records of destroyed windows make room past this.
constexpr std::size_t kMaxRecords = 256;

struct Recorder {
  std::mutex mutex;
  std::uintptr_t nextDc = 0x4D000000u;    // guarded by mutex
  std::map<HDC, OpenPass> open;           // guarded by mutex
  std::map<HWND, WindowRecord> records;   // guarded by mutex
};

Recorder& TheRecorder() {
  static auto* recorder = new Recorder();  // never destroyed: windows of detached threads paint late
  return *recorder;
}

// A soft limit: below 256 records nothing happens, and at 256 or more just the records of windows
// that no longer exist go. Live windows keep theirs, so the map can grow past the limit.
void MakeRoom(Recorder& recorder) {
  if (recorder.records.size() < kMaxRecords) return;
  std::erase_if(recorder.records, [](const auto& entry) { return !IsWindow(entry.first); });
}

}  // namespace

std::vector<DrawnText> PaintRecorder::LastPaint(HWND hwnd) {
  Recorder& recorder = TheRecorder();
  std::lock_guard lock(recorder.mutex);
  auto found = recorder.records.find(hwnd);
  return found == recorder.records.end() ? std::vector<DrawnText>{} : found->second.lastPaint;
}

std::size_t PaintRecorder::PaintCount(HWND hwnd) {
  Recorder& recorder = TheRecorder();
  std::lock_guard lock(recorder.mutex);
  auto found = recorder.records.find(hwnd);
  return found == recorder.records.end() ? 0 : found->second.paintCount;
}

}  // namespace corvane::os

using namespace corvane::os;

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  RECT client{};
  if (paint == nullptr || !GetClientRect(hwnd, &client)) {
    SetLastError(paint == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // The window calls are made before the recorder's lock is taken, so they do not run under it.
  ValidateRect(hwnd, nullptr);
  Recorder& recorder = TheRecorder();
  std::lock_guard lock(recorder.mutex);
  const HDC dc = reinterpret_cast<HDC>(recorder.nextDc);
  // The counter moves on with each pass, so two passes open at once, even of one window, have
  // different handles.
  recorder.nextDc += 4;
  recorder.open[dc] = OpenPass{hwnd, {}};
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  paint->rcPaint = client;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return FALSE;
  Recorder& recorder = TheRecorder();
  std::lock_guard lock(recorder.mutex);
  auto found = recorder.open.find(paint->hdc);
  // A handle that belongs to another window is refused and its pass stays open for the right
  // EndPaint.
  if (found == recorder.open.end() || found->second.hwnd != hwnd) return FALSE;
  // Must come before the record is looked up: clearing out afterwards could erase the very record
  // the reference points to.
  MakeRoom(recorder);
  WindowRecord& record = recorder.records[hwnd];
  record.lastPaint = std::move(found->second.texts);
  ++record.paintCount;
  recorder.open.erase(found);
  return TRUE;
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rect, UINT format) {
  if (text == nullptr || rect == nullptr || count < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring drawn = count == -1 ? std::wstring(text) : std::wstring(text, static_cast<std::size_t>(count));
  Recorder& recorder = TheRecorder();
  std::lock_guard lock(recorder.mutex);
  auto found = recorder.open.find(hdc);
  if (found == recorder.open.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Counted before the text is moved away below. "a\nb" gives 2 lines and a height of 32, or 1
  // line and 16 with DT_SINGLELINE; an empty text still counts as one line.
  const int lines = (format & DT_SINGLELINE) != 0 ? 1 : 1 + static_cast<int>(std::count(drawn.begin(), drawn.end(), L'\n'));
  if (found->second.texts.size() < PaintRecorder::kMaxTextsPerPass)
    found->second.texts.push_back({std::move(drawn), *rect, format});
  return lines * PaintRecorder::kLineHeight;
}
