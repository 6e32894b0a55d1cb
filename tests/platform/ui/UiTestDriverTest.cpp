/*
 * Drives small skins through UiTestDriver's clicks, typing, drags and row selections, then checks
 * the notifications and the control state they leave behind. The driver collects notifications
 * across actions, so a test that wants a fresh list clears it between steps. The shared fixture
 * builds one panel and starts with an empty list, while the key and mouse hook tests build their
 * own drivers. Those put a keyboard hook or a mouse sink in front of the window and take it away
 * again once the input they watch has been sent. The last test opens a second window to follow the
 * focus between the two.
 */
#include "platform/ui/UiTestDriver.h"

#include "UiTestSupport.h"
#include "platform/os/KeyboardHook.h"
#include "platform/os/LowLevelMouseFeed.h"
#include "platform/ui/StandardControls.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

using namespace corvane::ui;
using namespace corvane::ui::test;

namespace {

// Sizes and limits here are what the tests rely on. The list is 60 high with four rows of 30, so
// r3 starts out of sight; "locked" is disabled while its children carry no such attribute; a and b
// exclude each other through group g.
const wchar_t* const kPanel = LR"(<Window size="400,300">
  <VerticalLayout name="root">
    <HorizontalLayout name="bar" height="40">
      <Button name="go" width="80"/>
      <Option name="a" group="g" width="60" selected="true"/>
      <Option name="b" group="g" width="60"/>
      <CheckBox name="check" width="60"/>
    </HorizontalLayout>
    <HorizontalLayout name="locked" height="40" enabled="false">
      <Button name="inside" width="80"/>
      <Edit name="lockededit" width="80"/>
    </HorizontalLayout>
    <Edit name="delay" height="30" maxchar="6" numberonly="true" minvalue="0" maxvalue="65535"/>
    <Edit name="free" height="30" maxchar="3"/>
    <List name="rows" height="60">
      <ListLabelElement name="r0" text="zero" height="30"/>
      <ListLabelElement name="r1" text="one" height="30"/>
      <ListLabelElement name="r2" text="two" height="30"/>
      <ListContainerElement name="r3" height="30"><Label name="r3label" text="three"/></ListContainerElement>
    </List>
    <Combo name="pick" height="30">
      <ListLabelElement text="red"/><ListLabelElement text="green"/>
    </Combo>
    <Slider name="level" height="20" min="0" max="100"/>
  </VerticalLayout>
</Window>)";

class UiTestDriverTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The diagnostics are static and outlive a test, so they are cleared before the build; what is
    // found afterwards belongs to this panel.
    SkinDiagnostics::Clear();
    ASSERT_TRUE(ui.BuildSkin(kPanel, SIZE{400, 400}));
    // Drops whatever the build itself raised, so that tests can compare whole lists.
    ui.ClearNotifications();
  }
  // iface must be the interface name that belongs to T, since the static_cast cannot check it. A
  // missing control or an interface it does not offer gives null.
  template <class T>
  T* As(const wchar_t* name, const wchar_t* iface) {
    CControlUI* c = ui.Find(name);
    return c ? static_cast<T*>(c->GetInterface(iface)) : nullptr;
  }
  UiTestDriver ui;
};

TEST_F(UiTestDriverTest, SkinBuildsWithoutDiagnostics) { EXPECT_TRUE(SkinDiagnostics::Lines().empty()); }

TEST_F(UiTestDriverTest, ClickingAButtonSendsClick) {
  ASSERT_TRUE(ui.Click(L"go"));
  EXPECT_EQ((std::vector<std::wstring>{L"click"}), ui.NotificationTypes(L"go"));
}

TEST_F(UiTestDriverTest, DisabledContainerSwallowsClicksAndFocusOfItsChildren) {
  // True says only that the driver found the control and clicked it. Whether the click had an
  // effect shows in the notifications, which stay empty under the disabled container.
  ASSERT_TRUE(ui.Click(L"inside"));
  EXPECT_TRUE(ui.NotificationTypes(L"inside").empty());
  EXPECT_FALSE(ui.Type(L"lockededit", L"12"));
  EXPECT_EQ(L"", ui.Find(L"lockededit")->GetText().Str());
  // Enabling the container is enough for the same click to work. The list was still empty, so the
  // one "click" comes from this second attempt.
  ui.Find(L"locked")->SetEnabled(true);
  ASSERT_TRUE(ui.Click(L"inside"));
  EXPECT_EQ((std::vector<std::wstring>{L"click"}), ui.NotificationTypes(L"inside"));
}

