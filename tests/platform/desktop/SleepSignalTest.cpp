#include "platform/desktop/SleepSignal.h"

#include "platform/desktop/DbusMessage.h"
#include "tests/platform/desktop/StandInBusDaemon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

using corvane::desktop::SleepSignal;

constexpr const char* kOldOwner = ":1.50";
constexpr const char* kNewOwner = ":1.51";

corvane::desktop::Message PrepareForSleep(bool sleeping) {
  corvane::desktop::Message signal =
      corvane::desktop::NewSignal(SleepSignal::kLogindPath, SleepSignal::kManagerInterface, SleepSignal::kSignalName);
  // libdbus reads a dbus_bool_t through the pointer, which is wider than a C++ bool, so the value
  // is converted first.
  dbus_bool_t value = sleeping ? TRUE : FALSE;
  dbus_message_append_args(signal.get(), DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID);
  return signal;
}

// The daemon answers who owns logind's name and at once announces that it changed hands: the
// dispatch thread hears the change while Create still holds the older answer.
TEST(SleepSignal, AnOwnerChangeHeardWhileCreateAsksOutlivesTheOlderAnswer) {
  desktoptest::StandInBusDaemon daemon([](desktoptest::StandInBusDaemon& self, DBusMessage& call) {
    const char* bus = corvane::desktop::kBusDaemonName;
    if (dbus_message_is_method_call(&call, bus, "NameHasOwner")) {
      corvane::desktop::Message reply(dbus_message_new_method_return(&call));
      DBusMessageIter it;
      dbus_message_iter_init_append(reply.get(), &it);
      corvane::desktop::AppendBool(it, true);
      self.Send(std::move(reply), bus);
    } else if (dbus_message_is_method_call(&call, bus, "GetNameOwner")) {
      // Reply and signal go out on one connection in this order, so the client receives the stale
      // owner before the change.
      self.Reply(call, kOldOwner);
      auto changed = corvane::desktop::NewSignal("/org/freedesktop/DBus", bus, "NameOwnerChanged");
      corvane::desktop::AppendStrings(changed.get(), {SleepSignal::kLogindName, kOldOwner, kNewOwner});
      self.Send(std::move(changed), bus);
    } else {
      self.Send(corvane::desktop::ErrorReply(call, DBUS_ERROR_UNKNOWN_METHOD, "not in this test"), bus);
    }
  });
  ASSERT_TRUE(daemon.IsUp());

  std::mutex mutex;
  std::condition_variable heard;
  std::optional<bool> first;
  auto watch = SleepSignal::Create(daemon.Address(), [&](bool sleeping) {
    std::lock_guard lock(mutex);
    // Later values are ignored: had the old owner's false been obeyed, it would be first and stay.
    if (!first) first = sleeping;
    heard.notify_all();
  });
  ASSERT_NE(nullptr, watch);
  // The old owner's word first: only the new owner's may be obeyed.
  ASSERT_TRUE(daemon.Send(PrepareForSleep(false), kOldOwner));
  ASSERT_TRUE(daemon.Send(PrepareForSleep(true), kNewOwner));
  std::unique_lock lock(mutex);
  ASSERT_TRUE(heard.wait_for(lock, std::chrono::seconds(5), [&] { return first.has_value(); }));
  EXPECT_TRUE(*first) << "the old owner's resume was obeyed";
}

}  // namespace
