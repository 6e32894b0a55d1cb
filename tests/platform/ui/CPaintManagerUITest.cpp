/*
 * Covers the paint manager at two levels. The layout tests attach a parsed tree to a manager that
 * has no window, give it a client size and compare the resulting rectangles. The interaction tests
 * use a UiTestDriver with a skin, send clicks, keys and queued notifications, and watch what
 * arrives through a hook or a recorded list. Several of them pin down order and lifetime: nested
 * notifications, controls removed during dispatch, and queue limits.
 */
#include "platform/ui/CPaintManagerUI.h"

#include "UiTestSupport.h"
#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/StandardControls.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

using namespace corvane::ui;
using namespace corvane::ui::test;

namespace {

// A tree laid out on a manager without a window.
class LayoutFixture : public ::testing::Test {
protected:
  // Layout comes last because it needs both the attached tree and the client size. A parse failure
  // is reported with EXPECT, since the fatal ASSERT macros work only in functions that return
  // void.
  CControlUI* Build(const wchar_t* xml, SIZE client) {
    CDialogBuilder builder;
    CControlUI* root = builder.Create(xml, nullptr, nullptr, &manager);
    EXPECT_NE(nullptr, root);
    manager.AttachDialog(root);
    manager.SetClientSize(client);
    manager.UpdateLayout();
    return root;
  }
  // The name must exist in the tree, because the lookup result is used directly.
  RECT PosOf(const wchar_t* name) { return manager.FindControl(name)->GetPos(); }
  CPaintManagerUI manager;
};

using CPaintManagerUILayout = LayoutFixture;

TEST_F(CPaintManagerUILayout, FixedSizesFirstThenStretchWithPaddingInsetAndChildPadding) {
  Build(LR"(<HorizontalLayout inset="10,5,10,5" childpadding="4">
      <Label name="fixed" width="100"/>
      <Label name="s1" padding="2,0,2,0"/>
      <Label name="s2" height="20"/>
      <Label name="float" float="true" pos="7,8,17,28"/>
    </HorizontalLayout>)",
        SIZE{400, 100});
  // Inner width 380; fixed 100, two gaps of 4, padding 4: 268 shared by two.
  EXPECT_TRUE(RectEquals(RECT{10, 5, 110, 95}, PosOf(L"fixed")));
  // Each stretching child gets 134. This one starts at 110 + 4 + 2 = 116 and ends at 250.
  EXPECT_TRUE(RectEquals(RECT{116, 5, 250, 95}, PosOf(L"s1")));
  // It starts at 250 + 2 + 4 = 256, past the right padding of s1 and the gap. Its fixed height of
  // 20 overrides the stretch, giving 5 to 25.
  EXPECT_TRUE(RectEquals(RECT{256, 5, 390, 25}, PosOf(L"s2")));
  // A floating child takes no share of the width. Its pos counts from the inset corner: 7 + 10 =
  // 17 and 8 + 5 = 13.
  EXPECT_TRUE(RectEquals(RECT{17, 13, 27, 33}, PosOf(L"float")));
}

TEST_F(CPaintManagerUILayout, HiddenChildrenTakeNoSpaceAndMinMaxHold) {
  Build(LR"(<VerticalLayout>
      <Label name="gone" height="50" visible="false"/>
      <Label name="capped" maxheight="30"/>
      <Label name="rest"/>
    </VerticalLayout>)",
        SIZE{100, 200});
  // An even split would give 100 each. The cap holds this one at 30, and the 70 it gives up go to
  // the other child, which gets 170.
  EXPECT_TRUE(RectEquals(RECT{0, 0, 100, 30}, PosOf(L"capped")));
  EXPECT_TRUE(RectEquals(RECT{0, 30, 100, 200}, PosOf(L"rest")));
}

