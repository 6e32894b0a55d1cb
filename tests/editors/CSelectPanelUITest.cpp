// Drag selection over a device picture: which key buttons a rectangle marks, in which direction,
// what a plain click does, and that only the panel's own keys take part.

#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CSelectPanelUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using corvane::ui::UiTestDriver;

// Maps the skin's two editor tags to their factories. The comparison is exact and case sensitive,
// and any other tag gets null.
class Callback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (std::wcscmp(tag, L"DeviceKeyButton") == 0) return CDeviceKeyButtonUI::CreateControl();
    if (std::wcscmp(tag, L"SelectPanel") == 0) return CSelectPanelUI::CreateControl();
    return nullptr;
  }
};

// key_3 sits in a layout of its own inside the panel.
const wchar_t* const kSkin = LR"(<Window size="300,200">
  <SelectPanel name="panel">
    <DeviceKeyButton name="key_0" float="true" pos="10,10,40,40"/>
    <DeviceKeyButton name="key_1" float="true" pos="60,10,90,40"/>
    <DeviceKeyButton name="key_2" float="true" pos="10,60,40,90"/>
    <HorizontalLayout name="nested" float="true" pos="150,10,250,100">
      <DeviceKeyButton name="key_3" width="40" height="40"/>
    </HorizontalLayout>
  </SelectPanel>
</Window>)";

// Builds the skin anew for each test. Since members are destroyed in reverse order, callback is
// declared before ui so that it outlives the driver that was given its address.
class CSelectPanelUITest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ui.BuildSkin(kSkin, SIZE{300, 200}, &callback));
    panel = static_cast<CSelectPanelUI*>(ui.Find(L"panel")->GetInterface(L"SelectPanel"));
    ASSERT_NE(nullptr, panel);
    // Let the build settle first, then drop what it sent, so that the counts in the tests start
    // from zero.
    ui.RunUntilIdle();
    ui.ClearNotifications();
  }
  // Gives null when the key is not in the skin or is of another class. The name passed to
  // GetInterface has to match the type of the cast, because static_cast checks nothing.
  CDeviceKeyButtonUI* Key(int n) {
    CControlUI* c = ui.Find((L"key_" + std::to_wstring(n)).c_str());
    return c ? static_cast<CDeviceKeyButtonUI*>(c->GetInterface(L"DeviceKeyButton")) : nullptr;
  }
  // Index n stands for key_n and the result always has four entries. A key that cannot be found
  // counts as not selected.
  std::vector<bool> Selection() {
    std::vector<bool> selected;
    for (int n = 0; n < 4; ++n) selected.push_back(Key(n) && Key(n)->IsSelected());
    return selected;
  }
  // Counts the panel's notifications since the last ClearNotifications, so a test has to clear
  // before the step it wants to measure.
  int SelectEnds() {
    const auto types = ui.NotificationTypes(L"panel");
    return static_cast<int>(std::count(types.begin(), types.end(), std::wstring(L"click_select_end")));
  }

  Callback callback;
  UiTestDriver ui;
  CSelectPanelUI* panel = nullptr;
};

TEST_F(CSelectPanelUITest, ADragMarksTheKeysItTouchesInEitherDirection) {
  struct Row {
    const char* name;
    POINT from;
    POINT to;
    std::vector<bool> selected;
  };
  // The rows run on one panel and their order matters: the last one starts with three keys marked,
  // so its four false values show real deselection. In "bottom left to top right" the rectangle
  // becomes 5,30 to 65,95. It holds key_2 whole and only cuts key_0 (y 30 to 40) and key_1 (x 60
  // to 65), so touching is enough.
  const Row rows[] = {
      {"one key", {5, 5}, {45, 45}, {true, false, false, false}},
      {"the same key dragged the other way", {45, 45}, {5, 5}, {true, false, false, false}},
      {"two keys of a row", {5, 5}, {95, 35}, {true, true, false, false}},
      {"bottom left to top right", {5, 95}, {65, 30}, {true, true, true, false}},
      {"a key in a nested layout is not the panel's", {5, 5}, {290, 190}, {true, true, true, false}},
      {"nothing touched deselects every key", {100, 120}, {140, 150}, {false, false, false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ui.ClearNotifications();
    ASSERT_TRUE(ui.Drag(row.from, row.to));
    EXPECT_EQ(row.selected, Selection());
    EXPECT_EQ(1, SelectEnds());
    EXPECT_FALSE(panel->IsDragging());
  }
  // The rectangle of the last row is still readable after its drag has ended.
  EXPECT_TRUE(RectEquals(RECT{100, 120, 140, 150}, panel->GetSelectRect()));
}

TEST_F(CSelectPanelUITest, APlainClickSelectsNothingAndSendsNothing) {
  // Marks key_0 first. Its mark has to survive both clicks below, which shows that a click does
  // not deselect either.
  ASSERT_TRUE(ui.Drag(POINT{5, 5}, POINT{45, 45}));
  ui.ClearNotifications();
  ASSERT_TRUE(ui.ClickAt(POINT{120, 150}));
  // A press and release on the same point counts as a click, not as an empty drag.
  ASSERT_TRUE(ui.Drag(POINT{120, 150}, POINT{120, 150}));
  EXPECT_EQ((std::vector<bool>{true, false, false, false}), Selection());
  EXPECT_EQ(0, SelectEnds());
}

// Tries both ways in: through the driver's input, and by events given straight to DoEvent, where
// only the panel itself can refuse them.
TEST_F(CSelectPanelUITest, ADisabledPanelDoesNotSelect) {
  panel->SetEnabled(false);
  ASSERT_TRUE(ui.Drag(POINT{5, 5}, POINT{95, 95}));
  // The same press, move and release handed to the panel directly.
  for (int type : {UIEVENT_BUTTONDOWN, UIEVENT_MOUSEMOVE, UIEVENT_BUTTONUP}) {
    TEventUI event;
    event.Type = type;
    event.pSender = panel;
    // From 5,5 to 95,95 the rectangle would cover key_0, key_1 and key_2, so an enabled panel
    // would mark three keys.
    event.ptMouse = type == UIEVENT_BUTTONDOWN ? POINT{5, 5} : POINT{95, 95};
    panel->DoEvent(event);
  }
  EXPECT_EQ((std::vector<bool>{false, false, false, false}), Selection());
  EXPECT_EQ(0, SelectEnds());
}

TEST_F(CSelectPanelUITest, AMoveWithoutAPressDoesNotStartADrag) {
  ASSERT_TRUE(ui.HoverOver(L"nested"));
  TEventUI move;
  move.Type = UIEVENT_MOUSEMOVE;
  move.ptMouse = POINT{100, 100};
  // No button down came before this move, so the panel has no starting point and must not enter
  // the dragging state.
  panel->DoEvent(move);
  EXPECT_FALSE(panel->IsDragging());
  TEventUI up;
  up.Type = UIEVENT_BUTTONUP;
  up.ptMouse = POINT{100, 100};
  // A release without a drag must not report the end of a selection.
  panel->DoEvent(up);
  EXPECT_EQ(0, SelectEnds());
}

}  // namespace
