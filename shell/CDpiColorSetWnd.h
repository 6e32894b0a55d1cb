#pragma once
// The modal dialog in which the user picks the colour of a mouse DPI stage from sixteen boxes;
// box n stands for the stage colour n. The creator reads the choice after the modal run. UI
// thread.

#include "platform/ui/WindowImplBase.h"

#include <cstdint>

class CDpiColorSetWnd : public WindowImplBase {
public:
  static constexpr int kDefaultDpi = 96;
  static constexpr std::uint32_t kDefaultColor = 0xFFFF0000u;
  static constexpr int kBoxCount = 16;

  CDpiColorSetWnd() = default;
  ~CDpiColorSetWnd() override;

  LPCTSTR GetWindowClassName() const override { return L"DpiColorSetWnd"; }
  void OnFinalMessage(HWND) override;
  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;
  void Notify(TNotifyUI& msg) override;
  DUI_DECLARE_MESSAGE_MAP()

  void HandleSelectChanged(TNotifyUI& msg);
  void HandleSelectNotify(TNotifyUI& msg);
  void HandleValueChanged(TNotifyUI& msg);
  void HandleMoveValueChanged(TNotifyUI& msg);
  void HandleSetFocus(TNotifyUI& msg);
  void HandleKillFocus(TNotifyUI& msg);
  void HandleWindowInit(TNotifyUI& msg);

  // Unsupported values are taken as 96; the same value again changes nothing.
  void SetDPI(int dpi);
  int Dpi() const { return m_dpi; }
  // The number of the last box selected (0 when none was).
  int GetSelectedStage() const { return m_selectedIndex; }
  // That box's colour (0xFFFF0000 when none was).
  std::uint32_t GetSelectedColor() const { return m_selectedColor; }

  // The Return/Escape filter of the secondary windows: a key-down of either key goes to the
  // window's default key response, whose result is returned; everything else gives 0.
  LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  static LRESULT FilterDefaultKeys(WindowImplBase& window, UINT msg, WPARAM wParam);

protected:
  CDuiString GetSkinFile() override { return L"DpiColorSetWnd.xml"; }
  LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

private:
  int m_dpi = kDefaultDpi;
  int m_selectedIndex = 0;
  std::uint32_t m_selectedColor = kDefaultColor;
  CControlUI* m_closeBtn = nullptr;
  CControlUI* m_maxBtn = nullptr;
  CControlUI* m_restoreBtn = nullptr;
  CControlUI* m_minBtn = nullptr;
  CControlUI* m_menuBtn = nullptr;
  CControlUI* m_laterBtn = nullptr;
};

// Width and height of the window's rectangle; both 0 for a window that does not exist.
void GetWindowSize(HWND hwnd, int& width, int& height);

// The secondary windows' system commands: SC_CLOSE closes only the window (code 0); any other
// command takes the default handling, after which "maxbtn" and "restorebtn" follow the
// maximised state.
LRESULT HandleSecondarySysCommand(WindowImplBase& window, CControlUI* maxBtn, CControlUI* restoreBtn, UINT msg,
                                  WPARAM wParam, LPARAM lParam, BOOL& handled);
