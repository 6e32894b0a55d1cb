// SDL events as the window host turns them into window messages and window actions; runs
// without a display (the events are built by hand).

#include "platform/os/LowLevelMouseFeed.h"
#include "platform/os/WindowMessages.h"
#include "platform/os/WindowState.h"
#include "platform/ui/SdlEventTranslation.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace corvane::ui::sdl {
namespace {

// The one SDL window id that the fixture's lookup resolves. The event builders below stamp it on
// their events, so a test for a strange window has to overwrite it.
constexpr std::uint32_t kWindowId = 7;
using Kind = HostAction::Kind;

// message, wParam and lParam are compared for Post actions alone. For other kinds only the kind
// and the window are checked, so the zeros in their rows are fillers.
struct Expected {
  Kind kind;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class SdlEventTranslationTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed fatal assertion in SetUp keeps the test body from running, so the tests can count
    // on ui having a window.
    ASSERT_TRUE(ui.BuildSkin(L"<VerticalLayout/>", SIZE{200, 100}));
    // ui.Window() is read at each call, not captured here. The captured fixture pointer stays
    // valid because lookup is a member of the same fixture.
    lookup = [this](std::uint32_t id) { return id == kWindowId ? ui.Window() : nullptr; };
  }
  // Runs one event through Translate and compares the actions in order, so a test that expects
  // Activate before Post also pins that sequence.
  void ExpectActions(const char* name, const SDL_Event& e, const std::vector<Expected>& want) {
    SCOPED_TRACE(name);
    const auto got = Translate(e, lookup);
    // The sizes must agree before the loop, which indexes got by the positions of want. A mismatch
    // leaves this helper only; the calling test goes on with its next event.
    ASSERT_EQ(want.size(), got.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(want[i].kind, got[i].kind);
      EXPECT_EQ(ui.Window(), got[i].hwnd);
      if (want[i].kind != Kind::Post) continue;
      EXPECT_EQ(want[i].message, got[i].message) << i;
      EXPECT_EQ(want[i].wParam, got[i].wParam) << i;
      EXPECT_EQ(want[i].lParam, got[i].lParam) << i;
    }
  }
  UiTestDriver ui;
  WindowLookup lookup;
};

