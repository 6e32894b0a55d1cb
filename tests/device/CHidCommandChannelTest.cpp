/*
 * Drives a command channel against a simulated keyboard and mouse and checks the frames it sends,
 * the data it copies back and the result it returns. A call is cut into frames with up to 56 data
 * bytes; each is sent and answered before the next, and the first error ends the transfer. The
 * simulator logs the requests, holds the device memory and can be armed with a fault for a coming
 * command. A channel must be opened on the path of a plugged device before it sends anything. The
 * time-out tests replace the clock, so waits of seconds pass without real delay.
 */
#include "device/CHidCommandChannel.h"

#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"
#include "sim/SimKeyboard.h"
#include "sim/SimMouse.h"
#include "tests/device/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using channel_test::FramesOf;
using corvane::sim::Fault;
using corvane::sim::FaultKind;
using corvane::sim::InterfaceRole;
using corvane::sim::MemoryRegion;
using Frames = std::vector<std::pair<int, int>>;

// The keyboard is declared before the channel, so the channel is destroyed first, while its device
// still exists. The log is cleared after opening so that the tests count just their own requests.
class CHidCommandChannelTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The block commands reach the whole 512-byte block.
    m_keyboard.Memory().Resize(MemoryRegion::KeyTable, 512);
    ASSERT_TRUE(m_keyboard.Plug().IsOk());
    ASSERT_TRUE(channel_test::OpenChannel(m_channel, m_keyboard.PathOf(InterfaceRole::Command)));
    m_keyboard.Engine().ClearLog();
  }

  corvane::sim::SimKeyboard m_keyboard;
  CHidCommandChannel m_channel;
};

// Even a command without data goes out as a full 64-byte frame. The checksum covers bytes 3 to 63
// and is stored low byte first; here the command byte 1 is the one byte that is not zero, so the
// sum is 1.
TEST_F(CHidCommandChannelTest, BeginIsSentAsExactBytes) {
  EXPECT_EQ(m_channel.BeginSession(), kHidResultOk);
  auto requests = m_keyboard.Engine().Requests();
  ASSERT_EQ(requests.size(), 1u);
  corvane::sim::VendorFrame expected{};
  expected[0] = 0x04;  // report id
  expected[1] = 0x01;  // checksum low: the sum of bytes 3-63 is 1
  expected[2] = 0x00;  // checksum high
  expected[3] = 0x01;  // command: begin
  // length, offset, status and the 56 data bytes are zero
  EXPECT_EQ(requests[0], expected);
}

