/*
 * Follows dialog windows from creation through the modal run to their end. A test creates a
 * TestDialog owned by the driver's window, registers a callback with OnModal and then calls
 * ShowModal; the callback runs inside the modal run and closes the window in one way or another.
 * What ShowModal returns, whether the owner is enabled again and whether the handle is gone are
 * then compared. The callback must be set first, because ShowModal does not return until the run
 * ends.
 */
#include "platform/ui/CWindowWnd.h"

#include "UiTestSupport.h"
#include "platform/os/MessagePump.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/UiTestDriver.h"
#include "platform/ui/WindowImplBase.h"

#include <gtest/gtest.h>

using namespace corvane::ui;

namespace {

// A dialog with counters and switches. The tests set veto to refuse closing, and pass deleteSelf
// only for an object made with new.
class TestDialog : public WindowImplBase {
public:
  explicit TestDialog(bool deleteSelf = false) : m_deleteSelf(deleteSelf) {}
  void InitWindow() override { ++inits; }
  void OnClick(TNotifyUI& msg) override {
    if (msg.pSender->GetName() == L"okbtn") Close(IDOK);
    else if (msg.pSender->GetName() == L"cancelbtn") Close(IDCANCEL);
    else WindowImplBase::OnClick(msg);
  }
  LRESULT ResponseDefaultKeyEvent(WPARAM key) override {
    if (key == VK_ESCAPE) Close(IDCANCEL);
    return TRUE;
  }
  void OnFinalMessage(HWND hwnd) override {
    // The base call must come first and the deletion last, since no member may be touched after
    // it.
    WindowImplBase::OnFinalMessage(hwnd);
    if (m_deleteSelf) delete this;
  }
  bool veto = false;
  int inits = 0;
  int windowInits = 0;
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) ++windowInits;
    WindowImplBase::Notify(msg);
  }

protected:
  CDuiString GetSkinFile() override {
    return L"<Window size=\"200,100\"><HorizontalLayout><Button name=\"okbtn\"/><Button name=\"cancelbtn\"/>"
           L"<Button name=\"closebtn\"/></HorizontalLayout></Window>";
  }
  LPCTSTR GetWindowClassName() const override { return L"TestDialog"; }
  LRESULT HandleCustomMessage(UINT msg, WPARAM, LPARAM, BOOL& handled) override {
    // Marking WM_CLOSE as handled keeps it from the default treatment that would destroy the
    // window.
    handled = msg == WM_CLOSE && veto;
    return 0;
  }

private:
  bool m_deleteSelf;
};

// Maps "click" itself, as the message box does, on top of the base's "click" entry.
class MappedDialog : public TestDialog {
  DUI_DECLARE_MESSAGE_MAP()
public:
  // OnClick is virtual, so an entry for it in the base map would reach this override too. The
  // counter shows whether the search stopped at the first match.
  void OnClick(TNotifyUI& msg) override {
    ++clicks;
    TestDialog::OnClick(msg);
  }
  int clicks = 0;
};

DUI_BEGIN_MESSAGE_MAP(MappedDialog, TestDialog)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_END_MESSAGE_MAP()

class CWindowWndTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(ui.BuildSkin(L"<VerticalLayout name=\"root\"/>", SIZE{300, 300})); }
  // The zero width and height let the size from the skin, 200 by 100, take effect.
  HWND Open(TestDialog& dialog) { return dialog.Create(ui.Window(), L"dialog", WS_POPUP, 0, 0, 0, 0, 0); }
  UiTestDriver ui;
};

TEST_F(CWindowWndTest, ModalResultIsTheCodeOfTheClosingMessage) {
  struct Row {
    const char* name;
    const wchar_t* button;
    UINT expected;
  };
  const Row rows[] = {{"ok", L"okbtn", IDOK}, {"cancel", L"cancelbtn", IDCANCEL}, {"title close", L"closebtn", IDOK}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestDialog dialog;
    ASSERT_TRUE(Open(dialog));
    ui.OnModal([&](CWindowWnd&) {
      // The owner is disabled for the length of the modal run and must be enabled again once
      // ShowModal returns.
      EXPECT_FALSE(IsWindowEnabled(ui.Window()));
      EXPECT_TRUE(ui.ClickIn(dialog.GetPaintManager(), row.button));
    });
    EXPECT_EQ(row.expected, dialog.ShowModal());
    EXPECT_FALSE(dialog.GetHWND());
    EXPECT_TRUE(IsWindowEnabled(ui.Window()));
  }
}

TEST_F(CWindowWndTest, AClickMappedByClassAndBaseRunsOnce) {
  MappedDialog dialog;
  ASSERT_TRUE(dialog.Create(ui.Window(), L"dialog", WS_POPUP, 0, 0, 0, 0, 0));
  ui.OnModal([&](CWindowWnd&) { ui.ClickIn(dialog.GetPaintManager(), L"okbtn"); });
  EXPECT_EQ(IDOK, dialog.ShowModal());
  EXPECT_EQ(1, dialog.clicks);
}