// SDL_Event is a union whose members all start with the type field, so setting e.button.type also
// sets e.type. The coordinates are client points of the window.
SDL_Event Button(Uint32 type, Uint8 button, Uint8 clicks, int x, int y) {
  SDL_Event e{};
  e.button.type = type;
  e.button.windowID = kWindowId;
  e.button.button = button;
  e.button.clicks = clicks;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// Sets no scan code. A test that expects a Kind::Key action fills in keysym.scancode itself;
// without it the key is expected as a plain Post.
SDL_Event Key(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.key.type = type;
  e.key.windowID = kWindowId;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

// a and b land in data1 and data2, which SDL uses for the new width and height of a size change.
// The other window events here leave them at 0.
SDL_Event Window(Uint8 event, int a = 0, int b = 0) {
  SDL_Event e{};
  e.window.type = SDL_WINDOWEVENT;
  e.window.windowID = kWindowId;
  e.window.event = event;
  e.window.data1 = a;
  e.window.data2 = b;
  return e;
}

// Packs x into the low word and y into the high word: Pt(10, 20) is 0x0014000A. The WORD casts
// keep the low 16 bits of a negative coordinate.
LPARAM Pt(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

TEST_F(SdlEventTranslationTest, EventsOfUnknownWindowsAndUnmappedKeysPostNothing) {
  SDL_Event stray = Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 5, 5);
  // Only the id differs from a press that would otherwise be translated, so the empty result comes
  // from the failed window lookup.
  stray.button.windowID = kWindowId + 1;
  ExpectActions("other window", stray, {});
  ExpectActions("unmapped key", Key(SDL_KEYDOWN, SDLK_AUDIOPLAY), {});
  // The id is valid this time, but there is no lookup to ask; the result must be empty rather than
  // a call through nothing.
  EXPECT_TRUE(Translate(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 5, 5), nullptr).empty());
}

TEST_F(SdlEventTranslationTest, MouseButtonsBecomeButtonMessages) {
  // A press brings Activate before its message, a release brings no Activate. wParam holds the
  // buttons down after the event, so the left bit 0x0001 is set in the press and gone from the
  // release.
  ExpectActions("left down", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 10, 20),
                {{Kind::Activate, 0, 0, 0}, {Kind::Post, WM_LBUTTONDOWN, 0x0001, Pt(10, 20)}});
  ExpectActions("left up", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 10, 20),
                {{Kind::Post, WM_LBUTTONUP, 0, Pt(10, 20)}});
  // SDL counts on through a series of clicks, while Windows has one double-click message for the
  // second press. Count 2 therefore gives WM_LBUTTONDBLCLK, and count 3 a plain WM_LBUTTONDOWN
  // again.
  ExpectActions("second press is the double click", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 10, 20),
                {{Kind::Activate, 0, 0, 0}, {Kind::Post, WM_LBUTTONDBLCLK, 0x0001, Pt(10, 20)}});
  ExpectActions("third press starts over", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 10, 20),
                {{Kind::Activate, 0, 0, 0}, {Kind::Post, WM_LBUTTONDOWN, 0x0001, Pt(10, 20)}});
  ExpectActions("right down", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 3, 4),
                {{Kind::Activate, 0, 0, 0}, {Kind::Post, WM_RBUTTONDOWN, 0x0002, Pt(3, 4)}});
  // WM_CONTEXTMENU carries screen coordinates, while the WM_RBUTTONUP before it keeps the client
  // point. Converting through the window makes the expectation hold wherever the window lies.
  POINT screen{3, 4};
  ClientToScreen(ui.Window(), &screen);
  ExpectActions("right up opens the context menu", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 3, 4),
                {{Kind::Post, WM_RBUTTONUP, 0, Pt(3, 4)},
                 {Kind::Post, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(ui.Window()), Pt(screen.x, screen.y)}});
  // The two side buttons share their messages, so the high word of wParam names the button:
  // MAKEWPARAM(0x0020, 1) is 0x00010020, the first side button with its own held bit below.
  ExpectActions("back down", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 3, 4),
                {{Kind::Activate, 0, 0, 0}, {Kind::Post, WM_XBUTTONDOWN, MAKEWPARAM(0x0020, 1), Pt(3, 4)}});
  ExpectActions("forward up", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2, 1, 3, 4),
                {{Kind::Post, WM_XBUTTONUP, MAKEWPARAM(0, 2), Pt(3, 4)}});
  // An unknown button yields nothing at all, not even the Activate that the other presses bring.
  ExpectActions("no sixth button", Button(SDL_MOUSEBUTTONDOWN, 6, 1, 3, 4), {});
}

// Each table row clears this list before it feeds its message, so g_fed[0] is that row's own
// event.
std::vector<std::pair<UINT, corvane::os::LowLevelMouseEvent>> g_fed;  // UI thread only

void NoteFed(UINT message, const corvane::os::LowLevelMouseEvent& event) { g_fed.emplace_back(message, event); }

