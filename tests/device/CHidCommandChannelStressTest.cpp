#include "device/CHidCommandChannel.h"

#include "platform/hid/HidBackend.h"
#include "platform/os/Clock.h"
#include "platform/os/HandleTable.h"
#include "sim/SimKeyboard.h"
#include "tests/device/ChannelTestSupport.h"
#include "tests/support/BoundedWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

using corvane::sim::InterfaceRole;

// The device comes and goes under the channel's owner while another thread keeps sending
// commands, as discovery and the UI thread do; nothing may crash, leak or stay outstanding.
TEST(CHidCommandChannelStress, PlugAndUnplugWhileCommandsRun) {
  corvane::os::ScopedVirtualClock clock;
  const std::size_t handlesBefore = corvane::os::HandleTable::Instance().Count();
  {
    corvane::sim::SimKeyboard keyboard;
    CHidCommandChannel channel;
    std::atomic<bool> stop{false};
    std::atomic<int> succeeded{0};
    std::atomic<bool> commanderDone{false};
    std::thread commander([&] {
      std::uint8_t buffer[64] = {};
      std::uint8_t frame[378] = {};
      for (int i = 0; !stop.load(); ++i) {
        int result = 0;
        switch (i % 4) {
          case 0: result = channel.BeginSession(); break;
          case 1: result = channel.ReadAt(buffer, 25, 0); break;
          case 2: result = channel.WriteAt(buffer, 60, 100); break;
          case 3: result = channel.WriteLightData(frame, sizeof(frame)); break;
        }
        if (result == kHidResultOk) succeeded.fetch_add(1);
        if (!channel.IsOpen()) std::this_thread::yield();
      }
      commanderDone.store(true);
    });

    const std::wstring path = keyboard.PathOf(InterfaceRole::Command);
    for (int round = 0; round < 1000; ++round) {
      ASSERT_TRUE(keyboard.Plug().IsOk());
      ASSERT_TRUE(channel_test::OpenChannel(channel, path));
      if (round % 10 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      keyboard.Unplug();
      channel_test::CloseChannel(channel);
      // A read that began on the old handle and waits for a reply sent elsewhere ends here.
      clock->Advance(2000);
    }
    stop.store(true);
    // The commander may sit in a read that needs the clock to move on; the bound turns a
    // commander that never ends into a failure instead of a hang.
    const bool ended = corvane::test::SpinUntil([&] {
      clock->Advance(1000);
      return commanderDone.load();
    });
    if (!ended) {
      ADD_FAILURE() << "the commander did not end after the stop";
      std::abort();
    }
    commander.join();

    EXPECT_GT(succeeded.load(), 0);
    EXPECT_FALSE(channel.context.readPending.load());
    EXPECT_FALSE(channel.context.writePending.load());
    EXPECT_EQ(channel.context.handle, nullptr);
    EXPECT_EQ(channel.busy.load(), 0);
    EXPECT_TRUE(corvane::hid::HidBus::Instance().Paths().empty());
    EXPECT_EQ(keyboard.LateRepliesPending(), 0u);
  }
  // Every handle opened during the rounds was closed again (the channel's events too).
  EXPECT_EQ(corvane::os::HandleTable::Instance().Count(), handlesBefore);
}

}  // namespace