TEST_F(UiTestDriverTest, OptionGroupSelectsOneAndNotifiesBothChanges) {
  auto* a = As<COptionUI>(L"a", L"Option");
  auto* b = As<COptionUI>(L"b", L"Option");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(ui.Click(L"b"));
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  // Without a name the list covers all controls as type:name. The order is fixed too: the click,
  // then the option that loses the selection, then the one that gains it.
  EXPECT_EQ((std::vector<std::wstring>{L"click:b", L"selectchanged:a", L"selectchanged:b"}), ui.NotificationTypes());
  // Clicking the selected option of a group keeps it selected and changes nothing.
  ui.ClearNotifications();
  ASSERT_TRUE(ui.Click(L"b"));
  EXPECT_TRUE(b->IsSelected());
  EXPECT_EQ((std::vector<std::wstring>{L"click:b"}), ui.NotificationTypes());
  // A programmatic selection raises nothing.
  ui.ClearNotifications();
  // The group rule still applies to a selection made in code: b is deselected although no
  // notification goes out.
  a->Selected(true, false);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());
  EXPECT_TRUE(ui.Notifications().empty());
}

TEST_F(UiTestDriverTest, CheckBoxTogglesOnEachClick) {
  auto* check = As<CCheckBoxUI>(L"check", L"CheckBox");
  ASSERT_TRUE(ui.Click(L"check"));
  EXPECT_TRUE(check->GetCheck());
  ASSERT_TRUE(ui.Click(L"check"));
  EXPECT_FALSE(check->GetCheck());
  // Nothing is cleared between the two clicks, so the list holds both pairs.
  EXPECT_EQ((std::vector<std::wstring>{L"click", L"selectchanged", L"click", L"selectchanged"}),
            ui.NotificationTypes(L"check"));
}

