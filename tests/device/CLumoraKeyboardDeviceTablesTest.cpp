// The keyboard's key and LED tables: reading them at open, the position maps built from them,
// the key table written back, and the macro image uploaded; against the simulated keyboard.

#include "device/KeyCodeTables.h"
#include "sim/SimKeyboard.h"
#include "tests/device/KeyboardTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

using corvane::sim::Fault;
using corvane::sim::FaultKind;
using corvane::sim::MemoryRegion;
using keyboard_test::TestKeyboard;

// Stores one key code at a position of the raw key table, where each position takes three bytes:
// type, param1, param2. Position 7, for example, starts at byte 21.
void PutCode(TestKeyboard& k, std::size_t position, KeyLayoutCode code) {
  k.deviceKeyTable[3 * position] = code.type;
  k.deviceKeyTable[3 * position + 1] = code.param1;
  k.deviceKeyTable[3 * position + 2] = code.param2;
}

// Gives 255 for a key without an entry, the same value the maps use for a key that stands nowhere.
// A test that must tell the two apart has to look at the map itself.
int At(const std::map<int, int>& map, int key) {
  const auto entry = map.find(key);
  return entry == map.end() ? 255 : entry->second;
}

// A search by code cannot tell these keys apart, so they all land on the first position that holds
// the blank code.
constexpr int kBlankKeys[] = {18, 19, 20, 62, 104};  // the keys whose own code is {0x20, 0, 0}

bool IsBlankKey(int key) {
  for (int k : kBlankKeys)
    if (k == key) return true;
  return false;
}

TEST(KeyboardPositionMaps, EveryKeyFindsThePositionHoldingItsCode) {
  TestKeyboard k;
  k.SetPositionCount(126);
  // The order is reversed so that a key's index and its position differ; a map that merely
  // returned the key index would fail here.
  for (int j = 0; j < 126; ++j) PutCode(k, 125 - j, KeyboardDefaultLayout[j]);
  // The LED values differ from one position to the next and stay below 200, so a wrong position
  // shows up and no value can be mistaken for 255.
  for (int p = 0; p < 126; ++p) k.deviceLedTable[p] = static_cast<std::uint8_t>((p * 7) % 200);
  k.BuildPositionMaps();
  const auto keys = k.GetKeyPositionMap();
  const auto leds = k.GetLedPositionMap();
  for (int j = 0; j < 126; ++j) {
    SCOPED_TRACE(j);
    // The blank code first stands at position 125 - 104 = 21.
    EXPECT_EQ(At(keys, j), IsBlankKey(j) ? 21 : 125 - j);
    // The LED map goes through the key map: key to position, then position to LED number.
    EXPECT_EQ(At(leds, j), k.deviceLedTable[At(keys, j)]);
  }
}

TEST(KeyboardPositionMaps, SharedAndMissingCodes) {
  TestKeyboard k;
  k.SetPositionCount(126);
  PutCode(k, 7, {0x20, 0, 0});
  PutCode(k, 9, {0x20, 0, 0});
  PutCode(k, 3, KeyboardDefaultLayout[64]);  // A
  k.deviceLedTable[3] = 40;
  k.deviceLedTable[7] = 41;
  k.BuildPositionMaps();
  const auto keys = k.GetKeyPositionMap();
  for (int key : kBlankKeys) EXPECT_EQ(At(keys, key), 7) << key;  // the first of the two
  EXPECT_EQ(At(keys, 64), 3);
  EXPECT_EQ(At(keys, 0), 255);  // Esc stands nowhere
  const auto leds = k.GetLedPositionMap();
  // A key without a position must get 255 as its LED too, rather than a byte looked up at position
  // 255.
  EXPECT_EQ(At(leds, 0), 255);
  EXPECT_EQ(At(leds, 18), 41);
  EXPECT_EQ(At(leds, 64), 40);
}

TEST(KeyboardPositionMaps, NoPositionsAddNoEntries) {
  TestKeyboard k;
  // The count bounds the search, so even a code that is present at position 0 must not be found.
  // Checking for empty maps matters because At would return 255 in either case.
  k.SetPositionCount(0);
  PutCode(k, 0, KeyboardDefaultLayout[0]);
  k.BuildPositionMaps();
  EXPECT_TRUE(k.GetKeyPositionMap().empty());
  EXPECT_TRUE(k.GetLedPositionMap().empty());
}

class KeyboardTablesTest : public ::testing::Test {
protected:
  void SetUp() override { device_test::Connect(m_sim, m_device); }

