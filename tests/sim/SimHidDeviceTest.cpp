/*
 * Drives simulated devices through the HID layer: requests go out as written reports, and replies
 * and events come back as queued input reports. Each fixture test starts with a freshly plugged
 * mouse pad; those about faults arm one, send a vendor request and look at byte 3 (command) and
 * byte 7 (status) of the reply. An empty ReadQueued shows that nothing is waiting. The keyboard
 * and headset tests build their own devices and check key events, default tables and LED colours.
 */
#include "sim/SimHidDevice.h"

#include "platform/hid/HidBackend.h"
#include "platform/os/Clock.h"
#include "sim/ReportDescriptors.h"
#include "sim/SimHeadset.h"
#include "sim/SimKeyboard.h"
#include "sim/SimMousePad.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/support/BoundedWait.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvane::sim {
namespace {

// Turns the fixed-size frame into the vector that RawHandle::Write takes; the status byte of a
// request is 0.
std::vector<std::uint8_t> Request(std::uint8_t command, std::uint8_t length = 0, std::uint16_t offset = 0,
                                  std::vector<std::uint8_t> data = {}) {
  VendorFrame frame = vendor::MakeFrame(command, length, offset, 0, data);
  return {frame.begin(), frame.end()};
}

class SimHidDeviceTest : public ::testing::Test {
protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an unplugged pad.
  void SetUp() override { ASSERT_TRUE(m_pad.Plug().IsOk()); }

  SimMousePad m_pad;
};

TEST_F(SimHidDeviceTest, AnswersThroughTheLayer) {
  test::RawHandle handle(m_pad.PathOf(InterfaceRole::Command));
  ASSERT_TRUE(handle.IsOpen());
  ASSERT_TRUE(handle.Write(Request(vendor::kReadInfo, 34)));
  auto reply = handle.ReadQueued(64);
  ASSERT_TRUE(reply.has_value());
  ASSERT_EQ(reply->size(), 64u);
  EXPECT_EQ((*reply)[0], vendor::kReportId);
  EXPECT_EQ((*reply)[3], vendor::kReadInfo);
  EXPECT_EQ((*reply)[7], vendor::kStatusOk);
  // Reply data starts at byte 8, so this is byte 2 of the info block.
  EXPECT_EQ((*reply)[8 + 2], 0x03);  // device type: mouse pad
  EXPECT_EQ(m_pad.Engine().CountOf(vendor::kReadInfo), 1u);
}

TEST_F(SimHidDeviceTest, FaultsShapeTheReplies) {
  struct Row {
    const char* name;
    Fault fault;
    // Its size is also the number of replies expected; with an empty list only the check for an
    // empty queue runs.
    std::vector<std::uint8_t> commandBytes;  // command byte of each queued reply
    std::vector<std::uint8_t> statuses;
  };
  // A mismatched reply carries another command's byte and comes ahead of the right one; the
  // "twice" row gets two such replies and never the right one. The last row arms a fault for
  // kWriteAt, so the kReadAt request is answered normally.
  const Row rows[] = {
      {"status FF", {FaultKind::StatusFF}, {vendor::kReadAt}, {0xFF}},
      {"status FE", {FaultKind::StatusFE}, {vendor::kReadAt}, {0xFE}},
      {"missing", {FaultKind::MissingReply}, {}, {}},
      {"mismatched", {FaultKind::MismatchedReply}, {vendor::kLightData, vendor::kReadAt}, {0, 0}},
      {"mismatched twice", {FaultKind::MismatchedTwice}, {vendor::kLightData, vendor::kLightData}, {0, 0}},
      {"other command only", {FaultKind::StatusFF, vendor::kWriteAt}, {vendor::kReadAt}, {0}},
  };
  test::RawHandle handle(m_pad.PathOf(InterfaceRole::Command));
  ASSERT_TRUE(handle.IsOpen());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(m_pad.Faults().Arm(row.fault));
    ASSERT_TRUE(handle.Write(Request(vendor::kReadAt, 1, 0)));
    for (std::size_t i = 0; i < row.commandBytes.size(); ++i) {
      auto reply = handle.ReadQueued(64);
      ASSERT_TRUE(reply.has_value());
      EXPECT_EQ((*reply)[3], row.commandBytes[i]);
      EXPECT_EQ((*reply)[7], row.statuses[i]);
    }
    // Catches a surplus reply, which would otherwise be taken for the next row's answer.
    EXPECT_FALSE(handle.ReadQueued(64).has_value());
    // A fault that did not match the request is still armed here and must not reach another row.
    m_pad.Faults().Clear();
  }
}

