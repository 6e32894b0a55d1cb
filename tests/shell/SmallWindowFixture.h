#pragma once
// The main window on the real skin with discovery ended, shown, and a UI driver that clicks into
// the program's other windows (message box, dialogs, the skin chooser) the way the pointer would.

#include "tests/shell/RealSkinWindowTest.h"

#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowTimers.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/UiTestDriver.h"
#include "platform/ui/WindowImplBase.h"
#include "shell/FileDialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace shelltest {

inline constexpr WPARAM kVkSpace = 0x20;

class SmallWindowTest : public RealSkinWindowTest {
protected:
  void SetUp() override {
    RealSkinWindowTest::SetUp();
    if (HasFatalFailure()) return;
    SettleFirstDiscoveryPass();
    StopDiscovery();
    // The start-up's DPI fit runs now, not at a moment of its own in the middle of a test.
    if (::KillTimer(Hwnd(), CMainWnd::kTimerApplyDpi)) SendMessageW(Hwnd(), WM_TIMER, CMainWnd::kTimerApplyDpi, 0);
    ::ShowWindow(Hwnd(), SW_SHOW);
    RunUntilIdle();
    corvane::os::DebugOutputSink::Clear();
  }
  void TearDown() override {
    SetFileDialogAnswerForTesting(nullptr);
    CWindowWnd::SetModalScript(nullptr);
    RealSkinWindowTest::TearDown();
  }

  // The paint manager of the window whose class is className, or null.
  static CPaintManagerUI* ManagerOf(const wchar_t* className) {
    for (CPaintManagerUI* manager : CPaintManagerUI::GetManagers()) {
      if (manager->GetName() == className && IsWindow(manager->GetPaintWindow())) return manager;
    }
    return nullptr;
  }
  // Runs script once, inside the next modal run only (a nested one sees nothing).
  void OnNextModal(std::function<void(WindowImplBase&)> script) {
    m_ui.OnModal([script, used = false](CWindowWnd& window) mutable {
      if (used) return;
      used = true;
      script(dynamic_cast<WindowImplBase&>(window));
    });
  }
  bool Click(WindowImplBase& window, const wchar_t* name) { return m_ui.ClickIn(window.GetPaintManager(), name); }
  // Alt+F4: the desktop asks the window to close.
  static void PressAltF4(HWND hwnd) { PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); }

  corvane::os::VirtualClock m_driverClock;
  corvane::ui::UiTestDriver m_ui{m_driverClock};
};

}  // namespace shelltest