  // Lists the command bytes, found at index 3 of each logged request, in the order they were sent.
  // Passing 0 returns every command, which lets a test check the order of an exchange.
  std::vector<std::uint8_t> Sent(std::uint8_t command) {
    std::vector<std::uint8_t> commands;
    for (const auto& frame : m_sim.Engine().Requests()) commands.push_back(frame[3]);
    std::vector<std::uint8_t> out;
    for (std::uint8_t c : commands)
      if (command == 0 || c == command) out.push_back(c);
    return out;
  }

  // The device is declared last and so destroyed first, while the simulated keyboard and the
  // folders it uses still exist.
  device_test::DeviceFolders m_folders;
  corvane::sim::SimKeyboard m_sim;
  TestKeyboard m_device;
};

TEST_F(KeyboardTablesTest, OpenReadsBothTablesInOneExchange) {
  // Drops the requests logged so far, so that the checks on first and last command see this
  // exchange alone.
  m_sim.Engine().ClearLog();
  m_device.ReadDeviceTables(0);
  std::vector<std::uint8_t> all = Sent(0);
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(all.front(), HIDCMD_BEGIN);
  EXPECT_EQ(all[1], HIDCMD_READ_INFO);
  EXPECT_EQ(all.back(), HIDCMD_END);
  // The lengths are added up, so the check does not depend on how many frames the transfer is
  // split into.
  int block = 0;
  for (const auto& [length, offset] : channel_test::FramesOf(m_sim, HIDCMD_READ_BLOCK)) block += length;
  EXPECT_EQ(block, 384);  // 128 positions x 3
  int leds = 0;
  for (const auto& [length, offset] : channel_test::FramesOf(m_sim, HIDCMD_READ_THIRD_BLOCK)) leds += length;
  EXPECT_EQ(leds, 128);
  const auto keys = m_device.GetKeyPositionMap();
  EXPECT_EQ(At(keys, 64), 64);  // the simulated keyboard keeps key A at position 64
  EXPECT_EQ(At(keys, 19), 18);  // the blank keys share its first blank position
  EXPECT_EQ(At(m_device.GetLedPositionMap(), 64), 64);
}

TEST_F(KeyboardTablesTest, TooManyPositionsReadNoTableButEndTheExchange) {
  // Byte 5 of the information block is the number of positions, at three bytes each: 171 x 3 =
  // 513.
  ASSERT_TRUE(m_sim.Memory().WriteByte(MemoryRegion::InfoBlock, 5, 171));  // 513 bytes
  // A marker entry: it is still there afterwards only if the refused read left the old map alone.
  m_device.keyPositionMap[3] = 9;  // from an earlier open
  m_sim.Engine().ClearLog();
  m_device.ReadDeviceTables(0);
  EXPECT_TRUE(Sent(HIDCMD_READ_BLOCK).empty());
  EXPECT_TRUE(Sent(HIDCMD_READ_THIRD_BLOCK).empty());
  // The exchange was begun before the count was known, so it must be closed even though no table
  // is read.
  EXPECT_EQ(Sent(HIDCMD_END).size(), 1u);
  EXPECT_EQ(At(m_device.GetKeyPositionMap(), 3), 9);
}

TEST_F(KeyboardTablesTest, AnAssignmentGoesToItsKeysPosition) {
  // The write needs this read first: it supplies both the position of each key and the bytes kept
  // for positions that no key changes.
  m_device.ReadDeviceTables(0);
  std::vector<KeyAssignment> list = keyboard_test::DefaultAssignments();
  list[64].current = {64, 0x20, 0x01, 0x06, 0};  // key A becomes LCtrl+C
  m_sim.Engine().ClearLog();
  EXPECT_EQ(m_device.WriteKeyTable(0, list), 1);
  const auto table = m_sim.Memory().Snapshot(MemoryRegion::KeyTable);
  EXPECT_EQ(table[3 * 64], 0x20);
  EXPECT_EQ(table[3 * 64 + 1], 0x01);
  EXPECT_EQ(table[3 * 64 + 2], 0x06);
  // Every other position must still hold its default code, which shows that the whole block goes
  // back with a single record replaced.
  for (std::size_t p = 0; p < 128; ++p) {
    if (p == 64) continue;
    const auto code = corvane::sim::SimKeyboard::DefaultKeyCode(p);
    ASSERT_EQ(table[3 * p], code[0]) << p;
    ASSERT_EQ(table[3 * p + 2], code[2]) << p;
  }
  const auto all = Sent(0);
  ASSERT_GE(all.size(), 4u);
  // The information is read before the begin command here, the reverse of the order at open.
  EXPECT_EQ(all.front(), HIDCMD_READ_INFO);
  EXPECT_EQ(all[1], HIDCMD_BEGIN);
  EXPECT_EQ(all.back(), HIDCMD_END);
}

