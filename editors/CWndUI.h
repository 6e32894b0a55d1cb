#pragma once
// Keeps a native window over the control's rectangle, shown while the control is. UI thread.

#include "platform/ui/CControlUI.h"

class CWndUI : public CControlUI {
public:
  static CControlUI* CreateControl();
  LPCTSTR GetClass() const override;  // "Wnd"
  LPVOID GetInterface(LPCTSTR name) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;

  void Attach(HWND window);
  HWND Detach();
  HWND GetHWND() const { return m_window; }
  void SyncWindow();

private:
  HWND m_window = nullptr;
};
