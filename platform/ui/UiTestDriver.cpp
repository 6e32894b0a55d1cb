/*
 * Plays user input into a skin window and lets the thread's message queue settle after each
 * action. A named action runs Find, then PointOf, which checks that the control's centre can be
 * hit, then sends messages to that point and calls RunUntilIdle. HostWindow writes what the window
 * receives into the driver's lists, so a test acts first and reads the records afterwards. Sent
 * messages run their handlers at once and may close the window, which is why gestures test the
 * handle again between steps.
 */
#include "platform/ui/UiTestDriver.h"

#include "platform/os/MessagePump.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/CMenuWnd.h"
#include "platform/ui/SdlEventTranslation.h"

namespace corvane::ui {

namespace {

// A button or the wheel goes through the low-level mouse hooks first, as the window host's input
// entry passes it, then to the window.
LRESULT SendPointer(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)sdl::FeedLowLevelMouseHooks(hwnd, message, wParam, lParam);
  return SendMessageW(hwnd, message, wParam, lParam);
}
constexpr WPARAM kButtonHeld = 0x0001;  // MK_LBUTTON

// The casts keep the low 16 bits, so a negative coordinate survives: -5 travels as 0xFFFB and
// reads back as -5 when taken as a signed short.
LPARAM PointParam(POINT pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }
}  // namespace

class UiTestDriver::HostWindow : public WindowImplBase {
public:
  HostWindow(UiTestDriver& driver, std::wstring xml, IDialogBuilderCallback* callback)
      : m_driver(driver), m_xml(std::move(xml)), m_callback(callback) {}
  void Notify(TNotifyUI& msg) override {
    // Recorded before the base class acts, so the entry exists and the notify hook has run
    // whatever the handling does next.
    m_driver.Record(msg);
    WindowImplBase::Notify(msg);
  }
  CControlUI* CreateControl(LPCTSTR tag) override { return m_callback ? m_callback->CreateControl(tag) : nullptr; }
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override {
    handled = FALSE;
    // System messages and the manager's own wake message are left unrecorded, so Messages holds
    // program messages alone.
    if (msg < WM_USER || msg == CPaintManagerUI::WakeMessage()) return 0;
    if (msg == WM_MENUCLICK) {
      // wParam carries a heap record that this handler takes over: the name is copied out before
      // the delete, and handled is set because the pointer is dead afterwards.
      auto* cmd = reinterpret_cast<MenuCmd*>(wParam);
      if (cmd) m_driver.m_menuCommands.push_back(cmd->szName.Str());
      CPaintManagerUI::DeletePtr(cmd);
      handled = TRUE;
      return 0;
    }
    // Handled stays FALSE here: the message is noted, not consumed.
    m_driver.m_messages.push_back({msg, wParam, lParam});
    return 0;
  }

protected:
  CDuiString GetSkinFile() override { return m_xml; }
  LPCTSTR GetWindowClassName() const override { return L"CorvaneUiTestHost"; }

private:
  UiTestDriver& m_driver;
  std::wstring m_xml;
  IDialogBuilderCallback* m_callback;
};

// m_ownClock is declared before m_clock and so is built first. The inner star opens the
// unique_ptr, the outer one the scoped clock.
UiTestDriver::UiTestDriver() : m_ownClock(std::make_unique<os::ScopedVirtualClock>()), m_clock(&**m_ownClock) {}

UiTestDriver::UiTestDriver(os::VirtualClock& clock) : m_clock(&clock) {}

UiTestDriver::~UiTestDriver() {
  // The script is held by CWindowWnd, not by this driver, and could otherwise run later with
  // captures that are gone.
  CWindowWnd::SetModalScript(nullptr);
  // The window goes while HostWindow and the driver's lists still exist, since destroying it can
  // still call back into them.
  if (m_window && m_window->GetHWND()) DestroyWindow(m_window->GetHWND());
  m_window.reset();
  // Messages left for the dead window are dropped by the layer; drain them now.
  MSG msg{};
  for (std::size_t i = 0; i < kMaxMessagesPerRun && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) break;
  }
}

