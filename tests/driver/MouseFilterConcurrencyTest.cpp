#include "MouseFilterFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace corvane::test {
namespace {

constexpr int kPacketThreads = 4;
constexpr int kRounds = 1000;

// Packets from four threads at DISPATCH_LEVEL while one thread swaps button maps with events,
// speed, rate, selections and slot events and injects, and another plugs and unplugs mice.
TEST_F(MouseFilterTest, PacketsControlAndPlugAtOnce) {
  std::vector<HANDLE> events;
  for (int i = 0; i < 4; ++i) events.push_back(NewEvent());
  const std::vector<BUTTON_MAP_ENTRY> toRight = {
      Entry(kButtonActionReplace, MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN, 1, events[0]),
      Entry(kButtonActionKeep, MOUSE_WHEEL, 0, 0, events[1])};
  const std::vector<BUTTON_MAP_ENTRY> toMiddle = {
      Entry(kButtonActionReplace, MOUSE_LEFT_BUTTON_DOWN, MOUSE_MIDDLE_BUTTON_DOWN, 2, events[2]),
      Entry(kButtonActionDrop, MOUSE_WHEEL, 0, 0, events[3])};
  ASSERT_TRUE(SetMap(toRight));
  PlugMouse();
  MouseStackOptions usb;
  usb.hardwareIds = {L"USB\\VID_046D&PID_C077&REV_7200"};
  PlugMouse(usb);

  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kPacketThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::vector<MOUSE_INPUT_DATA> run = {Packet(MOUSE_LEFT_BUTTON_DOWN, 1, 1), Packet(0, 2, -1),
                                                 Packet(0, 2, -1), Packet(MOUSE_WHEEL, 0, 0, 120),
                                                 Packet(MOUSE_LEFT_BUTTON_UP, 1, 0)};
      for (int i = 0; i < kRounds * 4 && !stop.load(); ++i) {
        auto stacks = machine.Stacks();
        if (stacks.empty()) continue;
        if (stacks[static_cast<std::size_t>(i + t) % stacks.size()]->Port().Deliver(run)) delivered.fetch_add(1);
      }
    });
  }
  std::thread control([&] {
    for (int i = 0; i < kRounds; ++i) {
      SetMap(i % 2 == 0 ? toMiddle : toRight);
      SetDouble(IOCTL_MOUFILTR_SET_SPEED, i % 3 == 0 ? 1.5 : 0.5);
      SetDouble(IOCTL_MOUFILTR_SET_RATE, i % 2 == 0 ? 0.5 : 1.0);
      Select({kBusHid, 0x1CBE, 0x0114, 0x0100, 0});
      SetEventSlot(1, events[static_cast<std::size_t>(i) % events.size()]);
      SetMap(i % 2 == 0 ? toRight : toMiddle);
      Select({kBusGlobal, 0, 0, 0, 0});
      INJECT_PACKET inject{0, 0, MOUSE_LEFT_BUTTON_DOWN, 0, 1, 1};
      Control(IOCTL_MOUFILTR_INJECT, Bytes(inject));
    }
  });
  std::thread pnp([&] {
    for (int i = 0; i < kRounds / 10; ++i) {
      auto added = machine.Plug();
      if (added.stack) machine.Unplug(added.stack);
    }
  });
  control.join();
  pnp.join();
  stop.store(true);
  for (auto& thread : threads) thread.join();
  EXPECT_GT(delivered.load(), 0);

  // Every delivered press is the output of one whole table, never a mix; injected packets
  // (unit 251) pass unmapped.
  for (const auto& stack : machine.Stacks()) {
    for (const MOUSE_INPUT_DATA& p : stack->Class().Packets()) {
      if (p.UnitId == 251) continue;
      if (p.ButtonFlags == MOUSE_RIGHT_BUTTON_DOWN) {
        EXPECT_EQ(p.ButtonData, 1);
      }
      if (p.ButtonFlags == MOUSE_MIDDLE_BUTTON_DOWN) {
        EXPECT_EQ(p.ButtonData, 2);
      }
      EXPECT_NE(p.ButtonFlags, MOUSE_LEFT_BUTTON_DOWN);
      EXPECT_NE(p.ButtonFlags, MOUSE_RIGHT_BUTTON_DOWN | MOUSE_MIDDLE_BUTTON_DOWN);
    }
  }
  // The counts came back to what is plugged now.
  EXPECT_EQ(SetEventSlot(2, nullptr), 2);
  ASSERT_TRUE(Select({kBusHid, 0x1CBE, 0x0114, 0x0100, 0}));
  EXPECT_EQ(SetEventSlot(2, nullptr), 1);
}

