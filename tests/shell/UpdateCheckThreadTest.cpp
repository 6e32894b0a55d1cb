/*
 * Runs the update-check worker on a thread of its own against local servers, with a virtual clock
 * so that an hour of waiting passes quickly. The fake host hands the worker a device list with a
 * stamp and records the badge and show calls, while the servers count the requests. Time moves
 * only while the worker is blocked in a wait, which ties each request to a virtual minute. The
 * clock, server address and host are set up before the worker starts, and the worker is destroyed
 * before them. Two further tests check the schedule's waits without a thread and a stop that was
 * set beforehand.
 */
#include "shell/UpdateCheckThread.h"

#include "UpdateTestSupport.h"
#include "platform/os/Clock.h"
#include "platform/os/Event.h"
#include "platform/os/HandleTable.h"
#include "platform/os/Win32Handles.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"
#include "shell/UpdateCheckSchedule.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using corvane::http::test::kTestWait;
using corvane::http::test::TestHttpServer;

// The main window's side: a device list the test changes, the badge and the show message.
class FakeHost : public UpdateCheckHost {
public:
  bool TakeUpdateDevices(std::vector<UpdateDeviceInfo>* devices, std::uint64_t* stamp) override {
    // List and stamp are copied under one lock, so the stamp belongs to exactly this list; a
    // change made right afterwards shows as a different stamp.
    std::lock_guard lock(m_mutex);
    *devices = m_devices;
    *stamp = m_stamp;
    ++m_passes;
    return true;
  }
  std::uint64_t ListStamp() override {
    std::lock_guard lock(m_mutex);
    return m_stamp;
  }
  void SetBadge(bool shown) override {
    ++m_badgeCalls;
    m_badge = shown;
  }
  void PostShowUpdate() override { ++m_shows; }
  void SetDevices(std::vector<UpdateDeviceInfo> devices) {
    std::lock_guard lock(m_mutex);
    m_devices = std::move(devices);
    // The stamp moves with each call, even when the new list equals the old one.
    ++m_stamp;
  }
  // How often the list was handed over.
  int Passes() {
    std::lock_guard lock(m_mutex);
    return m_passes;
  }

  // Written on the worker's thread and read by the test without the lock, hence atomic.
  std::atomic<int> m_badgeCalls{0};
  std::atomic<bool> m_badge{false};
  std::atomic<int> m_shows{0};

private:
  std::mutex m_mutex;
  std::vector<UpdateDeviceInfo> m_devices;
  std::uint64_t m_stamp = 0;
  int m_passes = 0;
};

// Only the version varies, so Mouse(0x105) and Mouse(0x106) are one device before and after an
// update.
UpdateDeviceInfo Mouse(std::int32_t version) { return {1, 1, version, L"QORIX", L"Garroway", L"Tessel", L"Tessel", L""}; }
UpdateDeviceInfo App(std::int32_t version) {
  return {0, 1, version, L"QORIX", L"ALL", L"Corrib_Vardo_Tessel", L"AP", L"V1000.02"};
}

// Owns the worker's thread and its stop event. The thread keeps the address of this object, so it
// must stay in place, and the host must outlive it.
struct Worker {
  // Manual reset: once set, the event stays signalled for each wait that looks at it.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = nullptr;
  FakeHost* host;
  explicit Worker(FakeHost& h) : host(&h) {
    // Started in the constructor's body, when the host and the stop event the thread reads are
    // already set.
    thread = CreateThread(nullptr, 0, [](LPVOID self) -> DWORD {
      auto* w = static_cast<Worker*>(self);
      RunUpdateCheck(*w->host, w->stop);
      return 0;
    }, this, 0, nullptr);
  }
  ~Worker() {
    SetEvent(stop);
    // The thread is given 5000 ms to end after the stop is signalled, and the handles are closed
    // only after that wait.
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    CloseHandle(stop);
  }
  corvane::os::Thread* ThreadObject() const {
    return corvane::os::HandleTable::Instance().LookupAs<corvane::os::Thread>(thread, corvane::os::ObjectType::Thread).Get();
  }
};