bool UiTestDriver::BuildSkin(const std::wstring& xml, SIZE size, IDialogBuilderCallback* callback) {
  // Replaces an earlier window, but its recorded notifications and messages stay in the lists.
  if (m_window && m_window->GetHWND()) DestroyWindow(m_window->GetHWND());
  m_window = std::make_unique<HostWindow>(*this, xml, callback);
  if (!m_window->Create(nullptr, L"ui test", WS_POPUP | WS_VISIBLE, 0, 0, 0, size.cx, size.cy)) {
    // Leaves Window() null, so later actions return false instead of reaching a half-built window.
    m_window.reset();
    return false;
  }
  // The skin's own size wins unless the test asked for one.
  if (size.cx > 0 && size.cy > 0) {
    SetWindowPos(m_window->GetHWND(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RunUntilIdle();
  return true;
}

// Needs a window from a successful BuildSkin; the pointer is not checked here, so callers test
// m_window or Window() first.
CPaintManagerUI& UiTestDriver::Manager() { return m_window->GetPaintManager(); }

HWND UiTestDriver::Window() const { return m_window ? m_window->GetHWND() : nullptr; }

CControlUI* UiTestDriver::Find(const wchar_t* name) { return m_window ? Manager().FindControl(name) : nullptr; }

std::optional<POINT> UiTestDriver::PointOf(CControlUI* control) {
  if (!m_window) return std::nullopt;
  return PointIn(Manager(), control);
}

std::optional<POINT> UiTestDriver::PointIn(CPaintManagerUI& manager, CControlUI* control) {
  // Positions are relative to a window, so a control of another manager would give a meaningless
  // point.
  if (!control || control->GetManager() != &manager) return std::nullopt;
  // Brings positions up to date before they are read; a change made just before may have moved the
  // control.
  manager.UpdateLayout();
  if (!control->IsVisible() || RectIsEmpty(control->GetPos())) return std::nullopt;
  const RECT& rc = control->GetPos();
  const POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  // Something else on top (or the control scrolled out of its list) would take the click.
  for (CControlUI* hit = manager.FindControl(pt); hit; hit = hit->GetParent()) {
    // The hit may be a child inside the control, so a match on any ancestor counts.
    if (hit == control) return pt;
  }
  return std::nullopt;
}

bool UiTestDriver::Click(const wchar_t* name) { return ClickControl(Find(name)); }

bool UiTestDriver::ClickControl(CControlUI* control) {
  auto pt = PointOf(control);
  return pt && ClickAt(*pt);
}

bool UiTestDriver::ClickAt(POINT pt) {
  if (!Window()) return false;
  ClickWindowAt(Window(), pt);
  return true;
}

bool UiTestDriver::ClickIn(CPaintManagerUI& manager, const wchar_t* name) {
  return ClickIn(manager, manager.FindControl(name));
}

bool UiTestDriver::ClickIn(CPaintManagerUI& manager, CControlUI* control) {
  const HWND hwnd = manager.GetPaintWindow();
  auto pt = PointIn(manager, control);
  if (!hwnd || !pt) return false;
  ClickWindowAt(hwnd, *pt);
  return true;
}

bool UiTestDriver::SelectRowIn(CPaintManagerUI& manager, CControlUI* control, int index) {
  auto* combo = control != nullptr ? static_cast<CComboUI*>(control->GetInterface(L"Combo")) : nullptr;
  // The row is checked before the click, so a bad index leaves the combo closed.
  if (!combo || index < 0 || index >= combo->GetCount()) return false;
  if (!ClickIn(manager, combo) || !combo->IsDropped()) return false;
  // The row the user picks in the opened list.
  combo->SelectItem(index, true, true);
  RunUntilIdle();
  return true;
}

bool UiTestDriver::TypeIn(CPaintManagerUI& manager, CControlUI* control, const std::wstring& text) {
  // A control can be clicked without taking the focus; the characters would then go elsewhere.
  if (!ClickIn(manager, control) || manager.GetFocus() != control) return false;
  for (wchar_t ch : text) SendMessageW(manager.GetPaintWindow(), WM_CHAR, static_cast<WPARAM>(ch), 0);
  RunUntilIdle();
  return true;
}

bool UiTestDriver::ClickSliderIn(CPaintManagerUI& manager, CControlUI* slider, double fraction) {
  const HWND hwnd = manager.GetPaintWindow();
  if (!hwnd || !PointIn(manager, slider)) return false;
  const RECT pos = slider->GetPos();
  // The right edge is exclusive, hence the -1: for left 100 and right 201, fraction 0.5 gives x
  // 150 and fraction 1 gives 200, the last column inside.
  const POINT pt{pos.left + static_cast<LONG>((pos.right - pos.left - 1) * fraction), (pos.top + pos.bottom) / 2};
  ClickWindowAt(hwnd, pt);
  return true;
}

void UiTestDriver::ClickWindowAt(HWND hwnd, POINT pt) {
  // A press gives its window the focus, as the window host does for a click.
  const HWND root = GetAncestor(hwnd, GA_ROOT);
  const HWND focus = GetFocus();
  // Focus moves when the root is enabled and the focus is nowhere or under another root. Focus
  // already inside this root stays where it is.
  if (root != nullptr && IsWindowEnabled(root) && (focus == nullptr || GetAncestor(focus, GA_ROOT) != root)) {
    SetFocus(root);
  }
  // SetFocus runs focus handlers at once, and one of them may have closed the window.
  if (!IsWindow(hwnd)) return;
  // The move comes first so the control is under the pointer before the press. It skips
  // SendPointer because moves do not go to the low-level mouse feed.
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, PointParam(pt));
  SendPointer(hwnd, WM_LBUTTONDOWN, kButtonHeld, PointParam(pt));
  if (IsWindow(hwnd)) SendPointer(hwnd, WM_LBUTTONUP, 0, PointParam(pt));
  RunUntilIdle();
}

bool UiTestDriver::DoubleClick(const wchar_t* name) {
  auto pt = PointOf(Find(name));
  if (!pt) return false;
  const HWND hwnd = Window();
  SendPointer(hwnd, WM_LBUTTONDOWN, kButtonHeld, PointParam(*pt));
  if (IsWindow(hwnd)) SendPointer(hwnd, WM_LBUTTONUP, 0, PointParam(*pt));
  // The second press arrives as the double-click message in place of another button-down, as
  // Windows sends it.
  if (IsWindow(hwnd)) SendPointer(hwnd, WM_LBUTTONDBLCLK, kButtonHeld, PointParam(*pt));
  if (IsWindow(hwnd)) SendPointer(hwnd, WM_LBUTTONUP, 0, PointParam(*pt));
  RunUntilIdle();
  return true;
}

bool UiTestDriver::RightClick(const wchar_t* name) {
  auto pt = PointOf(Find(name));
  if (!pt) return false;
  const HWND hwnd = Window();
  SendPointer(hwnd, WM_RBUTTONDOWN, 0, PointParam(*pt));
  POINT screen = *pt;
  // The context-menu message carries a screen point, unlike the press before it.
  ClientToScreen(hwnd, &screen);
  if (IsWindow(hwnd)) SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), PointParam(screen));
  RunUntilIdle();
  return true;
}

