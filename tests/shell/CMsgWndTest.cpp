// The message box on the real skin: which button ends it with which result, its texts, its DPI
// and a box whose window cannot be made.

#include "shell/CMsgWnd.h"
#include "tests/shell/SmallWindowFixture.h"

#include "platform/os/DebugOutputSink.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CResourceManager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using shelltest::SmallWindowTest;

// Adds nothing to the shared fixture; it only gives these tests a suite of their own, apart from
// BrokenSkinMsgWndTest, which prepares a different program folder.
class CMsgWndTest : public SmallWindowTest {};

// The script has to be armed before ShowMessageBox, because that call returns only when the box
// has ended. A result of 1 means confirmed; closing, cancelling and Alt+F4 all give 0.
TEST_F(CMsgWndTest, EachWayOfEndingTheBoxGivesItsResult) {
  struct Case {
    const char* name;
    int buttons;
    std::function<void(WindowImplBase&)> act;
    int expected;
  };
  // Builds the action now and runs it later, inside the modal box. The name is captured by value
  // because the outer call has long returned by then.
  auto click = [this](const wchar_t* name) {
    return [this, name](WindowImplBase& box) { EXPECT_TRUE(Click(box, name)) << "cannot click it"; };
  };
  const Case cases[] = {
      {"close button, confirm only", 0, click(L"closebtn"), 0},
      {"confirm, confirm only", 0, click(L"confirm_btn"), 1},
      {"confirm, with cancel", 1, click(L"confirm_btn"), 1},
      {"cancel", 1, click(L"cancel_btn"), 0},
      {"Alt+F4", 1, [](WindowImplBase& box) { PressAltF4(box.GetHWND()); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool cancelShown = false;
    OnNextModal([&](WindowImplBase& box) {
      // Looked up before the act: once the box has ended, its controls are gone and visibility can
      // no longer be asked.
      CControlUI* cancel = box.GetPaintManager().FindControl(L"cancel_btn");
      cancelShown = cancel != nullptr && cancel->IsVisible();
      c.act(box);
    });
    EXPECT_EQ(c.expected, ShowMessageBox(Hwnd(), L"", L"message_text_2", 96, true, c.buttons));
    EXPECT_EQ(c.buttons == 1, cancelShown);
    EXPECT_EQ(nullptr, ManagerOf(L"MsgWnd")) << "the box is gone once it returned";
  }
  // The program runs on: its main window is still there and shown.
  EXPECT_TRUE(IsWindow(Hwnd()));
  EXPECT_FALSE(RunUntilIdle().has_value()) << "ending a message box must not end the program";
}

// The same string "message_text_2" goes in twice: with isId true it is looked up in the language
// file, with isId false it is shown literally. An empty title falls back to the text of
// message_title_text.
TEST_F(CMsgWndTest, TextsAreTranslatedOrShownAsGivenAndAnEmptyTitleKeepsTheSkins) {
  CResourceManager* texts = CResourceManager::GetInstance();
  struct Case {
    const char* name;
    std::wstring title;
    std::wstring text;
    bool isId;
    std::wstring shownTitle;
    std::wstring shownText;
  };
  const Case cases[] = {
      {"text id", L"", L"message_text_2", true, texts->GetText(L"message_title_text"), texts->GetText(L"message_text_2")},
      {"plain text", L"Attention", L"message_text_2", false, L"Attention", L"message_text_2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this guard a missing id would make the expectation empty, and an empty box would
    // then pass.
    ASSERT_NE(c.shownText, std::wstring(L"")) << "the language file lacks the id";
    // Copied out of the controls while the box lives and compared after it has returned.
    std::wstring title, text;
    OnNextModal([&](WindowImplBase& box) {
      title = box.GetPaintManager().FindControl(L"MessageTitle")->GetText().Str();
      text = box.GetPaintManager().FindControl(L"MessageText")->GetText().Str();
      box.Close(0);
    });
    EXPECT_EQ(0, ShowMessageBox(Hwnd(), c.title, c.text, 96, c.isId, 0));
    EXPECT_EQ(c.shownTitle, title);
    EXPECT_EQ(c.shownText, text);
  }
}

// A box whose skin spells the confirm button in capitals.
class InlineSkinMsgWnd : public CMsgWnd {
protected:
  // Gives the skin as markup text instead of a file name, so the test needs no skin file of its
  // own.
  CDuiString GetSkinFile() override {
    return L"<Window size=\"200,100\"><VerticalLayout><Button name=\"closebtn\" height=\"20\"/>"
           L"<Button name=\"CONFIRM_BTN\" height=\"20\"/></VerticalLayout></Window>";
  }
};

// The result 1 is the one the lower-case confirm_btn gives, so the button was recognised although
// the skin writes CONFIRM_BTN.
TEST_F(CMsgWndTest, ButtonNamesMatchWhateverTheirCase) {
  auto* box = new InlineSkinMsgWnd();
  ASSERT_NE(nullptr, box->Create(Hwnd(), L"msgwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW));
  box->SetButtons(1);  // no cancel button in this skin: skipped
  OnNextModal([&](WindowImplBase& shown) { Click(shown, L"CONFIRM_BTN"); });
  EXPECT_EQ(1u, box->ShowModal());
}

// An unsupported value falls back to 96 and writes an error line: 100 and 0 both become 96, while
// 144 and 192 are kept. The repeated 144 shows that setting the current value again is no error.
TEST_F(CMsgWndTest, SetDpiTakesOnlySupportedValues) {
  // On the heap because destroying its window deletes it; an object on the stack would be
  // destroyed a second time.
  auto* box = new CMsgWnd();
  ASSERT_NE(nullptr, box->Create(Hwnd(), L"msgwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW));
  struct Case {
    int dpi;
    int taken;
    bool errorLine;
  };
  const Case cases[] = {{100, 96, true}, {144, 144, false}, {144, 144, false}, {0, 96, true}, {192, 192, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    // The sink keeps earlier lines, so the error from 100 would otherwise still be found in the
    // case of 144.
    corvane::os::DebugOutputSink::Clear();
    box->SetDPI(c.dpi);
    EXPECT_EQ(c.taken, box->Dpi());
    EXPECT_EQ(c.taken, box->GetPaintManager().GetDPIObj()->GetDPI());
    // Every window of the toolkit follows.
    EXPECT_EQ(c.taken, m_window->GetPaintManager().GetDPIObj()->GetDPI());
    EXPECT_EQ(c.errorLine, corvane::os::DebugOutputSink::Contains(L"MSG_WND DPI SET ERROR"));
  }
  // The table left the DPI at 192, so 144 is a real change. WM_DPICHANGED carries the DPI in both
  // halves of wParam and the rectangle to take in lParam.
  RECT suggested{10, 20, 10 + 540, 20 + 270};
  SendMessageW(box->GetHWND(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(144, box->GetPaintManager().GetDPIObj()->GetDPI());
  RECT now{};
  GetWindowRect(box->GetHWND(), &now);
  EXPECT_EQ(suggested.left, now.left);
  EXPECT_EQ(suggested.right, now.right);
  EXPECT_EQ(suggested.bottom, now.bottom);
  DestroyWindow(box->GetHWND());  // deletes the box
}

// The result is the 0 that cancel also gives, so a caller that acts on 1 does nothing when the box
// never appeared.
TEST_F(CMsgWndTest, ABoxWhoseWindowCannotBeMadeFreesItselfAndConfirmsNothing) {
  // An owner that does not exist: the window is refused before it is made.
  EXPECT_EQ(0, ShowMessageBox(reinterpret_cast<HWND>(std::uintptr_t{0x7FFF0}), L"", L"message_text_2", 96, true, 1));
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"message box: its window could not be made"));
}

// A skin that does not build: the window dies inside its own creation.
class BrokenSkinMsgWndTest : public SmallWindowTest {
protected:
  // Only the message box's own skin is cut short, so the main window that owns the box still
  // builds.
  void PrepareProgramFolder() override { shelltest::ReplaceFile(m_folder / "skin" / "XML" / "msgwnd.xml", "<Window"); }
};

// Unlike a bad owner, this fails while the window is being created, so the test also checks that
// no MsgWnd manager is left behind.
TEST_F(BrokenSkinMsgWndTest, ABoxWhoseSkinDoesNotBuildConfirmsNothing) {
  EXPECT_EQ(0, ShowMessageBox(Hwnd(), L"", L"message_text_2", 96, true, 1));
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"message box: its window could not be made"));
  EXPECT_EQ(nullptr, ManagerOf(L"MsgWnd"));
}

}  // namespace