TEST_F(SimHidDeviceTest, SkipAndTimesCountMatchingRequests) {
  test::RawHandle handle(m_pad.PathOf(InterfaceRole::Command));
  // skip lets the first matching request through and times spoils the next two, so four requests
  // give 0, FE, FE, 0. By then the fault is used up and no longer counts as armed.
  ASSERT_TRUE(m_pad.Faults().Arm({FaultKind::StatusFE, vendor::kReadAt, /*skip=*/1, /*times=*/2}));
  std::vector<std::uint8_t> statuses;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(handle.Write(Request(vendor::kReadAt, 1, 0)));
    auto reply = handle.ReadQueued(64);
    ASSERT_TRUE(reply.has_value());
    statuses.push_back((*reply)[7]);
  }
  EXPECT_EQ(statuses, (std::vector<std::uint8_t>{0, 0xFE, 0xFE, 0}));
  EXPECT_EQ(m_pad.Faults().Armed(), 0u);
}

TEST_F(SimHidDeviceTest, LateReplyArrivesOnTheClock) {
  // Installed before the request is sent, so that the reply's delay is measured on the virtual
  // clock.
  os::ScopedVirtualClock clock;
  test::RawHandle handle(m_pad.PathOf(InterfaceRole::Command));
  ASSERT_TRUE(m_pad.Faults().Arm({FaultKind::LateReply, Fault::kAnyCommand, 0, 1, /*delayMs=*/1500}));
  ASSERT_TRUE(handle.Write(Request(vendor::kReadAt, 1, 0)));
  EXPECT_FALSE(handle.ReadQueued(64).has_value());
  EXPECT_EQ(m_pad.LateRepliesPending(), 1u);
  // Stops one millisecond short of the 1500 ms delay: the reply must not be there at 1499 and is
  // due with the next Advance(1).
  clock->Advance(1499);
  EXPECT_FALSE(handle.ReadQueued(64).has_value());
  clock->Advance(1);
  // Delivery runs on the scheduler's thread: waited for with the hang bound, however slow the
  // machine (a sanitizer build under load takes seconds).
  std::optional<std::vector<std::uint8_t>> reply;
  ASSERT_TRUE(corvane::test::SpinUntil([&] {
    // A successful read takes the report off the queue, so the lambda has to keep it for the check
    // below.
    reply = handle.ReadQueued(64);
    return reply.has_value();
  }));
  EXPECT_EQ((*reply)[3], vendor::kReadAt);
}

TEST_F(SimHidDeviceTest, UnplugMidTransferFailsTheHandle) {
  test::RawHandle handle(m_pad.PathOf(InterfaceRole::Command));
  ASSERT_TRUE(m_pad.Faults().Arm({FaultKind::UnplugMidTransfer}));
  // The write itself still succeeds, because the device takes the request before it goes; only the
  // reply is lost.
  EXPECT_TRUE(handle.Write(Request(vendor::kWriteAt, 1, 5, {0x42})));
  EXPECT_FALSE(m_pad.IsPlugged());
  EXPECT_FALSE(handle.ReadQueued(64).has_value());
  EXPECT_EQ(m_pad.Memory().Byte(MemoryRegion::Main, 5), 0x42);  // taken before the unplug
  test::RawHandle again(m_pad.PathOf(InterfaceRole::Command));
  EXPECT_FALSE(again.IsOpen());
}

TEST_F(SimHidDeviceTest, ReplugServesTheSamePaths) {
  std::vector<std::wstring> before = m_pad.Paths();
  ASSERT_EQ(before.size(), 3u);
  m_pad.Unplug();
  // The repeated Unplug, like the repeated Plug below, must change nothing: a second set of
  // interfaces would show up in the comparison of paths.
  m_pad.Unplug();
  EXPECT_TRUE(m_pad.Paths().empty());
  EXPECT_FALSE(test::RawHandle(before[0]).IsOpen());
  ASSERT_TRUE(m_pad.Plug().IsOk());
  ASSERT_TRUE(m_pad.Plug().IsOk());
  EXPECT_EQ(m_pad.Paths(), before);
  EXPECT_TRUE(test::RawHandle(before[0]).IsOpen());
}