TEST_F(KeyboardTablesTest, FourPositionBlock) {
  ASSERT_TRUE(m_sim.Memory().WriteByte(MemoryRegion::InfoBlock, 5, 4));
  // Each byte gets its own value, 0xA0 to 0xAB, so a record that was moved or overwritten is
  // noticed.
  for (int i = 0; i < 12; ++i)
    ASSERT_TRUE(m_sim.Memory().WriteByte(MemoryRegion::KeyTable, i, static_cast<std::uint8_t>(0xA0 + i)));
  m_device.ReadDeviceTables(0);
  // Key 7 goes to position 2, which is byte 3 x 2 = 6. Key 8 is marked as standing nowhere, so its
  // volume code must not appear in the table.
  m_device.keyPositionMap = {{7, 2}, {8, 255}};
  std::vector<KeyAssignment> list(10);
  list[7].current = {7, 0x20, 0x01, 0x06, 0};
  list[8].current = {8, 0x30, 0xE9, 0x00, 0};
  m_sim.Engine().ClearLog();
  EXPECT_EQ(m_device.WriteKeyTable(0, list), 1);
  const auto table = m_sim.Memory().Snapshot(MemoryRegion::KeyTable);
  const std::uint8_t expected[12] = {
      0xA0, 0xA1, 0xA2,  // position 0: as read at open
      0xA3, 0xA4, 0xA5,  // position 1
      0x20, 0x01, 0x06,  // position 2: key 7's assignment
      0xA9, 0xAA, 0xAB,  // position 3
  };
  EXPECT_EQ(0, std::memcmp(table.data(), expected, sizeof(expected)));
  // One frame of 4 x 3 = 12 bytes at offset 0: the block is as long as the table read at open, not
  // a fixed size.
  EXPECT_EQ(channel_test::FramesOf(m_sim, HIDCMD_WRITE_BLOCK), (std::vector<std::pair<int, int>>{{12, 0}}));
}

TEST_F(KeyboardTablesTest, WriteFaultsAndBoundsTable) {
  struct Row {
    const char* name;
    int block;
    int mapKey;
    int mapPosition;
    std::size_t listSize;
    int expected;
    bool blockSent;
  };
  const Row rows[] = {
      {"block 1 is refused before anything is sent", 1, 64, 64, 126, kHidResultBadBlock, false},
      {"a position past the block is skipped", 0, 64, 170, 126, 1, true},
      {"a key past the list is skipped", 0, 130, 5, 126, 1, true},
  };
  // One read serves all rows; each row then replaces only the key map, and the block stays at 128
  // positions.
  m_device.ReadDeviceTables(0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A single entry isolates the case. Position 170 would start at byte 510, past the 384 bytes
    // of the block, and key 130 has no entry in a list of 126.
    m_device.keyPositionMap = {{row.mapKey, row.mapPosition}};
    std::vector<KeyAssignment> list(row.listSize);
    m_sim.Engine().ClearLog();
    EXPECT_EQ(m_device.WriteKeyTable(row.block, list), row.expected);
    int sent = 0;
    for (const auto& [length, offset] : channel_test::FramesOf(m_sim, HIDCMD_WRITE_BLOCK)) sent += length;
    EXPECT_EQ(sent, row.blockSent ? 384 : 0);
    // One end command is expected in every row, the refused block included.
    EXPECT_EQ(Sent(HIDCMD_END).size(), 1u);
  }
}

