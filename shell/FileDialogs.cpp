/*
 * Asks the user for a file to open or save and returns 1 with the path, or 0. Both public calls go
 * through ShowFileDialog, which tries three sources in turn: an answer set for testing, the
 * desktop's portal dialog, and the program's own dialog when the portal is unavailable. The filter
 * text is parsed once into a list that either dialog can use.
 */
#include "shell/FileDialogs.h"

#include "device/DebugOutput.h"
#include "platform/desktop/PortalFileChooser.h"
#include "platform/desktop/SessionBus.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/FallbackFileDialog.h"
#include "platform/ui/WindowHost.h"

#include <cwchar>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

// A filter list longer than this is cut there: it comes from our own code, never from a file.
constexpr std::size_t kMaxFilterChars = 4096;
// Pairs after the 32nd are ignored.
constexpr std::size_t kMaxFilters = 32;

// Guards s_answer, which may be set on one thread while another opens a dialog.
std::mutex s_answerMutex;
FileDialogAnswer s_answer;

// Reads pairs of zero-terminated texts, a name and its patterns, until an empty name.
// L"Pictures\0*.png; *.jpg\0" gives one entry, "Pictures", with "*.png" and "*.jpg"; the literal's
// own final zero ends the list. Null gives an empty list.
std::vector<corvane::ui::FileDialogFilter> ParseFilter(const wchar_t* filter) {
  std::vector<corvane::ui::FileDialogFilter> out;
  if (filter == nullptr) return out;
  std::size_t used = 0;
  while (out.size() < kMaxFilters) {
    const std::size_t nameLength = wcsnlen(filter, kMaxFilterChars - used);
    // wcsnlen stops at the character limit, so reaching it means no terminator was found. The
    // unfinished pair is dropped whole and the earlier ones stay.
    if (nameLength == 0 || used + nameLength >= kMaxFilterChars) break;
    corvane::ui::FileDialogFilter entry{std::wstring(filter, nameLength), {}};
    filter += nameLength + 1;
    used += nameLength + 1;
    const std::size_t patternLength = wcsnlen(filter, kMaxFilterChars - used);
    if (used + patternLength >= kMaxFilterChars) break;
    const std::wstring patterns(filter, patternLength);
    filter += patternLength + 1;
    used += patternLength + 1;
    std::size_t start = 0;
    // At start == size the piece is empty and gets dropped, which covers an empty text and a
    // trailing semicolon. The entry is kept even without patterns.
    while (start <= patterns.size()) {
      std::size_t end = patterns.find(L';', start);
      if (end == std::wstring::npos) end = patterns.size();
      std::wstring one = patterns.substr(start, end - start);
      while (!one.empty() && one.front() == L' ') one.erase(0, 1);
      while (!one.empty() && one.back() == L' ') one.pop_back();
      if (!one.empty()) entry.patterns.push_back(one);
      start = end + 1;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

// A missing text gives an empty title, since a string must not be built from null.
std::wstring Title(bool save) {
  const LPCTSTR text = CResourceManager::GetInstance()->GetText(save ? L"file_save_title" : L"file_open_title");
  return text ? text : L"";
}

corvane::desktop::FileChooserRequest PortalRequest(bool save, const std::vector<corvane::ui::FileDialogFilter>& filters,
                                                   HWND owner, const std::wstring& path) {
  corvane::desktop::FileChooserRequest request;
  request.save = save;
  request.title = corvane::os::WideToUtf8(Title(save));
  if (owner) request.parentWindow = corvane::ui::WindowHost::DesktopWindowName(owner);
  for (const auto& filter : filters) {
    corvane::desktop::FileFilter f{corvane::os::WideToUtf8(filter.name), {}};
    for (const std::wstring& pattern : filter.patterns) f.patterns.push_back(corvane::os::WideToUtf8(pattern));
    request.filters.push_back(std::move(f));
  }
  // Only the last part of the path is suggested: "/home/u/a.png" gives "a.png".
  if (save && !path.empty()) {
    request.currentName = std::filesystem::path(corvane::os::WideToUtf8(path)).filename().string();
  }
  return request;
}

int ShowFileDialog(bool save, const wchar_t* filter, HWND owner, std::wstring& path) {
  FileDialogAnswer answer;
  {
    std::lock_guard lock(s_answerMutex);
    answer = s_answer;
  }
  // Called on a copy with the lock released, so the answer may itself set a new one without
  // deadlock.
  if (answer) return answer(save, filter, owner, path);
  const auto filters = ParseFilter(filter);
  const corvane::desktop::PortalResult result = corvane::desktop::PortalFileChooser::Run(
      corvane::desktop::SessionBus::Shared(), PortalRequest(save, filters, owner, path), owner);
  switch (result.answer) {
    case corvane::desktop::PortalAnswer::Chosen:
      path = corvane::os::Utf8ToWide(result.path);
      return 1;
    case corvane::desktop::PortalAnswer::Cancelled:
      // A cancelled dialog may carry a reason. It is logged, but no second dialog opens and path
      // stays as it was.
      if (!result.why.empty()) DebugOutput(L"file dialog: " + corvane::os::Utf8ToWide(result.why));
      return 0;
    case corvane::desktop::PortalAnswer::Unavailable:
      break;
  }
  DebugOutput(L"file dialog: " + corvane::os::Utf8ToWide(result.why) + L"; the program's own dialog opens");
  return corvane::ui::FallbackFileDialog::Run(save, filters, owner, path) ? 1 : 0;
}

}  // namespace

int ShowOpenFileDialog(const wchar_t* filter, HWND owner, std::wstring& path) {
  return ShowFileDialog(false, filter, owner, path);
}

int ShowSaveFileDialog(const wchar_t* filter, HWND owner, std::wstring& path) {
  return ShowFileDialog(true, filter, owner, path);
}

// An empty answer brings the real dialogs back. A call that has already taken its copy still uses
// the old one.
void SetFileDialogAnswerForTesting(FileDialogAnswer answer) {
  std::lock_guard lock(s_answerMutex);
  s_answer = std::move(answer);
}