TEST_F(CPaintManagerUILayout, DpiScalesSkinSizes) {
  Build(L"<HorizontalLayout><Label name=\"fixed\" width=\"100\" padding=\"10,0,0,0\"/></HorizontalLayout>", SIZE{400, 100});
  // The tree was parsed and laid out before the DPI changed, so the stored sizes must scale and
  // the layout must run again. At 150 percent the padding of 10 becomes 15 and the width of 100
  // becomes 150, which gives 15 to 165.
  manager.SetDPI(144);
  EXPECT_EQ(144, manager.GetDPIObj()->GetDPI());
  EXPECT_EQ(150, manager.GetDPIObj()->GetScale());
  manager.UpdateLayout();
  EXPECT_TRUE(RectEquals(RECT{15, 0, 165, 100}, PosOf(L"fixed")));
  EXPECT_EQ(150, manager.FindControl(L"fixed")->GetFixedWidth());
}

TEST(CPaintManagerUI, SetAllDpiReachesEveryWindow) {
  CPaintManagerUI a, b;
  CPaintManagerUI::SetAllDPI(144);
  EXPECT_EQ(144, a.GetDPIObj()->GetDPI());
  EXPECT_EQ(144, b.GetDPIObj()->GetDPI());
  CPaintManagerUI::SetAllDPI(96);
  EXPECT_EQ(96, a.GetDPIObj()->GetDPI());
}

TEST_F(CPaintManagerUILayout, LookUpsReturnNoneWhenAbsentAndSearchBelowTheParent) {
  Build(LR"(<VerticalLayout name="root">
      <HorizontalLayout name="page1"><Label name="value" text="1"/></HorizontalLayout>
      <HorizontalLayout name="page2"><Label name="value" text="2"/></HorizontalLayout>
    </VerticalLayout>)",
        SIZE{100, 100});
  EXPECT_EQ(nullptr, manager.FindControl(L"missing"));
  // Both pages hold a control with this name; a search of the whole tree returns the first one, on
  // page1.
  EXPECT_EQ(L"1", manager.FindControl(L"value")->GetText().Str());
  EXPECT_EQ(L"2", CPaintManagerUI::FindSubControlByName(manager.FindControl(L"page2"), L"value")->GetText().Str());
  EXPECT_EQ(nullptr, CPaintManagerUI::FindSubControlByName(manager.FindControl(L"page2"), L"missing"));
  EXPECT_EQ(nullptr, CPaintManagerUI::FindSubControlByName(nullptr, L"value"));
  // The index counts matches from zero, so 1 means the second HorizontalLayout below the root.
  EXPECT_EQ(manager.FindControl(L"page2"),
            CPaintManagerUI::FindSubControlByClass(manager.GetRoot(), L"HorizontalLayout", 1));
}

