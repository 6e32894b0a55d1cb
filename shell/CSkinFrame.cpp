/*
 * Shows a topmost popup below an anchor control, where the user picks a background picture or
 * colour. Creating the window builds skin.xml and places it; clicks then come through Notify to
 * OnClick, which broadcasts the choice and, for the ready pictures and the reset, also saves it to
 * main.ini. The object is registered in s_openFrame and deletes itself when its window ends, so it
 * must be made with new. While the file dialog is open, m_dialogOpen holds back closing, because
 * the click handler is still running on this object.
 */
#include "shell/CSkinFrame.h"

#include "device/DebugOutput.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PrivateProfile.h"
#include "platform/os/TextConvert.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CControlUI.h"
#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/CTabLayoutUI.h"
#include "platform/ui/render/PngLoader.h"
#include "shell/CMainWnd.h"
#include "shell/FileDialogs.h"
#include "shell/SkinChangedObserver.h"

#include <cstdio>

namespace {

CSkinFrame* s_openFrame = nullptr;

// Pairs of label and pattern, each ended by a null. The literal's own terminator supplies the
// second null that ends the list.
constexpr wchar_t kPictureFilter[] = L"(*.png)\0*.png\0(*.*)\0*.*\0";
constexpr wchar_t kDefaultExtension[] = L"png";

// Creates the folder and any missing folder above it.
void EnsureFolder(const std::wstring& folder) {
  std::wstring path = folder;
  while (!path.empty() && path.back() == L'/') path.pop_back();
  if (path.empty() || PathFileExistsW(path.c_str())) return;
  const std::size_t slash = path.rfind(L'/');
  // Works from the top down: if only /home exists, /home/u/app first makes /home/u and then app.
  // The test for slash > 0 ends the recursion at the root.
  if (slash != std::wstring::npos && slash > 0) EnsureFolder(path.substr(0, slash));
  CreateDirectoryW(path.c_str(), nullptr);
}

}  // namespace

