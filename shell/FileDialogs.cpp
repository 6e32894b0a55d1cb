#include "shell/FileDialogs.h"

#include <utility>

namespace {

FileDialogAnswer& TestAnswer() {
  static FileDialogAnswer answer;
  return answer;
}

// FIXME: the desktop's file chooser replaces this; until then only a test answer chooses a file.
int Ask(bool save, const wchar_t* filter, HWND owner, std::wstring& path) {
  if (!TestAnswer()) return 0;
  return TestAnswer()(save, filter, owner, path);
}

}  // namespace

int ShowOpenFileDialog(const wchar_t* filter, HWND owner, std::wstring& path) { return Ask(false, filter, owner, path); }

int ShowSaveFileDialog(const wchar_t* filter, HWND owner, std::wstring& path) { return Ask(true, filter, owner, path); }

void SetFileDialogAnswerForTesting(FileDialogAnswer answer) { TestAnswer() = std::move(answer); }