TEST(CPaintManagerUI, TabLayoutShowsOnlyTheSelectedPageAndBoundButtonsSwitchIt) {
  UiTestDriver ui;
  ASSERT_TRUE(ui.BuildSkin(LR"(<VerticalLayout>
      <HorizontalLayout height="30"><Button name="to1" bindtabname="pages" bindtabindex="1"/></HorizontalLayout>
      <TabLayout name="pages"><Label name="p0"/><Label name="p1"/><Label name="p2"/></TabLayout>
    </VerticalLayout>)"));
  // The class name asked for and the cast type must agree, since static_cast checks nothing at run
  // time.
  auto* tab = static_cast<CTabLayoutUI*>(ui.Find(L"pages")->GetInterface(L"TabLayout"));
  EXPECT_EQ(0, tab->GetCurSel());
  EXPECT_TRUE(ui.Find(L"p0")->IsVisible());
  EXPECT_FALSE(ui.Find(L"p1")->IsVisible());
  ASSERT_TRUE(ui.Click(L"to1"));
  EXPECT_EQ(1, tab->GetCurSel());
  EXPECT_TRUE(ui.Find(L"p1")->IsVisible());
  EXPECT_FALSE(ui.Find(L"p0")->IsVisible());
  // Three pages make 0 to 2 the valid indexes; a refused selection leaves the current one alone.
  EXPECT_FALSE(tab->SelectItem(3));
  EXPECT_EQ(1, tab->GetCurSel());
  // Removing the page before the selected one keeps the same page selected.
  tab->RemoveAt(0);
  EXPECT_EQ(0, tab->GetCurSel());
  EXPECT_EQ(L"p1", tab->GetItemAt(tab->GetCurSel())->GetName().Str());
}

TEST(CPaintManagerUI, HidingAContainerHidesItsSubtree) {
  CPaintManagerUI manager;
  CDialogBuilder builder;
  manager.AttachDialog(builder.Create(L"<VerticalLayout name=\"outer\"><HorizontalLayout><Label name=\"deep\"/></HorizontalLayout></VerticalLayout>",
                                      nullptr, nullptr, &manager));
  manager.FindControl(L"outer")->SetVisible(false);
  // Visibility reaches down through the unnamed layout in between, not just to direct children.
  EXPECT_FALSE(manager.FindControl(L"deep")->IsVisible());
  manager.FindControl(L"outer")->SetVisible(true);
  EXPECT_TRUE(manager.FindControl(L"deep")->IsVisible());
}

class NotifyFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ui.BuildSkin(LR"(<VerticalLayout name="root">
        <HorizontalLayout name="row" height="30"><Button name="go"/><Option name="a" group="g"/><Option name="b" group="g"/></HorizontalLayout>
      </VerticalLayout>)"));
    // Drops whatever building the skin has produced, so the tests see only notifications they
    // cause.
    ui.ClearNotifications();
  }
  UiTestDriver ui;
};

TEST_F(NotifyFixture, ANotificationReEntersNotifyBeforeTheOuterOneReturns) {
  std::vector<std::wstring> trace;
  int depth = 0;
  // The hook runs inside each notification and writes the current depth first. Selecting b from
  // within the click handler raises a second notification at depth 1, and its entry must come
  // before the line that ends the click handler.
  ui.SetNotifyHook([&](TNotifyUI& msg) {
    trace.push_back(std::to_wstring(depth) + L":" + msg.sType.Str() + L":" + msg.pSender->GetName().Str());
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender->GetName() == L"go") {
      ++depth;
      static_cast<COptionUI*>(ui.Find(L"b")->GetInterface(L"Option"))->Selected(true, true);
      --depth;
      trace.push_back(L"click handler done");
    }
  });
  ASSERT_TRUE(ui.Click(L"go"));
  EXPECT_EQ((std::vector<std::wstring>{L"0:click:go", L"1:selectchanged:b", L"click handler done"}), trace);
}

TEST_F(NotifyFixture, AControlRemovedInItsOwnNotificationDiesAfterTheDispatch) {
  ui.SetNotifyHook([&](TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK) return;
    auto* row = static_cast<CContainerUI*>(ui.Find(L"row"));
    // The removal must defer the deletion until the dispatch ends, because the message still
    // points at the sender and is read again below.
    EXPECT_TRUE(row->Remove(msg.pSender));
    // Still whole while its own click is being handled.
    EXPECT_EQ(L"go", msg.pSender->GetName().Str());
  });
  ASSERT_TRUE(ui.Click(L"go"));
  EXPECT_EQ(nullptr, ui.Find(L"go"));
  EXPECT_EQ(2, static_cast<CContainerUI*>(ui.Find(L"row"))->GetCount());
}

TEST_F(NotifyFixture, QueuedNotificationsOfARemovedControlAreDropped) {
  CControlUI* a = ui.Find(L"a");
  // The last argument queues the notification instead of delivering it at once. Removing the
  // control before the queue runs must drop its entry, which would otherwise point at a removed
  // sender.
  ui.Manager().SendNotify(a, L"custom", 0, 0, true);
  ui.Manager().SendNotify(ui.Find(L"go"), L"custom", 0, 0, true);
  static_cast<CContainerUI*>(ui.Find(L"row"))->Remove(a);
  ui.RunUntilIdle();
  // Without a name argument the entries read type:sender; with one, as further below, they are
  // bare types.
  EXPECT_EQ((std::vector<std::wstring>{L"custom:go"}), ui.NotificationTypes());
}

}  // namespace