// Moves the clock whenever the worker sits in a wait, up to untilMs of virtual time; every
// callback at a full minute lets the test change the world.
template <typename AtMinute>
void RunVirtualTime(corvane::os::VirtualClock& clock, const Worker& worker, std::uint64_t untilMs, AtMinute atMinute) {
  corvane::os::Thread* thread = worker.ThreadObject();
  const std::uint64_t start = clock.NowMs();
  // Starting at the present makes the first callback come at minute 0, before the clock has moved.
  std::uint64_t nextMinute = start;
  const auto realDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Ends when the virtual time is used up or the worker has ended, whichever is first; the 120
  // real seconds are a bound for a worker that does neither.
  while (clock.NowMs() - start < untilMs && !thread->HasExited() && std::chrono::steady_clock::now() < realDeadline) {
    if (clock.NowMs() >= nextMinute) {
      atMinute((clock.NowMs() - start) / 60000);
      nextMinute += 60000;
    }
    // A running worker gets the processor instead of more time: moving the clock during a request
    // would shift the minutes the tests count on. A virtual minute takes 1200 steps of 50 ms.
    if (corvane::os::IsBlockedInWait(thread)) clock.Advance(50);
    else std::this_thread::yield();
  }
}

class CountingService {
public:
  explicit CountingService(std::string reply) : m_reply(std::move(reply)) {
    m_server.Server().Post("/api/updates", [this](const httplib::Request& req, httplib::Response& res) {
      ++m_requests;
      if (req.body.find("app_key=NULL") != std::string::npos) ++m_nullKeys;
      res.set_content(m_reply, "application/json");
    });
    // Directs the update requests to this server, so the object has to exist before a worker is
    // started.
    updatetest::SetServer(updatetest::LocalAddress(m_server.Start()));
  }
  std::atomic<int> m_requests{0};
  std::atomic<int> m_nullKeys{0};

private:
  std::string m_reply;
  // Declared last and so destroyed first, while the reply and the counters its handler uses still
  // exist.
  TestHttpServer m_server;
};

TEST(UpdateCheckThread, AnHourOfCurrentRepliesAsksEachPairOnce) {
  corvane::os::ScopedVirtualClock clock(1'000'000);
  CountingService service(R"({"name":"x","version":"1"})");
  FakeHost host;
  host.SetDevices({Mouse(0x105), App(10002)});
  Worker worker(host);
  RunVirtualTime(*clock, worker, 3'600'000, [&](std::uint64_t minute) {
    if (minute == 30) host.SetDevices({Mouse(0x106), App(10002)});  // the mouse was updated
  });
  // The two pairs at the start and the mouse's new version at minute 30. The application's pair
  // was answered already and is not due again within the hour.
  EXPECT_EQ(service.m_requests.load(), 3);
  EXPECT_EQ(host.Passes(), 2);  // the list is taken at the start and after it changed, not every pass
  EXPECT_EQ(host.m_badgeCalls.load(), 1);  // cleared once, never re-sent
  EXPECT_FALSE(host.m_badge.load());
}

TEST(UpdateCheckThread, FailuresWaitFromAMinuteDoublingAndANewDeviceIsAskedAtOnce) {
  corvane::os::ScopedVirtualClock clock(1'000'000);
  CountingService service("");  // an unusable reply
  FakeHost host;
  host.SetDevices({App(10002)});
  Worker worker(host);
  std::atomic<int> beforePlug{0};
  RunVirtualTime(*clock, worker, 3'600'000, [&](std::uint64_t minute) {
    if (minute == 10) {
      // Read before the list changes, so the mouse's first request cannot be among them.
      beforePlug = service.m_requests.load();
      host.SetDevices({Mouse(0x105), App(10002)});
    }
  });
  // The application at 0, 1, 3, 7, 15, 31 minutes; past 63 the hour is over.
  EXPECT_EQ(beforePlug.load(), 4);
  // The mouse at once at minute 10, then with the application at 15 and 31.
  EXPECT_EQ(service.m_requests.load(), 6 + 3);
  EXPECT_EQ(host.m_shows.load(), 0);
}