TEST_F(CWindowWndTest, SentCloseAndSystemCloseGiveZero) {
  for (UINT how : {0u, 1u}) {
    TestDialog dialog;
    ASSERT_TRUE(Open(dialog));
    // The first pass sends WM_CLOSE with a zero wParam, the second the system menu's close
    // command; neither carries a result code.
    ui.OnModal([&](CWindowWnd& w) {
      if (how == 0) w.SendMessage(WM_CLOSE, 0, 0);
      else w.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(0u, dialog.ShowModal());
  }
}

TEST_F(CWindowWndTest, AVetoedCloseKeepsTheWindowUntilAnAcceptedOne) {
  TestDialog dialog;
  ASSERT_TRUE(Open(dialog));
  dialog.veto = true;
  ui.OnModal([&](CWindowWnd& w) {
    w.Close(3);
    // Close takes effect through the queue, so the queue must run before the veto can be seen to
    // work. The refused code 3 is forgotten and the later 4 becomes the result.
    ui.RunUntilIdle();
    EXPECT_TRUE(IsWindow(w.GetHWND()));
    dialog.veto = false;
    w.Close(4);
  });
  EXPECT_EQ(4u, dialog.ShowModal());
}

TEST_F(CWindowWndTest, QuitInsideAModalRunEndsItAndIsPostedAgain) {
  TestDialog dialog;
  ASSERT_TRUE(Open(dialog));
  ui.OnModal([&](CWindowWnd&) { PostQuitMessage(9); });
  // No close code was given, so the result is 0. The quit message is put back for the outer loop,
  // which must still see it with its code 9.
  EXPECT_EQ(0u, dialog.ShowModal());
  ui.OnModal(nullptr);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(WM_QUIT, msg.message);
  EXPECT_EQ(9u, msg.wParam);
  EXPECT_TRUE(IsWindow(dialog.GetHWND()));
  // Quitting ends the run but not the window, so it is destroyed here before the dialog object
  // goes out of scope.
  DestroyWindow(dialog.GetHWND());
}

TEST_F(CWindowWndTest, AWindowThatDeletesItselfStillReturnsItsCode) {
  auto* dialog = new TestDialog(true);
  ASSERT_TRUE(Open(*dialog));
  ui.OnModal([&](CWindowWnd& w) { w.Close(7); });
  // The object deletes itself in OnFinalMessage during this call. ShowModal must therefore return
  // the code without reading the object afterwards, and the pointer is dead from here on.
  EXPECT_EQ(7u, dialog->ShowModal());
}

TEST_F(CWindowWndTest, EscapeReachesTheWindowsKeyFilterInsideTheModalRun) {
  TestDialog dialog;
  ASSERT_TRUE(Open(dialog));
  // The key is posted so that the modal loop takes it from the queue and offers it to
  // ResponseDefaultKeyEvent.
  ui.OnModal([&](CWindowWnd& w) { w.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0); });
  EXPECT_EQ(IDCANCEL, dialog.ShowModal());
}

TEST_F(CWindowWndTest, CenterWindowCentresOverTheOwner) {
  TestDialog dialog;
  ASSERT_TRUE(Open(dialog));
  dialog.CenterWindow();
  RECT rc{};
  GetWindowRect(dialog.GetHWND(), &rc);
  EXPECT_EQ(50, rc.left);   // (300 - 200) / 2
  EXPECT_EQ(100, rc.top);   // (300 - 100) / 2
  DestroyWindow(dialog.GetHWND());
}

TEST_F(CWindowWndTest, InitWindowRunsInCreateAndWindowInitOnceFromTheLoop) {
  TestDialog dialog;
  ASSERT_TRUE(Open(dialog));
  EXPECT_EQ(1, dialog.inits);
  // InitWindow has already run inside Create, but the windowinit notification waits for the
  // message loop. The second pass, after an Invalidate, shows that a later paint does not send it
  // again.
  EXPECT_EQ(0, dialog.windowInits);
  ui.RunUntilIdle();
  EXPECT_EQ(1, dialog.windowInits);
  dialog.GetPaintManager().Invalidate();
  ui.RunUntilIdle();
  EXPECT_EQ(1, dialog.windowInits);
  // The skin's window size applies to a window created without one.
  RECT rc{};
  GetWindowRect(dialog.GetHWND(), &rc);
  EXPECT_EQ(200, rc.right - rc.left);
  DestroyWindow(dialog.GetHWND());
}

TEST_F(CWindowWndTest, ABrokenSkinFailsCreate) {
  class Broken : public WindowImplBase {
  protected:
    // The VerticalLayout tag is never closed, so the skin cannot be parsed and no window results.
    CDuiString GetSkinFile() override { return L"<Window><VerticalLayout></Window>"; }
    LPCTSTR GetWindowClassName() const override { return L"BrokenDialog"; }
  } broken;
  EXPECT_EQ(nullptr, broken.Create(nullptr, L"broken", WS_POPUP, 0));
}

}  // namespace
