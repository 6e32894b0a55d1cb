#pragma once
// The about box on "AboutWnd.xml": the software version under a translated caption. Its creator
// owns the object and runs it modally. UI thread.

#include "platform/ui/WindowImplBase.h"

#include <string>

class CAboutWnd : public WindowImplBase {
public:
  CAboutWnd() = default;
  ~CAboutWnd() override;

  LPCTSTR GetWindowClassName() const override { return L"AboutWnd"; }
  void OnFinalMessage(HWND) override;
  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;
  void Notify(TNotifyUI& msg) override;
  DUI_DECLARE_MESSAGE_MAP()
  void HandleSelectNotify(TNotifyUI& msg);

  // "software_ver_label" shows the translation of "software_rev_text" directly followed by the
  // version; the line is composed again when the language changes.
  void SetVersionText(const std::wstring& version);
  LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

protected:
  CDuiString GetSkinFile() override { return L"AboutWnd.xml"; }
  LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

private:
  void ComposeVersionLine();

  std::wstring m_version;
  bool m_versionSet = false;
  CControlUI* m_closeBtn = nullptr;
  CControlUI* m_maxBtn = nullptr;
  CControlUI* m_restoreBtn = nullptr;
  CControlUI* m_minBtn = nullptr;
  CControlUI* m_menuBtn = nullptr;
};
