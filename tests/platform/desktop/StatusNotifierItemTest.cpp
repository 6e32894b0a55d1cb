/*
 * Plays a tray host against a tray item on a private message bus and checks what each side sees of
 * the other. The fixture starts the bus daemon and makes the item's connection, while a
 * StandInWatcher with its own connection takes the registration and then calls the item by the
 * service name it received. Property reads and menu calls go from the tray to the item and back.
 * Clicks go on to a sink, which logs them under a mutex because they arrive on another thread.
 * Whatever happens asynchronously is awaited with a time limit, so a broken item gives a failed
 * check and not a hang.
 */
#include "platform/desktop/StatusNotifierItem.h"

#include "platform/desktop/SessionBus.h"
#include "tests/platform/desktop/MenuReader.h"
#include "tests/platform/desktop/PrivateBus.h"
#include "tests/platform/desktop/StandInWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>
#include <mutex>

namespace {

using corvane::desktop::IconPixmap;
using corvane::desktop::SessionBus;
using corvane::desktop::StatusNotifierItem;
using corvane::desktop::TrayEvent;
using corvane::desktop::TrayItemState;

struct Click {
  TrayEvent event;
  int x;
  int y;
};

// What reached the sink on the bus thread.
class ClickLog {
public:
  // The returned callable keeps a pointer to this log, so the log must outlive the item that holds
  // the sink. The tests meet this by keeping the log in the fixture and the item in a local
  // variable.
  StatusNotifierItem::EventSink Sink() {
    return [this](TrayEvent e, int x, int y) {
      std::lock_guard lock(m_mutex);
      m_clicks.push_back(Click{e, x, y});
      m_changed.notify_all();
    };
  }
  // Returns a copy of the log as soon as it holds count clicks, or whatever it holds after five
  // seconds. A timeout is not reported, so callers have to check the size of the result.
  std::vector<Click> WaitFor(std::size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_clicks.size() >= count; });
    return m_clicks;
  }

private:
  // Guards m_clicks, which the bus thread appends to while the test thread waits and copies.
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Click> m_clicks;
};

TrayItemState SampleState() {
  TrayItemState state;
  state.id = "corvane";
  state.title = state.toolTip = "Q204-1";
  // Two pixels by one at four bytes each make 2 * 1 * 4 = 8 bytes. No two bytes are equal, so a
  // swapped or shifted byte shows up in the comparison.
  state.icon = IconPixmap{2, 1, {0xFF, 0x10, 0x20, 0x30, 0x80, 0x40, 0x50, 0x60}};
  return state;
}

// Failures come back as text in angle brackets instead of ending the test. The text then appears
// in the failed comparison, and a test can also expect a certain error by its name.
std::string StringProperty(desktoptest::StandInWatcher& tray, const std::string& service, const char* name) {
  auto reply = tray.Get(service, name);
  if (!reply.IsOk()) return "<" + reply.GetError().context + ">";
  DBusMessageIter it;
  DBusMessageIter inner;
  dbus_message_iter_init(reply.Value().get(), &it);
  // The reply to Get wraps the value in a variant, so the string is read from the inner iterator
  // and not from the reply's own argument.
  if (!corvane::desktop::IntoVariant(it, inner)) return "<not a variant>";
  return corvane::desktop::StringAt(inner).value_or("<not a string>");
}