TEST_F(CHidCommandChannelTest, TransfersGoInChunksOf56) {
  std::vector<std::uint8_t> data(512);
  // The step of 7 gives the chunks different contents: 56 places further on, the value has moved
  // by 392, which is 136 in a byte. A chunk stored at the wrong offset would therefore show.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> buffer(512);
  struct Row {
    const char* name;
    std::function<int()> run;
    std::uint8_t command;
    Frames frames;
  };
  // 512 bytes are nine chunks of 56 and one of 8 at offset 504. A third of 384 is 128, which is
  // 56, 56 and 16. A base offset is added to each chunk, so 100 bytes at 200 go as 56 at 200 and
  // 44 at 256. An empty buffer sends no frame and still counts as success.
  const Row rows[] = {
      {"write block of 512", [&] { return m_channel.WriteBlock(data.data(), 0); }, HIDCMD_WRITE_BLOCK,
       {{56, 0}, {56, 56}, {56, 112}, {56, 168}, {56, 224}, {56, 280}, {56, 336}, {56, 392}, {56, 448}, {8, 504}}},
      {"read block of 512", [&] { return m_channel.ReadBlock(buffer.data()); }, HIDCMD_READ_BLOCK,
       {{56, 0}, {56, 56}, {56, 112}, {56, 168}, {56, 224}, {56, 280}, {56, 336}, {56, 392}, {56, 448}, {8, 504}}},
      {"third of 384", [&] {
         // The block size is kept in the channel, so it is set back to 512 for the rows and the
         // read that follow.
         EXPECT_EQ(m_channel.SetBlockSize(384), 1);
         int result = m_channel.ReadThirdBlock(buffer.data());
         EXPECT_EQ(m_channel.SetBlockSize(512), 1);
         return result;
       }, HIDCMD_READ_THIRD_BLOCK, {{56, 0}, {56, 56}, {16, 112}}},
      {"read at a base offset", [&] { return m_channel.ReadAt(buffer.data(), 25, 50); }, HIDCMD_READ_AT, {{25, 50}}},
      {"write at a base offset", [&] { return m_channel.WriteAt(data.data(), 100, 200); }, HIDCMD_WRITE_AT,
       {{56, 200}, {44, 256}}},
      {"device information", [&] {
         DeviceInfoBlock block{};
         return m_channel.ReadDeviceInfo(&block);
       }, HIDCMD_READ_INFO, {{34, 0}}},
      {"empty buffer", [&] { return m_channel.WriteBuffer(data.data(), 0); }, HIDCMD_WRITE_BUFFER, {}},
      {"macro buffer", [&] { return m_channel.WriteBuffer(data.data(), 60); }, HIDCMD_WRITE_BUFFER,
       {{56, 0}, {4, 56}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_keyboard.Engine().ClearLog();
    EXPECT_EQ(row.run(), kHidResultOk);
    EXPECT_EQ(FramesOf(m_keyboard, row.command), row.frames);
  }
  // What went out came back.
  EXPECT_EQ(m_keyboard.Memory().Snapshot(MemoryRegion::KeyTable), data);
  std::vector<std::uint8_t> back(512);
  ASSERT_EQ(m_channel.ReadBlock(back.data()), kHidResultOk);
  EXPECT_EQ(back, data);
}

TEST_F(CHidCommandChannelTest, DeviceInformationIsCopiedWhole) {
  DeviceInfoBlock block{};
  ASSERT_EQ(m_channel.ReadDeviceInfo(&block), kHidResultOk);
  EXPECT_EQ(block.bytes[5], corvane::sim::SimKeyboard::kKeyPositions);
  EXPECT_EQ(block.bytes[6], corvane::sim::SimKeyboard::kMacroUnits);

  // The block is filled with a pattern first, because a failed read must leave the caller's old
  // content as it was. The result has to be checked before the block is used.
  std::memset(&block, 0x5A, sizeof(block));
  ASSERT_TRUE(m_keyboard.Faults().Arm({FaultKind::StatusFF}));
  EXPECT_EQ(m_channel.ReadDeviceInfo(&block), kHidResultStatusFF);
  EXPECT_EQ(block.bytes[5], 0x5A);  // untouched
  EXPECT_EQ(block.word, 0x5A5A);
}

// A transfer is not undone when it fails partway. With two frames let through and the third
// refused, bytes 0 to 111 are written, byte 112 is not, and no fourth frame is sent.
TEST_F(CHidCommandChannelTest, StatusErrorStopsAChunkedTransfer) {
  struct Row {
    const char* name;
    FaultKind kind;
    int result;
  };
  const Row rows[] = {{"status FE", FaultKind::StatusFE, kHidResultStatusFE},
                      {"status FF", FaultKind::StatusFF, kHidResultStatusFF}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Shrinking the table to nothing and growing it again fills it with zeros. Without that, the
    // 0x33 at byte 111 could be left over from the row before.
    m_keyboard.Memory().Resize(MemoryRegion::KeyTable, 0);
    m_keyboard.Memory().Resize(MemoryRegion::KeyTable, 512);
    m_keyboard.Engine().ClearLog();
    std::vector<std::uint8_t> data(512, 0x33);
    ASSERT_TRUE(m_keyboard.Faults().Arm({row.kind, HIDCMD_WRITE_BLOCK, /*skip=*/2}));
    EXPECT_EQ(m_channel.WriteBlock(data.data(), 0), row.result);
    EXPECT_EQ(FramesOf(m_keyboard, HIDCMD_WRITE_BLOCK), (Frames{{56, 0}, {56, 56}, {56, 112}}));
    EXPECT_EQ(m_keyboard.Memory().Byte(MemoryRegion::KeyTable, 111), 0x33);  // frames before it stay written
    EXPECT_EQ(m_keyboard.Memory().Byte(MemoryRegion::KeyTable, 112), 0x00);
  }
  // A read keeps the chunks that came before the failing one.
  std::vector<std::uint8_t> buffer(512, 0x11);
  // One chunk succeeds before the fault, so the buffer holds 56 bytes from the device, the 0x33
  // written by the last row, and its own 0x11 from index 56 on. After an error a read buffer can
  // thus be partly new.
  ASSERT_TRUE(m_keyboard.Faults().Arm({FaultKind::StatusFE, HIDCMD_READ_BLOCK, /*skip=*/1}));
  EXPECT_EQ(m_channel.ReadBlock(buffer.data()), kHidResultStatusFE);
  EXPECT_EQ(buffer[55], 0x33);
  EXPECT_EQ(buffer[56], 0x11);
}

// WriteBlock accepts index 0 and has a result of its own for other values, so a caller can tell
// this refusal from a device error.
TEST_F(CHidCommandChannelTest, BlockIndexOtherThanZeroIsRefusedBeforeAnythingIsSent) {
  std::vector<std::uint8_t> data(512, 1);
  EXPECT_EQ(m_channel.WriteBlock(data.data(), 1), kHidResultBadBlock);
  EXPECT_EQ(m_keyboard.Engine().RequestCount(), 0u);
}

// Offsets have 16 bits. 0xFFC0 is 65472, and 100 more would end at 65572, beyond 65536, so the
// later chunk would start over near offset 0. The whole transfer is refused before the first
// frame.
TEST_F(CHidCommandChannelTest, TransferThatWouldWrapTheOffsetIsRefused) {
  std::vector<std::uint8_t> data(100, 1);
  EXPECT_EQ(m_channel.WriteAt(data.data(), 100, 0xFFC0), kHidResultNoReply);
  EXPECT_EQ(m_keyboard.Engine().RequestCount(), 0u);
  // Up to the last offset is fine; the device itself refuses what lies past its memory.
  EXPECT_EQ(m_channel.WriteAt(data.data(), 0x40, 0xFFC0), kHidResultStatusFF);
}

// A refused size changes nothing: after 513 the channel still works with 384.
TEST_F(CHidCommandChannelTest, BlockSizeIsAtMost512) {
  EXPECT_EQ(m_channel.SetBlockSize(384), 1);
  EXPECT_EQ(m_channel.SetBlockSize(513), 0);
  EXPECT_EQ(m_channel.blockSize.load(), 384);
  EXPECT_EQ(m_channel.SetBlockSize(512), 1);
  EXPECT_EQ(m_channel.blockSize.load(), 512);
}

// On a closed channel the calls return 0 and leave busy at 0, or later light data would be dropped
// for a command that is not running. The block index is tested before the open flag, so index 1
// still gives its own result.
TEST_F(CHidCommandChannelTest, ClosedChannelDoesNoIo) {
  channel_test::CloseChannel(m_channel);
  std::vector<std::uint8_t> buffer(512, 0);
  DeviceInfoBlock block{};
  struct Row {
    const char* name;
    std::function<int()> run;
    int result;
  };
  const Row rows[] = {
      {"begin", [&] { return m_channel.BeginSession(); }, 0},
      {"end", [&] { return m_channel.EndSession(); }, 0},
      {"info", [&] { return m_channel.ReadDeviceInfo(&block); }, 0},
      {"read at", [&] { return m_channel.ReadAt(buffer.data(), 1, 0); }, 0},
      {"write at", [&] { return m_channel.WriteAt(buffer.data(), 25, 0); }, 0},
      {"read block", [&] { return m_channel.ReadBlock(buffer.data()); }, 0},
      {"write block", [&] { return m_channel.WriteBlock(buffer.data(), 0); }, 0},
      {"write block 1", [&] { return m_channel.WriteBlock(buffer.data(), 1); }, kHidResultBadBlock},
      {"light data", [&] { return m_channel.WriteLightData(buffer.data(), 378); }, 0},
      {"buffer", [&] { return m_channel.WriteBuffer(buffer.data(), 34); }, 0},
      {"small", [&] { return m_channel.ReadSmall(buffer.data(), 6, 0); }, 0},
      {"third", [&] { return m_channel.ReadThirdBlock(buffer.data()); }, 0},
      {"probe", [&] { return m_channel.Probe() ? 1 : 0; }, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.run(), row.result);
    EXPECT_EQ(m_channel.busy.load(), 0);
  }
  EXPECT_EQ(m_keyboard.Engine().RequestCount(), 0u);
}

// After a reply to another command the channel reads one more time, without sending again. One
// stray reply is therefore harmless, while two in a row end in no reply, and the caller's buffer
// keeps its 0x11.
TEST_F(CHidCommandChannelTest, ReplyToAnotherCommandIsAbsorbedOnceAndNeverTakenAsData) {
  std::uint8_t record[4] = {9, 8, 7, 6};
  ASSERT_EQ(m_channel.WriteAt(record, 4, 100), kHidResultOk);

  std::uint8_t buffer[4] = {0x11, 0x11, 0x11, 0x11};
  ASSERT_TRUE(m_keyboard.Faults().Arm({FaultKind::MismatchedReply}));
  EXPECT_EQ(m_channel.ReadAt(buffer, 4, 100), kHidResultOk);
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(buffer[3], 6);

  std::uint8_t untouched[4] = {0x11, 0x11, 0x11, 0x11};
  ASSERT_TRUE(m_keyboard.Faults().Arm({FaultKind::MismatchedTwice}));
  EXPECT_EQ(m_channel.ReadAt(untouched, 4, 100), kHidResultNoReply);
  EXPECT_EQ(untouched[0], 0x11);  // the stray reply's bytes (0xEE) are not copied
  EXPECT_EQ(untouched[3], 0x11);
}

TEST_F(CHidCommandChannelTest, SmallReadIsBoundToTheDataArea) {
  std::uint8_t buffer[64] = {};
  m_keyboard.Memory().Resize(MemoryRegion::PowerStatus, 64);
  // ReadSmall puts its data into a single frame and does not split, so 57 bytes are refused before
  // sending and 56 are the most it takes.
  EXPECT_EQ(m_channel.ReadSmall(buffer, 57, 0), kHidResultNoReply);
  EXPECT_EQ(m_keyboard.Engine().RequestCount(), 0u);
  EXPECT_EQ(m_channel.ReadSmall(buffer, 56, 0), kHidResultOk);
  EXPECT_EQ(m_channel.ReadSmall(buffer, 6, 0), kHidResultOk);
  EXPECT_EQ(buffer[0], 100);  // battery level
  EXPECT_EQ(FramesOf(m_keyboard, HIDCMD_READ_SMALL), (Frames{{56, 0}, {6, 0}}));
}

// Light frames give way to commands: while busy is set the frame is dropped, not queued, and the
// call still returns OK. A caller therefore cannot learn from the result whether the frame was
// shown.
TEST_F(CHidCommandChannelTest, LightDataWaitsForNoCommandAndIsSentInChunks) {
  std::vector<std::uint8_t> frame(378);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i);
  corvane::os::DebugOutputSink::Clear();
  m_channel.busy.store(1);  // a command transaction is running
  EXPECT_EQ(m_channel.WriteLightData(frame.data(), 378), kHidResultOk);
  m_channel.busy.store(0);
  EXPECT_EQ(m_keyboard.Engine().RequestCount(), 0u);
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"放弃灯光数据"));

  // With busy cleared the same frame goes out. 378 bytes are six chunks of 56 and a last one of 42
  // at offset 336.
  EXPECT_EQ(m_channel.WriteLightData(frame.data(), 378), kHidResultOk);
  EXPECT_EQ(FramesOf(m_keyboard, HIDCMD_LIGHT_DATA),
            (Frames{{56, 0}, {56, 56}, {56, 112}, {56, 168}, {56, 224}, {56, 280}, {42, 336}}));
  auto shown = m_keyboard.Memory().Snapshot(MemoryRegion::LightFrame);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), shown.begin()));

  // A frame that is really sent does report device errors, unlike one that is dropped.
  ASSERT_TRUE(m_keyboard.Faults().Arm({FaultKind::StatusFE, HIDCMD_LIGHT_DATA}));
  EXPECT_EQ(m_channel.WriteLightData(frame.data(), 378), kHidResultStatusFE);
}