// The keyboard reports another key count when the table is written than when it was read: the
// block is still the one read, so no key loses its record and nothing past it goes out.
TEST_F(KeyboardTablesTest, AKeyCountReportedAtTheWriteDoesNotChangeTheBlock) {
  m_device.ReadDeviceTables(0);
  std::vector<KeyAssignment> list = keyboard_test::DefaultAssignments();
  list[64].current = {64, 0x20, 0x01, 0x06, 0};
  // The counts lie on both sides of the 128 read at open, including none at all and the direct
  // neighbours 127 and 129.
  for (std::uint8_t reported : {0, 4, 127, 129, 170}) {
    SCOPED_TRACE(int{reported});
    ASSERT_TRUE(m_sim.Memory().WriteByte(MemoryRegion::InfoBlock, 5, reported));
    m_sim.Engine().ClearLog();
    EXPECT_EQ(m_device.WriteKeyTable(0, list), 1);
    int sent = 0;
    for (const auto& [length, offset] : channel_test::FramesOf(m_sim, HIDCMD_WRITE_BLOCK)) sent += length;
    EXPECT_EQ(sent, 384);
    const auto table = m_sim.Memory().Snapshot(MemoryRegion::KeyTable);
    // All three bytes of every position are compared, so a shifted or shortened block cannot pass.
    for (std::size_t p = 0; p < 128; ++p) {
      auto code = corvane::sim::SimKeyboard::DefaultKeyCode(p);
      if (p == 64) code = {0x20, 0x01, 0x06};
      ASSERT_EQ(table[3 * p], code[0]) << p;
      ASSERT_EQ(table[3 * p + 1], code[1]) << p;
      ASSERT_EQ(table[3 * p + 2], code[2]) << p;
    }
  }
}

// An open that did not read the whole key table leaves the keyboard's table alone: the next
// save sends no block, fails, and the table in the keyboard stays byte for byte as it was.
TEST_F(KeyboardTablesTest, AnOpenThatDidNotReadTheTablesWritesNoKeyTable) {
  struct Row {
    const char* name;
    // Empty for the row where the commands themselves succeed and the reported count is what stops
    // the read.
    std::optional<Fault> fault;
    std::uint8_t positions;
  };
  // Both tables must arrive: in the LED row the key table was already read, yet the open still
  // counts as failed.
  const Row rows[] = {
      {"0xFE part-way through the key table", Fault{FaultKind::StatusFE, HIDCMD_READ_BLOCK, /*skip=*/2}, 128},
      {"0xFF to the LED table", Fault{FaultKind::StatusFF, HIDCMD_READ_THIRD_BLOCK, /*skip=*/1}, 128},
      {"the device information refused", Fault{FaultKind::StatusFE, HIDCMD_READ_INFO}, 128},
      {"171 positions do not fit a block", std::nullopt, 171},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a fresh keyboard and device, so no table from an earlier good read can be left
    // over.
    corvane::sim::SimKeyboard sim;
    TestKeyboard device;
    device_test::Connect(sim, device);
    ASSERT_TRUE(sim.Memory().WriteByte(MemoryRegion::InfoBlock, 5, row.positions));
    if (row.fault) {
      ASSERT_TRUE(sim.Faults().Arm(*row.fault));
    }
    const auto before = sim.Memory().Snapshot(MemoryRegion::KeyTable);
    device.ReadDeviceTables(0);
    EXPECT_FALSE(device.HasDeviceTables());
    device.keyAssignments = keyboard_test::DefaultAssignments();
    device.keyAssignments[0].current = {0, 0x20, 0x00, 0x04, 0};  // the save's one change
    sim.Engine().ClearLog();
    // Any result other than 1 counts as failure here; the exact code is left open because the rows
    // fail for different reasons.
    EXPECT_NE(device.WriteCurrentKeyTable(0), 1);
    // Not even the information read may go out, so the refusal comes before any traffic.
    EXPECT_EQ(sim.Engine().RequestCount(), 0u);
    EXPECT_EQ(sim.Memory().Snapshot(MemoryRegion::KeyTable), before);
  }
}

// A later open whose read fails keeps the tables and maps the last good open read, and writes
// no table until an open reads them again.
TEST_F(KeyboardTablesTest, AFailedReadAtALaterOpenKeepsTheMapsOfTheLastGoodOne) {
  m_device.ReadDeviceTables(0);
  const auto keys = m_device.GetKeyPositionMap();
  const auto leds = m_device.GetLedPositionMap();
  ASSERT_EQ(At(leds, 64), 64);
  // Changed after the good read, so a map taken from a failed open could show 99 instead of 64,
  // and the final good read must show it.
  ASSERT_TRUE(m_sim.Memory().WriteByte(MemoryRegion::LedTable, 64, 99));
  // One fault hits each table, so neither a lost LED table nor a lost key table may replace the
  // maps or allow a write.
  for (const Fault& fault : {Fault{FaultKind::StatusFE, HIDCMD_READ_THIRD_BLOCK, /*skip=*/1},
                             Fault{FaultKind::StatusFF, HIDCMD_READ_BLOCK, /*skip=*/3}}) {
    SCOPED_TRACE(int{fault.command});
    ASSERT_TRUE(m_sim.Faults().Arm(fault));
    m_device.ReadDeviceTables(0);
    EXPECT_FALSE(m_device.HasDeviceTables());
    EXPECT_EQ(m_device.GetKeyPositionMap(), keys);
    EXPECT_EQ(m_device.GetLedPositionMap(), leds);
    EXPECT_NE(m_device.WriteKeyTable(0, keyboard_test::DefaultAssignments()), 1);
  }
  // This read succeeds without any disarming, so an armed fault is used up by the read it hits.
  // Writing is allowed again once both tables have been read.
  m_device.ReadDeviceTables(0);
  EXPECT_TRUE(m_device.HasDeviceTables());
  EXPECT_EQ(At(m_device.GetLedPositionMap(), 64), 99);
  EXPECT_EQ(m_device.WriteKeyTable(0, keyboard_test::DefaultAssignments()), 1);
}