TEST_F(UiTestDriverTest, TypingHonoursDigitsOnlyLimitAndRange) {
  struct Row {
    const char* name;
    const wchar_t* field;
    const wchar_t* typed;
    const wchar_t* expected;
  };
  // The length limit acts while typing, the range only when the focus leaves: "99999" fits into
  // six characters and becomes 65535 afterwards. In "ab\bc" the backspace takes the b away, which
  // leaves "ac".
  const Row rows[] = {
      {"letters dropped from a digits-only field", L"delay", L"1a2b", L"12"},
      {"at most six characters", L"delay", L"1234567", L"65535"},  // 123456 is clamped when the focus leaves
      {"above the maximum clamps on leaving", L"delay", L"99999", L"65535"},
      {"free text limited to three", L"free", L"abcd", L"abc"},
      {"backspace removes the last", L"free", L"ab\bc", L"ac"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Rows share their fields, so each starts from an empty text; otherwise leftovers would count
    // towards the length limit.
    ui.Find(row.field)->SetText(L"");
    ASSERT_TRUE(ui.Type(row.field, row.typed));
    ASSERT_TRUE(ui.Click(L"go"));  // moves the focus away
    EXPECT_EQ(row.expected, ui.Find(row.field)->GetText().Str());
  }
}

TEST_F(UiTestDriverTest, EditRaisesFocusNotificationsAroundTyping) {
  ASSERT_TRUE(ui.Type(L"free", L"x"));
  ASSERT_TRUE(ui.Click(L"go"));
  // One typed character gives one textchanged. The killfocus comes from the click on "go", so
  // without that click the list would end earlier.
  EXPECT_EQ((std::vector<std::wstring>{L"setfocus", L"textchanged", L"killfocus"}), ui.NotificationTypes(L"free"));
  ui.ClearNotifications();
  ui.Find(L"free")->SetText(L"programmatic");
  EXPECT_TRUE(ui.Notifications().empty());
}

TEST_F(UiTestDriverTest, SelectingRowsNotifiesOnlyForTheUser) {
  auto* list = As<CListUI>(L"rows", L"List");
  ASSERT_TRUE(ui.SelectRow(L"rows", 3));
  EXPECT_EQ(3, list->GetCurSel());
  EXPECT_TRUE(corvane::ui::AsListItem(list->GetItemAt(3))->IsSelected());
  // Only the newest notification is examined; its wParam carries the index of the selected row.
  const auto& last = ui.Notifications().back();
  EXPECT_EQ(L"itemselect", last.type);
  EXPECT_EQ(3u, last.wParam);
  ui.ClearNotifications();
  // Selecting in code moves the selection off row 3 just as the user's choice would, but adds
  // nothing to the cleared list.
  ASSERT_TRUE(list->SelectItem(1, false, false));
  EXPECT_EQ(1, list->GetCurSel());
  EXPECT_FALSE(corvane::ui::AsListItem(list->GetItemAt(3))->IsSelected());
  EXPECT_TRUE(ui.Notifications().empty());

  auto* combo = As<CComboUI>(L"pick", L"Combo");
  // Picking a combo row opens the list first, hence dropdown before itemselect. Index 1 is the
  // second entry, "green".
  ASSERT_TRUE(ui.SelectRow(L"pick", 1));
  EXPECT_EQ(L"green", combo->GetText().Str());
  EXPECT_EQ((std::vector<std::wstring>{L"dropdown", L"itemselect"}), ui.NotificationTypes(L"pick"));
  ui.ClearNotifications();
  EXPECT_TRUE(combo->SelectItem1(0, true, false));
  EXPECT_EQ(L"red", combo->GetText().Str());
  EXPECT_TRUE(ui.NotificationTypes(L"pick").empty());
}

TEST_F(UiTestDriverTest, DoubleClickOnAContainerRowActivatesIt) {
  // The row lies below the list's visible part until the list scrolls to it.
  EXPECT_FALSE(ui.DoubleClick(L"r3label"));
  // r3 begins 90 below the top of the rows, past the 60 that are visible, so the double click
  // needs this scroll to find its label on screen.
  As<CListUI>(L"rows", L"List")->EnsureVisible(3);
  ASSERT_TRUE(ui.DoubleClick(L"r3label"));
  // The mouse hits the label, yet the notifications carry the name of the row around it.
  EXPECT_EQ((std::vector<std::wstring>{L"itemclick", L"itemactivate"}), ui.NotificationTypes(L"r3"));
}

TEST_F(UiTestDriverTest, SliderDragSendsMovesThenOneValueChanged) {
  auto* slider = As<CSliderUI>(L"level", L"Slider");
  const RECT rc = slider->GetPos();
  const LONG y = (rc.top + rc.bottom) / 2;
  // The right edge of a RECT is exclusive, so the last point inside is right - 1. Dragging there
  // from the left edge takes the slider to its maximum of 100.
  ASSERT_TRUE(ui.Drag(POINT{rc.left, y}, POINT{rc.right - 1, y}));
  EXPECT_EQ(100, slider->GetValue());
  EXPECT_EQ((std::vector<std::wstring>{L"movevaluechanged", L"valuechanged"}), ui.NotificationTypes(L"level"));
  ui.ClearNotifications();
  slider->SetValue(30);
  EXPECT_EQ(30, slider->GetValue());
  EXPECT_TRUE(ui.Notifications().empty());
}

TEST_F(UiTestDriverTest, MissingControlsAreReportedNotClicked) {
  EXPECT_FALSE(ui.Click(L"nothing"));
  // The list has rows 0 to 3, so 9 is out of range. In the next line "go" exists but has no rows
  // to select.
  EXPECT_FALSE(ui.SelectRow(L"rows", 9));
  EXPECT_FALSE(ui.SelectRow(L"go", 0));
}

}  // namespace

namespace {

// Never reset, so the test's expectations are running totals: 2 after the first key, 4 after the
// second.
std::atomic<int> g_hookedKeys{0};

// Counts before it decides, so swallowed keys are included. A non-zero return swallows the key.
LRESULT SwallowTab(int code, WPARAM wParam, LPARAM lParam) {
  ++g_hookedKeys;
  if (reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam)->vkCode == VK_TAB) return 1;
  return CallNextHookEx(nullptr, code, wParam, lParam);  // a null handle ends the chain
}