TEST_F(CHidCommandChannelTest, FramesAreDumpedAsTwoLinesOf32Bytes) {
  corvane::os::DebugOutputSink::Clear();
  ASSERT_EQ(m_channel.BeginSession(), kHidResultOk);
  auto lines = corvane::os::DebugOutputSink::Lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], L"命令");
  EXPECT_EQ(lines[1],
            L"04 01 00 01   00 00 00 00   00 00 00 00   00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00");
  EXPECT_EQ(lines[3], L"返回");
  EXPECT_EQ(lines[4].substr(0, 14), L"04 01 00 01   ");
}

// Probe turns each kind of failure into false: an unknown command, a status error and two stray
// replies. The last call succeeds again, so neither fault leaves the channel unusable.
TEST(CHidCommandChannelProbe, TrueOnlyForAProbeAnswer) {
  corvane::sim::SimMouse mouse;
  corvane::sim::SimKeyboard keyboard;  // does not know the probe: status FF
  ASSERT_TRUE(mouse.Plug().IsOk());
  ASSERT_TRUE(keyboard.Plug().IsOk());
  CHidCommandChannel mouseChannel;
  CHidCommandChannel keyboardChannel;
  ASSERT_TRUE(channel_test::OpenChannel(mouseChannel, mouse.PathOf(InterfaceRole::Command)));
  ASSERT_TRUE(channel_test::OpenChannel(keyboardChannel, keyboard.PathOf(InterfaceRole::Command)));
  EXPECT_TRUE(mouseChannel.Probe());
  EXPECT_FALSE(keyboardChannel.Probe());
  ASSERT_TRUE(mouse.Faults().Arm({FaultKind::StatusFE, HIDCMD_PROBE}));
  EXPECT_FALSE(mouseChannel.Probe());
  ASSERT_TRUE(mouse.Faults().Arm({FaultKind::MismatchedTwice, HIDCMD_PROBE}));
  EXPECT_FALSE(mouseChannel.Probe());
  EXPECT_TRUE(mouseChannel.Probe());
}