TEST_F(SdlEventTranslationTest, ButtonsAndTheWheelReachTheMouseFeedInScreenPoints) {
  // Client (0, 0) in screen coordinates. Adding a row's client offset, such as 5 and 6, gives the
  // point the sink should see.
  POINT origin{0, 0};
  ClientToScreen(ui.Window(), &origin);
  // wParam and lParam go in as a window message would carry them; seen, screen and mouseData are
  // what the sink should get, and are read only when fed is true.
  struct Row {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool fed;
    UINT seen;
    POINT screen;
    DWORD mouseData;
  };
  const short down = -240;
  // Low-level mouse hooks know no double click, so those messages arrive as presses. The side
  // button number moves from the high word of wParam to that of mouseData, while held bits such as
  // 0x40 are dropped. A wheel message already has a screen point, so (300, 400) is not shifted;
  // its delta -240 is 0xFF10 as a WORD and 0xFF100000 in mouseData.
  const Row rows[] = {
      {"move is not fed", WM_MOUSEMOVE, 0, Pt(5, 6), false, 0, {}, 0},
      {"context menu is not fed", WM_CONTEXTMENU, 0, Pt(5, 6), false, 0, {}, 0},
      {"left down", WM_LBUTTONDOWN, 1, Pt(5, 6), true, WM_LBUTTONDOWN, {origin.x + 5, origin.y + 6}, 0},
      {"double click is a press", WM_LBUTTONDBLCLK, 1, Pt(5, 6), true, WM_LBUTTONDOWN, {origin.x + 5, origin.y + 6}, 0},
      {"right up", WM_RBUTTONUP, 0, Pt(0, 0), true, WM_RBUTTONUP, origin, 0},
      {"middle double", WM_MBUTTONDBLCLK, 0x10, Pt(1, 2), true, WM_MBUTTONDOWN, {origin.x + 1, origin.y + 2}, 0},
      {"forward down", WM_XBUTTONDOWN, MAKEWPARAM(0x40, 2), Pt(7, 8), true, WM_XBUTTONDOWN, {origin.x + 7, origin.y + 8}, 0x00020000},
      {"back up", WM_XBUTTONUP, MAKEWPARAM(0, 1), Pt(7, 8), true, WM_XBUTTONUP, {origin.x + 7, origin.y + 8}, 0x00010000},
      {"wheel keeps its screen point", WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(down)), Pt(300, 400), true,
       WM_MOUSEWHEEL, {300, 400}, static_cast<DWORD>(static_cast<WORD>(down)) << 16},
  };
  corvane::os::SetLowLevelMouseSink(&NoteFed);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_fed.clear();
    EXPECT_EQ(row.fed, FeedLowLevelMouseHooks(ui.Window(), row.message, row.wParam, row.lParam));
    // Guards the g_fed[0] reads below, and for a row that is not fed shows that the sink was not
    // called despite being set.
    ASSERT_EQ(row.fed ? 1u : 0u, g_fed.size());
    if (!row.fed) continue;
    EXPECT_EQ(row.seen, g_fed[0].first);
    EXPECT_EQ(row.screen.x, g_fed[0].second.pt.x);
    EXPECT_EQ(row.screen.y, g_fed[0].second.pt.y);
    EXPECT_EQ(row.mouseData, g_fed[0].second.mouseData);
    EXPECT_EQ(ui.Window(), g_fed[0].second.window);
  }
  // Without a sink nobody sees it, and what is no mouse message never reaches one.
  EXPECT_FALSE(corvane::os::FeedLowLevelMouse(WM_KEYDOWN, {}));
  corvane::os::SetLowLevelMouseSink(nullptr);
  EXPECT_FALSE(FeedLowLevelMouseHooks(ui.Window(), WM_LBUTTONDOWN, 1, Pt(5, 6)));
  // The one entry is left over from the wheel row, the last of the table. A count still at 1 shows
  // that neither the key message nor the press without a sink was recorded.
  EXPECT_EQ(1u, g_fed.size());
}

TEST_F(SdlEventTranslationTest, PressesCarryTheModifiersOfTheKeyEventsQueuedBeforeThem) {
  // Ctrl down, a click, Ctrl up, read from the queue in one go: SDL's own state already has
  // Ctrl up while the click is translated.
  SDL_SetModState(KMOD_NONE);
  // Called for its side effect, so the result is dropped: Translate remembers the modifiers of the
  // key event, and the presses translated after it use them instead of SDL's current state.
  Translate(Key(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL), lookup);
  // 0x0009 is the left button 0x0001 plus Ctrl 0x0008. The release below loses the button bit and
  // keeps Ctrl.
  ExpectActions("ctrl-click", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 10, 20),
                {{Kind::Activate, 0, 0, 0}, {Kind::Post, WM_LBUTTONDOWN, 0x0009, Pt(10, 20)}});
  ExpectActions("its release", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 10, 20),
                {{Kind::Post, WM_LBUTTONUP, 0x0008, Pt(10, 20)}});
  // keysym.mod gives the whole modifier state, not just the new key, so Ctrl is repeated here.
  // With the right button the next press has 0x0002 + 0x0004 + 0x0008 = 0x000E.
  Translate(Key(SDL_KEYDOWN, SDLK_RSHIFT, KMOD_LCTRL | KMOD_RSHIFT), lookup);
  ExpectActions("both held, right button", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 3, 4),
                {{Kind::Activate, 0, 0, 0}, {Kind::Post, WM_RBUTTONDOWN, 0x000E, Pt(3, 4)}});
  // Each release names the modifiers still held after it: first Ctrl alone, then none, which
  // leaves 0x0001 for the last press.
  Translate(Key(SDL_KEYUP, SDLK_RSHIFT, KMOD_LCTRL), lookup);
  Translate(Key(SDL_KEYUP, SDLK_LCTRL, KMOD_NONE), lookup);
  ExpectActions("both let go", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 10, 20),
                {{Kind::Activate, 0, 0, 0}, {Kind::Post, WM_LBUTTONDOWN, 0x0001, Pt(10, 20)}});
}

