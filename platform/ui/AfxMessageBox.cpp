#include "platform/ui/AfxMessageBox.h"

#include "platform/os/DebugOutputSink.h"
#include "platform/os/TextConvert.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/MessageBoxWnd.h"
#include "platform/ui/WindowHost.h"

#include <SDL.h>

#include <deque>
#include <mutex>
#include <optional>

namespace corvane::ui {
namespace {

constexpr char kBoxTitle[] = "Corvane";

struct BoxState {
  std::mutex mutex;
  std::deque<std::wstring> texts;  // guarded by mutex
  std::optional<int> answer;       // guarded by mutex
};

BoxState& State() {
  static BoxState state;
  return state;
}

// Keeps the text and returns the test's answer, if one is set.
std::optional<int> Note(const std::wstring& text) {
  BoxState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.texts.size() == MessageBoxSeam::kMaxTexts) state.texts.pop_front();
  state.texts.push_back(text);
  return state.answer;
}

}  // namespace

void MessageBoxSeam::Answer(int answer) {
  std::lock_guard lock(State().mutex);
  State().answer = answer;
}

void MessageBoxSeam::StopAnswering() {
  std::lock_guard lock(State().mutex);
  State().answer.reset();
}

std::vector<std::wstring> MessageBoxSeam::ShownTexts() {
  std::lock_guard lock(State().mutex);
  return {State().texts.begin(), State().texts.end()};
}

void MessageBoxSeam::Clear() {
  std::lock_guard lock(State().mutex);
  State().texts.clear();
}

}  // namespace corvane::ui

int AfxMessageBox(LPCTSTR text, UINT /*type*/, UINT /*helpId*/) {
  const std::wstring shown = text != nullptr ? text : L"";
  if (std::optional<int> answer = corvane::ui::Note(shown)) return *answer;
  // On the UI thread the box is a window of its own modal loop: SDL's box would hold the thread
  // in SDL's loop, and the windows under it would show stale pixels until it closed.
  if (corvane::ui::WindowHost::IsHostThread()) {
    const HWND active = GetActiveWindow();
    if (corvane::ui::MessageBoxWnd::Run(active ? GetAncestor(active, GA_ROOT) : nullptr, shown) != 0) return IDOK;
  }
  if (corvane::ui::WindowHost::IsActive()) {
    const std::string utf8 = corvane::os::WideToUtf8(shown);
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, corvane::ui::kBoxTitle, utf8.c_str(), nullptr) == 0)
      return IDOK;
  }
  // No display to show it on: the user reads it in the debugger output.
  OutputDebugStringW((L"message box: " + shown).c_str());
  return IDOK;
}