// Time-outs on the virtual clock: the operation runs on a worker, the test moves time.
class CHidCommandChannelTimeoutTest : public ::testing::Test {
protected:
  // The time-out is chosen when the channel is opened and holds for its later reads.
  void Open(bool longTimeout) {
    ASSERT_TRUE(m_keyboard.Plug().IsOk());
    ASSERT_TRUE(channel_test::OpenChannel(m_channel, m_keyboard.PathOf(InterfaceRole::Command), longTimeout));
  }
  // Returns the operation's result and the virtual milliseconds it took. An operation that has to
  // wait needs this helper, because on the test's own thread nothing would move the clock. Calls
  // that get their answer or error at once are made directly.
  template <typename Op>
  std::pair<int, std::uint64_t> Run(Op op) {
    return channel_test::RunOnVirtualClock(*m_clock, op);
  }

  // The clock comes first so that it is in place before the keyboard and channel are built, and is
  // still there when they are destroyed.
  corvane::os::ScopedVirtualClock m_clock;
  corvane::sim::SimKeyboard m_keyboard;
  CHidCommandChannel m_channel;
};

// A time-out ends the command after one read of 1000 ms. If it were treated like a stray reply,
// the second read would bring the time to 2000 ms and break the upper bound.
TEST_F(CHidCommandChannelTimeoutTest, MissingReplyCostsOneReadOfOneSecond) {
  Open(false);
  ASSERT_TRUE(m_keyboard.Faults().Arm({FaultKind::MissingReply}));
  std::uint8_t buffer[1] = {0x11};
  auto [result, tookMs] = Run([&] { return m_channel.ReadAt(buffer, 1, 0); });
  EXPECT_EQ(result, kHidResultNoReply);
  EXPECT_GE(tookMs, 1000u);  // no second read after a time-out
  EXPECT_LT(tookMs, 2000u);
  EXPECT_EQ(buffer[0], 0x11);
  EXPECT_EQ(m_channel.busy.load(), 0);
}

