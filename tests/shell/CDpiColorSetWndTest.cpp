// The DPI stage colour dialog on the real skin: its boxes, the choice its creator reads, its
// DPI, its closing, and the Return/Escape filter it shares with the other secondary windows.

#include "shell/CDpiColorSetWnd.h"
#include "tests/shell/SmallWindowFixture.h"

#include "device/DpiStageColors.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/COptionUI.h"

#include <gtest/gtest.h>

#include "platform/os/TextConvert.h"

#include <string>
#include <vector>

namespace {

using shelltest::SmallWindowTest;

// The dialogs here are local objects that outlive their windows, so a choice can still be read
// after the modal run has ended.
class CDpiColorSetWndTest : public SmallWindowTest {
protected:
  // Runs the dialog as the main window's colour handler does; script acts inside the run.
  UINT RunDialog(CDpiColorSetWnd& dialog, std::function<void(WindowImplBase&)> script) {
    // 99 lies outside the results 0 and 1 that the tests expect, so a failed creation cannot be
    // mistaken for an ending. It returns before the script is registered, and no script is left
    // waiting for some later dialog.
    if (dialog.Create(Hwnd(), L"DpiColorSetWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW) == nullptr) return 99;
    OnNextModal(std::move(script));
    return dialog.ShowModal();
  }
  static std::wstring Box(int n) { return L"DPI_color_check_" + std::to_wstring(n); }
};

TEST_F(CDpiColorSetWndTest, BoxNShowsStageColourN) {
  CDpiColorSetWnd dialog;
  RunDialog(dialog, [](WindowImplBase& shown) {
    // The number in a box's name is the index into the colour table, counted from 0. Box 16 must
    // not exist, which fixes the last one at 15.
    for (int n = 0; n < kDpiStageColorCount; ++n) {
      SCOPED_TRACE(n);
      CControlUI* box = shown.GetPaintManager().FindControl(Box(n).c_str());
      ASSERT_NE(nullptr, box);
      EXPECT_EQ(DpiStageColorArgb(static_cast<std::size_t>(n)), box->GetBkColor());
      // GetInterface gives an untyped pointer, or null for a control that is no option, so the
      // cast is checked before the group is read.
      auto* option = static_cast<COptionUI*>(box->GetInterface(L"Option"));
      ASSERT_NE(nullptr, option) << "a box is one option of a group";
      EXPECT_EQ(L"dpi_color", std::wstring(option->GetGroup().Str()));
    }
    EXPECT_EQ(nullptr, shown.GetPaintManager().FindControl(Box(16).c_str()));
    shown.Close(0);
  });
}

TEST_F(CDpiColorSetWndTest, TheChoiceIsTheLastBoxSelectedBeforeTheDialogEnds) {
  struct Case {
    const char* name;
    std::vector<int> boxes;
    const wchar_t* ending;
    UINT result;
    int stage;
    std::uint32_t colour;
  };
  // The result and the choice are independent. Cancelling after box 15 returns 0 but still leaves
  // stage 15 selected, so a caller has to look at the result before using the colour. With no box
  // clicked, the choice is stage 0, red.
  const Case cases[] = {
      {"confirm untouched", {}, L"confirm_btn", 1, 0, 0xFFFF0000u},
      {"7 then 3", {7, 3}, L"confirm_btn", 1, 3, DpiStageColorArgb(3)},
      {"15, cancelled", {15}, L"cancel_btn", 0, 15, DpiStageColorArgb(15)},
      {"close button", {2}, L"closebtn", 0, 2, DpiStageColorArgb(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDpiColorSetWnd dialog;
    // Starts at a value that is no stage, so a script that did not run would be noticed.
    int stageWhileOpen = -1;
    const UINT result = RunDialog(dialog, [&](WindowImplBase& shown) {
      for (int n : c.boxes) EXPECT_TRUE(Click(shown, Box(n).c_str()));
      // Selecting does not end the dialog.
      EXPECT_TRUE(IsWindow(shown.GetHWND()));
      // Read while the window is open and again after it has gone: with boxes 7 and 3 it is 3 both
      // times.
      stageWhileOpen = dialog.GetSelectedStage();
      EXPECT_TRUE(Click(shown, c.ending));
    });
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.stage, stageWhileOpen);
    EXPECT_EQ(c.stage, dialog.GetSelectedStage());
    EXPECT_EQ(c.colour, dialog.GetSelectedColor());
  }
}

TEST_F(CDpiColorSetWndTest, OnlyABoxOfTheSixteenChangesTheChoice) {
  CDpiColorSetWnd dialog;
  RunDialog(dialog, [&](WindowImplBase& shown) {
    CPaintManagerUI& manager = shown.GetPaintManager();
    CControlUI* box = manager.FindControl(Box(5).c_str());
    ASSERT_NE(nullptr, box);
    // Sets a known choice of 5 that the senders below must leave alone.
    Click(shown, Box(5).c_str());
    // Senders whose names split into the prefix and a number outside the table, or another prefix.
    for (const wchar_t* name : {L"DPI_color_check_16", L"DPI_color_check_-1", L"DPI_edit_3", L"nounderscore"}) {
      SCOPED_TRACE(corvane::os::WideToUtf8(name));
      COptionUI stray;
      stray.SetName(name);
      // A colour unlike that of stage 5, so the dialog would be caught if it took over the colour
      // but not the stage.
      stray.SetBkColor(0xFF123456u);
      TNotifyUI msg;
      msg.sType = DUI_MSGTYPE_SELECTCHANGED;
      msg.pSender = &stray;
      // The handler is called directly with a control that is not part of the dialog, so the
      // sender's name and colour are all it has to go by.
      dialog.HandleSelectChanged(msg);
      EXPECT_EQ(5, dialog.GetSelectedStage());
      EXPECT_EQ(DpiStageColorArgb(5), dialog.GetSelectedColor());
    }
    // The spelling of the prefix does not matter.
    COptionUI capitals;
    // A valid number with the prefix in other letter case is accepted and moves the choice from 5
    // to 9.
    capitals.SetName(L"dpi_COLOR_check_9");
    capitals.SetBkColor(DpiStageColorArgb(9));
    TNotifyUI msg;
    msg.sType = DUI_MSGTYPE_SELECTCHANGED;
    msg.pSender = &capitals;
    dialog.HandleSelectChanged(msg);
    EXPECT_EQ(9, dialog.GetSelectedStage());
    shown.Close(0);
  });
}

TEST_F(CDpiColorSetWndTest, AltF4ClosesOnlyTheDialog) {
  CDpiColorSetWnd dialog;
  // The script only presses the keys and does not call Close, so the run can end only through the
  // key press. The result is 0, as with cancelling.
  const UINT result = RunDialog(dialog, [](WindowImplBase& shown) { PressAltF4(shown.GetHWND()); });
  EXPECT_EQ(0u, result);
  EXPECT_FALSE(RunUntilIdle().has_value()) << "closing the dialog must not end the program";
  EXPECT_TRUE(IsWindow(Hwnd()));
}

TEST_F(CDpiColorSetWndTest, SetDpiTakesOnlySupportedValues) {
  CDpiColorSetWnd dialog;
  ASSERT_NE(nullptr, dialog.Create(Hwnd(), L"DpiColorSetWnd", WS_POPUP, WS_EX_TOOLWINDOW));
  struct Case {
    int dpi;
    int taken;
    bool errorLine;
  };
  // The rows build on each other, so their order matters. 100 is refused and leaves 96, 144 is
  // taken, 144 again is accepted without an error line, and -96 is refused while 96 is in force.
  const Case cases[] = {{100, 96, true}, {144, 144, false}, {144, 144, false}, {96, 96, false}, {-96, 96, true}};
  const int mainDpi = m_window->GetPaintManager().GetDPIObj()->GetDPI();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    // Cleared for each row; otherwise the error line of the first row would still be found in the
    // later ones.
    corvane::os::DebugOutputSink::Clear();
    dialog.SetDPI(c.dpi);
    EXPECT_EQ(c.taken, dialog.Dpi());
    // The dialog's own value and that of its paint manager must agree, also after a refusal.
    EXPECT_EQ(c.taken, dialog.GetPaintManager().GetDPIObj()->GetDPI());
    EXPECT_EQ(c.errorLine, corvane::os::DebugOutputSink::Contains(L"SET_WND DPI SET ERROR"));
  }
  // The main window keeps its own.
  EXPECT_EQ(mainDpi, m_window->GetPaintManager().GetDPIObj()->GetDPI());
  DestroyWindow(dialog.GetHWND());
}

TEST_F(CDpiColorSetWndTest, TheKeyFilterTakesOnlyReturnAndEscape) {
  CDpiColorSetWnd dialog;
  ASSERT_NE(nullptr, dialog.Create(Hwnd(), L"DpiColorSetWnd", WS_POPUP, WS_EX_TOOLWINDOW));
  struct Case {
    const char* name;
    UINT msg;
    WPARAM key;
    LRESULT expected;
  };
  // The expected values come from the dialog's own default response, so the test holds whatever
  // number that gives.
  const LRESULT escape = dialog.ResponseDefaultKeyEvent(VK_ESCAPE);
  // A response of 0 could not be told from a key that was passed over, and the escape row would
  // prove nothing.
  ASSERT_NE(0, escape) << "the default response to Escape should be seen";
  const Case cases[] = {
      {"space", WM_KEYDOWN, shelltest::kVkSpace, 0},
      {"escape", WM_KEYDOWN, VK_ESCAPE, escape},
      {"return", WM_KEYDOWN, VK_RETURN, dialog.ResponseDefaultKeyEvent(VK_RETURN)},
      {"escape released", WM_KEYUP, VK_ESCAPE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool handled = false;
    EXPECT_EQ(c.expected, dialog.MessageHandler(c.msg, c.key, 0, handled));
    // Stays false even for Return and Escape: the filter hands back its response as the result
    // without claiming the message.
    EXPECT_FALSE(handled);
  }
  // Created without a modal run, so it is destroyed by hand.
  DestroyWindow(dialog.GetHWND());
}

TEST(GetWindowSize, GivesTheWindowRectanglesSize) {
  struct Plain : CWindowWnd {
    LPCTSTR GetWindowClassName() const override { return L"GetWindowSizeProbe"; }
  } window;
  // The position is not zero, so a mix-up of size and right or bottom edge would show: those edges
  // are at 640 and 520.
  ASSERT_NE(nullptr, window.Create(nullptr, L"probe", WS_POPUP, 0, 10, 20, 630, 500));
  // -1 shows that both values are really written.
  int width = -1;
  int height = -1;
  GetWindowSize(window.GetHWND(), width, height);
  EXPECT_EQ(630, width);
  EXPECT_EQ(500, height);
  DestroyWindow(window.GetHWND());
  // For a window that no longer exists both values are set to 0; the 630 and 500 from before must
  // not remain.
  GetWindowSize(window.GetHWND(), width, height);
  EXPECT_EQ(0, width);
  EXPECT_EQ(0, height);
}

}  // namespace
