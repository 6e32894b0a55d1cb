#pragma once
// The skin chooser: a popup under the title bar's skin button offering colours, the skin's
// pictures, a picture file of the user's own and the default picture. Each choice is broadcast
// as a skin change; pictures of the skin and the reset are also recorded in "main.ini". It
// holds the focus from its opening and closes when it loses it; it deletes itself once its
// window is gone. UI thread.

#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/UIEvents.h"

#include <string>

class CSkinFrame : public CWindowWnd, public INotifyUI {
public:
  static constexpr UINT kIconId = 128;
  static constexpr const wchar_t* kDefaultImage = L"common/background.png";

  // Creates and shows the popup, its right edge under anchor's right edge.
  CSkinFrame(HWND parent, CControlUI* anchor);
  ~CSkinFrame() override;

  void Notify(TNotifyUI& msg) override;
  CPaintManagerUI& GetPaintManager() { return m_pm; }

  // The popup now open, or null.
  static CSkinFrame* OpenFrame();
  // Closes the open popup now; false when it cannot close yet (its file dialog is running).
  static bool CloseOpenFrame();

  // "main.ini" of the per-user folder.
  static std::wstring SettingsFile();

protected:
  LPCTSTR GetWindowClassName() const override { return L"UISkinFrame"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hwnd) override;

private:
  LRESULT OnCreate();
  void PlaceUnderAnchor();
  void OnClick(TNotifyUI& msg);
  void ChooseOwnPicture();
  static void WriteSkinImage(int flags, const std::wstring& image);

  CPaintManagerUI m_pm;
  HWND m_parent = nullptr;
  CControlUI* m_anchor = nullptr;
  int m_anchorDpi = 96;
  bool m_constructing = true;
  bool m_dialogOpen = false;
  bool m_closeAfterDialog = false;
};