bool UiTestDriver::Type(const wchar_t* name, const std::wstring& text) {
  CControlUI* control = Find(name);
  if (!ClickControl(control) || Manager().GetFocus() != control) return false;
  for (wchar_t ch : text) SendMessageW(Window(), WM_CHAR, static_cast<WPARAM>(ch), 0);
  RunUntilIdle();
  return true;
}

bool UiTestDriver::TypeIn(CPaintManagerUI& manager, const wchar_t* name, const std::wstring& text) {
  CControlUI* control = manager.FindControl(name);
  if (!ClickIn(manager, name) || manager.GetFocus() != control) return false;
  for (wchar_t ch : text) SendMessageW(manager.GetPaintWindow(), WM_CHAR, static_cast<WPARAM>(ch), 0);
  RunUntilIdle();
  return true;
}

bool UiTestDriver::PressKey(WPARAM key) {
  if (!Window()) return false;
  // The low-level hooks first, as for a key the window host reports; then queued, so the
  // window's key filters see it as they would a real key.
  sdl::LowLevelKey low{static_cast<std::uint16_t>(key), 0, 0};
  (void)sdl::LowLevelKeyOfVirtualKey(key, &low);
  // Press and release are offered to the hooks separately, so one can be swallowed and the other
  // still posted. A key without a table entry is fed with scan code 0.
  if (!sdl::FeedLowLevelKeyHooks(WM_KEYDOWN, low)) PostMessageW(Window(), WM_KEYDOWN, key, 0);
  if (!sdl::FeedLowLevelKeyHooks(WM_KEYUP, low)) PostMessageW(Window(), WM_KEYUP, key, 0);
  RunUntilIdle();
  return true;
}