TEST_F(SdlEventTranslationTest, MotionAndWheelCarryButtonsAndScreenPoints) {
  SDL_Event motion{};
  motion.motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = kWindowId;
  motion.motion.x = 30;
  motion.motion.y = 40;
  // SDL's mask of held buttons becomes the button bits of wParam, which is how a window tells a
  // drag from a plain move.
  motion.motion.state = SDL_BUTTON_LMASK;
  ExpectActions("drag", motion, {{Kind::Post, WM_MOUSEMOVE, 0x0001, Pt(30, 40)}});

  SDL_Event wheel{};
  wheel.wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = kWindowId;
  // One notch is 120 units on Windows, and a negative value turns towards the user, so -2 becomes
  // -240.
  wheel.wheel.y = -2;
  wheel.wheel.mouseX = 8;
  wheel.wheel.mouseY = 9;
  // mouseX and mouseY are relative to the window, but WM_MOUSEWHEEL carries a screen point, unlike
  // the motion message above.
  POINT screen{8, 9};
  ClientToScreen(ui.Window(), &screen);
  const WPARAM down = MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(-240)));
  ExpectActions("two notches towards the user", wheel, {{Kind::Post, WM_MOUSEWHEEL, down, Pt(screen.x, screen.y)}});
  // y is still -2; the flipped direction reverses its sign and gives 240.
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  const WPARAM up = MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(240)));
  ExpectActions("flipped", wheel, {{Kind::Post, WM_MOUSEWHEEL, up, Pt(screen.x, screen.y)}});
  wheel.wheel.y = 0;
  ExpectActions("sideways only", wheel, {});
}

// VirtualKeyOf returns 0 for a key without a mapping. Right Shift gives the generic code 0x10, and
// both Enter keys give 0x0D, so side and keypad origin are lost here; LowLevelKeyOf keeps them.
TEST_F(SdlEventTranslationTest, KeysMapThroughTheTable) {
  struct Row {
    const char* name;
    SDL_Keycode key;
    WPARAM vk;
  } rows[] = {
      {"unmapped", SDLK_AUDIOMUTE, 0}, {"letter", SDLK_q, 'Q'},        {"digit", SDLK_7, '7'},
      {"F1", SDLK_F1, 0x70},           {"F12", SDLK_F12, 0x7B},        {"return", SDLK_RETURN, 0x0D},
      {"keypad enter", SDLK_KP_ENTER, 0x0D}, {"escape", SDLK_ESCAPE, 0x1B}, {"left", SDLK_LEFT, 0x25},
      {"delete", SDLK_DELETE, 0x2E},   {"right shift", SDLK_RSHIFT, 0x10}, {"keypad 5", SDLK_KP_5, 0x65},
      {"minus", SDLK_MINUS, 0xBD},     {"quote", SDLK_QUOTE, 0xDE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.vk, VirtualKeyOf(row.key));
  }
}

TEST_F(SdlEventTranslationTest, KeyMessagesCarryRepeatAndReleaseBits) {
  SDL_Event down = Key(SDL_KEYDOWN, SDLK_a);
  down.key.keysym.scancode = SDL_SCANCODE_A;
  const LPARAM scan = static_cast<LPARAM>(SDL_SCANCODE_A) << 16;
  // A key with a scan code goes to the low-level hooks first, then is posted.
  ExpectActions("press", down, {{Kind::Key, WM_KEYDOWN, 'A', 1 | scan}});
  down.key.repeat = 1;
  ExpectActions("held", down, {{Kind::Key, WM_KEYDOWN, 'A', 1 | scan | (LPARAM{1} << 30)}});
  SDL_Event up = Key(SDL_KEYUP, SDLK_a);
  up.key.keysym.scancode = SDL_SCANCODE_A;
  ExpectActions("release", up, {{Kind::Key, WM_KEYUP, 'A', 1 | scan | (LPARAM{1} << 30) | (LPARAM{1} << 31)}});
  // No scan code is set, so this one is posted directly and its lParam is just the repeat count 1.
  // Alt turns the message into the WM_SYSKEYDOWN form.
  ExpectActions("with alt", Key(SDL_KEYDOWN, SDLK_F4, KMOD_LALT), {{Kind::Post, WM_SYSKEYDOWN, 0x73, 1}});
}

