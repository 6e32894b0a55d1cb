#pragma once
// The plain message box as a toolkit window (its text, an OK button, a caption to drag it),
// run modal over the thread's active window, so the thread's other windows keep painting and
// its timers and sent messages keep running while it is up. UI thread of the window host.

#include "platform/ui/WindowImplBase.h"

#include <string>

namespace corvane::ui {

class MessageBoxWnd : public WindowImplBase {
public:
  explicit MessageBoxWnd(std::wstring text);

  // Shows text over owner (null for none) until the user closes the box. IDOK, or 0 when no
  // window could be made for it.
  static int Run(HWND owner, const std::wstring& text);

  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM key) override;

protected:
  CDuiString GetSkinFile() override;
  LPCTSTR GetWindowClassName() const override { return L"CorvaneMessageBox"; }

private:
  std::wstring m_text;
};

}  // namespace corvane::ui
