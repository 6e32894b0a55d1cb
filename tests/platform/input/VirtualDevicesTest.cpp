/*
 * Checks VirtualDevices against a fake that records the events written to its keyboard and mouse.
 * Open makes both devices or neither, and Close releases what is still held before the devices go.
 */
#include "platform/input/VirtualDevices.h"

#include "tests/platform/input/FakeInputSystem.h"

#include <gmock/gmock.h>

namespace corvane::input {
namespace {

using test::FakeInputSystem;
using test::WrittenEvent;

TEST(VirtualDevices, WritesClosedBatchesAndReleasesWhatIsHeldWhenClosed) {
  FakeInputSystem fake;
  VirtualDevices devices;
  ASSERT_TRUE(devices.Open(fake).IsOk());
  EXPECT_EQ(fake.VirtualDeviceCount(), 2u);
  ASSERT_TRUE(devices.Key(KEY_LEFTCTRL, true).IsOk());
  ASSERT_TRUE(devices.Key(KEY_C, true).IsOk());
  ASSERT_TRUE(devices.Key(KEY_C, false).IsOk());
  ASSERT_TRUE(devices.Button(BTN_SIDE, true).IsOk());
  devices.Close();
  EXPECT_EQ(fake.VirtualDeviceCount(), 0u);
  // The test never releases left Ctrl, so its final 0 comes from Close. C was already up and gets
  // no second release.
  EXPECT_EQ(fake.Keyboard(), (std::vector<WrittenEvent>{{EV_KEY, KEY_LEFTCTRL, 1}, {EV_KEY, KEY_C, 1},
                                                         {EV_KEY, KEY_C, 0}, {EV_KEY, KEY_LEFTCTRL, 0}}));
  EXPECT_EQ(fake.Mouse(), (std::vector<WrittenEvent>{{EV_KEY, BTN_SIDE, 1}, {EV_KEY, BTN_SIDE, 0}}));
  // Once closed, a key press is reported as a failure.
  EXPECT_FALSE(devices.Key(KEY_A, true).IsOk());
}

TEST(VirtualDevices, WithoutUinputAccessNeitherDeviceIsMade) {
  FakeInputSystem fake;
  fake.DenyVirtualDevices(true);
  VirtualDevices devices;
  EXPECT_FALSE(devices.Open(fake).IsOk());
  EXPECT_FALSE(devices.IsOpen());
  EXPECT_EQ(fake.VirtualDeviceCount(), 0u);
}

}  // namespace
}  // namespace corvane::input
