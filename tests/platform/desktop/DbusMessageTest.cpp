/*
 * Checks, row by row, when a D-Bus signal counts as news about the owner of a name. Signal builds
 * a message in memory with a chosen sender, member and string arguments, and
 * DaemonNameOwnerChanged then judges it against kName. A change is expected only from
 * org.freedesktop.DBus, for the member NameOwnerChanged, with three arguments of which the first
 * is exactly that name. An empty owner means that nobody holds the name on that side.
 */
#include "platform/desktop/DbusMessage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using corvane::desktop::DaemonNameOwnerChanged;
using corvane::desktop::Message;
using corvane::desktop::NameOwnerChange;

constexpr const char* kName = "org.freedesktop.login1";

// A signal as it arrives: the daemon (or whoever) named as its sender.
Message Signal(const char* sender, const char* member, const std::vector<std::string>& args) {
  Message m = corvane::desktop::NewSignal("/org/freedesktop/DBus", "org.freedesktop.DBus", member);
  // Without this call the message has no sender at all, which is the case a null sender stands
  // for.
  if (sender) dbus_message_set_sender(m.get(), sender);
  corvane::desktop::AppendStrings(m.get(), args);
  return m;
}

TEST(DbusMessage, DaemonNameOwnerChangedBelievesOnlyTheDaemonAboutTheNameAsked) {
  struct Row {
    const char* name;
    const char* sender;
    const char* member;
    std::vector<std::string> args;
    // Empty when the signal must be ignored.
    std::optional<NameOwnerChange> expected;
  };
  const Row rows[] = {
      {"a peer's copy", ":1.7", "NameOwnerChanged", {kName, ":1.2", ":1.7"}, std::nullopt},
      {"no sender", nullptr, "NameOwnerChanged", {kName, ":1.2", ":1.7"}, std::nullopt},
      {"another name", "org.freedesktop.DBus", "NameOwnerChanged", {"org.example.Other", "", ":1.7"}, std::nullopt},
      {"a longer name", "org.freedesktop.DBus", "NameOwnerChanged", {"org.freedesktop.login1x", "", ":1.7"},
       std::nullopt},
      {"too few arguments", "org.freedesktop.DBus", "NameOwnerChanged", {kName, ":1.2"}, std::nullopt},
      {"another signal of the daemon", "org.freedesktop.DBus", "NameLost", {kName, ":1.2", ""}, std::nullopt},
      {"an owner leaves", "org.freedesktop.DBus", "NameOwnerChanged", {kName, ":1.2", ""},
       NameOwnerChange{kName, ":1.2", ""}},
      {"an owner arrives", "org.freedesktop.DBus", "NameOwnerChanged", {kName, "", ":1.9"},
       NameOwnerChange{kName, "", ":1.9"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Message m = Signal(row.sender, row.member, row.args);
    const std::optional<NameOwnerChange> change = DaemonNameOwnerChanged(*m, kName);
    // Must stop the test on a mismatch, because the fields of both values are read below.
    ASSERT_EQ(row.expected.has_value(), change.has_value());
    if (!change) continue;
    EXPECT_EQ(row.expected->name, change->name);
    EXPECT_EQ(row.expected->oldOwner, change->oldOwner);
    EXPECT_EQ(row.expected->newOwner, change->newOwner);
  }
}

}  // namespace
