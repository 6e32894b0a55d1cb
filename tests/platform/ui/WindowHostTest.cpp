// The sample window as a real SDL window; needs a display (run under scripts/with-xvfb) and
// skips without one. Input is pushed into SDL's own event queue, so it takes the host's path
// from SDL_PollEvent through the translation to the window's messages.

#include "platform/os/Clock.h"
#include "platform/os/LowLevelMouseFeed.h"
#include "platform/os/MessagePump.h"
#include "platform/os/SystemMetrics.h"
#include "platform/os/WindowTimers.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/UiTestDriver.h"
#include "platform/ui/WindowHost.h"
#include "platform/ui/WindowHostX11.h"
#include "platform/ui/WindowImplBase.h"
#include "tests/platform/ui/SampleSkin.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::ui {
namespace {

// A plain window of its own paint manager, owned by the sample window as a modal window is.
class OwnedWindow : public WindowImplBase {
protected:
  CDuiString GetSkinFile() override { return L"<Window size=\"120,80\"><VerticalLayout bkcolor=\"#FF00FF00\"/></Window>"; }
  LPCTSTR GetWindowClassName() const override { return L"CorvaneHostTestOwned"; }
};

// The X server's stacking of the top-level windows, bottom first, as "x11:<hex id>" names.
std::vector<std::string> StackingOrder(SDL_Window* any) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(any, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  Display* display = info.info.x11.display;
  XSync(display, False);
  ::Window root = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return {};
  std::vector<std::string> order;
  for (unsigned i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "x11:%lx", static_cast<unsigned long>(children[i]));
    order.emplace_back(name);
  }
  if (children) XFree(children);
  return order;
}

// What a timer inside a modal run looks at; timer procedures take no state of their own.
std::function<void(HWND)>& TimerProbe() {
  static std::function<void(HWND)> probe;
  return probe;
}
void RunTimerProbe(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  if (TimerProbe()) TimerProbe()(hwnd);
}

class WindowHostTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display; run under scripts/with-xvfb";
    ASSERT_TRUE(WindowHost::Start());
    ASSERT_TRUE(sample::WriteImages(skin.Path()));
    ASSERT_TRUE(ui.BuildSkin(sample::SkinXml(), sample::kSize, &callback));
    sample::SelectDefaults(ui.Manager());
    Settle();
  }
  void TearDown() override { WindowHost::Stop(); }

  // Lets the host and the window handle what is pending, a bounded number of rounds.
  void Settle() {
    for (int i = 0; i < 5; ++i) {
      WindowHost::Pump();
      ui.RunUntilIdle();
    }
  }
  std::uint32_t Id() { return WindowHost::SdlWindowId(ui.Window()); }
  POINT Centre(const wchar_t* name) {
    const RECT rc = ui.Find(name)->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }
  void PushButton(Uint32 type, POINT pt) {
    SDL_Event e{};
    e.button.type = type;
    e.button.windowID = Id();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = pt.x;
    e.button.y = pt.y;
    ASSERT_EQ(1, SDL_PushEvent(&e));
  }
  void PushClick(POINT pt) {
    SDL_Event move{};
    move.motion.type = SDL_MOUSEMOTION;
    move.motion.windowID = Id();
    move.motion.x = pt.x;
    move.motion.y = pt.y;
    ASSERT_EQ(1, SDL_PushEvent(&move));
    PushButton(SDL_MOUSEBUTTONDOWN, pt);
    PushButton(SDL_MOUSEBUTTONUP, pt);
  }
  void PushText(const char* utf8) {
    SDL_Event e{};
    e.text.type = SDL_TEXTINPUT;
    e.text.windowID = Id();
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    ASSERT_EQ(1, SDL_PushEvent(&e));
  }
  DWORD ScreenPixel(POINT pt) {
    SDL_Surface* s = SDL_GetWindowSurface(SDL_GetWindowFromID(Id()));
    if (!s || pt.x < 0 || pt.y < 0 || pt.x >= s->w || pt.y >= s->h) return 0;
    SDL_LockSurface(s);
    const auto* row = static_cast<const Uint8*>(s->pixels) + pt.y * s->pitch;
    Uint32 raw = 0;
    std::memcpy(&raw, row + pt.x * s->format->BytesPerPixel, s->format->BytesPerPixel);
    SDL_UnlockSurface(s);
    Uint8 r, g, b;
    SDL_GetRGB(raw, s->format, &r, &g, &b);
    return 0xFF000000u | (DWORD{r} << 16) | (DWORD{g} << 8) | b;
  }

  // Whether the X server has upper above lower (both shown).
  bool IsAbove(HWND upper, HWND lower) {
    const std::vector<std::string> order = StackingOrder(SDL_GetWindowFromID(Id()));
    const auto up = std::find(order.begin(), order.end(), WindowHost::DesktopWindowName(upper));
    const auto low = std::find(order.begin(), order.end(), WindowHost::DesktopWindowName(lower));
    return up != order.end() && low != order.end() && up > low;
  }
  void PushWindowEvent(HWND hwnd, Uint8 event) {
    SDL_Event e{};
    e.window.type = SDL_WINDOWEVENT;
    e.window.windowID = WindowHost::SdlWindowId(hwnd);
    e.window.event = event;
    ASSERT_EQ(1, SDL_PushEvent(&e));
  }

  test::SkinFolder skin;
  sample::Callback callback;
  UiTestDriver ui;
};

