#include "shell/CMainWnd.h"

#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/SkinFiles.h"
#include "shell/CAboutWnd.h"
#include "shell/CMsgWnd.h"
#include "shell/CSkinFrame.h"
#include "shell/DeviceTables.h"

int CMainWnd::Receive(SkinChangedParam param) {
  CControlUI* root = m_PaintManager.FindControl(L"root");
  if (root == nullptr) return 1;
  if (param.bColor) {
    root->SetBkColor(param.bkcolor);
    root->SetBkImage(L"");
    return 1;
  }
  const std::wstring& image = param.bgimage;
  if (!image.empty() && image.front() == L'/') {
    // The user's own file: its path is the picture, whatever characters it holds.
    root->SetBkColor(0);
    root->SetBkImageFile(image.c_str());
  } else if (image.empty() || corvane::ui::ResolveSkinPath(image).IsOk()) {
    root->SetBkColor(0);
    root->SetBkImage(image.c_str());
  }
  return 1;
}

void CMainWnd::OpenSkinFrame() { ShowSkinFrame(); }

void CMainWnd::ShowSkinFrame() {
  if (!CSkinFrame::CloseOpenFrame()) return;
  auto* frame = new CSkinFrame(GetHWND(), m_skinBtn);
  // One whose window could not be made is freed now.
  if (frame->GetHWND() == nullptr) (void)CSkinFrame::CloseOpenFrame();
}

void CMainWnd::ShowAboutWnd() {
  if (m_aboutWnd != nullptr) return;
  CAboutWnd about;
  if (about.Create(GetHWND(), L"  ", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 572) == nullptr) return;
  // At the main window's DPI, so its texts fit.
  about.GetPaintManager().SetDPI(m_dpi);
  FitWindowToSkin(about);
  about.SetVersionText(FirmwareCatalogTable[FirmwareCatalogTableCount - 1].version);
  m_aboutWnd = about.GetHWND();
  about.CenterWindow();
  (void)about.ShowModal();
  m_aboutWnd = nullptr;
}