// The first pixmap of IconPixmap: width, height and bytes.
IconPixmap IconProperty(desktoptest::StandInWatcher& tray, const std::string& service) {
  IconPixmap icon;
  auto reply = tray.Get(service, "IconPixmap");
  if (!reply.IsOk()) return icon;
  DBusMessageIter it, variant, array, entry, bytes;
  dbus_message_iter_init(reply.Value().get(), &it);
  if (!corvane::desktop::IntoVariant(it, variant)) return icon;
  dbus_message_iter_recurse(&variant, &array);
  // An empty array reports the invalid type here, so this check covers a missing pixmap as well as
  // an entry of the wrong type.
  if (dbus_message_iter_get_arg_type(&array) != DBUS_TYPE_STRUCT) return icon;
  dbus_message_iter_recurse(&array, &entry);
  // The struct is read strictly in order: width, height, then the byte array. libdbus writes a
  // 32-bit integer through the given pointer, so both fields must have that size.
  dbus_message_iter_get_basic(&entry, &icon.width);
  dbus_message_iter_next(&entry);
  dbus_message_iter_get_basic(&entry, &icon.height);
  dbus_message_iter_next(&entry);
  dbus_message_iter_recurse(&entry, &bytes);
  const std::uint8_t* data = nullptr;
  int length = 0;
  // This yields a pointer into the reply message and no copy. The bytes must be copied into icon
  // before reply is released at the end of the function.
  dbus_message_iter_get_fixed_array(&bytes, &data, &length);
  icon.argb.assign(data, data + length);
  return icon;
}

// Gives each test a fresh daemon and one connection for the item. The trays connect separately, so
// item and tray talk over the bus as two peers.
class StatusNotifierItemTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use m_bus
    // without checking it.
    ASSERT_TRUE(m_daemon.IsUp()) << "dbus-daemon did not start";
    auto bus = SessionBus::Connect(m_daemon.Address());
    ASSERT_TRUE(bus.IsOk()) << bus.GetError().context;
    m_bus = std::shared_ptr<SessionBus>(std::move(bus).Value());
  }

  // Declared first and therefore destroyed last, so the daemon still runs while the connection
  // below is torn down.
  desktoptest::PrivateBus m_daemon;
  std::shared_ptr<SessionBus> m_bus;
  ClickLog m_clicks;
};

TEST_F(StatusNotifierItemTest, RegistersAndShowsItsToolTipAndIcon) {
  desktoptest::StandInWatcher tray(m_daemon.Address());
  ASSERT_TRUE(tray.IsUp());
  auto item = StatusNotifierItem::Create(m_bus, SampleState(), m_clicks.Sink());
  ASSERT_NE(item, nullptr);
  const auto items = tray.WaitForItems(1);
  ASSERT_EQ(items.size(), 1u);
  // The string the watcher received at registration must be the item's own service name, because
  // the calls below are addressed with it.
  EXPECT_EQ(items[0], item->ServiceName());

  EXPECT_EQ(StringProperty(tray, items[0], "Title"), "Q204-1");
  EXPECT_EQ(StringProperty(tray, items[0], "Status"), "Active");
  EXPECT_EQ(StringProperty(tray, items[0], "Category"), "ApplicationStatus");
  const IconPixmap icon = IconProperty(tray, items[0]);
  EXPECT_EQ(icon.width, 2);
  EXPECT_EQ(icon.height, 1);
  EXPECT_EQ(icon.argb, SampleState().icon.argb);

  // The next reads follow without a wait, so both setters must have taken effect by the time the
  // tray asks. SetToolTip is expected to change the Title property, and hiding the item turns
  // Status from Active to Passive.
  item->SetToolTip("renamed");
  item->SetVisible(false);
  EXPECT_EQ(StringProperty(tray, items[0], "Title"), "renamed");
  EXPECT_EQ(StringProperty(tray, items[0], "Status"), "Passive");
  // rfind with position 0 is a prefix test: it gives 0 only if the text starts with the error
  // name. The leading bracket comes from StringProperty.
  EXPECT_EQ(StringProperty(tray, items[0], "NoSuchThing").rfind("<org.freedesktop.DBus.Error.UnknownProperty", 0), 0u);
}