namespace {

// Counts how often the toolkit calls the paint hook.
class CountingPaintUI : public CControlUI {
public:
  void PaintStatusImage(HDC) override { ++paints; }
  int paints = 0;
};

class SwallowKeys : public IMessageFilterUI {
public:
  LRESULT MessageHandler(UINT msg, WPARAM, LPARAM, bool& handled) override {
    // Only WM_CHAR is stopped; other messages go on to the toolkit.
    handled = msg == WM_CHAR;
    return 0;
  }
};

TEST_F(NotifyFixture, AMessageFilterStopsTheToolkitFromSeeingTheMessage) {
  ASSERT_TRUE(ui.BuildSkin(L"<VerticalLayout><Edit name=\"e\" height=\"30\"/></VerticalLayout>"));
  SwallowKeys filter;
  ui.Manager().AddMessageFilter(&filter);
  ASSERT_TRUE(ui.Type(L"e", L"abc"));
  EXPECT_EQ(L"", ui.Find(L"e")->GetText().Str());
  // The filter is a local that the manager knows by address, and the manager outlives this
  // function, so it must be removed before the function ends.
  ui.Manager().RemoveMessageFilter(&filter);
  ASSERT_TRUE(ui.Type(L"e", L"abc"));
  EXPECT_EQ(L"abc", ui.Find(L"e")->GetText().Str());
}

TEST_F(NotifyFixture, TabMovesTheFocusToTheNextTabStop) {
  ASSERT_TRUE(ui.BuildSkin(L"<VerticalLayout><Edit name=\"e1\" height=\"30\"/><Label height=\"30\"/><Edit name=\"e2\" height=\"30\"/></VerticalLayout>"));
  // Typing nothing gives e1 the focus without changing its text.
  ASSERT_TRUE(ui.Type(L"e1", L""));
  ASSERT_TRUE(ui.PressKey(VK_TAB));
  // The label in between is no tab stop and is skipped; the next Tab wraps from the last stop to
  // the first.
  EXPECT_EQ(ui.Find(L"e2"), ui.Manager().GetFocus());
  ASSERT_TRUE(ui.PressKey(VK_TAB));
  EXPECT_EQ(ui.Find(L"e1"), ui.Manager().GetFocus());
}

TEST_F(NotifyFixture, QueuedNotificationsAreBoundedAndOverflowIsCounted) {
  CControlUI* go = ui.Find(L"go");
  // Posts three more than the queue holds. The surplus is counted and dropped, so exactly the
  // limit is delivered later.
  for (std::size_t i = 0; i < CPaintManagerUI::kMaxAsyncNotify + 3; ++i) ui.Manager().SendNotify(go, L"custom", 0, 0, true);
  EXPECT_EQ(CPaintManagerUI::kMaxAsyncNotify, ui.Manager().AsyncNotifyCount());
  EXPECT_EQ(3u, ui.Manager().AsyncNotifyOverflow());
  ui.RunUntilIdle();
  EXPECT_EQ(CPaintManagerUI::kMaxAsyncNotify, ui.NotificationTypes(L"go").size());
}

TEST_F(NotifyFixture, PaintRunsTheHooksOfVisibleControlsOnce) {
  auto* probe = new CountingPaintUI;
  probe->SetFixedHeight(20);
  static_cast<CContainerUI*>(ui.Find(L"root"))->Add(probe);
  ui.RunUntilIdle();  // the window's paint
  EXPECT_EQ(1, probe->paints);
  EXPECT_FALSE(ui.Manager().IsPaintPending());
  probe->SetVisible(false);
  ui.Manager().Invalidate();
  ui.RunUntilIdle();
  // The window did paint again, but the hidden control's hook was left out, so the count stays at
  // 1.
  EXPECT_EQ(1, probe->paints);
}

}  // namespace
