/*
 * Exercises the message maps that route a notification to a handler by type and, where given, by
 * sender name. A derived pump chained to a base pump shows the search order, and a separate page
 * pump shows how a named virtual window receives notifications ahead of the window's own map.
 * Handlers only record that they ran, so the tests can tell which one was chosen and that no
 * second one followed.
 */
#include "platform/ui/CNotifyPump.h"

#include "platform/ui/CLabelUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The derived pump appends to this same list, so one vector shows the order and number of calls
// across both classes.
class BasePump : public CNotifyPump {
  DUI_DECLARE_MESSAGE_MAP()
public:
  void BaseClick(TNotifyUI&) { calls.push_back(L"base click"); }
  void BaseValue(TNotifyUI&) { calls.push_back(L"base value"); }
  std::vector<std::wstring> calls;
};

// The second macro argument names the parent map, where the search goes on when this class has no
// match.
DUI_BEGIN_MESSAGE_MAP(BasePump, CNotifyPump)
DUI_ON_MSGTYPE(L"click", BaseClick)
DUI_ON_MSGTYPE(L"valuechanged", BaseValue)
DUI_END_MESSAGE_MAP()

class DerivedPump : public BasePump {
  DUI_DECLARE_MESSAGE_MAP()
public:
  void OkClick(TNotifyUI&) { calls.push_back(L"ok click"); }
  void AnyClick(TNotifyUI&) { calls.push_back(L"any click"); }
  void Select(TNotifyUI&) { calls.push_back(L"select"); }
};

// Entry order matters. The okbtn entry must stand before the open click entry, which matches any
// sender and would otherwise take the click first.
DUI_BEGIN_MESSAGE_MAP(DerivedPump, BasePump)
DUI_ON_MSGTYPE_CTRNAME(L"click", L"okbtn", OkClick)
DUI_ON_MSGTYPE(L"click", AnyClick)
DUI_ON_MSGTYPE(L"itemselect", Select)
DUI_END_MESSAGE_MAP()

class PagePump : public CNotifyPump {
  DUI_DECLARE_MESSAGE_MAP()
public:
  void Click(TNotifyUI&) { ++clicks; }
  int clicks = 0;
};

DUI_BEGIN_MESSAGE_MAP(PagePump, CNotifyPump)
DUI_ON_MSGTYPE(L"click", Click)
DUI_END_MESSAGE_MAP()

TEST(CNotifyPump, FirstMatchWinsAndBaseMapsComeAfter) {
  CLabelUI ok, other;
  ok.SetName(L"okbtn");
  other.SetName(L"other");
  struct Row {
    const char* name;
    const wchar_t* type;
    CControlUI* sender;
    const wchar_t* expected;  // null: no handler
  };
  const Row rows[] = {
      {"type nobody maps", L"killfocus", &ok, nullptr},
      {"named entry before the open one", L"click", &ok, L"ok click"},
      {"open entry for other senders", L"click", &other, L"any click"},
      {"only the base maps it", L"valuechanged", &other, L"base value"},
      {"own entry", L"itemselect", &other, L"select"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh pump for each row keeps the recorded calls of one case out of the next.
    DerivedPump pump;
    TNotifyUI msg;
    msg.sType = row.type;
    msg.pSender = row.sender;
    const bool handled = pump.LoopDispatch(msg);
    EXPECT_EQ(row.expected != nullptr, handled);
    if (row.expected) {
      // Comparing the whole vector also proves that the search stopped: a click from okbtn matches
      // AnyClick and BaseClick as well, yet neither may run.
      EXPECT_EQ((std::vector<std::wstring>{row.expected}), pump.calls);
    } else {
      EXPECT_TRUE(pump.calls.empty());
    }
  }
}

TEST(CNotifyPump, VirtualWindowGetsItsControlsNotifications) {
  DerivedPump window;
  PagePump page;
  ASSERT_TRUE(window.AddVirtualWnd(L"mainpage", &page));
  // A name can be registered once; the second attempt is refused, even for the same page.
  EXPECT_FALSE(window.AddVirtualWnd(L"mainpage", &page));
  CLabelUI sender;
  TNotifyUI msg;
  msg.sType = L"click";
  msg.pSender = &sender;
  // This name selects the pump, while the sender has no part in the choice.
  msg.sVirtualWnd = L"mainpage";
  window.NotifyPump(msg);
  EXPECT_EQ(1, page.clicks);
  EXPECT_TRUE(window.calls.empty());
  ASSERT_TRUE(window.RemoveVirtualWnd(L"mainpage"));
  // With the name no longer registered, the same message falls back to the window's own map, and
  // the page's count stays at 1.
  window.NotifyPump(msg);
  EXPECT_EQ(1, page.clicks);
  EXPECT_EQ((std::vector<std::wstring>{L"any click"}), window.calls);
}

}  // namespace
