#pragma once
// The program's modal message box on the "XML_MSG" skin: a title, a message and a confirm
// button, with or without a cancel button. It deletes itself once its window is gone. UI thread.

#include "platform/ui/WindowImplBase.h"

#include <string>

class CMsgWnd : public WindowImplBase {
public:
  static constexpr int kDefaultDpi = 96;

  CMsgWnd() = default;
  ~CMsgWnd() override;

  LPCTSTR GetWindowClassName() const override { return L"MsgWnd"; }
  void OnFinalMessage(HWND hwnd) override;
  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;
  void Notify(TNotifyUI& msg) override;
  DUI_DECLARE_MESSAGE_MAP()

  // An empty text keeps what the skin shows.
  void SetTitle(const std::wstring& title);
  // With isTextId the text is a language text id, translated by the toolkit.
  void SetMessage(const std::wstring& text, bool isTextId);
  // Unsupported values are taken as 96; the value reaches every window of the toolkit.
  void SetDPI(int dpi);
  // 0: confirm only; 1: confirm and cancel; others change nothing.
  void SetButtons(int mode);
  int Dpi() const { return m_dpi; }

  // Set when the object deletes itself, so a creator whose Create failed knows whether the
  // object is still its to free.
  void SetGoneFlag(bool* gone) { m_gone = gone; }

protected:
  CDuiString GetSkinFile() override { return L"XML_MSG"; }
  LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

private:
  CControlUI* m_closeBtn = nullptr;
  int m_dpi = kDefaultDpi;
  bool* m_gone = nullptr;
};

// Whether dpi is one the windows can take (48 to 192 in steps of 24).
bool IsSupportedWindowDpi(int dpi);

// Sizes the window to its skin's size at the manager's DPI.
void FitWindowToSkin(WindowImplBase& window);

// Applies WM_DPICHANGED to a window: the new DPI, its resources, the suggested rectangle and a
// new layout.
void ApplyDpiChanged(WindowImplBase& window, CPaintManagerUI& manager, WPARAM wParam, LPARAM lParam);

// Runs a message box over parent; 1 when the user confirmed, else 0 (also when the box could
// not be made). buttons: 0 confirm only, 1 confirm and cancel.
int ShowMessageBox(HWND parent, const std::wstring& title, const std::wstring& text, int dpi, bool textIsId,
                   int buttons);
