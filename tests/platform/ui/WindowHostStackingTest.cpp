// The window host's stacking decisions, read from the window layer's records: no display.

#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/WindowHostStacking.h"
#include "tests/platform/os/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::ui {
namespace {

using os::test::TestWindow;

// A main window that owns a modal settings window (which owns a message box), a menu made
// after the settings window and a hidden popup.
struct OwnedFamily {
  OwnedFamily() {
    main.Create(nullptr, WS_POPUP | WS_VISIBLE);
    settings.Create(main.Hwnd(), WS_POPUP | WS_VISIBLE);
    hidden.Create(main.Hwnd(), WS_POPUP);
    box.Create(settings.Hwnd(), WS_POPUP | WS_VISIBLE);
    menu.Create(main.Hwnd(), WS_POPUP | WS_VISIBLE);
  }
  TestWindow main;
  TestWindow settings;
  TestWindow hidden;
  TestWindow box;
  TestWindow menu;
};

TEST(WindowHostStacking, RaisesTheVisibleOwnedWindowsAboveTheirOwnerInOrder) {
  OwnedFamily f;
  EXPECT_EQ((std::vector<HWND>{f.main.Hwnd(), f.settings.Hwnd(), f.box.Hwnd(), f.menu.Hwnd()}),
            RaiseOrder(f.main.Hwnd()))
      << "a modal window's own message box stays right above it";
  EXPECT_EQ((std::vector<HWND>{f.settings.Hwnd(), f.box.Hwnd()}), RaiseOrder(f.settings.Hwnd()));
  EXPECT_EQ((std::vector<HWND>{f.menu.Hwnd()}), RaiseOrder(f.menu.Hwnd()));
  ShowWindow(f.settings.Hwnd(), SW_HIDE);
  EXPECT_EQ((std::vector<HWND>{f.main.Hwnd(), f.menu.Hwnd()}), RaiseOrder(f.main.Hwnd()))
      << "a hidden window brings up nothing it owns";
  const HWND gone = f.menu.Hwnd();
  DestroyWindow(gone);
  EXPECT_TRUE(RaiseOrder(gone).empty());
}

TEST(WindowHostStacking, AChainOfOwnedWindowsIsFollowedToItsBound) {
  std::vector<TestWindow> chain(kMaxOwnedDepth + 3);
  HWND owner = nullptr;
  for (TestWindow& w : chain) owner = w.Create(owner, WS_POPUP | WS_VISIBLE);
  const std::vector<HWND> order = RaiseOrder(chain.front().Hwnd());
  ASSERT_EQ(kMaxOwnedDepth + 1, order.size());
  EXPECT_EQ(chain[kMaxOwnedDepth].Hwnd(), order.back());
}

TEST(WindowHostStacking, ADisabledOwnerHandsItsActivationToItsModalWindow) {
  OwnedFamily f;
  // The menu is an ordinary owned popup: disable it so only the settings branch can take over.
  EnableWindow(f.menu.Hwnd(), FALSE);
  struct Case {
    const char* name;
    bool mainEnabled;
    bool settingsEnabled;
    bool settingsVisible;
    HWND expected;
  };
  const Case cases[] = {
      {"a disabled owner whose modal window is hidden keeps nothing", false, true, false, nullptr},
      {"a disabled modal window passes it on to its enabled message box", false, false, true, f.box.Hwnd()},
      {"an enabled window takes its own activation", true, true, true, f.main.Hwnd()},
      {"a disabled owner hands it to its enabled modal window", false, true, true, f.settings.Hwnd()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnableWindow(f.main.Hwnd(), c.mainEnabled ? TRUE : FALSE);
    EnableWindow(f.settings.Hwnd(), c.settingsEnabled ? TRUE : FALSE);
    ShowWindow(f.settings.Hwnd(), c.settingsVisible ? SW_SHOWNOACTIVATE : SW_HIDE);
    EXPECT_EQ(c.expected, ActivationTarget(f.main.Hwnd()));
  }
  // Nested modal windows: the message box over the disabled settings window takes it.
  EnableWindow(f.main.Hwnd(), FALSE);
  EnableWindow(f.settings.Hwnd(), FALSE);
  EnableWindow(f.box.Hwnd(), FALSE);
  EXPECT_EQ(nullptr, ActivationTarget(f.main.Hwnd())) << "every window of the family is disabled";
  EnableWindow(f.box.Hwnd(), TRUE);
  EXPECT_EQ(f.box.Hwnd(), ActivationTarget(f.main.Hwnd()));
  EXPECT_EQ(f.box.Hwnd(), ActivationTarget(f.settings.Hwnd()));
  EXPECT_EQ(nullptr, ActivationTarget(nullptr));
}

}  // namespace
}  // namespace corvane::ui
