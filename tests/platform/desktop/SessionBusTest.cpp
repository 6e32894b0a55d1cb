/*
 * Checks the bus client against private daemons: what connecting reports, how the shared
 * connection and the default time bounds follow their settings, and how calls end. For the calls,
 * one process holds two connections to the same daemon, a client and a server, so a request
 * crosses a real bus and the server's handler decides whether it is answered, left hanging or not
 * recognised.
 */
#include "platform/desktop/SessionBus.h"

#include "tests/platform/desktop/PrivateBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

using corvane::ErrorCode;
using corvane::desktop::NewMethodCall;
using corvane::desktop::SessionBus;

TEST(SessionBus, NoAddressMeansNoBus) {
  EXPECT_EQ(SessionBus::Connect("").Code(), ErrorCode::NotFound);
  EXPECT_EQ(SessionBus::Connect("autolaunch:").Code(), ErrorCode::Unsupported);
  EXPECT_EQ(SessionBus::Connect("unix:path=/nonexistent/corvane-bus").Code(), ErrorCode::Disconnected);
}

// A private bus lengthens the bounds while it lives, so later tests run with the built-in ones.
TEST(SessionBus, PrivateBusesLengthenTheDefaultBoundsOnlyWhileOneLives) {
  {
    desktoptest::PrivateBus outer;
    {
      // The count of live buses goes 1, 2, 1, 0. Bounds are set on the first step up and reset on
      // the last step down, so the end of inner leaves them long.
      desktoptest::PrivateBus inner;
      EXPECT_EQ(desktoptest::PrivateBus::kTestTimeoutMs, SessionBus::DefaultCallTimeoutMs());
    }
    EXPECT_EQ(desktoptest::PrivateBus::kTestTimeoutMs, SessionBus::DefaultCallTimeoutMs());
  }
  EXPECT_EQ(SessionBus::kCallTimeoutMs, SessionBus::DefaultCallTimeoutMs());
  EXPECT_EQ(SessionBus::kConnectTimeoutMs, SessionBus::DefaultConnectTimeoutMs());
}

TEST(SessionBus, SharedConnectionFollowsTheAddressItIsGiven) {
  SessionBus::ResetShared(std::string());
  EXPECT_EQ(SessionBus::Shared(), nullptr);
  desktoptest::PrivateBus daemon;
  ASSERT_TRUE(daemon.IsUp());
  SessionBus::ResetShared(daemon.Address());
  auto bus = SessionBus::Shared();
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(bus, SessionBus::Shared());
  // A unique name starts with a colon; rfind with position 0 can match only there.
  EXPECT_EQ(bus->UniqueName().rfind(":", 0), 0u);
  bus.reset();
  SessionBus::ResetShared(std::nullopt);
}

TEST(SessionBus, CallsAreBoundedAndErrorsAreErrors) {
  desktoptest::PrivateBus daemon;
  ASSERT_TRUE(daemon.IsUp());
  auto client = SessionBus::Connect(daemon.Address());
  auto server = SessionBus::Connect(daemon.Address());
  ASSERT_TRUE(client.IsOk() && server.IsOk());
  // The server swallows "Hang" and answers "Echo".
  server.Value()->AddHandler([&](DBusMessage& m) {
    // True means the message was taken, and without a reply the caller is left waiting; false
    // leaves it unhandled, which the caller sees as an error.
    if (dbus_message_is_method_call(&m, "test.Iface", "Hang")) return true;
    if (!dbus_message_is_method_call(&m, "test.Iface", "Echo")) return false;
    corvane::desktop::Message reply(dbus_message_new_method_return(&m));
    corvane::desktop::AppendStrings(reply.get(), {"echo"});
    server.Value()->Send(std::move(reply));
    return true;
  });
  const std::string to = server.Value()->UniqueName();

  auto echo = client.Value()->Call(NewMethodCall(to, "/t", "test.Iface", "Echo"));
  ASSERT_TRUE(echo.IsOk()) << echo.GetError().context;
  EXPECT_EQ(corvane::desktop::FirstString(echo.Value().get()), "echo");

  // The explicit 50 ms is needed because the private bus has raised the default bound to 20 s.
  EXPECT_EQ(client.Value()->Call(NewMethodCall(to, "/t", "test.Iface", "Hang"), 50).Code(), ErrorCode::Timeout);
  EXPECT_EQ(client.Value()->Call(NewMethodCall(to, "/t", "test.Iface", "Other")).Code(), ErrorCode::BadData);
  EXPECT_EQ(client.Value()->Call(NewMethodCall("org.example.Nobody", "/t", "test.Iface", "Echo")).Code(),
            ErrorCode::BadData);
  EXPECT_FALSE(client.Value()->NameHasOwner("org.example.Nobody").Value());
  EXPECT_TRUE(client.Value()->NameHasOwner(to).Value());

  // An answer that never comes ends the call at its bound and drops its closure.
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<std::string> error;
  auto closure = std::make_shared<int>(0);
  std::weak_ptr<int> watch = closure;
  ASSERT_TRUE(client.Value()->CallAsync(NewMethodCall(to, "/t", "test.Iface", "Hang"),
                                        [&, closure](DBusMessage* reply) {
                                          std::lock_guard lock(mutex);
                                          error = reply ? dbus_message_get_error_name(reply) : "<no reply>";
                                          ended.notify_all();
                                        },
                                        50));
  // The callback now holds the only strong reference, so watch expires exactly when the callback
  // is destroyed.
  closure.reset();
  std::unique_lock lock(mutex);
  ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(10), [&] { return error.has_value(); }));
  // A timeout reaches the callback as an error message, not as a null reply.
  EXPECT_EQ(std::string(DBUS_ERROR_NO_REPLY), *error);
  lock.unlock();
  // The callback is destroyed after it has returned, which can be later than its notify, so its
  // end is polled for.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!watch.expired() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(watch.expired()) << "the closure outlived its call";
}

}  // namespace
