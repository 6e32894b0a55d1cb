#pragma once
// Drives a skin the way a user would, for tests: builds it from a string into a window of its
// own, finds controls, clicks, types, selects rows, advances the virtual clock and runs the
// thread's messages until nothing is left. Notifications the window receives are recorded.
// UI thread (the test's); installs a virtual clock for its lifetime unless given one.

#include "platform/os/Clock.h"
#include "platform/ui/CControlUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/WindowImplBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class UiTestDriver {
public:
  struct Notification {
    std::wstring type;
    std::wstring sender;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  };

  UiTestDriver();
  // Uses the clock the caller installed.
  explicit UiTestDriver(os::VirtualClock& clock);
  ~UiTestDriver();
  UiTestDriver(const UiTestDriver&) = delete;
  UiTestDriver& operator=(const UiTestDriver&) = delete;

  // Builds xml (skin text or a skin file name) into a new window of the given size; tags the
  // factory lacks go to callback. False when the skin does not build.
  bool BuildSkin(const std::wstring& xml, SIZE size = SIZE{800, 600}, IDialogBuilderCallback* callback = nullptr);
  CPaintManagerUI& Manager();
  HWND Window() const;
  CControlUI* Find(const wchar_t* name);

  // Each returns false when the control is missing or cannot be reached by the pointer.
  bool Click(const wchar_t* name);
  bool ClickControl(CControlUI* control);
  bool ClickAt(POINT pt);
  bool DoubleClick(const wchar_t* name);
  bool RightClick(const wchar_t* name);
  // Clicks a control of another window of this thread (a modal dialog, a menu), by name or
  // itself (controls may share a name).
  bool ClickIn(CPaintManagerUI& manager, const wchar_t* name);
  // The same on a given control of another window of this thread, for skins whose pages share
  // control names. A slider is clicked at a fraction (0 ... 1) of its width.
  bool ClickIn(CPaintManagerUI& manager, CControlUI* control);
  bool SelectRowIn(CPaintManagerUI& manager, CControlUI* control, int index);
  bool TypeIn(CPaintManagerUI& manager, CControlUI* control, const std::wstring& text);
  bool ClickSliderIn(CPaintManagerUI& manager, CControlUI* slider, double fraction);
  // Clicks the field for the focus and types each character.
  bool Type(const wchar_t* name, const std::wstring& text);
  // The same in another window of this thread (a modal dialog).
  bool TypeIn(CPaintManagerUI& manager, const wchar_t* name, const std::wstring& text);
  bool PressKey(WPARAM key);
  // A list row is scrolled into view and clicked; a combo is opened and the row chosen.
  bool SelectRow(const wchar_t* name, int index);
  // Turns the wheel over the control (120 a notch; positive away from the user).
  bool Wheel(const wchar_t* name, int delta);
  // Moves the pointer onto the control.
  bool HoverOver(const wchar_t* name);
  // Drags from one point to another with the button held.
  bool Drag(POINT from, POINT to);

  // Moves the virtual clock in 10 ms steps, running the loop after each.
  void Advance(std::uint64_t ms);
  // Dispatches this thread's messages until none is left; returns how many ran.
  std::size_t RunUntilIdle();
  // Runs script once inside each modal run that starts from now on.
  void OnModal(std::function<void(CWindowWnd&)> script);

  // Notifications of the driver's window, oldest first.
  const std::vector<Notification>& Notifications() const { return m_notifications; }
  std::vector<std::wstring> NotificationTypes(const wchar_t* sender = nullptr) const;
  void ClearNotifications() { m_notifications.clear(); }
  // Runs inside every notification the window receives, after it is recorded.
  void SetNotifyHook(std::function<void(TNotifyUI&)> hook) { m_hook = std::move(hook); }

  // Program messages (WM_USER and above) the window received, oldest first. Menu commands are
  // taken apart here: their item names go to MenuCommands and the record is freed.
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  const std::vector<Message>& Messages() const { return m_messages; }
  const std::vector<std::wstring>& MenuCommands() const { return m_menuCommands; }

  static constexpr std::size_t kMaxMessagesPerRun = 100000;
  static constexpr std::uint64_t kStepMs = 10;

private:
  class HostWindow;
  std::optional<POINT> PointOf(CControlUI* control);
  static std::optional<POINT> PointIn(CPaintManagerUI& manager, CControlUI* control);
  void ClickWindowAt(HWND hwnd, POINT pt);
  void Record(TNotifyUI& msg);

  std::unique_ptr<os::ScopedVirtualClock> m_ownClock;
  os::VirtualClock* m_clock = nullptr;
  std::unique_ptr<HostWindow> m_window;
  std::vector<Notification> m_notifications;
  std::vector<Message> m_messages;
  std::vector<std::wstring> m_menuCommands;
  std::function<void(TNotifyUI&)> m_hook;
};

}  // namespace corvane::ui