// On a channel with the long time-out light data is dropped with an OK result even when no command
// is running. Commands still go out and wait five seconds for their reply.
TEST_F(CHidCommandChannelTimeoutTest, LongTimeoutWaitsFiveSecondsAndDropsLightData) {
  Open(true);
  std::vector<std::uint8_t> frame(378, 0x7F);
  EXPECT_EQ(m_channel.WriteLightData(frame.data(), 378), kHidResultOk);
  EXPECT_EQ(m_keyboard.Engine().RequestCount(), 0u);

  ASSERT_TRUE(m_keyboard.Faults().Arm({FaultKind::MissingReply}));
  auto [result, tookMs] = Run([&] { return m_channel.BeginSession(); });
  EXPECT_EQ(result, kHidResultNoReply);
  EXPECT_GE(tookMs, 5000u);  // one read of five seconds
  EXPECT_LT(tookMs, 6000u);
}

TEST_F(CHidCommandChannelTimeoutTest, LateReplyIsAbsorbedByTheNextTransaction) {
  Open(false);
  // The delay of 2500 ms is longer than the one-second time-out, so the read gives up first and
  // its reply turns up afterwards.
  ASSERT_TRUE(m_keyboard.Faults().Arm({FaultKind::LateReply, HIDCMD_READ_AT, 0, 1, /*delayMs=*/2500}));
  std::uint8_t buffer[1] = {};
  auto [result, tookMs] = Run([&] { return m_channel.ReadAt(buffer, 1, 0); });
  EXPECT_EQ(result, kHidResultNoReply);
  // Makes sure the reply is still on its way; otherwise the next steps would not test a late one.
  ASSERT_LT(tookMs, 2500u);
  // Added to the time already spent, this surely passes the 2500 ms. The wait that follows lets
  // the simulator deliver the reply before the next command starts.
  m_clock->Advance(2500);  // the late reply arrives now, unread
  ASSERT_TRUE(channel_test::Eventually([&] { return m_keyboard.LateRepliesPending() == 0; }));
  // The next command reads the stale reply first, sees another command byte, reads again.
  EXPECT_EQ(m_channel.BeginSession(), kHidResultOk);
}

