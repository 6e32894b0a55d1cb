/*
 * Checks how light settings turn into the bytes a device stores and how those are read back. For
 * keyboards, a setting, a profile number and flags from the system words are packed into one
 * record, and MergeStoredFlags later puts the flags back into the words. The device light record
 * is a plain byte array that gets the same kind of mode and speed change. Custom modes are stored
 * as 0, and speeds are converted in both directions.
 */
#include "device/KeyboardLightRecord.h"

#include "device/DeviceLightRecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

LightSetting State(std::uint8_t mode, std::uint8_t speed) {
  LightSetting s{};
  s.mode = mode;
  s.brightness = 3;
  s.speed = speed;
  s.direction = 1;
  s.multiColor = 1;
  s.red = 0x11;
  s.green = 0x22;
  s.blue = 0x33;
  return s;
}

TEST(KeyboardLightRecord, PacksTheStoredForm) {
  struct Row {
    const char* name;
    std::uint8_t mode, speed;
    std::uint8_t storedMode, storedSpeed;
  };
  // The stored speeds in these rows equal 2 minus the speed, kept to 8 bits: 2 - 0 = 2, 2 - 2 = 0,
  // and 2 - 4 = -2, which is 254 as a byte.
  const Row rows[] = {
      {"custom mode 30 is stored as 0", 30, 1, 0, 1},
      {"mode 25 is the first custom mode", 25, 1, 0, 1},
      {"built-in mode 24 stays", 24, 1, 24, 1},
      {"speed 0 is stored as 2", 3, 0, 3, 2},
      {"speed 2 is stored as 0", 3, 2, 3, 0},
      {"speed 4 is stored as 254", 3, 4, 3, 254},
  };
  // Word 1: Key6Flag 0x0001, PollingRate 0x0003; word 2: WFlag 0x0001, WinFlag 0x0001.
  const KeyboardSystemWords words = {0x00020010u, 0x00030001u, 0x00010001u};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const KeyboardLightRecord r = PackKeyboardLightRecord(State(row.mode, row.speed), words, 0x07);
    EXPECT_EQ(r.profile, 0x07);
    EXPECT_EQ(r.mode, row.storedMode);
    EXPECT_EQ(r.speed, row.storedSpeed);
    EXPECT_EQ(r.brightness, 3);
    EXPECT_EQ(r.direction, 1);
    EXPECT_EQ(r.multiColor, 1);
    EXPECT_EQ(r.red, 0x11);
    EXPECT_EQ(r.blue, 0x33);
    EXPECT_EQ(r.wFlag, 1);
    EXPECT_EQ(r.key6Flag, 1);
    EXPECT_EQ(r.winFlag, 1);
    EXPECT_EQ(r.pollingRate, 3);
    // Copying to raw bytes lets the test check by position the bytes that must be stored as zero.
    std::uint8_t bytes[kKeyboardLightRecordSize];
    std::memcpy(bytes, &r, sizeof(bytes));
    for (int i = 9; i <= 18; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[23], 0);
    EXPECT_EQ(bytes[24], 0);
  }
}

TEST(KeyboardLightRecord, StoredSpeedsReadBackInsideTheTables) {
  // Each table speed must survive the round trip, including those that wrap below zero when
  // stored.
  for (std::uint8_t speed = 0; speed <= kMaxSpeedIndex; ++speed) EXPECT_EQ(SpeedFromStored(StoredSpeed(speed)), speed);
  EXPECT_EQ(SpeedFromStored(254), 4);
  // Bytes no table speed gives (device memory is outside input) read as the fastest speed.
  EXPECT_EQ(SpeedFromStored(3), kMaxSpeedIndex);
  // Undoing the subtraction would give 2 - 3 = 255 and 2 - 100 = 158 as bytes, both past the speed
  // table, so the reader has to limit the result.
  EXPECT_EQ(SpeedFromStored(100), kMaxSpeedIndex);
}

TEST(KeyboardLightRecord, ReadBackFlagsLeaveRepeatAndReportRate) {
  KeyboardLightRecord r{};
  r.wFlag = 1;
  r.key6Flag = 0;
  r.winFlag = 1;
  r.pollingRate = 2;  // not read back
  // The words start with the opposite of the record's flags, so each flag has to be overwritten to
  // pass. The record's polling rate 2 differs from the 3 in word 1, so copying it by mistake would
  // show.
  const KeyboardSystemWords merged = MergeStoredFlags({0x01F40021u, 0x00030001u, 0x00000000u}, r);
  EXPECT_EQ(merged[0], 0x01F40021u);  // Repeat and RepeatDelay
  EXPECT_EQ(merged[1], 0x00030000u);  // PollingRate 3 stays, Key6Flag 0
  EXPECT_EQ(merged[2], 0x00010001u);  // WinFlag 1, WFlag 1
}

TEST(DeviceLightRecord, StoredFormAndReadBack) {
  LightRecord record{};
  record[light_record::kProfile] = 2;
  record[light_record::kMode] = 12;
  record[light_record::kSpeed] = 4;
  record[15] = 0xAB;  // a byte of the device's own, written back as read
  const LightRecord stored = StoredDeviceLightRecord(record);
  EXPECT_EQ(stored[light_record::kMode], 0);
  EXPECT_EQ(stored[light_record::kSpeed], 254);
  EXPECT_EQ(stored[15], 0xAB);
  // The second element is the mode. Mode 8 stays while 12 above became 0, so custom modes start
  // lower here than the keyboard's 25.
  EXPECT_EQ(StoredDeviceLightRecord(LightRecord{0, 8})[light_record::kMode], 8);

  std::array<std::uint8_t, kDeviceLightRecordReadSize> slot{};
  slot[0] = 9;                          // replaced by the profile read at offset 0
  slot[light_record::kBrightness] = 9;  // past the table
  slot[light_record::kSpeed] = 254;
  slot[20] = 0x5A;
  slot[21] = 0x77;  // read, then dropped
  const LightRecord read = DeviceLightRecordFromStored(slot, 3);
  EXPECT_EQ(read[light_record::kProfile], 3);
  EXPECT_EQ(read[light_record::kBrightness], kMaxBrightnessIndex);
  EXPECT_EQ(read[light_record::kSpeed], 4);
  EXPECT_EQ(read[20], 0x5A);
}

}  // namespace