TEST_F(StatusNotifierItemTest, ClicksReachTheSinkWithThePoint) {
  desktoptest::StandInWatcher tray(m_daemon.Address());
  auto item = StatusNotifierItem::Create(m_bus, SampleState(), m_clicks.Sink());
  ASSERT_NE(item, nullptr);
  const std::string service = tray.WaitForItems(1).at(0);
  // Click blocks until the item has answered, so the three calls are handled one after the other
  // and the log order can be checked by index.
  ASSERT_TRUE(tray.Click(service, "Activate", 10, 20).IsOk());
  ASSERT_TRUE(tray.Click(service, "ContextMenu", 1200, 790).IsOk());
  ASSERT_TRUE(tray.Click(service, "SecondaryActivate", 1, 2).IsOk());
  const auto clicks = m_clicks.WaitFor(3);
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(clicks[0].event, TrayEvent::Activate);
  EXPECT_EQ(clicks[1].event, TrayEvent::ContextMenu);
  EXPECT_EQ(clicks[1].x, 1200);
  EXPECT_EQ(clicks[1].y, 790);
  EXPECT_EQ(clicks[2].event, TrayEvent::SecondaryActivate);

  // A call with the wrong arguments is answered with an error and reaches nobody.
  auto bad = corvane::desktop::NewMethodCall(service, StatusNotifierItem::kItemPath, StatusNotifierItem::kItemInterface,
                                             "Activate");
  EXPECT_FALSE(tray.Bus().Call(std::move(bad)).IsOk());
  // Three clicks are already logged, so this returns at once. A size of four would mean that the
  // refused call reached the sink.
  EXPECT_EQ(m_clicks.WaitFor(3).size(), 3u);
}

// A peer's NameOwnerChanged, sent to the item's connection alone, claims the tray went away.
TEST_F(StatusNotifierItemTest, OnlyTheBusDaemonSaysTheTrayWentAway) {
  desktoptest::StandInWatcher tray(m_daemon.Address());
  auto item = StatusNotifierItem::Create(m_bus, SampleState(), m_clicks.Sink());
  ASSERT_NE(item, nullptr);
  tray.WaitForItems(1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The watcher has seen the call by now, but the item may not have handled the reply yet, so its
  // flag is polled.
  while (!item->IsRegistered() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(item->IsRegistered());
  auto forger = SessionBus::Connect(m_daemon.Address());
  ASSERT_TRUE(forger.IsOk());
  auto signal = corvane::desktop::NewSignal("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged");
  // A destination makes the signal a direct message, which the bus delivers to that connection
  // whatever match rules it has set.
  dbus_message_set_destination(signal.get(), m_bus->UniqueName().c_str());
  // The arguments have the shape of the daemon's own signal: the name, its old owner and its new
  // owner. Only the sender tells the two apart.
  corvane::desktop::AppendStrings(signal.get(), {StatusNotifierItem::kWatcherName, tray.Bus().UniqueName(), ""});
  ASSERT_TRUE(forger.Value()->Send(std::move(signal)));
  // Answered after the forged signal was handled.
  ASSERT_TRUE(forger.Value()->Call(corvane::desktop::NewMethodCall(m_bus->UniqueName(), "/", "org.freedesktop.DBus.Peer", "Ping")).IsOk());
  EXPECT_TRUE(item->IsRegistered());
}

// Uses a daemon of its own, because the test ends it midway while the fixture's daemon has to last
// until the fixture is torn down.
TEST_F(StatusNotifierItemTest, ALostBusLeavesTheItemNotShown) {
  auto daemon = std::make_unique<desktoptest::PrivateBus>();
  ASSERT_TRUE(daemon->IsUp());
  auto own = SessionBus::Connect(daemon->Address());
  ASSERT_TRUE(own.IsOk());
  std::shared_ptr<SessionBus> bus(std::move(own).Value());
  desktoptest::StandInWatcher tray(daemon->Address());
  auto item = StatusNotifierItem::Create(bus, SampleState(), m_clicks.Sink());
  ASSERT_NE(item, nullptr);
  tray.WaitForItems(1);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!item->IsRegistered() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The item must be registered first, or the check after the loss would pass without anything
  // having changed.
  ASSERT_TRUE(item->IsRegistered());
  daemon.reset();
  // The second wait gets a full five seconds of its own, whatever the first one used up.
  until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (item->IsRegistered() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(item->IsRegistered());
  EXPECT_EQ("the session bus closed", item->Problem());
}

TEST_F(StatusNotifierItemTest, TheMenuIsExportedInOrderAndAClickNamesTheEntry) {
  desktoptest::StandInWatcher tray(m_daemon.Address());
  // The menu callback captures these three by reference. They are declared before the item, so
  // they are destroyed after it.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> chosen;
  auto item = StatusNotifierItem::Create(m_bus, SampleState(), m_clicks.Sink(), [&](const std::string& name) {
    std::lock_guard lock(mutex);
    chosen.push_back(name);
    changed.notify_all();
  });
  ASSERT_NE(item, nullptr);
  item->SetMenu({{"setwnd_menu", "Settings"}, {"about_menu", "About_Us"}, {"exit", "Exit"}});
  const std::string service = tray.WaitForItems(1).at(0);
  const std::string path = desktoptest::MenuPath(tray.Bus(), service);
  ASSERT_FALSE(path.empty());
  const auto items = desktoptest::MenuItems(tray.Bus(), service, path);
  ASSERT_EQ(3u, items.size());
  EXPECT_EQ("Settings", items[0].label);
  EXPECT_EQ("About__Us", items[1].label);  // the tray's mnemonic mark, doubled
  EXPECT_EQ("Exit", items[2].label);

  // The click uses the id read from the exported menu, since an entry's id need not equal its
  // position.
  ASSERT_TRUE(desktoptest::ClickMenuItem(tray.Bus(), service, path, items[1].id).IsOk());
  EXPECT_FALSE(desktoptest::ClickMenuItem(tray.Bus(), service, path, 99).IsOk());  // no such entry
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return !chosen.empty(); }));
  // The callback gets the entry's name and not its label. The single element also shows that the
  // refused click on id 99 chose nothing.
  EXPECT_EQ(std::vector<std::string>{"about_menu"}, chosen);
  lock.unlock();

  // A new menu replaces the old one under the same path: the three entries become one, and the
  // name exit now carries another label.
  item->SetMenu({{"exit", "Quit"}});
  const auto renamed = desktoptest::MenuItems(tray.Bus(), service, path);
  ASSERT_EQ(1u, renamed.size());
  EXPECT_EQ("Quit", renamed[0].label);
}