bool UiTestDriver::SelectRow(const wchar_t* name, int index) {
  CControlUI* control = Find(name);
  if (!control) return false;
  if (auto* combo = static_cast<CComboUI*>(control->GetInterface(L"Combo"))) {
    if (index < 0 || index >= combo->GetCount()) return false;
    if (!ClickControl(combo) || !combo->IsDropped()) return false;
    // The row the user picks in the opened list.
    combo->SelectItem(index, true, true);
    RunUntilIdle();
    return true;
  }
  auto* list = static_cast<CListUI*>(control->GetInterface(L"List"));
  if (!list || index < 0 || index >= list->GetCount()) return false;
  // A row scrolled out of the list would fail the hit test in PointIn.
  list->EnsureVisible(index);
  return ClickControl(list->GetItemAt(index));
}

bool UiTestDriver::Wheel(const wchar_t* name, int delta) {
  auto pt = PointOf(Find(name));
  if (!pt) return false;
  POINT screen = *pt;
  ClientToScreen(Window(), &screen);
  // The wheel message takes a screen point and a signed 16-bit delta in the high word: -120 is
  // stored as 0xFF88.
  SendPointer(Window(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))), PointParam(screen));
  RunUntilIdle();
  return true;
}

bool UiTestDriver::HoverOver(const wchar_t* name) {
  auto pt = PointOf(Find(name));
  if (!pt) return false;
  SendMessageW(Window(), WM_MOUSEMOVE, 0, PointParam(*pt));
  RunUntilIdle();
  return true;
}

bool UiTestDriver::Drag(POINT from, POINT to) {
  if (!Window()) return false;
  const HWND hwnd = Window();
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, PointParam(from));
  SendPointer(hwnd, WM_LBUTTONDOWN, kButtonHeld, PointParam(from));
  // One jump straight to the end point, with the button flag set so that handlers see a drag.
  if (IsWindow(hwnd)) SendMessageW(hwnd, WM_MOUSEMOVE, kButtonHeld, PointParam(to));
  if (IsWindow(hwnd)) SendPointer(hwnd, WM_LBUTTONUP, 0, PointParam(to));
  RunUntilIdle();
  return true;
}

void UiTestDriver::Advance(std::uint64_t ms) {
  // Queued work runs before time moves, so timers it starts count from the present moment.
  RunUntilIdle();
  while (ms > 0) {
    // 25 ms runs as 10, 10 and 5, and what falls due in one step is handled before the next.
    const std::uint64_t step = ms < kStepMs ? ms : kStepMs;
    m_clock->Advance(step);
    ms -= step;
    RunUntilIdle();
  }
}

std::size_t UiTestDriver::RunUntilIdle() {
  std::size_t count = 0;
  MSG msg{};
  // The cap ends the run even when handlers keep posting new messages.
  while (count < kMaxMessagesPerRun && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++count;
    if (msg.message == WM_QUIT) {
      // Left for the test's own loop to see.
      PostQuitMessage(static_cast<int>(msg.wParam));
      // Without the break the quit just posted would be fetched again.
      break;
    }
    if (!CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return count;
}

void UiTestDriver::OnModal(std::function<void(CWindowWnd&)> script) { CWindowWnd::SetModalScript(std::move(script)); }

std::vector<std::wstring> UiTestDriver::NotificationTypes(const wchar_t* sender) const {
  std::vector<std::wstring> out;
  for (const auto& n : m_notifications) {
    if (sender && n.sender != sender) continue;
    // Without a sender filter the entries read like "click:ok"; with one they are the bare types.
    out.push_back(sender ? n.type : n.type + L":" + n.sender);
  }
  return out;
}

void UiTestDriver::Record(TNotifyUI& msg) {
  // Copies the sender's name, not its pointer, so the record outlives the control. A null sender
  // gives an empty name.
  m_notifications.push_back({msg.sType.Str(), msg.pSender ? msg.pSender->GetName().Str() : L"", msg.wParam, msg.lParam});
  if (m_hook) m_hook(msg);
}

}  // namespace corvane::ui