// The first frame is answered and the second is sent but finds the device gone. The transfer must
// stop there instead of trying the eight frames left, and no read may stay pending on the closed
// device.
TEST_F(CHidCommandChannelTimeoutTest, UnplugInTheMiddleEndsTheTransfer) {
  Open(false);
  std::vector<std::uint8_t> data(512, 0x44);
  ASSERT_TRUE(m_keyboard.Faults().Arm({FaultKind::UnplugMidTransfer, HIDCMD_WRITE_BLOCK, /*skip=*/1}));
  EXPECT_EQ(m_channel.WriteBlock(data.data(), 0), kHidResultNoReply);
  EXPECT_EQ(FramesOf(m_keyboard, HIDCMD_WRITE_BLOCK), (Frames{{56, 0}, {56, 56}}));
  EXPECT_FALSE(m_keyboard.IsPlugged());
  EXPECT_FALSE(m_channel.context.readPending.load());
}

// Transact looks at the open flag before it takes the lock, but the channel can be closed while it
// waits. It has to look again once it holds the lock, or it would go on with a device already
// closed.
TEST_F(CHidCommandChannelTest, AChannelClosedWhileATransactionWaitsForTheLockGivesNoReply) {
  // 99 is none of the expected results, so the final check shows that Transact really returned
  // one.
  std::atomic<int> result{99};
  corvane::os::DebugOutputSink::Clear();
  // Holding the lock here stops the worker at a known point, between its two looks at the flag.
  m_channel.ioLock.Lock();
  std::thread sender([&] {
    std::uint8_t reply[kHidCommandFrameSize] = {};
    const std::uint8_t request[kHidCommandFrameSize] = {0x00, 0x00, 0x00, 0x0B};
    result = m_channel.Transact(request, kHidCommandFrameSize, reply, kHidCommandFrameSize, nullptr);
  });
  // The request's dump comes after the first look at the open flag, before the lock.
  ASSERT_TRUE(channel_test::Eventually([&] { return corvane::os::DebugOutputSink::Contains(L"命令"); }));
  // The flag is cleared and the device closed while the lock is still held, so the worker cannot
  // get in between and meets both changes when the lock is released.
  m_channel.open.store(FALSE);
  CloseHidDevice(&m_channel.context);
  m_channel.ioLock.Unlock();
  sender.join();
  EXPECT_EQ(result.load(), kHidResultNoReply);
}

}  // namespace