TEST_F(SdlEventTranslationTest, TypedTextBecomesCharactersWithoutControlCharacters) {
  SDL_Event e{};
  e.text.type = SDL_TEXTINPUT;
  e.text.windowID = kWindowId;
  // SDL delivers UTF-8, the messages carry UTF-16 units: C3 A9 joins to 0xE9 and E2 82 AC to
  // 0x20AC. Seven bytes thus give three WM_CHAR messages, with the tab left out.
  std::strcpy(e.text.text, "a\xC3\xA9\t\xE2\x82\xAC");  // a, e acute, tab, euro sign
  ExpectActions("text", e,
                {{Kind::Post, WM_CHAR, L'a', 1}, {Kind::Post, WM_CHAR, 0xE9, 1}, {Kind::Post, WM_CHAR, 0x20AC, 1}});
}

TEST_F(SdlEventTranslationTest, WindowEventsBecomeSystemCommandsAndHostActions) {
  ExpectActions("leave", Window(SDL_WINDOWEVENT_LEAVE), {{Kind::Post, WM_MOUSELEAVE, 0, 0}});
  ExpectActions("minimise", Window(SDL_WINDOWEVENT_MINIMIZED), {{Kind::Post, WM_SYSCOMMAND, SC_MINIMIZE, 0}});
  ExpectActions("restore", Window(SDL_WINDOWEVENT_RESTORED), {{Kind::Post, WM_SYSCOMMAND, SC_RESTORE, 0}});
  ExpectActions("close", Window(SDL_WINDOWEVENT_CLOSE), {{Kind::Post, WM_SYSCOMMAND, SC_CLOSE, 0}});
  ExpectActions("focus", Window(SDL_WINDOWEVENT_FOCUS_GAINED), {{Kind::Activate, 0, 0, 0}});
  ExpectActions("blur", Window(SDL_WINDOWEVENT_FOCUS_LOST), {{Kind::Deactivate, 0, 0, 0}});
  ExpectActions("expose", Window(SDL_WINDOWEVENT_EXPOSED), {{Kind::Expose, 0, 0, 0}});
  // Checked by hand because ExpectActions does not look at point, where a Resize action carries
  // the new width and height.
  const auto resized = Translate(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 240), lookup);
  ASSERT_EQ(1u, resized.size());
  EXPECT_EQ(Kind::Resize, resized[0].kind);
  EXPECT_EQ(320, resized[0].point.x);
  EXPECT_EQ(240, resized[0].point.y);
  ExpectActions("enter needs nothing", Window(SDL_WINDOWEVENT_ENTER), {});
}

}  // namespace
}  // namespace corvane::ui::sdl

namespace {

// The hooks see the key as a keyboard reports it: left or right, its make code, its prefix.
TEST(SdlLowLevelKeys, KeysCarryTheirMakeCodeAndSide) {
  // vk names the side of the key, scan is its make code, and extended is 1 for keys that a
  // keyboard reports with a prefix.
  struct Row {
    SDL_Scancode code;
    std::uint16_t vk;
    std::uint8_t scan;
    std::uint8_t extended;
  };
  // Several keys share a make code and differ only in the extended flag: both Ctrl keys have 0x1D,
  // both Enter keys 0x1C. Pause and Num Lock share 0x45, and there Num Lock is the extended one.
  const Row rows[] = {
      {SDL_SCANCODE_A, 'A', 0x1E, 0},        {SDL_SCANCODE_LCTRL, 0xA2, 0x1D, 0}, {SDL_SCANCODE_RCTRL, 0xA3, 0x1D, 1},
      {SDL_SCANCODE_KP_ENTER, 0x0D, 0x1C, 1}, {SDL_SCANCODE_RETURN, 0x0D, 0x1C, 0}, {SDL_SCANCODE_PAUSE, 0x13, 0x45, 0},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0x45, 1}, {SDL_SCANCODE_CAPSLOCK, 0x14, 0x3A, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.code));
    corvane::ui::sdl::LowLevelKey key{};
    ASSERT_TRUE(corvane::ui::sdl::LowLevelKeyOf(row.code, &key));
    EXPECT_EQ(key.virtualKey, row.vk);
    EXPECT_EQ(key.scanCode, row.scan);
    EXPECT_EQ(key.extended, row.extended);
  }
  // Serves two calls: F13 has no entry and gives false, then the generic Ctrl lookup fills it in.
  corvane::ui::sdl::LowLevelKey none{};
  EXPECT_FALSE(corvane::ui::sdl::LowLevelKeyOf(SDL_SCANCODE_F13, &none));
  ASSERT_TRUE(corvane::ui::sdl::LowLevelKeyOfVirtualKey(0x11, &none));  // a generic Ctrl is the left one
  EXPECT_EQ(none.virtualKey, 0xA2);
}

}  // namespace
