// The sample window as a real SDL window; needs a display (run under scripts/with-xvfb) and
// skips without one. Input is pushed into SDL's own event queue, so it takes the host's path
// from SDL_PollEvent through the translation to the window's messages.

#include "platform/os/LowLevelMouseFeed.h"
#include "platform/os/MessagePump.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "platform/ui/UiTestDriver.h"
#include "platform/ui/WindowHost.h"
#include "tests/platform/ui/SampleSkin.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace corvane::ui {
namespace {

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

  test::SkinFolder skin;
  sample::Callback callback;
  UiTestDriver ui;
};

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