// What the display tests may change about the X screen, as a fresh connection sees it.
struct ScreenState {
  int width = 0;
  int height = 0;
  int widthMm = 0;
  int heightMm = 0;
  std::optional<std::string> resources;  // the root's RESOURCE_MANAGER; nullopt when it has none
};

std::optional<std::string> DesktopResources(Display* display) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  constexpr long kMaxLongs = 16384;
  XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, kMaxLongs, False, AnyPropertyType,
                     &type, &format, &count, &after, &data);
  std::optional<std::string> text;
  if (type != None) text = std::string(reinterpret_cast<const char*>(data), format == 8 ? count : 0);
  if (data) XFree(data);
  return text;
}

ScreenState ScreenStateOf(Display* display) {
  ScreenState out;
  if (!display) return out;
  const int screen = DefaultScreen(display);
  out.width = DisplayWidth(display, screen);
  out.height = DisplayHeight(display, screen);
  out.widthMm = DisplayWidthMM(display, screen);
  out.heightMm = DisplayHeightMM(display, screen);
  out.resources = DesktopResources(display);
  return out;
}

ScreenState CurrentScreenState() {
  Display* display = XOpenDisplay(nullptr);
  const ScreenState out = ScreenStateOf(display);
  if (display) XCloseDisplay(display);
  return out;
}

