/*
 * Runs EventNodeReader against the fake input system and checks that it holds an event node only
 * between Start and Stop. Events go from the fake's Report through the reader to the callback,
 * which stores them under a mutex, and the tests wait for the count or for the reader's end. The
 * failure cases check that a refused Start leaves no node open or grabbed.
 */
#include "platform/input/EventNodeReader.h"

#include "tests/platform/input/FakeInputSystem.h"

#include <gmock/gmock.h>

#include <mutex>

namespace corvane::input {
namespace {

using test::FakeInputSystem;
using test::WaitFor;

constexpr ProductId kMouse{0x320F, 0x2003};

class EventNodeReaderTest : public ::testing::Test {
protected:
  void SetUp() override { m_fake.AddUsbDevice(2, 0x320F, 0x2003, 7, {{4, 0, true}}); }
  std::size_t Received() {
    std::lock_guard lock(m_mutex);
    return m_events.size();
  }
  FakeInputSystem m_fake;
  std::mutex m_mutex;
  std::vector<input_event> m_events;
  // Declared last so that it is destroyed first, while the fake, the mutex and the vector its
  // callback uses still exist.
  EventNodeReader m_reader{m_fake, [this](std::span<const input_event> events) {
                             std::lock_guard lock(m_mutex);
                             m_events.insert(m_events.end(), events.begin(), events.end());
                           }};
};

TEST_F(EventNodeReaderTest, GrabsTheNodeDeliversItsEventsAndLetsItGoOnStop) {
  ASSERT_TRUE(m_reader.Start(m_fake.DeviceRoot() / "input/event4", kMouse).IsOk());
  EXPECT_THAT(m_fake.Grabbed(), ::testing::ElementsAre("event4"));
  ASSERT_TRUE(m_fake.Report(4, {{EV_REL, REL_X, 3}}));
  // Two events for one report: the motion and the SYN_REPORT that Report adds.
  ASSERT_TRUE(WaitFor([&] { return Received() == 2; }));
  EXPECT_EQ(m_events[0].code, REL_X);
  EXPECT_EQ(m_events[0].value, 3);
  m_reader.Stop();
  EXPECT_TRUE(m_fake.Grabbed().empty());
  EXPECT_EQ(m_fake.OpenNodes(), 0u);
}

TEST_F(EventNodeReaderTest, AVanishedNodeEndsTheReaderAndStopStillClosesIt) {
  ASSERT_TRUE(m_reader.Start(m_fake.DeviceRoot() / "input/event4", kMouse).IsOk());
  // Closes the sending end of event4, so the next read finds the node gone.
  m_fake.Unplug(2, {4}, 7);
  ASSERT_TRUE(WaitFor([&] { return m_reader.Ended(); }));
  m_reader.Stop();
  EXPECT_EQ(m_fake.OpenNodes(), 0u);
  EXPECT_TRUE(m_fake.Grabbed().empty());
}

TEST_F(EventNodeReaderTest, ANodeThatCannotBeOpenedHoldsNothing) {
  EXPECT_FALSE(m_reader.Start(m_fake.DeviceRoot() / "input/event9", kMouse).IsOk());
  EXPECT_EQ(m_fake.OpenNodes(), 0u);
  EXPECT_TRUE(m_fake.Grabbed().empty());
}

TEST_F(EventNodeReaderTest, ANodeNumberThatWentToAnotherDeviceIsNotTaken) {
  // Sysfs still shows event4 under the mouse, so only the ids checked at the open can tell that
  // the node has changed hands.
  m_fake.GiveNodeTo(4, {0x046D, 0xC077});
  EXPECT_FALSE(m_reader.Start(m_fake.DeviceRoot() / "input/event4", kMouse).IsOk());
  EXPECT_TRUE(m_fake.Grabbed().empty());
  EXPECT_EQ(m_fake.OpenNodes(), 0u);
}

}  // namespace
}  // namespace corvane::input
