// The combo-edit row and the share-list row in a list: Enter, Ctrl-clicks toggling a multiple
// selection, a missing sub-layout, and the hover frame.

#include "editors/CCloudShareListItemUI.h"
#include "editors/CComboEditContainerElementUI.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

using corvane::ui::UiTestDriver;

// Supplies the two row classes by their tags in kSkin, and null for any other tag.
class Callback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (std::wcscmp(tag, L"ComboEditContainerElement") == 0) return CComboEditContainerElementUI::CreateControl();
    if (std::wcscmp(tag, L"CloudShareListItem") == 0) return CCloudShareListItemUI::CreateControl();
    return nullptr;
  }
};

// Row order fixes the list indices the tests use: row_0 to row_2 are 0 to 2 and the share row is
// 3. Only row_2 is disabled.
const wchar_t* const kSkin = LR"(<Window size="300,300">
  <List name="list" itemhotimage="x.png">
    <ComboEditContainerElement name="row_0" height="30"/>
    <ComboEditContainerElement name="row_1" height="30"/>
    <ComboEditContainerElement name="row_2" height="30" enabled="false"/>
    <CloudShareListItem name="share" height="30"/>
  </List>
</Window>)";

class ListRowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ui.BuildSkin(kSkin, SIZE{300, 300}, &callback));
    // The driver owns the list, so this pointer is valid only as long as ui lives.
    list = static_cast<CListUI*>(ui.Find(L"list")->GetInterface(L"List"));
    ASSERT_NE(nullptr, list);
    ui.RunUntilIdle();
    ui.ClearNotifications();
  }
  // A press on the row, Ctrl held or not.
  void Press(const wchar_t* name, bool ctrl) {
    // The event goes straight to the row, with no mouse position or hit test involved, so a test
    // can set the Ctrl state freely and can also press a disabled row.
    CControlUI* row = ui.Find(name);
    TEventUI event;
    event.Type = UIEVENT_BUTTONDOWN;
    event.pSender = row;
    event.wKeyState = ctrl ? MK_CONTROL : 0;
    row->DoEvent(event);
  }
  // Unlike Press, this runs the window until idle, because its test reads the notifications that
  // the key causes.
  void Key(const wchar_t* name, WPARAM key) {
    CControlUI* row = ui.Find(name);
    TEventUI event;
    event.Type = UIEVENT_KEYDOWN;
    event.pSender = row;
    event.chKey = static_cast<TCHAR>(key);
    row->DoEvent(event);
    ui.RunUntilIdle();
  }
  // Covers the three combo-edit rows only; the share row at index 3 is left out.
  std::vector<bool> Selection() { return {list->IsItemSelected(0), list->IsItemSelected(1), list->IsItemSelected(2)}; }

  Callback callback;
  UiTestDriver ui;
  CListUI* list = nullptr;
};

TEST_F(ListRowsTest, CtrlPressesToggleRowsAndAPlainPressSelectsOnlyItsRow) {
  Press(L"row_0", false);
  EXPECT_EQ((std::vector<bool>{true, false, false}), Selection());
  // Ctrl adds the second row to the selection and keeps the first.
  Press(L"row_1", true);
  EXPECT_EQ((std::vector<bool>{true, true, false}), Selection());
  Press(L"row_0", true);
  EXPECT_EQ((std::vector<bool>{false, true, false}), Selection()) << "a Ctrl-press on a selected row deselects it";
  // Ctrl selects row_0 again, so both rows are selected when the plain press lands on row_1. That
  // press must drop row_0 even though row_1 was already selected.
  Press(L"row_0", true);
  Press(L"row_1", false);
  EXPECT_EQ((std::vector<bool>{false, true, false}), Selection()) << "a plain press always selects its row alone";
  // A plain press on the only selected row must not toggle it off.
  Press(L"row_1", false);
  EXPECT_EQ((std::vector<bool>{false, true, false}), Selection());
  Press(L"row_2", false);
  EXPECT_EQ((std::vector<bool>{false, true, false}), Selection()) << "a disabled row takes no press";
}

TEST_F(ListRowsTest, EnterActivatesAndReportsReturnOnlyOnAnEnabledRow) {
  // The same key goes to an enabled and a disabled row, so the two results differ only by that
  // state.
  Key(L"row_0", VK_RETURN);
  Key(L"row_2", VK_RETURN);
  // The order is part of the check: itemactivate comes before return.
  EXPECT_EQ((std::vector<std::wstring>{L"itemactivate", L"return"}), ui.NotificationTypes(L"row_0"));
  EXPECT_TRUE(ui.NotificationTypes(L"row_2").empty());
}

TEST_F(ListRowsTest, ARowWhoseSubLayoutCannotBeBuiltStaysEmpty) {
  // The driver's skin folder has no such file.
  auto* row = static_cast<CComboEditContainerElementUI*>(ui.Find(L"row_0")->GetInterface(L"ComboEditContainerElement"));
  ASSERT_NE(nullptr, row);
  // The row itself still exists and can be used; it merely has no children.
  EXPECT_EQ(0, row->GetCount());
}

TEST_F(ListRowsTest, ASelectedShareRowDrawsNoHoverFrame) {
  auto* share = static_cast<CCloudShareListItemUI*>(ui.Find(L"share")->GetInterface(L"ListContainerElement"));
  ASSERT_NE(nullptr, share);
  ASSERT_TRUE(ui.HoverOver(L"share"));
  EXPECT_TRUE(share->ShowsHoverFrame());
  // Index 3 is the share row. The pointer has not moved since the hover, so the selection alone
  // must make the frame go.
  list->SelectItem(3, false, false);
  EXPECT_FALSE(share->ShowsHoverFrame());
}

}  // namespace