TEST_F(KeyboardTablesTest, AFailedCommandIsTheResult) {
  m_device.ReadDeviceTables(0);
  // Only the begin command fails. The commands after it succeed, but their success must not hide
  // the earlier error in the result.
  ASSERT_TRUE(m_sim.Faults().Arm({FaultKind::StatusFF, HIDCMD_BEGIN}));
  EXPECT_EQ(m_device.WriteKeyTable(0, keyboard_test::DefaultAssignments()), kHidResultStatusFF);
  // The table still went out: a later command does not depend on the begin.
  EXPECT_FALSE(channel_test::FramesOf(m_sim, HIDCMD_WRITE_BLOCK).empty());
}

TEST_F(KeyboardTablesTest, CurrentTableIsTheAssignmentList) {
  m_device.ReadDeviceTables(0);
  m_device.keyAssignments = keyboard_test::DefaultAssignments();
  m_device.keyAssignments[0].current = {0, 0x20, 0x00, 0x04, 0};  // Esc types A
  EXPECT_EQ(m_device.WriteCurrentKeyTable(0), 1);
  // Byte 2 is the param2 of position 0, where Esc stands.
  EXPECT_EQ(m_sim.Memory().Byte(MemoryRegion::KeyTable, 2), 0x04);
  EXPECT_EQ(m_device.WriteCurrentKeyTable(1), kHidResultBadBlock);
}

// Macro upload.
class KeyboardMacroTest : public KeyboardTablesTest {
protected:
  // Writes one file per count, named m0, m1 and so on, and a macro.config that lists them in that
  // order. Event e gets a delay of 10 + e ms and button code 4 + e, so a test can work out the
  // image by hand. A count of 0 gives a macro without events, and an empty vector gives an empty
  // list.
  void WriteMacros(const std::vector<int>& eventCounts) {
    std::string list = R"({"MacroInfo": [)";
    for (std::size_t i = 0; i < eventCounts.size(); ++i) {
      const std::string guid = "m" + std::to_string(i);
      list += (i ? "," : "") + std::string(R"({"Guid": ")") + guid + R"(", "Name": "x"})";
      std::string events = R"({"Events": [)";
      for (int e = 0; e < eventCounts[i]; ++e)
        events += (e ? "," : "") + std::string(R"({"Delay": ")") + std::to_string(10 + e) +
                  R"(", "Type": 1, "Action": "down", "Button": )" + std::to_string(4 + e) + "}";
      m_folders.WriteUserFile(guid + ".mac", events + "]}");
    }
    m_folders.WriteUserFile("macro.config", list + "]}");
  }
  // Reads the first n bytes back from the keyboard's macro memory. It uses EXPECT because gtest's
  // ASSERT macros return without a value and do not compile in a function that returns one.
  std::vector<std::uint8_t> MacroMemory(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    EXPECT_TRUE(m_sim.Memory().Read(MemoryRegion::MacroBuffer, 0, bytes));
    return bytes;
  }
};