// The X screen changed as a desktop changes it, and what was changed put back as it was found
// at the end: the one output is switched off, the screen resized, and both restored.
class ScreenChange {
public:
  ScreenChange() : m_display(XOpenDisplay(nullptr)) {
    if (!m_display) return;
    m_root = DefaultRootWindow(m_display);
    m_resources = XRRGetScreenResources(m_display, m_root);
    if (m_resources && m_resources->ncrtc > 0) m_crtc = XRRGetCrtcInfo(m_display, m_resources, m_resources->crtcs[0]);
    m_found = ScreenStateOf(m_display);
  }
  ~ScreenChange() {
    if (m_crtc && m_resized) {
      XRRSetScreenSize(m_display, m_root, m_found.width, m_found.height, m_found.widthMm, m_found.heightMm);
      XRRSetCrtcConfig(m_display, m_resources, m_resources->crtcs[0], CurrentTime, m_crtc->x, m_crtc->y, m_crtc->mode,
                       m_crtc->rotation, m_crtc->outputs, m_crtc->noutput);
    }
    if (m_crtc) XRRFreeCrtcInfo(m_crtc);
    if (m_resources) XRRFreeScreenResources(m_resources);
    if (m_display) {
      if (m_resourcesSet && m_found.resources) WriteDesktopResources(*m_found.resources);
      else if (m_resourcesSet) XDeleteProperty(m_display, m_root, XA_RESOURCE_MANAGER);
      XCloseDisplay(m_display);
    }
  }
  bool Resize(int width, int height) {
    if (!m_crtc) return false;
    m_resized = true;
    XRRSetCrtcConfig(m_display, m_resources, m_resources->crtcs[0], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    XRRSetScreenSize(m_display, m_root, width, height, width / 4, height / 4);
    XSync(m_display, False);
    return true;
  }
  // The root window's resource string, as a desktop's settings daemon writes it.
  void SetDesktopResources(const std::string& text) {
    m_resourcesSet = true;
    WriteDesktopResources(text);
  }

private:
  void WriteDesktopResources(const std::string& text) {
    XChangeProperty(m_display, m_root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    XSync(m_display, False);
  }

  Display* m_display;
  ::Window m_root = 0;
  XRRScreenResources* m_resources = nullptr;
  XRRCrtcInfo* m_crtc = nullptr;
  ScreenState m_found;
  bool m_resized = false;
  bool m_resourcesSet = false;
};

// A screen or DPI change reaches every window on the display, so these run on their own, after
// the other display tests (scripts/test). Each leaves the screen as it found it.
class ScreenChangeTest : public WindowHostTest {
protected:
  void SetUp() override {
    WindowHostTest::SetUp();
    m_found = CurrentScreenState();
  }
  void TearDown() override {
    const ScreenState left = CurrentScreenState();
    EXPECT_EQ(m_found.width, left.width);
    EXPECT_EQ(m_found.height, left.height);
    EXPECT_EQ(m_found.widthMm, left.widthMm);
    EXPECT_EQ(m_found.heightMm, left.heightMm);
    EXPECT_EQ(m_found.resources, left.resources);
    WindowHostTest::TearDown();
  }
  // Pumps the host until done() holds or the bound passes: the change comes from the X server,
  // another process.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
      WindowHost::Pump();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      SDL_Delay(10);
    }
  }

private:
  ScreenState m_found;
};

// Records the messages that reach a window's paint manager.
class MessageRecorder : public IMessageFilterUI {
public:
  LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool&) override {
    if (msg == WM_DPICHANGED && lParam != 0) suggested = *reinterpret_cast<const RECT*>(lParam);
    if (msg == WM_DPICHANGED) dpiWParam = wParam;
    if (msg == WM_DISPLAYCHANGE) ++displayChanges;
    return 0;
  }
  int displayChanges = 0;
  WPARAM dpiWParam = 0;
  RECT suggested{};
};

