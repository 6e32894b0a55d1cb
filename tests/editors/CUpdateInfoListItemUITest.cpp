// The update list row: what each state shows, the percentage, the available release and the
// check box, on a skin with every sub-control and on one without them.

#include "editors/CUpdateInfoListItemUI.h"

#include "platform/ui/CLabelUI.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

using corvane::ui::UiTestDriver;

class Callback : public IDialogBuilderCallback {
public:
  // Only the row's own tag is handled, compared exactly; every other tag gets null.
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (std::wcscmp(tag, L"CUpdateInfoListItemUI") == 0) return CUpdateInfoListItemUI::CreateControl();
    return nullptr;
  }
};

// The label and the check box start with texts of their own, so a test can tell an untouched
// control from one the row has written. The second row has no children, for the setters that find
// nothing to write to.
const wchar_t* const kSkin = LR"(<Window size="600,200">
  <VerticalLayout>
    <CUpdateInfoListItemUI name="row" height="50">
      <Option name="check_name_select" width="150" text="skin name"/>
      <Label name="OldRev" width="80"/>
      <Label name="updateRev" width="80"/>
      <Label name="update_status_text" text="skin status"/>
      <Control name="update_status_ing" width="20" visible="false"/>
      <Label name="update_progress_value" width="40" visible="false"/>
      <Control name="update_status_ok" width="20" visible="false"/>
    </CUpdateInfoListItemUI>
    <CUpdateInfoListItemUI name="bare" height="50"/>
  </VerticalLayout>
</Window>)";

// Sub-controls are looked up by name in the whole window. That stays unambiguous because only the
// first row has any.
class CUpdateInfoListItemUITest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_ui.BuildSkin(kSkin, SIZE{600, 200}, &m_callback));
    m_row = dynamic_cast<CUpdateInfoListItemUI*>(m_ui.Find(L"row"));
    // A failed cast ends the set-up, as every test uses m_row without checking it.
    ASSERT_NE(m_row, nullptr);
  }
  COptionUI* Check() { return static_cast<COptionUI*>(m_ui.Find(L"check_name_select")->GetInterface(L"Option")); }
  bool Visible(const wchar_t* name) { return m_ui.Find(name)->IsVisible(); }
  // The name has to exist in the skin, because the result of Find is used directly.
  std::wstring Text(const wchar_t* name) { return m_ui.Find(name)->GetText().Str(); }

  Callback m_callback;
  UiTestDriver m_ui;
  CUpdateInfoListItemUI* m_row = nullptr;
};

// The rows run on one control, each starting from the state before it. State 0 comes last because
// a new row is already 0 and would ignore being set to it. The busy indicator and the percentage
// appear together, in states 4 and 6 only. The check box is enabled where an update can be chosen,
// in 1, 2 and 8. States 0 and 7 share one set of colours and the others use the second.
TEST_F(CUpdateInfoListItemUITest, EachStateShowsItsTextIndicatorsCheckAndColours) {
  struct Row {
    int state;
    const wchar_t* text;
    bool busy, done, check;
    DWORD normal, selected, disabled;
  } rows[] = {
      {1, L"NeedUpdateText", false, false, true, 0xFF0099FF, 0xFF0099FF, 0xFF0078C8},
      {2, L"NeedUpdateText", false, false, true, 0xFF0099FF, 0xFF0099FF, 0xFF0078C8},
      {3, L"DownloadWaitText", false, false, false, 0xFF0099FF, 0xFF0099FF, 0xFF0078C8},
      {4, L"DownloadIngText", true, false, false, 0xFF0099FF, 0xFF0099FF, 0xFF0078C8},
      {5, L"DownloadOkText", false, true, false, 0xFF0099FF, 0xFF0099FF, 0xFF0078C8},
      {6, L"UpdateIngText", true, false, false, 0xFF0099FF, 0xFF0099FF, 0xFF0078C8},
      {7, L"UpdateOkText", false, false, false, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF666666},
      {8, L"UpdateFailText", false, false, true, 0xFF0099FF, 0xFF0099FF, 0xFF0078C8},
      {0, L"LessUpdateText", false, false, false, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF666666},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    // Gives the percentage a value other than 0, so that the check at the end of the loop proves
    // the reset.
    m_row->SetProgress(33);
    m_row->SetUpdateState(row.state);
    EXPECT_EQ(m_row->GetUpdateState(), row.state);
    EXPECT_EQ(Text(L"update_status_text"), row.text);
    EXPECT_EQ(Visible(L"update_status_ing"), row.busy);
    EXPECT_EQ(Visible(L"update_progress_value"), row.busy);
    EXPECT_EQ(Visible(L"update_status_ok"), row.done);
    EXPECT_EQ(m_row->IsCheckEnabled(), row.check);
    EXPECT_EQ(Check()->GetTextColor(), row.normal);
    EXPECT_EQ(Check()->GetSelectedTextColor(), row.selected);
    EXPECT_EQ(Check()->GetDisabledTextColor(), row.disabled);
    EXPECT_EQ(m_row->GetProgress(), 0);  // entering a state resets the percentage
  }
}

