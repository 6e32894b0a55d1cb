/*
 * Drives popup menus, the tray icon and tooltips through a UiTestDriver that stands for the owner
 * window. Each menu is built from one small skin and tied to the driver's manager, so a click
 * travels from the menu's own paint manager to the owner, where the driver records the command.
 * The tray icon takes a similar route through posted window messages, which arrive when the driver
 * runs the queue. The tooltip depends on time, which the driver moves forward.
 */
#include "platform/ui/CMenuWnd.h"

#include "UiTestSupport.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CTrayIcon.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

using namespace corvane::ui;

namespace {

// Two items of 30 fill the height of 60 exactly, so a window of the wrong size would cut off the
// last one.
const wchar_t* const kMenu = LR"(<Window size="120,60"><VerticalLayout>
    <MenuElement name="copy" height="30"><Label text="Copy"/></MenuElement>
    <MenuElement name="exit" height="30" checkable="true"/>
  </VerticalLayout></Window>)";

class CMenuWndTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(ui.BuildSkin(L"<VerticalLayout name=\"root\"><Button name=\"b\" height=\"30\" tooltip=\"Press\"/></VerticalLayout>", SIZE{300, 300})); }
  UiTestDriver ui;
};

TEST_F(CMenuWndTest, AChosenItemReachesTheOwnerByNameAndTheMenuCloses) {
  CMenuWnd menu;
  ASSERT_TRUE(menu.Init(kMenu, POINT{50, 40}, &ui.Manager(), nullptr, eMenuAlignment_Left | eMenuAlignment_Top));
  EXPECT_EQ(1, CMenuWnd::OpenMenuCount());
  ASSERT_TRUE(ui.ClickIn(menu.GetPaintManager(), L"copy"));
  EXPECT_EQ((std::vector<std::wstring>{L"copy"}), ui.MenuCommands());
  // The window handle is already gone when the click returns; nothing here runs the queue in
  // between.
  EXPECT_EQ(nullptr, menu.GetHWND());
  EXPECT_EQ(0, CMenuWnd::OpenMenuCount());
}

TEST_F(CMenuWndTest, AlignmentPlacesTheMenuAgainstItsPoint) {
  CMenuWnd menu;
  ASSERT_TRUE(menu.Init(kMenu, POINT{200, 200}, &ui.Manager(), nullptr, eMenuAlignment_Right | eMenuAlignment_Bottom));
  // With right and bottom alignment the point is the menu's lower right corner: 200 - 120 = 80 and
  // 200 - 60 = 140.
  EXPECT_EQ(80, menu.GetOrigin().x);
  EXPECT_EQ(140, menu.GetOrigin().y);
  CMenuWnd::DestroyMenu();
  EXPECT_FALSE(menu.GetHWND());
}

TEST_F(CMenuWndTest, AMenuOfAWindowAt144DpiIsSizedAndLaidOutAt144Dpi) {
  ui.Manager().SetDPI(144);
  CMenuWnd menu;
  ASSERT_TRUE(menu.Init(kMenu, POINT{200, 200}, &ui.Manager(), nullptr, eMenuAlignment_Right | eMenuAlignment_Bottom));
  RECT rc{};
  GetWindowRect(menu.GetHWND(), &rc);
  // 144 DPI is 1.5 times 96, so 120 by 60 becomes 180 by 90. The origin must use the scaled size
  // too: 200 - 180 = 20 and 200 - 90 = 110.
  EXPECT_EQ(180, rc.right - rc.left);
  EXPECT_EQ(90, rc.bottom - rc.top);
  EXPECT_EQ(20, menu.GetOrigin().x);
  EXPECT_EQ(110, menu.GetOrigin().y);
  // The last item still lies inside the window, so a click on it reaches it.
  ASSERT_TRUE(ui.ClickIn(menu.GetPaintManager(), L"exit"));
  EXPECT_EQ((std::vector<std::wstring>{L"exit"}), ui.MenuCommands());
  ui.Manager().SetDPI(96);
}

TEST_F(CMenuWndTest, CheckableItemsToggleTheOwnersCheckMap) {
  MenuCheckMap checks;
  CMenuWnd menu;
  ASSERT_TRUE(menu.Init(kMenu, POINT{0, 0}, &ui.Manager(), &checks));
  ASSERT_TRUE(ui.ClickIn(menu.GetPaintManager(), L"exit"));
  // The menu writes through the pointer it was given. The map starts empty, so the first toggle
  // turns the entry on.
  EXPECT_TRUE(checks[L"exit"]);
}

TEST_F(CMenuWndTest, TrayIconKeepsItsStateAndDeliversClicksToTheWindow) {
  CTrayIcon tray;
  // Before the icon is created there is no window to post to, so the call reports failure.
  EXPECT_FALSE(tray.PostMouseEvent(WM_LBUTTONUP));
  tray.CreateTrayIcon(ui.Window(), 107, L"Q204-1");
  EXPECT_TRUE(tray.IsVisible());
  EXPECT_EQ(0x401u, tray.GetMessage());
  EXPECT_EQ(L"Q204-1", tray.GetTooltipText().Str());
  ASSERT_TRUE(tray.PostMouseEvent(WM_LBUTTONUP));
  // The click is posted, not sent, so it reaches the window only when the queue runs. It carries
  // the icon id in wParam and the mouse message in lParam.
  ui.RunUntilIdle();
  ASSERT_EQ(1u, ui.Messages().size());
  EXPECT_EQ(0x401u, ui.Messages()[0].message);
  EXPECT_EQ(107u, ui.Messages()[0].wParam);
  EXPECT_EQ(static_cast<LPARAM>(WM_LBUTTONUP), ui.Messages()[0].lParam);
  tray.DeleteTrayIcon();
  EXPECT_FALSE(tray.IsVisible());
  EXPECT_FALSE(tray.SetTooltipText(L"gone"));
}

TEST_F(CMenuWndTest, TooltipShowsAfterThePointerRestsAndHidesOnLeaving) {
  ASSERT_TRUE(ui.HoverOver(L"b"));
  EXPECT_FALSE(ui.Manager().IsToolTipShown());
  // The move alone shows nothing; the tip appears once the pointer has rested for the full hover
  // time.
  ui.Advance(CPaintManagerUI::kToolTipHoverMs);
  ASSERT_TRUE(ui.Manager().IsToolTipShown());
  EXPECT_EQ(L"Press", ui.Manager().GetToolTipText().Str());
  ASSERT_TRUE(ui.HoverOver(L"root"));
  EXPECT_FALSE(ui.Manager().IsToolTipShown());
}

}  // namespace
