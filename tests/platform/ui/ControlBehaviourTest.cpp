// Behaviour of the value controls and lists that the device pages rely on.

#include "UiTestSupport.h"
#include "platform/os/MessagePump.h"
#include "platform/ui/StandardControls.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

using namespace corvane::ui;

namespace {

// Holds a skin with a palette, a progress bar and a list. The list pointer belongs to this skin
// and is valid only while that tree exists.
class ControlBehaviourTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ui.BuildSkin(LR"(<VerticalLayout>
        <ColorPalette name="deng_Color_Pallet" height="100" width="360"/>
        <Progress name="bar" height="10" min="10" max="20"/>
        <List name="macro_action_list" height="60"/>
      </VerticalLayout>)",
                             SIZE{400, 300}));
    list = static_cast<CListUI*>(ui.Find(L"macro_action_list")->GetInterface(L"List"));
    ui.ClearNotifications();
  }
  // Makes a row on the heap for the list to adopt when Add succeeds. At 30 high, two rows fill the
  // list's height of 60, which the scrolling tests count on.
  CListLabelElementUI* Row(const wchar_t* text) {
    auto* row = new CListLabelElementUI;
    row->SetText(text);
    row->SetFixedHeight(30);
    return row;
  }
  UiTestDriver ui;
  CListUI* list = nullptr;
};

TEST_F(ControlBehaviourTest, PaletteClickPicksAnOpaqueColourAndNotifies) {
  auto* palette = static_cast<CColorPaletteUI*>(ui.Find(L"deng_Color_Pallet")->GetInterface(L"ColorPalette"));
  const RECT rc = palette->GetPos();
  ASSERT_TRUE(ui.ClickAt(POINT{rc.left, rc.top}));  // hue 0, full saturation: red
  EXPECT_EQ(0xFFFF0000u, palette->GetSelectColor());
  EXPECT_EQ((std::vector<std::wstring>{L"colorchanged"}), ui.NotificationTypes(L"deng_Color_Pallet"));
  ui.ClearNotifications();
  palette->SetSelectColor(0x00123456);
  // The given alpha of 00 is replaced by FF, so the stored colour is opaque. Setting it from code
  // raises no notification, unlike the click.
  EXPECT_EQ(0xFF123456u, palette->GetSelectColor());
  EXPECT_TRUE(ui.Notifications().empty());
}

TEST_F(ControlBehaviourTest, ProgressClampsIntoItsRange) {
  auto* bar = static_cast<CProgressUI*>(ui.Find(L"bar")->GetInterface(L"Progress"));
  // The skin sets no value, and the bar starts at its minimum.
  EXPECT_EQ(10, bar->GetValue());
  bar->SetValue(99);
  EXPECT_EQ(20, bar->GetValue());
  // Lowering the maximum below the current value pulls the value down with it, from 20 to 15.
  bar->SetMaxValue(15);
  EXPECT_EQ(15, bar->GetValue());
}

TEST_F(ControlBehaviourTest, RowsKeepTheirIndexAndTheSelectionFollowsRemovals) {
  for (const wchar_t* t : {L"a", L"b", L"c", L"d"}) ASSERT_TRUE(list->Add(Row(t)));
  ASSERT_TRUE(list->SelectItem(2, false, false));
  ASSERT_TRUE(list->RemoveAt(0));
  // Row c was at 2 and moves to 1 when a is removed; the selection moves with the row and does not
  // stay on the number.
  EXPECT_EQ(1, list->GetCurSel());
  EXPECT_EQ(L"c", list->GetItemAt(list->GetCurSel())->GetText().Str());
  // Each row stores its own index, so the rows behind a removed one must be renumbered.
  for (int i = 0; i < list->GetCount(); ++i) EXPECT_EQ(i, AsListItem(list->GetItemAt(i))->GetIndex());
  // This removes the selected row itself, which leaves no selection and does not pass it to a
  // neighbour.
  ASSERT_TRUE(list->RemoveAt(1));
  EXPECT_EQ(-1, list->GetCurSel());
  EXPECT_FALSE(list->RemoveAt(5));
  // This row lives on the stack, so a list that adopted it would later delete memory it does not
  // own.
  CListLabelElementUI late;
  EXPECT_FALSE(list->AddAt(&late, 9));  // past the end: refused, not adopted
}

TEST_F(ControlBehaviourTest, SelectItemActivateScrollsTheNewRowIntoView) {
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(list->Add(Row(std::to_wstring(i).c_str())));
  ASSERT_TRUE(list->SelectItemActivate(9));
  // The last of ten rows starts at 270 in a view of 60. Its position is read only after a layout
  // has applied the scroll offset.
  ui.Manager().UpdateLayout();
  const RECT& row = list->GetItemAt(9)->GetPos();
  EXPECT_LE(row.bottom, list->GetPos().bottom);
  EXPECT_GE(row.top, list->GetPos().top);
  EXPECT_EQ(L"itemselect", ui.Notifications().back().type);
  // The user can click the row now that it shows.
  EXPECT_TRUE(ui.ClickControl(list->GetItemAt(9)));
}

TEST_F(ControlBehaviourTest, TheWheelScrollsAListWithinItsContent) {
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(list->Add(Row(std::to_wstring(i).c_str())));
  ui.Manager().UpdateLayout();
  const LONG top = list->GetItemAt(0)->GetPos().top;
  ASSERT_TRUE(ui.Wheel(L"macro_action_list", -120));
  // One wheel notch of -120 scrolls down by 30, which is one row here, and the rows move up by the
  // same amount.
  EXPECT_EQ(30, list->GetScrollPos().cy);
  EXPECT_EQ(top - 30, list->GetItemAt(0)->GetPos().top);
  // Five more notches would reach 180 without a limit.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ui.Wheel(L"macro_action_list", -120));
  EXPECT_EQ(60, list->GetScrollPos().cy);  // four rows of 30 in 60: no further than 60
  ASSERT_TRUE(ui.Wheel(L"macro_action_list", 120));
  // A notch back moves at once from the limit of 60, so the surplus notches were not stored up.
  EXPECT_EQ(30, list->GetScrollPos().cy);
}

TEST(MessageLoop, RunsUntilQuitAndReturnsItsCode) {
  // The quit message is queued before the loop starts, so the loop ends when it takes it and does
  // not wait for input.
  PostQuitMessage(5);
  EXPECT_EQ(5, CPaintManagerUI::MessageLoop());
}

}  // namespace