// A loopback port that takes each connection and closes it at once, counting them: a TLS
// handshake there fails, so every request counts as no link to the service.
class ClosingPort {
public:
  ClosingPort() {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is left at zero, which makes the system choose a free one;
    // getsockname then tells which. On a failure the port stays 0 and no thread starts, which the
    // test checks before going on.
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_socket, 16) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
      while (!m_stop.load()) {
        pollfd waiting{m_socket, POLLIN, 0};
        // The short time-out lets the loop see the stop flag about every 20 ms; blocking in accept
        // would leave the destructor waiting in join.
        if (::poll(&waiting, 1, 20) <= 0) continue;
        const int connection = ::accept(m_socket, nullptr, nullptr);
        if (connection < 0) continue;
        ++m_accepted;
        ::close(connection);
      }
    });
  }
  ~ClosingPort() {
    m_stop = true;
    // The socket is closed only after the thread has ended, since the thread still polls it until
    // then.
    if (m_thread.joinable()) m_thread.join();
    if (m_socket >= 0) ::close(m_socket);
  }
  int Port() const { return m_port; }
  int Accepted() const { return m_accepted.load(); }

private:
  int m_socket = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_accepted{0};
  std::thread m_thread;
};

TEST(UpdateCheckThread, NoLinkEndsThePassAndBacksOff) {
  corvane::os::ScopedVirtualClock clock(1'000'000);
  ClosingPort closing;
  ASSERT_GT(closing.Port(), 0);
  // With https the client starts a TLS handshake, which the closed connection cuts off.
  updatetest::SetServer(updatetest::LocalAddress(closing.Port(), L"https"));
  FakeHost host;
  host.SetDevices({Mouse(0x105), App(10002)});
  Worker worker(host);
  RunVirtualTime(*clock, worker, 3'600'000, [](std::uint64_t) {});
  // At 0, 1, 3, 7, 15 and 31 minutes, each pass ending at its first entry.
  EXPECT_EQ(closing.Accepted(), 6);
  EXPECT_EQ(host.m_shows.load(), 0);
  EXPECT_FALSE(host.m_badge.load());
}

