/*
 * Runs modal dialogs from a template installed in memory and checks the results they return, the
 * state of the owner window, and how failures and a quit message come through. A test puts a
 * number into g_initAction, and TestDialogProc acts on it at WM_INITDIALOG, either ending the
 * dialog at once or posting the message that will end it. The fixture installs the template and
 * creates the owner before each test, and empties the resource table afterwards.
 */
#include "platform/os/DialogBox.h"

#include "platform/os/LastError.h"
#include "platform/os/WinUser.h"
#include "tests/platform/os/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace corvane::os {
namespace {

constexpr WORD kDialog = 7;
constexpr WORD kText = 0xFFFF;

// What the dialog procedure does at WM_INITDIALOG, chosen per case.
std::atomic<int> g_initAction{0};
std::atomic<int> g_initCount{0};

INT_PTR TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ++g_initCount;
    // Adding lParam proves that the caller's parameter arrives: 42 + 5 gives 47.
    if (g_initAction == 1) EndDialog(dialog, 42 + lParam);
    // Posted, not sent, so it is handled after WM_INITDIALOG has returned and the dialog's own
    // loop is running.
    if (g_initAction == 2) PostMessageW(dialog, WM_CLOSE, 0, 0);
    if (g_initAction == 3) PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

class DialogBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    ProgramResources resources;
    resources.dialogs[kDialog] = {L"Test dialog",
                                  WS_POPUP | WS_CAPTION,
                                  {0, 0, 200, 100},
                                  {{DialogItemKind::Text, L"line", kText, {4, 4, 100, 20}},
                                   {DialogItemKind::DefaultButton, L"OK", static_cast<WORD>(IDOK), {4, 30, 60, 50}}}};
    ResourceTable::Install(std::move(resources));
    g_initCount = 0;
    ASSERT_NE(m_owner.Create(), nullptr);
  }
  void TearDown() override { ResourceTable::Install({}); }

  test::TestWindow m_owner;
};

TEST_F(DialogBoxTest, EndsWithTheResultItWasGivenAndReenablesTheOwner) {
  struct Row {
    const char* name;
    int initAction;
    INT_PTR expected;
  };
  const Row rows[] = {
      {"ended inside WM_INITDIALOG", 1, 42 + 5},
      {"closed", 2, IDCANCEL},
      {"OK clicked", 3, IDOK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_initAction = row.initAction;
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kDialog), m_owner.Hwnd(), &TestDialogProc, 5), row.expected);
    EXPECT_TRUE(IsWindowEnabled(m_owner.Hwnd()));
    EXPECT_EQ(FindWindowW(nullptr, L"Test dialog"), nullptr);
  }
  // Once per row: no dialog was initialised twice or skipped.
  EXPECT_EQ(g_initCount.load(), 3);
}

TEST_F(DialogBoxTest, AMissingTemplateOrAWindowThatIsNoDialogFails) {
  // No template is installed under this number, so the call gives -1 before the dialog procedure
  // ever runs.
  EXPECT_EQ(DialogBoxW(nullptr, MAKEINTRESOURCEW(kDialog + 1), m_owner.Hwnd(), &TestDialogProc), -1);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(g_initCount.load(), 0);
  EXPECT_FALSE(EndDialog(m_owner.Hwnd(), 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(DialogBoxTest, AQuitEndsTheDialogAndReachesTheOuterLoop) {
  g_initAction = 0;
  // The quit is already waiting when the dialog opens, and action 0 does nothing to end it, so
  // only the quit can. The dialog's loop takes the message out, yet the outer GetMessageW must
  // still see it with code 3.
  PostQuitMessage(3);
  EXPECT_EQ(DialogBoxW(nullptr, MAKEINTRESOURCEW(kDialog), m_owner.Hwnd(), &TestDialogProc), 0);
  MSG msg{};
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.wParam, 3u);
}

}  // namespace
}  // namespace corvane::os