TEST_F(SimHidDeviceTest, EventUsageReachesTheEventInterface) {
  test::RawHandle handle(m_pad.PathOf(InterfaceRole::Event), GENERIC_READ);
  ASSERT_TRUE(handle.IsOpen());
  // The usage travels low byte first after the report id, so 0x401 arrives as 01 04.
  ASSERT_TRUE(m_pad.SendEventUsage(0x401));
  auto report = handle.ReadQueued(kEventReportLength);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(*report, (std::vector<std::uint8_t>{kEventReportId, 0x01, 0x04}));

  PHIDP_PREPARSED_DATA preparsed = nullptr;
  ASSERT_TRUE(HidD_GetPreparsedData(handle.Get(), &preparsed));
  USAGE usages[4] = {};
  // Goes in as the capacity of usages and comes back as the number found.
  ULONG count = 4;
  // Decodes the same bytes through the descriptor the device publishes, on usage page 0x0C
  // (consumer), so report layout and descriptor are checked against each other.
  EXPECT_EQ(HidP_GetUsages(HidP_Input, 0x0C, 0, usages, &count, preparsed, reinterpret_cast<PCHAR>(report->data()),
                           static_cast<ULONG>(report->size())),
            HIDP_STATUS_SUCCESS);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(usages[0], 0x401);
  HidD_FreePreparsedData(preparsed);
}

TEST(SimKeyboard, KeyEventsAndDefaultTables) {
  SimKeyboard keyboard;
  ASSERT_TRUE(keyboard.Plug().IsOk());
  test::RawHandle handle(keyboard.PathOf(InterfaceRole::Event), GENERIC_READ);
  // Both events are sent before the first read, so the reads below also check their order: 05 ends
  // the press, 06 the release.
  ASSERT_TRUE(keyboard.SendKeyEvent(0x23, true));
  ASSERT_TRUE(keyboard.SendKeyEvent(0x23, false));
  EXPECT_EQ(*handle.ReadQueued(3), (std::vector<std::uint8_t>{kEventReportId, 0x23, 0x05}));
  EXPECT_EQ(*handle.ReadQueued(3), (std::vector<std::uint8_t>{kEventReportId, 0x23, 0x06}));
  // Position 0 is Esc, position 84 left Shift; the block is three bytes per position.
  EXPECT_EQ(keyboard.Memory().Size(MemoryRegion::KeyTable), 3u * SimKeyboard::kKeyPositions);
  // Esc has its usage 0x29 in the third byte of its entry, while left Shift has the modifier bit
  // 0x02 in the second, at 3 * 84 + 1 = 253.
  EXPECT_EQ(keyboard.Memory().Byte(MemoryRegion::KeyTable, 2), 0x29);
  EXPECT_EQ(keyboard.Memory().Byte(MemoryRegion::KeyTable, 3 * 84 + 1), 0x02);
  EXPECT_EQ(keyboard.Memory().Byte(MemoryRegion::InfoBlock, 5), SimKeyboard::kKeyPositions);
}

TEST(SimHeadset, LedReportsSetTheControllersColours) {
  SimHeadset headset;
  ASSERT_TRUE(headset.Plug().IsOk());
  test::RawHandle handle(headset.PathOf(InterfaceRole::Command));
  ASSERT_TRUE(handle.IsOpen());
  // Red of LEDs 0-6 on target 0x22, then red of LEDs 7-12 (byte 10 repeats LED 6).
  std::uint8_t first[kHeadsetLedReportLength] = {0xFF, 0x22, 0xAA, 0, 10, 11, 12, 13, 14, 15, 16};
  // Colour values start at byte 4: LED 7 takes 17 and LED 12 takes 22 from byte 9.
  std::uint8_t second[kHeadsetLedReportLength] = {0xFF, 0x22, 0xAD, 0, 17, 18, 19, 20, 21, 22, 16};
  std::uint8_t badTarget[kHeadsetLedReportLength] = {0xFF, 0x33, 0xAA, 0, 1};
  EXPECT_TRUE(HidD_SetOutputReport(handle.Get(), first, sizeof(first)));
  EXPECT_TRUE(HidD_SetOutputReport(handle.Get(), second, sizeof(second)));
  // Target 0x33 is refused, so the call fails and the report counts as refused, not among the two
  // accepted.
  EXPECT_FALSE(HidD_SetOutputReport(handle.Get(), badTarget, sizeof(badTarget)));
  EXPECT_EQ(headset.LedColor(0x22, 0), (SimHeadset::Rgb{10, 0, 0}));
  EXPECT_EQ(headset.LedColor(0x22, 6), (SimHeadset::Rgb{16, 0, 0}));
  EXPECT_EQ(headset.LedColor(0x22, 12), (SimHeadset::Rgb{22, 0, 0}));
  // A target that was sent nothing stays black, which shows that the reports changed 0x22 alone.
  EXPECT_EQ(headset.LedColor(0x44, 0), (SimHeadset::Rgb{0, 0, 0}));
  EXPECT_EQ(headset.LedReports(), 2u);
  EXPECT_EQ(headset.RefusedLedReports(), 1u);
}

}  // namespace
}  // namespace corvane::sim
