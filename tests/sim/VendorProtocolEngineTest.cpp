/*
 * Tests the vendor protocol engine without a HID layer: a request goes into Answer, the reply is
 * its return value, and writes land in the fixture's memory. A frame has 64 bytes: report id,
 * checksum (low byte first), command, length, offset (low byte first), status and 56 data bytes
 * from byte 8.
 */
#include "sim/VendorProtocolEngine.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::sim {
namespace {

class VendorProtocolEngineTest : public ::testing::Test {
protected:
  VendorProtocolEngineTest() {
    // The small sizes put the limits within easy reach: the last valid offset is 127 here and 11
    // in the key table.
    m_memory.Resize(MemoryRegion::Main, 128);
    m_memory.Resize(MemoryRegion::InfoBlock, kInfoBlockSize);
    m_memory.Resize(MemoryRegion::KeyTable, 12);
  }

  VendorFrame Request(std::uint8_t command, std::uint8_t length, std::uint16_t offset,
                      std::vector<std::uint8_t> data = {}) {
    return vendor::MakeFrame(command, length, offset, 0, data);
  }

  // Declared before m_engine, which is constructed from it; members are initialized in declaration
  // order.
  DeviceMemory m_memory;
  // kWriteBuffer is left out so that a test can send a known command this model lacks.
  VendorProtocolEngine m_engine{m_memory, MakeCommandSet({vendor::kBegin, vendor::kEnd, vendor::kReadInfo,
                                                          vendor::kReadAt, vendor::kWriteAt, vendor::kReadBlock,
                                                          vendor::kProbe})};
};

TEST(VendorFrame, ChecksumIsTheSumOfBytesThreeToSixtyThree) {
  VendorFrame begin = vendor::MakeFrame(vendor::kBegin, 0, 0, 0, {});
  // 04 01 00 01 00 00 00 00 and 56 zero bytes: checksum 1.
  EXPECT_EQ(begin[0], 0x04);
  EXPECT_EQ(begin[1], 0x01);
  EXPECT_EQ(begin[2], 0x00);
  EXPECT_EQ(begin[3], 0x01);
  // 56 bytes fill the data area. With command, two offset bytes and status that makes 60 bytes of
  // 0xFF: 15300 + 56 = 15356.
  std::vector<std::uint8_t> full(56, 0xFF);
  VendorFrame heavy = vendor::MakeFrame(0xFF, 56, 0xFFFF, 0xFF, full);
  // Command, offset, status and 56 data bytes of 0xFF plus length 0x38: 0x3BFC, within 16 bits.
  EXPECT_EQ(heavy[1] | (heavy[2] << 8), 60 * 0xFF + 0x38);
}

TEST_F(VendorProtocolEngineTest, WriteThenReadAtRoundTrips) {
  VendorFrame write = Request(vendor::kWriteAt, 3, 40, {7, 8, 9});
  EXPECT_EQ(m_engine.Answer(write)[7], vendor::kStatusOk);
  VendorFrame reply = m_engine.Answer(Request(vendor::kReadAt, 3, 40));
  EXPECT_EQ(reply[3], vendor::kReadAt);  // command echoed
  EXPECT_EQ(reply[4], 3);                // length echoed
  EXPECT_EQ(reply[5], 40);               // offset echoed
  EXPECT_EQ(reply[7], vendor::kStatusOk);
  EXPECT_EQ(reply[8], 7);
  EXPECT_EQ(reply[9], 8);
  EXPECT_EQ(reply[10], 9);
  EXPECT_EQ(reply[11], 0);  // past the length: zero
  EXPECT_EQ(reply[1] | (reply[2] << 8), vendor::Checksum(reply));
}

TEST_F(VendorProtocolEngineTest, RefusesWhatItCannotCarryOut) {
  struct Row {
    const char* name;
    VendorFrame request;
    std::uint8_t status;
  };
  VendorFrame badSum = Request(vendor::kReadAt, 1, 0);
  // Flips one checksum bit and leaves the rest valid, so only the checksum can be the reason for
  // refusal.
  badSum[1] ^= 0x01;
  // The limits are met from both sides: length 57 is one more than the data area holds, two bytes
  // at 127 would need offset 128, 12 bytes at 0 fit the key table exactly, and one byte at 12 is
  // just past it.
  std::vector<Row> rows = {
      {"unknown command", Request(0x42, 0, 0), vendor::kStatusError},
      {"command the model lacks", Request(vendor::kWriteBuffer, 1, 0, {1}), vendor::kStatusError},
      {"length past the data area", Request(vendor::kReadAt, 57, 0), vendor::kStatusError},
      {"read past the region", Request(vendor::kReadAt, 2, 127), vendor::kStatusError},
      {"write past the region", Request(vendor::kWriteAt, 2, 127, {1, 2}), vendor::kStatusError},
      {"bad checksum", badSum, vendor::kStatusChecksum},
      {"block read within the table", Request(vendor::kReadBlock, 12, 0), vendor::kStatusOk},
      {"block read past the table", Request(vendor::kReadBlock, 1, 12), vendor::kStatusError},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VendorFrame reply = m_engine.Answer(row.request);
    EXPECT_EQ(reply[7], row.status);
    // Even a refusal echoes the command, so a caller can match it to its request.
    EXPECT_EQ(reply[3], row.request[3]);
  }
  // A refused write leaves memory as it was.
  EXPECT_EQ(m_memory.Byte(MemoryRegion::Main, 127), 0);
}

TEST_F(VendorProtocolEngineTest, ProbeAnswersFFAndSessionsAreCounted) {
  EXPECT_EQ(m_engine.Answer(Request(vendor::kProbe, 0, 0))[8], 0xFF);
  (void)m_engine.Answer(Request(vendor::kBegin, 0, 0));
  EXPECT_EQ(m_engine.OpenSessions(), 1);
  (void)m_engine.Answer(Request(vendor::kEnd, 0, 0));
  (void)m_engine.Answer(Request(vendor::kEnd, 0, 0));
  // Two ends after one begin leave the count at 0, not below it.
  EXPECT_EQ(m_engine.OpenSessions(), 0);
}

TEST_F(VendorProtocolEngineTest, ShortOrForeignReportIsRefused) {
  std::vector<std::uint8_t> shortReport(10, 0);
  // With the right report id, the length of 10 is what is wrong.
  shortReport[0] = 0x04;
  EXPECT_EQ(m_engine.Answer(shortReport)[7], vendor::kStatusError);
  VendorFrame foreign = Request(vendor::kReadAt, 1, 0);
  // The checksum starts at byte 3, so it still matches after this change and the refusal is
  // kStatusError, not kStatusChecksum.
  foreign[0] = 0x05;
  EXPECT_EQ(m_engine.Answer(foreign)[7], vendor::kStatusError);
}

}  // namespace
}  // namespace corvane::sim
