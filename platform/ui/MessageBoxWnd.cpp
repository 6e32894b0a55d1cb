/*
 * Shows one text with an OK button in a modal window whose layout is the markup held here. Run
 * builds the box on its own stack, creates and centres it, and then stays in the modal loop until
 * the box closes. The OK button, Enter and Escape all end in Close(IDOK).
 */
#include "platform/ui/MessageBoxWnd.h"

#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CControlUI.h"

namespace corvane::ui {

namespace {

// The program's dark look, with its accent on the button.
constexpr wchar_t kSkin[] =
    L"<Window size=\"360,160\" caption=\"0,0,0,40\">"
    L"<Font id=\"0\" name=\"Sans\" size=\"15\" default=\"true\"/>"
    L"<Font id=\"1\" name=\"Sans\" size=\"18\" bold=\"true\"/>"
    L"<VerticalLayout bkcolor=\"#FF22272E\" bordercolor=\"#FF3A424D\" bordersize=\"1\">"
    L"<HorizontalLayout height=\"40\" inset=\"16,4,16,4\">"
    L"<Label text=\"Corvane\" textcolor=\"#FFE6EAF0\" font=\"1\"/>"
    L"</HorizontalLayout>"
    L"<Label name=\"text\" wordbreak=\"true\" textcolor=\"#FFE6EAF0\" textpadding=\"16,8,16,8\"/>"
    L"<HorizontalLayout height=\"52\" inset=\"16,12,16,12\">"
    L"<Control/>"
    L"<Button name=\"ok\" text=\"OK\" align=\"center\" width=\"88\" height=\"28\" bkcolor=\"#FF3DA5F4\" "
    L"hotbkcolor=\"#FF5CB6F7\" textcolor=\"#FF1B1F24\"/>"
    L"</HorizontalLayout>"
    L"</VerticalLayout>"
    L"</Window>";

}  // namespace

MessageBoxWnd::MessageBoxWnd(std::wstring text) : m_text(std::move(text)) {}

int MessageBoxWnd::Run(HWND owner, const std::wstring& text) {
  MessageBoxWnd box(text);
  // Nothing has been shown when creation fails, so 0 tells the caller that the user didn't see the
  // text.
  if (!box.Create(owner, L"Corvane", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW, 0, 0, 0, 0)) return 0;
  box.CenterWindow();
  // Copied before the loop, so the check afterwards doesn't depend on what the box object holds by
  // then.
  const HWND hwnd = box.GetHWND();
  (void)box.ShowModal();
  // A quit ends the loop with the box still up; it must not outlive this frame.
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  return IDOK;
}

void MessageBoxWnd::InitWindow() {
  if (CControlUI* label = m_PaintManager.FindControl(L"text")) label->SetText(m_text.c_str());
}

void MessageBoxWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender && msg.pSender->GetName() == L"ok") Close(IDOK);
  else WindowImplBase::OnClick(msg);
}

LRESULT MessageBoxWnd::ResponseDefaultKeyEvent(WPARAM key) {
  // Other keys do nothing, yet TRUE is returned for them as well.
  if (key == VK_RETURN || key == VK_ESCAPE) Close(IDOK);
  return TRUE;
}

// Hands back the markup itself, not a file name.
CDuiString MessageBoxWnd::GetSkinFile() { return kSkin; }

}  // namespace corvane::ui
