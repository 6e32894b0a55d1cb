#include "platform/desktop/PortalFileChooser.h"

#include "platform/desktop/SessionBus.h"
#include "platform/os/Clock.h"
#include "platform/os/MessagePump.h"
#include "platform/os/Thread.h"
#include "platform/os/WindowClass.h"
#include "platform/os/WindowFunctions.h"
#include "platform/os/WindowState.h"
#include "tests/platform/desktop/PrivateBus.h"
#include "tests/platform/desktop/StandInPortal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using corvane::desktop::FileChooserRequest;
using corvane::desktop::PortalAnswer;
using corvane::desktop::PortalFileChooser;
using corvane::desktop::SessionBus;
using Mode = desktoptest::StandInPortal::Mode;

TEST(PortalFileChooser, LocalPathOfUri) {
  struct Row {
    const char* name;
    const char* uri;
    std::optional<std::string> path;
  };
  // A refused URI gives no path at all, not a shortened one: an escaped NUL would end a C path at
  // "/a". Escapes are decoded to bytes and only once, so %E9%BC%A0 becomes the three bytes of one
  // UTF-8 character, and /a%25b becomes /a%b without the new percent sign being read as an escape.
  const Row rows[] = {
      {"not a file", "https://example.org/a.json", std::nullopt},
      {"another host", "file://server/share/a.json", std::nullopt},
      {"no path", "file://", std::nullopt},
      {"short escape", "file:///a%2", std::nullopt},
      {"bad escape", "file:///a%zz", std::nullopt},
      {"escaped NUL", "file:///a%00b", std::nullopt},
      {"plain", "file:///home/u/a.json", "/home/u/a.json"},
      {"localhost", "file://localhost/tmp/a.json", "/tmp/a.json"},
      {"space and UTF-8", "file:///home/u/My%20Profiles/%E9%BC%A0.json", "/home/u/My Profiles/\xE9\xBC\xA0.json"},
      {"escaped percent", "file:///a%25b", "/a%b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.path, PortalFileChooser::LocalPathOfUri(row.uri));
  }
}

FileChooserRequest ProfileRequest(bool save) {
  FileChooserRequest request;
  request.save = save;
  request.title = save ? "Save" : "Open";
  request.parentWindow = "x11:3a00007";
  request.filters = {{"Profile Files(*.json)", {"*.json"}}, {"All", {"*.json", "*.ini"}}};
  request.currentName = save ? "mine.json" : "";
  return request;
}

class PortalFileChooserTest : public ::testing::Test {
protected:
  // The portal must own its name before a request is made, or the call would find nobody. A failed
  // ASSERT here makes gtest skip the test body, so the tests may use the members unchecked.
  void SetUp() override {
    ASSERT_TRUE(m_daemon.IsUp());
    m_portal = std::make_unique<desktoptest::StandInPortal>(m_daemon.Address());
    ASSERT_TRUE(m_portal->IsUp());
    auto bus = SessionBus::Connect(m_daemon.Address());
    ASSERT_TRUE(bus.IsOk());
    m_bus = std::shared_ptr<SessionBus>(std::move(bus).Value());
  }

  // Members are destroyed in reverse order: the client's connection and the portal go before the
  // daemon they are connected to.
  desktoptest::PrivateBus m_daemon;
  std::unique_ptr<desktoptest::StandInPortal> m_portal;
  std::shared_ptr<SessionBus> m_bus;
};

TEST_F(PortalFileChooserTest, AnAnswerGivesTheFirstLocalFileDecoded) {
  corvane::os::ScopedVirtualClock clock;  // the answer comes without time passing
  m_portal->Set(Mode::Answer, {"file:///home/u/My%20Profiles/a.json", "file:///other.json"});
  const auto result = PortalFileChooser::Run(m_bus, ProfileRequest(false), nullptr);
  EXPECT_EQ(PortalAnswer::Chosen, result.answer) << result.why;
  EXPECT_EQ("/home/u/My Profiles/a.json", result.path);

  const auto calls = m_portal->Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("OpenFile", calls[0].method);
  EXPECT_EQ("x11:3a00007", calls[0].parent);
  EXPECT_TRUE(calls[0].modal);
  EXPECT_FALSE(calls[0].token.empty());
  EXPECT_EQ("Profile Files(*.json):*.json;All:*.json,*.ini", calls[0].filters);
}

TEST_F(PortalFileChooserTest, SaveOffersTheNameAndCancelOrARefusalSaySo) {
  corvane::os::ScopedVirtualClock clock;
  m_portal->Set(Mode::Cancel);
  EXPECT_EQ(PortalAnswer::Cancelled, PortalFileChooser::Run(m_bus, ProfileRequest(true), nullptr).answer);
  ASSERT_EQ(1u, m_portal->Calls().size());
  EXPECT_EQ("SaveFile", m_portal->Calls()[0].method);
  EXPECT_EQ("mine.json", m_portal->Calls()[0].currentName);

  // The response reports success but names no local file, so there is no path to return and the
  // request counts as cancelled.
  m_portal->Set(Mode::Answer, {"https://example.org/a.json"});
  EXPECT_EQ(PortalAnswer::Cancelled, PortalFileChooser::Run(m_bus, ProfileRequest(true), nullptr).answer);

  // An error reply means no dialog was shown, so this is Unavailable and not Cancelled, and the
  // reason carries the error's text.
  m_portal->Set(Mode::Refuse);
  const auto refused = PortalFileChooser::Run(m_bus, ProfileRequest(false), nullptr);
  EXPECT_EQ(PortalAnswer::Unavailable, refused.answer);
  EXPECT_NE(std::string::npos, refused.why.find("refused by the test")) << refused.why;
}

TEST_F(PortalFileChooserTest, NoPortalOrNoBusIsUnavailable) {
  m_portal.reset();
  EXPECT_EQ(PortalAnswer::Unavailable, PortalFileChooser::Run(m_bus, ProfileRequest(false), nullptr).answer);
  EXPECT_EQ(PortalAnswer::Unavailable, PortalFileChooser::Run(nullptr, ProfileRequest(false), nullptr).answer);
}

TEST_F(PortalFileChooserTest, AnUnansweredCallGivesUpOnTheLayersClock) {
  corvane::os::ScopedVirtualClock clock;
  m_portal->Set(Mode::Silent);
  std::atomic<bool> running{true};
  std::atomic<std::uint64_t> advanced{0};
  // Run blocks the test's thread, so another one has to move the clock: 10 ms of virtual time for
  // each half millisecond or so of real time, which passes 1000 virtual ms in 100 rounds.
  std::thread time([&] {
    while (running.load()) {
      clock->Advance(10);
      advanced += 10;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  const auto result = PortalFileChooser::Run(m_bus, ProfileRequest(false), nullptr);
  running = false;
  time.join();
  EXPECT_EQ(PortalAnswer::Unavailable, result.answer);
  EXPECT_EQ("the portal did not answer in time", result.why);
  EXPECT_GE(advanced.load(), PortalFileChooser::kAnswerTimeoutMs);
}

// Only a broken wait meets this: after a generous real-time bound it quits the calling thread's
// loop, which ends the dialog with another reason than the one a test expects.
class QuitWatchdog {
public:
  QuitWatchdog() : m_thread([this, self = GetCurrentThreadId()] {
    // 600 steps of 50 ms make about 30 s, slept in real time because a virtual clock may stand
    // still. The short steps let Disarm return within about one step.
    for (int i = 0; i < 600 && !m_disarmed.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!m_disarmed.load()) PostThreadMessageW(self, WM_QUIT, 0, 0);
  }) {}
  ~QuitWatchdog() { Disarm(); }
  // Once the join returns, no further quit can be posted, so a test that is done does not disturb
  // the message loop of a later one.
  void Disarm() {
    m_disarmed = true;
    if (m_thread.joinable()) m_thread.join();
  }

private:
  std::atomic<bool> m_disarmed{false};
  std::thread m_thread;
};

// Answered by the program's bus thread after everything the peer sent before it.
void Ping(SessionBus& from, const std::string& to) {
  auto call = corvane::desktop::NewMethodCall(to, "/", "org.freedesktop.DBus.Peer", "Ping");
  ASSERT_TRUE(from.Call(std::move(call)).IsOk());
}

// Three responses are sent, the first two wrong in one respect each: the right path from another
// sender, then the right sender on another path. Each carries its own file, so the path in the
// result tells which one was accepted.
TEST_F(PortalFileChooserTest, OnlyThePortalsOwnResponseOnTheRequestsPathCounts) {
  corvane::os::ScopedVirtualClock clock;
  auto impostor = SessionBus::Connect(m_daemon.Address());
  ASSERT_TRUE(impostor.IsOk());
  std::unique_ptr<SessionBus> other = std::move(impostor).Value();
  const std::string client = m_bus->UniqueName();
  m_portal->Set(Mode::TakeButNeverAnswer);
  std::thread answers;
  m_portal->OnTaken([&] {
    const std::string handle = m_portal->Calls().back().handle;
    // Off the portal's bus thread, which the pings would otherwise wait on.
    answers = std::thread([&, handle] {
      // Messages from two connections have no fixed order between them, so the ping makes sure the
      // impostor's response has been read before the portal sends its own.
      m_portal->SendResponse(other.get(), handle, 0, {"file:///from/another/peer.json"});
      Ping(*other, client);
      m_portal->SendResponse(nullptr, handle + "_other", 0, {"file:///on/another/path.json"});
      m_portal->SendResponse(nullptr, handle, 0, {"file:///the/portals/answer.json"});
    });
  });
  const auto result = PortalFileChooser::Run(m_bus, ProfileRequest(false), nullptr);
  if (answers.joinable()) answers.join();
  EXPECT_EQ(PortalAnswer::Chosen, result.answer) << result.why;
  EXPECT_EQ("/the/portals/answer.json", result.path);
}

// A peer's NameOwnerChanged, sent to the program alone, claims the portal went away mid-request.
TEST_F(PortalFileChooserTest, OnlyTheBusDaemonSaysThePortalWentAway) {
  corvane::os::ScopedVirtualClock clock;
  auto forger = SessionBus::Connect(m_daemon.Address());
  ASSERT_TRUE(forger.IsOk());
  std::unique_ptr<SessionBus> other = std::move(forger).Value();
  const std::string client = m_bus->UniqueName();
  // The portal's real unique name goes in as the old owner, so the signal's contents match a
  // genuine one and only the sender, which the bus fills in, gives it away.
  const std::string portal = m_portal->Bus().UniqueName();
  m_portal->Set(Mode::TakeButNeverAnswer);
  std::thread answers;
  m_portal->OnTaken([&] {
    const std::string handle = m_portal->Calls().back().handle;
    answers = std::thread([&, handle] {
      auto signal = corvane::desktop::NewSignal("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged");
      dbus_message_set_destination(signal.get(), client.c_str());
      // The arguments are the name, its old owner and its new owner; an empty new owner says that
      // nobody holds the name now.
      corvane::desktop::AppendStrings(signal.get(), {PortalFileChooser::kPortalName, portal, ""});
      other->Send(std::move(signal));
      // Without the ping the real answer could be read first, and the test would pass with the
      // forged signal never looked at.
      Ping(*other, client);
      m_portal->SendResponse(nullptr, handle, 0, {"file:///the/portals/answer.json"});
    });
  });
  QuitWatchdog watchdog;
  const auto result = PortalFileChooser::Run(m_bus, ProfileRequest(false), nullptr);
  watchdog.Disarm();
  if (answers.joinable()) answers.join();
  EXPECT_EQ(PortalAnswer::Chosen, result.answer) << result.why;
  EXPECT_EQ("/the/portals/answer.json", result.path);
}

// Gone once it took the request, the portal took the user's choice with it: a cancel. Gone
// before, nothing was shown, so the caller may still offer a dialog of its own.
struct GoneRow {
  const char* name;
  Mode mode;
  PortalAnswer answer;
  const char* why;  // null: any
};

TEST_F(PortalFileChooserTest, APortalThatGoesAwayEndsTheRequest) {
  corvane::os::ScopedVirtualClock clock;  // no time passes: only the portal's going ends the wait
  enum class Goes { OffTheBus, OnlyItsName };
  struct Row {
    GoneRow gone;
    Goes goes;
  };
  // Off the bus, the daemon also fails the call, which may be read first; giving up only the
  // name leaves the call waiting, so the owner change alone decides.
  const Row rows[] = {
      {{"leaves the bus before taking it", Mode::Silent, PortalAnswer::Unavailable, nullptr}, Goes::OffTheBus},
      {{"gives its name up before taking it", Mode::Silent, PortalAnswer::Unavailable, "the desktop portal went away"},
       Goes::OnlyItsName},
      {{"leaves the bus after taking it", Mode::TakeButNeverAnswer, PortalAnswer::Cancelled,
        "the desktop portal went away"},
       Goes::OffTheBus},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.gone.name);
    if (!m_portal) m_portal = std::make_unique<desktoptest::StandInPortal>(m_daemon.Address());
    ASSERT_TRUE(m_portal->IsUp());
    m_portal->Set(row.gone.mode);
    std::thread leave;
    // Off the portal's bus thread: it cannot close its own connection or call anyone. The ping
    // first, so any reply the portal sent has reached the program.
    m_portal->OnTaken([&] {
      leave = std::thread([&] {
        Ping(m_portal->Bus(), m_bus->UniqueName());
        if (row.goes == Goes::OffTheBus) m_portal.reset();
        else (void)m_portal->Bus().ReleaseName(PortalFileChooser::kPortalName);
      });
    });
    QuitWatchdog watchdog;
    const auto result = PortalFileChooser::Run(m_bus, ProfileRequest(false), nullptr);
    watchdog.Disarm();
    if (leave.joinable()) leave.join();
    // Dropped even when it only gave up its name, so the next row starts with a portal that owns
    // the name and has no hook pointing at this row's thread. The join comes first because that
    // thread may itself be resetting m_portal.
    m_portal.reset();
    EXPECT_EQ(row.gone.answer, result.answer) << result.why;
    if (row.gone.why) {
      EXPECT_EQ(row.gone.why, result.why);
    }
  }
}

TEST(PortalFileChooserBus, ABusThatGoesAwayEndsTheRequest) {
  corvane::os::ScopedVirtualClock clock;
  const GoneRow rows[] = {
      {"before the request was taken", Mode::Silent, PortalAnswer::Unavailable, nullptr},
      {"after the request was taken", Mode::TakeButNeverAnswer, PortalAnswer::Cancelled, "the session bus closed"},
  };
  for (const GoneRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto daemon = std::make_unique<desktoptest::PrivateBus>();
    ASSERT_TRUE(daemon->IsUp());
    auto portal = std::make_unique<desktoptest::StandInPortal>(daemon->Address());
    ASSERT_TRUE(portal->IsUp());
    auto connected = SessionBus::Connect(daemon->Address());
    ASSERT_TRUE(connected.IsOk());
    std::shared_ptr<SessionBus> bus(std::move(connected).Value());
    portal->Set(row.mode);
    std::thread gone;
    portal->OnTaken([&] {
      gone = std::thread([&] {
        // The ping's answer shows the client has read whatever the portal sent before. After
        // TakeButNeverAnswer that is the reply to the call, so the request counts as taken when
        // the bus dies; after Silent there was none.
        Ping(portal->Bus(), bus->UniqueName());
        // Killed outright, the daemon announces no owner change, so the client can only notice
        // that its connection closed.
        daemon->Kill();
      });
    });
    QuitWatchdog watchdog;
    const auto result = PortalFileChooser::Run(bus, ProfileRequest(false), nullptr);
    watchdog.Disarm();
    if (gone.joinable()) gone.join();
    EXPECT_EQ(row.answer, result.answer) << result.why;
    if (row.why) {
      EXPECT_EQ(row.why, result.why);
    }
  }
}

// DefWindowProcW answers WM_CLOSE by destroying the window, which is how the owner goes away in
// the last test.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(PortalFileChooserTest, TheOwnerIsDisabledWhileTheDialogIsOpen) {
  corvane::os::ScopedVirtualClock clock;
  WNDCLASSW wc{};
  wc.lpfnWndProc = &OwnerProc;
  wc.lpszClassName = L"PortalModalOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, L"PortalModalOwner", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, owner);
  // Stays -1 if the hook never runs, so the check for 0 fails then too instead of passing
  // unproved.
  std::atomic<int> enabledWhileOpen{-1};
  m_portal->Set(Mode::Cancel);
  m_portal->OnTaken([&] { enabledWhileOpen = IsWindowEnabled(owner) ? 1 : 0; });
  EXPECT_EQ(PortalAnswer::Cancelled, PortalFileChooser::Run(m_bus, ProfileRequest(false), owner).answer);
  EXPECT_EQ(0, enabledWhileOpen.load());
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST_F(PortalFileChooserTest, AnOwnerThatGoesAwayClosesTheRequest) {
  corvane::os::ScopedVirtualClock clock;
  WNDCLASSW wc{};
  wc.lpfnWndProc = &OwnerProc;
  wc.lpszClassName = L"PortalOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, L"PortalOwner", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, owner);
  m_portal->Set(Mode::TakeButNeverAnswer);
  // Posted, because a window can only be destroyed by the thread that made it: the hook is on the
  // bus thread, while the message loop inside Run dispatches the close on the test's thread.
  m_portal->OnTaken([owner] { PostMessageW(owner, WM_CLOSE, 0, 0); });
  const auto result = PortalFileChooser::Run(m_bus, ProfileRequest(false), owner);
  EXPECT_EQ(PortalAnswer::Cancelled, result.answer);
  EXPECT_FALSE(IsWindow(owner));
  // The close call travels to the portal's own thread and may arrive after Run has returned, so it
  // is waited for. The size is asserted because the wait can also end with none.
  const auto closed = m_portal->WaitForCloses(1);
  ASSERT_EQ(1u, closed.size());
  EXPECT_EQ(m_portal->Calls().at(0).handle, closed[0]);
}

}  // namespace