// A pressed key reaches the low-level hooks first; one they swallow never reaches the window.
TEST(UiTestDriverKeys, AKeyAHookSwallowsIsNotPosted) {
  UiTestDriver ui;
  ASSERT_TRUE(ui.BuildSkin(L"<VerticalLayout><Edit name=\"e1\" height=\"30\"/><Edit name=\"e2\" height=\"30\"/></VerticalLayout>"));
  // Typing nothing serves to put the focus on e1, the starting point for the Tab checks.
  ASSERT_TRUE(ui.Type(L"e1", L""));
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, &SwallowTab, nullptr, 0);
  ASSERT_NE(nullptr, hook);
  // PressKey reports success even though the hook swallows the key; the proof is the focus, which
  // is still on e1 further down.
  ASSERT_TRUE(ui.PressKey(VK_TAB));
  EXPECT_EQ(g_hookedKeys.load(), 2);  // down and up
  ASSERT_TRUE(ui.PressKey('X'));      // passed on through a null handle
  EXPECT_EQ(g_hookedKeys.load(), 4);
  EXPECT_EQ(ui.Find(L"e1"), ui.Manager().GetFocus());
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  // With the hook gone the same key moves the focus to e2, which shows that the hook alone had
  // held it back before.
  ASSERT_TRUE(ui.PressKey(VK_TAB));
  EXPECT_EQ(ui.Find(L"e2"), ui.Manager().GetFocus());
}

std::vector<std::pair<UINT, POINT>> g_fedButtons;

void RecordButton(UINT message, const corvane::os::LowLevelMouseEvent& event) {
  g_fedButtons.emplace_back(message, event.pt);
}

// A click reaches the low-level mouse hooks first, in screen coordinates, as the window host's
// input entry passes it; the window still gets it.
TEST(UiTestDriverMouse, AClickReachesTheMouseHooksThenTheWindow) {
  UiTestDriver ui;
  ASSERT_TRUE(ui.BuildSkin(L"<VerticalLayout><Button name=\"go\" height=\"30\"/></VerticalLayout>"));
  g_fedButtons.clear();
  corvane::os::SetLowLevelMouseSink(&RecordButton);
  ASSERT_TRUE(ui.Click(L"go"));
  ASSERT_TRUE(ui.RightClick(L"go"));
  // Removed before the size assertion below, which can leave the test early.
  corvane::os::SetLowLevelMouseSink(nullptr);
  const std::vector<std::wstring> types = ui.NotificationTypes(L"go");
  EXPECT_NE(types.end(), std::find(types.begin(), types.end(), L"click"));
  // The left click gives a press and a release, but the right click only its press.
  ASSERT_EQ(3u, g_fedButtons.size());
  EXPECT_EQ(static_cast<UINT>(WM_LBUTTONDOWN), g_fedButtons[0].first);
  EXPECT_EQ(static_cast<UINT>(WM_LBUTTONUP), g_fedButtons[1].first);
  EXPECT_EQ(static_cast<UINT>(WM_RBUTTONDOWN), g_fedButtons[2].first);
  const RECT& rc = ui.Find(L"go")->GetPos();
  // The driver clicks the middle of a control. GetPos is in client coordinates and the hooks
  // report screen points, so the centre is converted before comparing.
  POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  ClientToScreen(ui.Manager().GetPaintWindow(), &centre);
  EXPECT_EQ(centre.x, g_fedButtons[0].second.x);
  EXPECT_EQ(centre.y, g_fedButtons[0].second.y);
}

// A second window of the test's thread, as a dialog or popup would be.
class SecondWindow : public WindowImplBase {
protected:
  CDuiString GetSkinFile() override { return L"<Window size=\"100,60\"><Button name=\"other\"/></Window>"; }
  LPCTSTR GetWindowClassName() const override { return L"UiTestDriverSecond"; }
};

TEST_F(UiTestDriverTest, APressGivesItsWindowTheFocusUnlessTheWindowIsDisabled) {
  SecondWindow second;
  ASSERT_NE(nullptr, second.Create(nullptr, L"second", WS_POPUP | WS_VISIBLE, 0, 0, 0, 100, 60));
  // Lets the messages of the window's creation run out first, so they cannot move the focus after
  // the click.
  ui.RunUntilIdle();
  // Puts the focus on the first window, so that the next click has to move it.
  ASSERT_TRUE(ui.Click(L"go"));
  EXPECT_EQ(ui.Window(), GetFocus());
  CControlUI* other = second.GetPaintManager().FindControl(L"other");
  ASSERT_TRUE(ui.ClickIn(second.GetPaintManager(), other));
  EXPECT_EQ(second.GetHWND(), GetFocus());
  // The second window holds the focus at this point; a press on the disabled first one must leave
  // it there.
  EnableWindow(ui.Window(), FALSE);
  ui.ClickAt(POINT{5, 5});
  EXPECT_EQ(second.GetHWND(), GetFocus()) << "a disabled window does not take the focus";
  EnableWindow(ui.Window(), TRUE);
  // Done while second is still in scope, so the messages of the destruction reach a living object.
  DestroyWindow(second.GetHWND());
}

}  // namespace
