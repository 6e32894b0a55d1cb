#include "platform/input/RescanLoop.h"

#include "platform/input/EventNodeReader.h"
#include "platform/input/FamilyNodeScanner.h"
#include "platform/os/Clock.h"
#include "platform/os/Thread.h"
#include "platform/os/WaitableObject.h"
#include "tests/platform/input/FakeInputSystem.h"

#include <gmock/gmock.h>

#include <map>
#include <memory>
#include <mutex>

namespace corvane::input {
namespace {

using test::FakeInputSystem;
using test::WaitFor;

constexpr ProductId kMouse{0x320F, 0x2003};

// Takes every node of the family a pass finds and lets go of every node a pass no longer finds,
// counting the passes and noting the thread they run on.
class NodeTaker {
public:
  explicit NodeTaker(FakeInputSystem& fake) : m_fake(fake) {}

  void Rescan() {
    const std::vector<FamilyDevice> devices = FamilyNodeScanner::Scan(m_fake.SysfsRoot(), m_fake.DeviceRoot(), {&kMouse, 1});
    std::map<std::string, std::unique_ptr<EventNodeReader>> kept;
    for (const FamilyDevice& device : devices) {
      for (const FamilyNode& node : device.nodes) {
        auto held = m_readers.find(node.name);
        if (held != m_readers.end()) {
          kept[node.name] = std::move(held->second);
          continue;
        }
        auto reader = std::make_unique<EventNodeReader>(m_fake, [](std::span<const input_event>) {});
        if (reader->Start(node.deviceNode, kMouse).IsOk()) kept[node.name] = std::move(reader);
      }
    }
    m_readers.swap(kept);  // what was not found again stops here
    std::lock_guard lock(m_mutex);
    ++m_passes;
    if (!m_thread) m_thread = os::RefPtr<os::Thread>::Retain(os::Thread::Current());
  }
  int Passes() const {
    std::lock_guard lock(m_mutex);
    return m_passes;
  }
  // The loop's thread has run a pass and is back in a wait on the layer's clock.
  bool Idle() const {
    std::lock_guard lock(m_mutex);
    return m_thread && os::IsBlockedInWait(m_thread.Get());
  }

private:
  FakeInputSystem& m_fake;
  std::map<std::string, std::unique_ptr<EventNodeReader>> m_readers;  // the loop's thread only
  mutable std::mutex m_mutex;
  int m_passes = 0;                   // guarded by m_mutex
  os::RefPtr<os::Thread> m_thread;    // guarded by m_mutex
};

TEST(RescanLoop, TakesAnArrivalAndLetsARemovalGoOnePeriodOfTheLayersClockLater) {
  os::ScopedVirtualClock clock;
  FakeInputSystem fake;
  NodeTaker taker(fake);
  RescanLoop loop(1000);
  loop.Start([&] { taker.Rescan(); });

  fake.AddUsbDevice(2, kMouse.vendorId, kMouse.productId, 7, {{4, 0, true}});
  clock->Advance(1000);
  ASSERT_TRUE(WaitFor([&] { return fake.Grabbed() == std::set<std::string>{"event4"}; }));
  ASSERT_TRUE(WaitFor([&] { return taker.Idle(); }));
  EXPECT_EQ(taker.Passes(), 1);

  // A millisecond short of the period the thread is back in its wait and the node still held.
  fake.Unplug(2, {4}, 7);
  clock->Advance(999);
  ASSERT_TRUE(WaitFor([&] { return taker.Idle(); }));
  EXPECT_EQ(taker.Passes(), 1);
  EXPECT_THAT(fake.Grabbed(), ::testing::ElementsAre("event4"));
  clock->Advance(1);
  ASSERT_TRUE(WaitFor([&] { return fake.Grabbed().empty(); }));
  EXPECT_EQ(fake.OpenNodes(), 0u);

  // The stop ends the wait while the clock stands still; a new start counts again.
  loop.Stop();
  EXPECT_EQ(taker.Passes(), 2);
  loop.Start([&] { taker.Rescan(); });
  clock->Advance(1000);
  EXPECT_TRUE(WaitFor([&] { return taker.Passes() == 3; }));
  loop.Stop();
}

}  // namespace
}  // namespace corvane::input