// Four threads of packets at a fixed scale while maps, selections, slots and injections change
// and other mice come and go: the motion delivered is the scale times the motion offered, to
// within the one carried fraction, and every transition a map entry turned out has fired that
// entry's event.
TEST_F(MouseFilterTest, FourThreadsDeliverScaledMotionAndFireEveryMappedEvent) {
  constexpr double kScale = 1.5;
  std::vector<HANDLE> events;
  for (int i = 0; i < 4; ++i) events.push_back(NewEvent(TRUE));
  // Each entry leaves a mark of its own: right with data 1, wheel with data 0, middle with data 2,
  // and a dropped wheel that leaves no flags and no motion.
  const std::vector<BUTTON_MAP_ENTRY> toRight = {
      Entry(kButtonActionReplace, MOUSE_LEFT_BUTTON_DOWN, MOUSE_RIGHT_BUTTON_DOWN, 1, events[0]),
      Entry(kButtonActionKeep, MOUSE_WHEEL, 0, 0, events[1])};
  const std::vector<BUTTON_MAP_ENTRY> toMiddle = {
      Entry(kButtonActionReplace, MOUSE_LEFT_BUTTON_DOWN, MOUSE_MIDDLE_BUTTON_DOWN, 2, events[2]),
      Entry(kButtonActionDrop, MOUSE_WHEEL, 0, 0, events[3])};
  ASSERT_TRUE(SetMap(toRight));
  ASSERT_TRUE(SetDouble(IOCTL_MOUFILTR_SET_SPEED, kScale));
  const std::vector<std::shared_ptr<kernel::MouseStack>> mice = {PlugMouse(), PlugMouse()};

  const std::vector<MOUSE_INPUT_DATA> run = {Packet(MOUSE_LEFT_BUTTON_DOWN, 1, 1), Packet(0, 2, -1), Packet(0, 3, -1),
                                             Packet(MOUSE_WHEEL, 0, 0, 120), Packet(MOUSE_LEFT_BUTTON_UP, 1, 0)};
  std::atomic<long long> offeredX{0};
  std::atomic<long long> offeredY{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kPacketThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if (!mice[static_cast<std::size_t>(i + t) % mice.size()]->Port().Deliver(run)) continue;
        offeredX.fetch_add(1 + 2 + 3 + 0 + 1);
        offeredY.fetch_add(1 - 1 - 1 + 0 + 0);
      }
    });
  }
  std::thread control([&] {
    for (int i = 0; i < kRounds / 4; ++i) {  // an even count: the first table is the last one set
      SetMap(i % 2 == 0 ? toMiddle : toRight);
      Select({kBusHid, 0x1CBE, 0x0114, 0x0100, 0});
      SetEventSlot(1, nullptr);
      Select({kBusGlobal, 0, 0, 0, 0});
      INJECT_PACKET inject{0, 0, MOUSE_LEFT_BUTTON_DOWN, 0, 1, 1};
      Control(IOCTL_MOUFILTR_INJECT, Bytes(inject));
    }
  });
  std::thread pnp([&] {
    for (int i = 0; i < kRounds / 20; ++i) {
      auto added = machine.Plug();
      if (added.stack) machine.Unplug(added.stack);
    }
  });
  control.join();
  pnp.join();
  for (auto& thread : threads) thread.join();
  // One run more with the last table (the first one again) in force, so its marks are certain.
  ASSERT_TRUE(mice[0]->Port().Deliver(run));
  offeredX.fetch_add(1 + 2 + 3 + 0 + 1);
  offeredY.fetch_add(1 - 1 - 1 + 0 + 0);

  long long deliveredX = 0;
  long long deliveredY = 0;
  bool marks[4] = {};
  for (const auto& mouse : mice) {
    for (const MOUSE_INPUT_DATA& p : mouse->Class().Packets()) {
      if (p.UnitId == 251) continue;
      deliveredX += p.LastX;
      deliveredY += p.LastY;
      if (p.ButtonFlags == MOUSE_RIGHT_BUTTON_DOWN && p.ButtonData == 1) marks[0] = true;
      if (p.ButtonFlags == MOUSE_WHEEL && p.ButtonData == 0) marks[1] = true;
      if (p.ButtonFlags == MOUSE_MIDDLE_BUTTON_DOWN && p.ButtonData == 2) marks[2] = true;
      if (p.ButtonFlags == 0 && p.LastX == 0 && p.LastY == 0) marks[3] = true;
    }
  }
  EXPECT_GT(offeredX.load(), 0);
  EXPECT_LT(std::abs(static_cast<double>(deliveredX) - kScale * static_cast<double>(offeredX.load())), 1.0 + 1e-6);
  EXPECT_LT(std::abs(static_cast<double>(deliveredY) - kScale * static_cast<double>(offeredY.load())), 1.0 + 1e-6);
  EXPECT_TRUE(marks[0]);
  EXPECT_TRUE(marks[1]);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    if (marks[i]) {
      EXPECT_TRUE(Signalled(events[static_cast<std::size_t>(i)]));
    }
  }
}

}  // namespace
}  // namespace corvane::test