// Setting the state a row already has returns early, so neither its texts nor its percentage
// change.
TEST_F(CUpdateInfoListItemUITest, NewRowStateZeroAndUnknownOrRepeatedStatesChangeNothing) {
  m_row->SetUpdateState(0);
  EXPECT_EQ(Text(L"update_status_text"), L"skin status");  // a new row is already 0
  m_row->SetUpdateState(4);
  m_row->SetProgress(55);
  // Progress is reset only on a change of state: 55 survives the repeated 4, while a move from 4
  // to another known state would bring it back to 0.
  m_row->SetUpdateState(4);  // the same state twice
  EXPECT_EQ(m_row->GetProgress(), 55);
  EXPECT_EQ(Text(L"update_progress_value"), L"55%");
  // An unknown state is stored and returned, but the display stays as state 4 left it.
  m_row->SetUpdateState(12);
  EXPECT_EQ(m_row->GetUpdateState(), 12);
  EXPECT_EQ(Text(L"update_status_text"), L"DownloadIngText");
  EXPECT_TRUE(Visible(L"update_status_ing"));
}

// The item's name is the text of the check box itself, not of a separate label.
TEST_F(CUpdateInfoListItemUITest, TextsAndTheCheckBox) {
  m_row->SetItemName(L"Tessel");
  EXPECT_EQ(Text(L"check_name_select"), L"Tessel");
  m_row->SetOldRev(L"V0105");
  EXPECT_EQ(Text(L"OldRev"), L"V0105");
  // An empty revision hides the label, and the next text has to show it again.
  m_row->SetUpdateRev(L"");
  EXPECT_FALSE(Visible(L"updateRev"));
  m_row->SetUpdateRev(L"V0106");
  EXPECT_TRUE(Visible(L"updateRev"));
  EXPECT_EQ(m_row->GetUpdateRev(), L"V0106");
  m_row->SetChecked(true);
  EXPECT_TRUE(m_row->IsChecked());
  // The snapshot must agree with the check box after each change, both when it is set and when it
  // is cleared.
  EXPECT_TRUE(m_row->TickSnapshot());
  m_row->SetChecked(false);
  EXPECT_FALSE(m_row->TickSnapshot());
}

// The state is kept in the row itself and so reads back as 1. The tick and the revision live in
// the sub-controls; without those there is nothing to hold them, and they read as false and empty.
TEST_F(CUpdateInfoListItemUITest, ARowWithoutSubControlsIgnoresItsSetters) {
  auto* bare = dynamic_cast<CUpdateInfoListItemUI*>(m_ui.Find(L"bare"));
  ASSERT_NE(bare, nullptr);
  bare->SetItemName(L"x");
  bare->SetUpdateRev(L"V1");
  bare->SetChecked(true);
  bare->SetUpdateState(1);
  EXPECT_FALSE(bare->IsChecked());
  EXPECT_EQ(bare->GetUpdateRev(), L"");
  EXPECT_EQ(bare->GetUpdateState(), 1);
  // The class name has no leading C, unlike the tag used in the skin.
  EXPECT_STREQ(bare->GetClass(), L"UpdateInfoListItemUI");
}

}  // namespace