TEST_F(KeyboardMacroTest, OneMacroImageReachesMacroMemory) {
  WriteMacros({3});
  m_sim.Engine().ClearLog();
  // Success is 0 here, unlike the table writes, which return 1.
  EXPECT_EQ(m_device.UploadMacros(), 0);
  // The length is 16 bytes of header, 2 for one block offset, 4 for the event count and 3 x 4 for
  // the events: 34, or 0x22. The key-down flag 0x80 combined with type 1 gives 0x81.
  const std::uint8_t expected[34] = {
      0xAA, 0x55, 0x22, 0x00, 0x01, 0x00,   // magic, 34 bytes, one macro
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,         // reserved
      0x12, 0x00,                           // the block at 18
      0x03, 0x00, 0x00, 0x00,               // three events
      10, 0, 0x81, 4,                       // 10 ms, type 1 down, code 4
      11, 0, 0x81, 5,
      12, 0, 0x81, 6,
  };
  const auto memory = MacroMemory(34);
  EXPECT_EQ(0, std::memcmp(memory.data(), expected, sizeof(expected)));
  const auto frames = channel_test::FramesOf(m_sim, HIDCMD_WRITE_BUFFER);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].first, 34);
}

TEST_F(KeyboardMacroTest, UploadResultsTable) {
  struct Row {
    const char* name;
    std::vector<int> macros;
    // Capacity in units of 128 bytes, written to byte 6 of the information block.
    std::uint8_t units;
    // 0 means uploaded or nothing to do. A positive value is the number of events over capacity:
    // 30 events need 16 + 2 + 4 + 120 = 142 bytes, and 14 / 4 + 1 = 4. Removing four events leaves
    // 126 bytes, which fits.
    int expected;
    bool sent;
  };
  const Row rows[] = {
      {"30 events over one unit: (142 - 128) / 4 + 1", {30}, 1, 4, false},
      {"exactly at capacity is sent", {25, 0}, 1, 0, true},  // 16 + 12 + 100 = 128
      {"an empty list sends nothing but the information read", {}, 32, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteMacros(row.macros);
    ASSERT_TRUE(m_sim.Memory().WriteByte(MemoryRegion::InfoBlock, 6, row.units));
    m_sim.Engine().ClearLog();
    EXPECT_EQ(m_device.UploadMacros(), row.expected);
    EXPECT_EQ(!channel_test::FramesOf(m_sim, HIDCMD_WRITE_BUFFER).empty(), row.sent);
    // The size is checked before the exchange begins, so a refused or empty upload sends no begin
    // command.
    if (!row.sent) {
      EXPECT_TRUE(Sent(HIDCMD_BEGIN).empty());
    }
    // The capacity comes from this read, so it happens once in every row, even when there is
    // nothing to upload.
    EXPECT_EQ(Sent(HIDCMD_READ_INFO).size(), 1u);
  }
}

TEST_F(KeyboardMacroTest, AFileThatIsNoPlainNameCountsAsEmpty) {
  m_folders.WriteUserFile("inner.mac", R"({"Events": [{"Delay": "1", "Type": 1, "Action": "down", "Button": 9}]})");
  // The first entry is a path and the second a plain name. The refused one still keeps its place
  // in the image, so the macros after it keep their index.
  m_folders.WriteUserFile("macro.config", R"({"MacroInfo": [{"Guid": "../TestDevice/inner"}, {"Guid": "inner"}]})");
  EXPECT_EQ(m_device.UploadMacros(), 0);
  const auto memory = MacroMemory(30);
  // Two macros take 2 x 2 bytes of offsets and 2 x 4 of counts, which is the 12; the one event
  // adds 4.
  EXPECT_EQ(memory[2], 16 + 12 + 4);  // 0 and 1 events
  // The blocks start after the header and both offsets, at 16 + 4 = 20. The first has only its
  // 4-byte count, so the second starts at 24.
  EXPECT_EQ(memory[16], 20);          // first block
  EXPECT_EQ(memory[18], 24);          // second block
  EXPECT_EQ(memory[20], 0);           // no events
  EXPECT_EQ(memory[24], 1);
}

TEST_F(KeyboardMacroTest, UnplugMidUploadFailsAndKeepsTheProfile) {
  // Forty events make an image of 16 + 2 + 4 + 160 = 182 bytes. It has to need more than one write
  // frame, because the fault lets the first one pass.
  WriteMacros({40});
  m_folders.WriteUserFile("profile.Json", R"({"Device": [{"SystemStages": {"Repeat": 7}}]})");
  const std::string before = m_folders.ReadUserFile("profile.Json");
  ASSERT_TRUE(m_sim.Faults().Arm({FaultKind::UnplugMidTransfer, HIDCMD_WRITE_BUFFER, 1}));
  EXPECT_EQ(m_device.UploadMacros(), -1);
  // The profile file must match byte for byte, so a failed upload may not rewrite it, not even
  // with equal content in another format.
  EXPECT_EQ(m_folders.ReadUserFile("profile.Json"), before);
}

}  // namespace