TEST_F(ScreenChangeTest, AScreenSizeChangeReachesTheScreenMetricsAndTheWindows) {
  ScreenChange screen;
  ASSERT_TRUE(screen.Resize(1024, 700));
  MSG msg{};
  const bool told = PumpUntil([&] {
    return PeekMessageW(&msg, ui.Window(), WM_DISPLAYCHANGE, WM_DISPLAYCHANGE, PM_REMOVE) &&
           msg.lParam == MAKELPARAM(1024, 700);
  });
  EXPECT_TRUE(told);
  EXPECT_EQ(1024, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(700, GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(ScreenChangeTest, TheDesktopsNewDpiIsSentWithTheWindowScaledInPlace) {
  ScreenChange screen;
  MessageRecorder recorder;
  ui.Manager().AddMessageFilter(&recorder);
  RECT before{};
  GetWindowRect(ui.Window(), &before);
  screen.SetDesktopResources("Xft.antialias:\t1\nXft.dpi:\t144\n");
  (void)PumpUntil([&] { return recorder.dpiWParam != 0; });
  ui.Manager().RemoveMessageFilter(&recorder);
  EXPECT_EQ(MAKEWPARAM(144, 144), recorder.dpiWParam);
  EXPECT_EQ(before.left, recorder.suggested.left);
  EXPECT_EQ(before.top, recorder.suggested.top);
  EXPECT_EQ((before.right - before.left) * 144 / 96, recorder.suggested.right - recorder.suggested.left);
}

// SDL turns the server's output notices into display events of its own, with the bounds it read
// at start; the root-window watch reports the same change, so SDL's copy adds nothing.
TEST_F(WindowHostTest, SdlsOwnDisplayEventPostsNoSecondDisplayChange) {
  ASSERT_TRUE(x11::WatchesScreenSize()) << "without the X11 watch SDL's display events are the only ones";
  MessageRecorder recorder;
  ui.Manager().AddMessageFilter(&recorder);
  SDL_Event e{};
  e.display.type = SDL_DISPLAYEVENT;
  e.display.event = SDL_DISPLAYEVENT_CONNECTED;
  e.display.display = 1;
  ASSERT_EQ(1, SDL_PushEvent(&e));
  Settle();
  ui.Manager().RemoveMessageFilter(&recorder);
  EXPECT_EQ(0, recorder.displayChanges);
}

// SDL queues a window-manager copy beside each X event it reads, here pushed as it queues them.
// The copies leave the input its whole budget, and a pump still ends under a flood of copies.
TEST_F(WindowHostTest, WindowManagerCopiesLeaveThePumpsInputBudgetWhole) {
  SDL_SysWMmsg copy{};
  SDL_VERSION(&copy.version);
  copy.subsystem = SDL_SYSWM_X11;  // a zeroed X event, of no type the host reads
  SDL_Event wm{};
  wm.syswm.type = SDL_SYSWMEVENT;
  wm.syswm.msg = &copy;
  constexpr int kMoves = 200;  // more than half the budget, and within it
  for (int i = 0; i < kMoves; ++i) {
    ASSERT_EQ(1, SDL_PushEvent(&wm));
    SDL_Event move{};
    move.motion.type = SDL_MOUSEMOTION;
    move.motion.windowID = Id();
    move.motion.x = 10 + i % 2;
    move.motion.y = 10;
    ASSERT_EQ(1, SDL_PushEvent(&move));
  }
  WindowHost::Pump();
  int moves = 0;
  MSG msg{};
  while (PeekMessageW(&msg, ui.Window(), WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) ++moves;
  EXPECT_EQ(kMoves, moves);

  constexpr int kFlood = 4096;
  for (int i = 0; i < kFlood; ++i) ASSERT_EQ(1, SDL_PushEvent(&wm));
  WindowHost::Pump();
  EXPECT_LT(0, SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_SYSWMEVENT, SDL_SYSWMEVENT))
      << "one pump took the whole flood";
  SDL_FlushEvent(SDL_SYSWMEVENT);
}

TEST_F(WindowHostTest, TheSampleWindowOpensAsARealWindowShowingItsPaint) {
  ASSERT_NE(0u, Id());
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(SDL_GetWindowFromID(Id()), &w, &h);
  EXPECT_EQ(sample::kSize.cx, w);
  EXPECT_EQ(sample::kSize.cy, h);
  const RECT ok = ui.Find(L"ok")->GetPos();
  EXPECT_EQ(sample::kAccent, ScreenPixel(POINT{ok.left + 3, ok.top + 3}));
  EXPECT_EQ(sample::kGround, ScreenPixel(POINT{2, 2}));
}

TEST_F(WindowHostTest, AClickAtAButtonSendsClick) {
  ui.ClearNotifications();
  PushClick(Centre(L"ok"));
  Settle();
  EXPECT_EQ((std::vector<std::wstring>{L"click"}), ui.NotificationTypes(L"ok"));
  // The pointer over the button is shown in the window, too.
  const RECT ok = ui.Find(L"ok")->GetPos();
  EXPECT_EQ(0xFF5A9DFFu, ScreenPixel(POINT{ok.left + 3, ok.top + 3}));
}

std::vector<std::pair<UINT, POINT>> g_fed;  // UI thread only

void NoteFed(UINT message, const os::LowLevelMouseEvent& event) { g_fed.emplace_back(message, event.pt); }

TEST_F(WindowHostTest, AClickReachesTheMouseFeedInScreenPointsAndStillTheWindow) {
  os::SetLowLevelMouseSink(&NoteFed);
  g_fed.clear();
  ui.ClearNotifications();
  const POINT at = Centre(L"ok");
  PushClick(at);
  Settle();
  os::SetLowLevelMouseSink(nullptr);
  POINT screen = at;
  ClientToScreen(ui.Window(), &screen);
  ASSERT_EQ(2u, g_fed.size());  // the move is not fed
  EXPECT_EQ(static_cast<UINT>(WM_LBUTTONDOWN), g_fed[0].first);
  EXPECT_EQ(static_cast<UINT>(WM_LBUTTONUP), g_fed[1].first);
  EXPECT_EQ(screen.x, g_fed[1].second.x);
  EXPECT_EQ(screen.y, g_fed[1].second.y);
  EXPECT_EQ((std::vector<std::wstring>{L"click"}), ui.NotificationTypes(L"ok"));
}

TEST_F(WindowHostTest, TypedTextReachesTheFocusedEdit) {
  PushClick(Centre(L"edit"));
  Settle();
  ASSERT_EQ(ui.Find(L"edit"), ui.Manager().GetFocus());
  PushText("hi \xC3\xA9");
  Settle();
  EXPECT_EQ(L"hi \u00E9", ui.Find(L"edit")->GetText().Str());
}

TEST_F(WindowHostTest, HidingClosesTheSdlWindowAndShowingReopensIt) {
  ShowWindow(ui.Window(), SW_HIDE);
  Settle();
  EXPECT_EQ(0u, Id());
  ShowWindow(ui.Window(), SW_SHOW);
  Settle();
  ASSERT_NE(0u, Id());
  SetWindowPos(ui.Window(), HWND_TOPMOST, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOACTIVATE);
  Settle();
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(SDL_GetWindowFromID(Id()), &w, &h);
  EXPECT_EQ(300, w);
  EXPECT_EQ(200, h);
}

// Popups and menus open where their owner placed them, and follow later moves.
TEST_F(WindowHostTest, TheRealWindowStandsWhereTheWindowLayerPutsIt) {
  for (const POINT at : {POINT{123, 77}, POINT{40, 300}}) {
    SetWindowPos(ui.Window(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Settle();
    int x = -1;
    int y = -1;
    SDL_GetWindowPosition(SDL_GetWindowFromID(Id()), &x, &y);
    EXPECT_EQ(at.x, x);
    EXPECT_EQ(at.y, y);
  }
  ShowWindow(ui.Window(), SW_HIDE);
  Settle();
  ShowWindow(ui.Window(), SW_SHOW);
  Settle();
  int x = -1;
  int y = -1;
  SDL_GetWindowPosition(SDL_GetWindowFromID(Id()), &x, &y);
  EXPECT_EQ(40, x) << "a window opened again opens where it stood";
  EXPECT_EQ(300, y);
}

// Whatever brings the owner up (the desktop's focus, the program's own activation, the owner
// shown again), its modal window ends above it, and the disabled owner's focus goes to it.
TEST_F(WindowHostTest, AnOwnedWindowStaysAboveItsOwner) {
  OwnedWindow owned;
  const HWND owner = ui.Window();
  ASSERT_NE(nullptr, owned.Create(owner, L"owned", WS_POPUP | WS_VISIBLE, 0, 40, 40, 120, 80));
  EnableWindow(owner, FALSE);
  Settle();
  ASSERT_NE(0u, WindowHost::SdlWindowId(owned.GetHWND()));
  ASSERT_TRUE(IsAbove(owned.GetHWND(), owner));

  SDL_RaiseWindow(SDL_GetWindowFromID(Id()));
  ASSERT_TRUE(IsAbove(owner, owned.GetHWND())) << "the owner must first cover it for the test to mean anything";
  PushWindowEvent(owner, SDL_WINDOWEVENT_FOCUS_GAINED);
  Settle();
  EXPECT_TRUE(IsAbove(owned.GetHWND(), owner)) << "the desktop focused the owner";
  EXPECT_EQ(owned.GetHWND(), GetActiveWindow()) << "the disabled owner hands the activation on";

  SDL_RaiseWindow(SDL_GetWindowFromID(Id()));
  SetActiveWindow(owner);
  Settle();
  EXPECT_TRUE(IsAbove(owned.GetHWND(), owner)) << "the program activated the owner";
  EXPECT_EQ(owned.GetHWND(), GetActiveWindow());

  ShowWindow(owner, SW_HIDE);
  Settle();
  ShowWindow(owner, SW_SHOWNOACTIVATE);
  Settle();
  EXPECT_TRUE(IsAbove(owned.GetHWND(), owner)) << "the owner was shown after its modal window";
  // The X server's keyboard focus is not checked: the display is shared by test processes
  // running at once, and SDL focuses each window it maps where no window manager runs.
  EnableWindow(owner, TRUE);
  DestroyWindow(owned.GetHWND());
  Settle();
}

// The message box runs the thread's loop: the window under it shows what changes meanwhile.
TEST_F(WindowHostTest, WindowsUnderAMessageBoxKeepPainting) {
  MessageBoxSeam::StopAnswering();
  const HWND owner = ui.Window();
  SetActiveWindow(owner);
  const RECT ok = ui.Find(L"ok")->GetPos();
  const POINT probe{ok.left + 3, ok.top + 3};
  ASSERT_EQ(sample::kAccent, ScreenPixel(probe));
  HWND box = nullptr;
  DWORD shownMeanwhile = 0;
  bool ownerDisabled = false;
  bool boxAbove = false;
  TimerProbe() = [&](HWND hwnd) {
    shownMeanwhile = ScreenPixel(probe);
    ownerDisabled = IsWindowEnabled(owner) == FALSE;
    boxAbove = IsAbove(hwnd, owner);
    PostMessageW(hwnd, WM_CLOSE, IDOK, 0);
  };
  ui.OnModal([&](CWindowWnd& wnd) {
    box = wnd.GetHWND();
    ui.Find(L"ok")->SetBkColor(0xFF00C040);
    // Timers come after paints: by the time it runs, the loop has painted what was pending.
    SetTimer(box, 1, 10, &RunTimerProbe);
    dynamic_cast<os::VirtualClock&>(os::CurrentClock()).Advance(10);
  });
  EXPECT_EQ(IDOK, AfxMessageBox(L"Update failed!", MB_OK));
  TimerProbe() = nullptr;
  ui.OnModal(nullptr);
  ASSERT_NE(nullptr, box) << "the box ran no modal loop of the toolkit";
  EXPECT_EQ(0xFF00C040u, shownMeanwhile);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(boxAbove);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(IsWindowEnabled(owner));
  const std::vector<std::wstring> texts = MessageBoxSeam::ShownTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(L"Update failed!", texts.back());
}

TEST_F(WindowHostTest, TheHostLoopReturnsPostedMessagesAndQuit) {
  PostMessageW(ui.Window(), WM_USER + 5, 1, 2);
  PostQuitMessage(3);
  MSG msg{};
  bool sawPosted = false;
  BOOL got = 0;
  for (int i = 0; i < 1000 && (got = WindowHost::GetMessage(&msg)) != 0; ++i) {
    sawPosted = sawPosted || msg.message == WM_USER + 5;
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(0, got);
  EXPECT_TRUE(sawPosted);
  EXPECT_EQ(3u, msg.wParam);
}

}  // namespace
}  // namespace corvane::ui