CSkinFrame::CSkinFrame(HWND parent, CControlUI* anchor) : m_parent(parent), m_anchor(anchor) {
  // Read before Create, because WM_CREATE runs OnCreate inside that call and applies this DPI.
  if (anchor != nullptr && anchor->GetManager() != nullptr) m_anchorDpi = anchor->GetManager()->GetDPIObj()->GetDPI();
  s_openFrame = this;
  const HWND created =
      Create(nullptr, L"skinframe", WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
  m_constructing = false;
  if (created == nullptr) {
    // Left registered without a window: CloseOpenFrame frees it.
    DebugOutput(L"skin chooser: its window could not be made");
    return;
  }
  // Holding the focus from the start, a press anywhere else takes it and closes the popup.
  SetFocus(GetHWND());
}

CSkinFrame::~CSkinFrame() {
  // Cleared only if it still points here, so a frame registered later is not forgotten.
  if (s_openFrame == this) s_openFrame = nullptr;
}

CSkinFrame* CSkinFrame::OpenFrame() { return s_openFrame; }

// Returns false only while the file dialog holds the popup open; having no popup counts as closed.
bool CSkinFrame::CloseOpenFrame() {
  CSkinFrame* frame = s_openFrame;
  if (frame == nullptr) return true;
  if (frame->m_dialogOpen) return false;
  if (frame->GetHWND() != nullptr && IsWindow(frame->GetHWND())) {
    // Destroying the window leads to OnFinalMessage, which deletes the frame, so it must not be
    // touched afterwards.
    DestroyWindow(frame->GetHWND());
  } else {
    delete frame;
  }
  return true;
}

std::wstring CSkinFrame::SettingsFile() {
  const std::wstring folder = CMainWnd::GetUserDataPath();
  return folder.empty() ? std::wstring() : folder + L"main.ini";
}

void CSkinFrame::OnFinalMessage(HWND hwnd) {
  m_pm.RemoveNotifier(this);
  m_pm.RemoveAllTimers();
  CWindowWnd::OnFinalMessage(hwnd);
  // A window that died inside the constructor's Create leaves the object to CloseOpenFrame.
  if (m_constructing) return;
  delete this;
}

LRESULT CSkinFrame::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      return OnCreate();
    case WM_CLOSE:
      // Never from under the file dialog: the click that opened it is still being handled.
      if (m_dialogOpen) {
        // Remembered here and carried out by ChooseOwnPicture once the dialog has returned.
        m_closeAfterDialog = true;
        return 0;
      }
      break;
    case WM_KILLFOCUS:
      if (!m_dialogOpen) Close(0);
      return 0;
    case WM_ACTIVATE:
      // The program lost the focus to another.
      if (LOWORD(wParam) == WA_INACTIVE && !m_dialogOpen) Close(0);
      break;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
      // Zero for WM_NCCALCSIZE gives the whole window to the client area, and an unhandled-free
      // WM_NCPAINT draws no frame.
      return 0;
    case WM_NCACTIVATE:
      // TRUE on deactivation lets the change go ahead without the default redraw of a title bar.
      if (!IsIconic(GetHWND())) return wParam == 0 ? TRUE : FALSE;
      break;
    default:
      break;
  }
  LRESULT result = 0;
  if (m_pm.MessageHandler(msg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

LRESULT CSkinFrame::OnCreate() {
  SetIcon(kIconId);
  const LONG style = GetWindowLongW(GetHWND(), GWL_STYLE);
  SetWindowLongW(GetHWND(), GWL_STYLE,
                 static_cast<LONG>((static_cast<DWORD>(style) & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
  m_pm.Init(GetHWND());
  m_pm.SetDPI(m_anchorDpi);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(L"skin.xml", nullptr, nullptr, &m_pm);
  if (root == nullptr) {
    DebugOutput(L"skin chooser: skin.xml could not be built");
    // Returning -1 from WM_CREATE makes the creation fail, so the constructor sees a null window.
    return -1;
  }
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  PlaceUnderAnchor();
  return 0;
}

void CSkinFrame::PlaceUnderAnchor() {
  const SIZE size = m_pm.GetInitSize();
  if (size.cx > 0 && size.cy > 0) {
    SetWindowPos(GetHWND(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (m_anchor == nullptr) return;
  const RECT& rc = m_anchor->GetPos();
  // Lines up the right edges: an anchor ending at x 500 and y 40 with a popup 300 wide gives the
  // corner 200, 40 in the parent's client area, which is then turned into screen coordinates.
  POINT corner{rc.right - size.cx, rc.bottom};
  ClientToScreen(m_parent, &corner);
  SetWindowPos(GetHWND(), nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSkinFrame::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK) OnClick(msg);
}

void CSkinFrame::OnClick(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (sender == nullptr) return;
  const CDuiString name = sender->GetName();
  if (name.CompareNoCase(L"skin_image_btn") == 0) {
    const std::wstring image = sender->GetUserData().Str();
    BroadcastSkinChanged(GetSkinChangedObserver(), SkinChangedParam{false, 0, image});
    WriteSkinImage(1, image);
  } else if (name.CompareNoCase(L"skin_color_btn") == 0) {
    BroadcastSkinChanged(GetSkinChangedObserver(), SkinChangedParam{true, sender->GetBkColor(), L""});
  } else if (name.CompareNoCase(L"skin_color") == 0 || name.CompareNoCase(L"skin_image") == 0) {
    auto* tabs = static_cast<CTabLayoutUI*>(m_pm.FindControl(L"skin_tab") != nullptr
                                                ? m_pm.FindControl(L"skin_tab")->GetInterface(L"TabLayout")
                                                : nullptr);
    // Page 1 holds the colours and page 0 the pictures.
    if (tabs != nullptr) tabs->SelectItem(name.CompareNoCase(L"skin_color") == 0 ? 1 : 0);
  } else if (name.CompareNoCase(L"skin_reset") == 0) {
    BroadcastSkinChanged(GetSkinChangedObserver(), SkinChangedParam{false, 0, kDefaultImage});
    WriteSkinImage(0, kDefaultImage);
  } else if (name.CompareNoCase(L"skin_Custom") == 0) {
    ChooseOwnPicture();
  }
}

void CSkinFrame::ChooseOwnPicture() {
  std::wstring path = std::wstring(L"*.") + kDefaultExtension;
  // Opening the dialog takes the focus from the popup. Without this flag WM_KILLFOCUS would close
  // it, and the object could be deleted while this method still runs.
  m_dialogOpen = true;
  const int chosen = ShowOpenFileDialog(kPictureFilter, nullptr, path);
  m_dialogOpen = false;
  if (m_closeAfterDialog) {
    // Closing may end in the deletion of this object, so the method returns without using a member
    // again.
    Close(0);
    return;
  }
  // The dialog had the focus; the popup takes it back so a press elsewhere still closes it.
  if (IsWindow(GetHWND())) SetFocus(GetHWND());
  if (chosen != 1 || path.empty()) return;
  // What the toolkit could not draw is not offered: the background stays as it is.
  if (!corvane::render::PngLoader::LoadFile(corvane::os::WideToUtf8(path)).IsOk()) {
    DebugOutput(L"skin chooser: the chosen file is no picture that can be shown");
    return;
  }
  BroadcastSkinChanged(GetSkinChangedObserver(), SkinChangedParam{false, 0, path});
}

void CSkinFrame::WriteSkinImage(int flags, const std::wstring& image) {
  const std::wstring file = SettingsFile();
  if (file.empty()) return;  // no data folder: nothing is saved
  const std::size_t slash = file.rfind(L'/');
  // The folder is made first, so that main.ini has a place to be created in.
  if (slash != std::wstring::npos) EnsureFolder(file.substr(0, slash));
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", flags);
  WritePrivateProfileStringW(L"SKINIMAGE", L"FLAGS", text, file.c_str());
  WritePrivateProfileStringW(L"SKINIMAGE", L"IMAGE", image.c_str(), file.c_str());
}