TEST(UpdateCheckThread, NewerReleaseBadgesShowsAndEnds) {
  corvane::os::ScopedVirtualClock clock(1'000'000);
  CountingService service(R"({"name":"Tessel","version":"0106"})");
  FakeHost host;
  Worker worker(host);
  RunVirtualTime(*clock, worker, 60'000, [&](std::uint64_t) {});
  EXPECT_EQ(service.m_requests.load(), 0);  // nothing connected: nothing asked
  host.SetDevices({Mouse(0x105)});
  // Goes on from where the clock stands; the call returns early once the worker has ended.
  RunVirtualTime(*clock, worker, 60'000, [](std::uint64_t) {});
  EXPECT_TRUE(worker.ThreadObject()->HasExited());
  EXPECT_EQ(service.m_requests.load(), 1);
  EXPECT_TRUE(host.m_badge.load());
  EXPECT_EQ(host.m_shows.load(), 1);
}

TEST(UpdateCheckThread, StopDuringAStalledRequestEndsWithinTheStopWait) {
  corvane::os::ScopedVirtualClock clock(1'000'000);
  // Declared before the server, so that it outlives the handler that refers to it.
  corvane::http::test::Gate gate;
  TestHttpServer server;
  server.Server().Post("/api/updates", [&](const httplib::Request&, httplib::Response& res) {
    gate.Arrive();
    res.set_content("{}", "application/json");
  });
  updatetest::SetServer(updatetest::LocalAddress(server.Start()));
  FakeHost host;
  host.SetDevices({Mouse(0x105)});
  Worker worker(host);
  // The first pass needs virtual time to move, but this thread is about to wait at the gate, so
  // another one advances the clock. It stops as soon as the list has been taken.
  std::thread ticker([&] {
    corvane::os::Thread* thread = worker.ThreadObject();
    const auto deadline = std::chrono::steady_clock::now() + kTestWait;
    while (host.Passes() == 0 && std::chrono::steady_clock::now() < deadline) {
      if (corvane::os::IsBlockedInWait(thread)) clock->Advance(1);
      std::this_thread::yield();
    }
  });
  ASSERT_TRUE(gate.WaitArrived());
  // From here on nothing moves the virtual clock, so the worker cannot end by virtual time running
  // out.
  ticker.join();
  SetEvent(worker.stop);
  // Real time: the request gives up at its next poll slice, not at its time-out.
  EXPECT_EQ(WaitForSingleObject(worker.thread, 0), WAIT_TIMEOUT);
  const auto start = std::chrono::steady_clock::now();
  while (!worker.ThreadObject()->HasExited() && std::chrono::steady_clock::now() - start < kTestWait)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(worker.ThreadObject()->HasExited());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  // Lets the held handler go on, so that the server can be shut down.
  gate.Open();
}

TEST(UpdateCheckSchedule, WaitsDoubleToAnHour) {
  UpdateCheckSchedule schedule;
  const UpdateCheckSchedule::Pair pair{L"k", 1};
  std::uint64_t now = 0;
  std::uint64_t expected = UpdateCheckSchedule::kFirstWaitMs;
  // The wait doubles from a minute: 1, 2, 4, 8, 16, 32 and then 60 instead of 64. The seventh
  // round reaches the limit and the last three show that it holds.
  for (int round = 0; round < 10; ++round) {
    ASSERT_TRUE(schedule.ShouldAsk(pair, now));
    schedule.Failed(pair, now);
    // Refused one millisecond before the wait is over; the next round's first assertion shows that
    // it is granted exactly at its end.
    EXPECT_FALSE(schedule.ShouldAsk(pair, now + expected - 1));
    now += expected;
    expected = std::min(expected * 2, UpdateCheckSchedule::kLongestWaitMs);
  }
  EXPECT_EQ(schedule.NextWaitMs(), UpdateCheckSchedule::kLongestWaitMs);
  ASSERT_TRUE(schedule.ShouldAsk(pair, now));
  schedule.Answered(pair, now);
  // One answer brings the wait back from the longest to the first.
  EXPECT_EQ(schedule.NextWaitMs(), UpdateCheckSchedule::kFirstWaitMs);
  // An answered pair is asked again a day later, and then not for another day.
  EXPECT_FALSE(schedule.ShouldAsk(pair, now + UpdateCheckSchedule::kAnsweredWaitMs - 1));
  now += UpdateCheckSchedule::kAnsweredWaitMs;
  ASSERT_TRUE(schedule.ShouldAsk(pair, now));
  schedule.Answered(pair, now);
  EXPECT_FALSE(schedule.ShouldAsk(pair, now + 1));
}

}  // namespace

namespace {

TEST(UpdateCheckThread, AStopSetBeforeTheWorkerRunsIsKept) {
  FakeHost host;
  host.SetDevices({Mouse(0x105)});
  HANDLE stop = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  // Called on the test's own thread, so it must return by itself because the event is already
  // signalled.
  RunUpdateCheck(host, stop);
  EXPECT_EQ(host.Passes(), 0);
  // Still signalled afterwards: a worker that reset the event at its start would lose a stop given
  // before it ran.
  EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0);
  // This thread lives on after the test, so its stop event is cleared before the handle is closed.
  corvane::os::Thread::Current()->SetStopEvent(nullptr);
  CloseHandle(stop);
}

}  // namespace
