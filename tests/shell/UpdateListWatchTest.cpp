// The update check takes the update-device list again only when its stamp moves: a device whose
// command channel opens after a hand-over must move it, or the device is never asked about.

#include "shell/UpdateListWatch.h"

#include "sim/SimHidDevice.h"
#include "tests/shell/MainWindowFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using corvane::sim::SimDeviceKind;
using shelltest::kMouseItem;

// The mouse's row of the firmware catalogue is that of its device-bar item.
const UpdateDeviceInfo* MouseRow(const std::vector<UpdateDeviceInfo>& list) {
  for (const UpdateDeviceInfo& entry : list) {
    if (entry.type == 1 && entry.model == L"Q204-1") return &entry;
  }
  return nullptr;
}

class UpdateListWatchTest : public shelltest::MainWindowTest {};

TEST_F(UpdateListWatchTest, AChannelOpenedAfterAHandOverMovesTheStampAndIsAskedAbout) {
  ASSERT_TRUE(RunUntil([&] { return corvane::os::DebugOutputSink::Contains(L"软件标示"); }, 1000));
  const std::vector<UpdateDeviceInfo> first = m_window->TakeUpdateDeviceList();
  EXPECT_EQ(nullptr, MouseRow(first));
  const std::uint64_t handedOver = m_window->updateListWatch.Stamp();

  ASSERT_TRUE(Sim(SimDeviceKind::Mouse).Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return DeviceAt(kMouseItem) != nullptr && DeviceAt(kMouseItem)->Command().IsOpen(); }, 1000));
  EXPECT_NE(handedOver, m_window->updateListWatch.Stamp());

  const std::vector<UpdateDeviceInfo> next = m_window->TakeUpdateDeviceList();
  const UpdateDeviceInfo* mouse = MouseRow(next);
  ASSERT_NE(nullptr, mouse);
  EXPECT_EQ(Sim(SimDeviceKind::Mouse).Version(), mouse->installedVersion);
}

}  // namespace
