// The image tile and the panned picture button: hover reports, presses, and panning that stops
// at every edge of the picture.

#include "editors/CHandImgButtonUI.h"
#include "editors/CHandImgSelectButtonUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

using corvane::ui::UiTestDriver;

// Supplies the two button classes by the tags used in kSkin, and null for any other tag.
class Callback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (std::wcscmp(tag, L"HandImgButton") == 0) return CHandImgButtonUI::CreateControl();
    if (std::wcscmp(tag, L"HandImgSelectButton") == 0) return CHandImgSelectButtonUI::CreateControl();
    return nullptr;
  }
};

// The three named controls are 60 wide and sit side by side, which gives them the columns 0 to 60,
// 60 to 120 and 120 to 180. The plain Control takes up the remaining width.
const wchar_t* const kSkin = LR"(<Window size="300,200">
  <HorizontalLayout>
    <HandImgButton name="tile" width="60" height="60" handimage="file='ms/key_left_normal.png'"/>
    <HandImgButton name="off" width="60" height="60" enabled="false"/>
    <HandImgSelectButton name="pan" width="60" height="60" cursor="hand"/>
    <Control/>
  </HorizontalLayout>
</Window>)";

class ImageButtonsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ui.BuildSkin(kSkin, SIZE{300, 200}, &callback));
    // The window settles before the list is cleared, so each test starts with only its own
    // notifications.
    ui.RunUntilIdle();
    ui.ClearNotifications();
  }
  Callback callback;
  UiTestDriver ui;
};

TEST_F(ImageButtonsTest, AnEnabledTileReportsHoverAndClicksADisabledOneNothing) {
  ASSERT_TRUE(ui.HoverOver(L"tile"));
  ASSERT_TRUE(ui.Click(L"tile"));
  // Moving on to another control is what produces the tile's msleave.
  ASSERT_TRUE(ui.HoverOver(L"pan"));
  EXPECT_EQ((std::vector<std::wstring>{L"msenter", L"click", L"msleave"}), ui.NotificationTypes(L"tile"));
  // The point 90,30 used below falls in the second column, on the disabled tile. The driver's
  // results are discarded because only the absence of notifications matters there.
  ui.ClearNotifications();
  (void)ui.HoverOver(L"off");
  (void)ui.ClickAt(POINT{90, 30});
  (void)ui.HoverOver(L"tile");
  EXPECT_TRUE(ui.NotificationTypes(L"off").empty());
  EXPECT_EQ(L"file='ms/key_left_normal.png'",
            static_cast<CHandImgButtonUI*>(ui.Find(L"tile")->GetInterface(L"HandImgButton"))->GetHandImage().Str());
}

TEST_F(ImageButtonsTest, ThePictureButtonReportsHoverButNeverClicks) {
  ASSERT_TRUE(ui.HoverOver(L"pan"));
  // The driver accepts the click, yet no click entry may appear between the enter and the leave.
  ASSERT_TRUE(ui.Click(L"pan"));
  ASSERT_TRUE(ui.HoverOver(L"tile"));
  EXPECT_EQ((std::vector<std::wstring>{L"msenter", L"msleave"}), ui.NotificationTypes(L"pan"));
  auto* pan = static_cast<CHandImgSelectButtonUI*>(ui.Find(L"pan")->GetInterface(L"HandImgSelectButton"));
  EXPECT_EQ(L"hand", pan->GetCursorName().Str());
  // An unknown cursor name is ignored and the earlier one stays in force.
  pan->SetAttribute(L"cursor", L"pointer-of-doom");
  EXPECT_EQ(L"hand", pan->GetCursorName().Str());
}

TEST(CHandImgSelectButtonUI, PanningStopsAtEveryEdgeAndKeepsTheWindowsSize) {
  struct Row {
    const char* name;
    RECT window;
    SIZE picture;
    int dx;
    int dy;
    RECT expected;
  };
  // The window moves against the drag and is held between 0 and picture size minus window size. In
  // the first row 10 - 25 = -15 becomes 0. In the fourth 130 + 30 = 160 is cut to 200 - 60 = 140.
  // A 60 by 60 picture leaves a limit of 0, so nothing moves.
  const Row rows[] = {
      {"left past the origin", {10, 0, 70, 60}, {200, 100}, 25, 0, {0, 0, 60, 60}},
      {"up past the origin", {0, 5, 60, 65}, {200, 100}, 0, 9, {0, 0, 60, 60}},
      {"toward the right edge", {0, 0, 60, 60}, {200, 100}, -30, 0, {30, 0, 90, 60}},
      {"past the right edge", {130, 0, 190, 60}, {200, 100}, -30, 0, {140, 0, 200, 60}},
      {"past the bottom edge", {0, 30, 60, 90}, {200, 100}, 0, -50, {0, 40, 60, 100}},
      {"a picture no larger stays put", {0, 0, 60, 60}, {60, 60}, -20, -20, {0, 0, 60, 60}},
      {"already at the far edge", {140, 40, 200, 100}, {200, 100}, -5, -5, {140, 40, 200, 100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const RECT got = CHandImgSelectButtonUI::PanWindow(row.window, row.picture, row.dx, row.dy);
    // RECT has no equality operator, so the edges are compared one at a time, which also names the
    // wrong one.
    EXPECT_EQ(row.expected.left, got.left);
    EXPECT_EQ(row.expected.top, got.top);
    EXPECT_EQ(row.expected.right, got.right);
    EXPECT_EQ(row.expected.bottom, got.bottom);
  }
}

TEST_F(ImageButtonsTest, ADragPansTheDescribedWindow) {
  auto* pan = static_cast<CHandImgSelectButtonUI*>(ui.Find(L"pan")->GetInterface(L"HandImgSelectButton"));
  // The button has no image file here, as the empty file='' shows, so the size is given by hand.
  pan->SetPictureSize(SIZE{200, 100});
  pan->UpdateImageSource();
  EXPECT_EQ(L"file='' source='0,0,60,60'", pan->GetDescription().Str());
  const RECT pos = pan->GetPos();
  // Starting from the middle keeps the whole drag inside the 60 by 60 button.
  const POINT from{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
  ASSERT_TRUE(ui.Drag(from, POINT{from.x - 20, from.y - 10}));
  // Dragging 20 left and 10 up moves the window 20 right and 10 down, and its size stays 60 by 60.
  EXPECT_EQ(L"file='' source='20,10,80,70'", pan->GetDescription().Str());
}

}  // namespace