TEST_F(StatusNotifierItemTest, DeletingTheItemTakesItOffTheTray) {
  desktoptest::StandInWatcher tray(m_daemon.Address());
  auto item = StatusNotifierItem::Create(m_bus, SampleState(), m_clicks.Sink());
  ASSERT_NE(item, nullptr);
  const std::string service = tray.WaitForItems(1).at(0);
  EXPECT_TRUE(tray.ItemPresent(service));
  item.reset();
  // There is no wait after the reset, so the item must have given up its bus name by the time its
  // destructor returns.
  EXPECT_FALSE(tray.ItemPresent(service));
}

TEST_F(StatusNotifierItemTest, WithoutAWatcherItSaysWhyAndRegistersOnceOneAppears) {
  auto item = StatusNotifierItem::Create(m_bus, SampleState(), m_clicks.Sink());
  ASSERT_NE(item, nullptr);
  // The bus answers the call to the missing watcher with an error at once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The item reports the missing watcher asynchronously, so its problem text is polled until the
  // expected words appear or five seconds pass.
  while (item->Problem().find("no status notifier watcher") == std::string::npos &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_NE(item->Problem().find("no status notifier watcher"), std::string::npos) << item->Problem();
  EXPECT_FALSE(item->IsRegistered());

  desktoptest::StandInWatcher tray(m_daemon.Address());
  ASSERT_EQ(tray.WaitForItems(1).size(), 1u);
  // The limit builds on the first deadline, so this wait ends at the latest ten seconds after the
  // first one began.
  while (!item->IsRegistered() && std::chrono::steady_clock::now() < until + std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(item->IsRegistered());
  // Registering late must also clear the earlier problem text.
  EXPECT_EQ(item->Problem(), "");
}

}  // namespace
