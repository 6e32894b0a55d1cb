#pragma once
// The framework's plain message box: one text and an OK button. On the window host's thread it
// is a toolkit window in a modal loop over the active window; on other threads with a display
// it is SDL's box; without a display the text goes to the debugger output. Every text shown is kept
// (bounded) so tests can read it, and tests can answer the box instead of a user. Any thread.

#include "platform/ui/UIDefs.h"

#include <cstddef>
#include <string>
#include <vector>

inline constexpr UINT MB_OK = 0x00000000;

// Shows text and returns the button pressed (IDOK for an OK box).
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);

namespace corvane::ui {

class MessageBoxSeam {
public:
  static constexpr std::size_t kMaxTexts = 256;
  // While answering, no box is shown and every call returns answer at once.
  static void Answer(int answer);
  static void StopAnswering();
  // Texts shown so far, oldest first (the newest kMaxTexts).
  static std::vector<std::wstring> ShownTexts();
  static void Clear();
};

}  // namespace corvane::ui
