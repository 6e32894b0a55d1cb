// The key code tables: the lookups their users make, and the properties key capture relies on.

#include "device/KeyCodeTables.h"

#include "device/KeyboardTables.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

// Rows with the same index describe the same key in KeyScanCodeTable, KeyboardKeyTable and
// KeyNameTable. The index FindScanCodeRow returns is therefore used directly on the name table
// further down, and a row added to or moved in one table must be matched in the others.
TEST(KeyCodeTables, ScanCodeAndFlagNameOneKeyEach) {
  std::set<std::pair<int, int>> seen;
  for (std::size_t i = 0; i < KeyScanCodeTable.size(); ++i) {
    const KeyScanCode& k = KeyScanCodeTable[i];
    // The second member is false when the pair was already there; of two such rows the lookup
    // could return only one.
    EXPECT_TRUE(seen.insert({k.scanCode, k.extended}).second) << "row " << i;
    EXPECT_EQ(k.virtualKey, KeyboardKeyTable[i].key) << "row " << i;
    EXPECT_EQ(FindScanCodeRow(k.scanCode, k.extended != 0), i);
  }
  // Keys that differ only by the flag.
  struct Row {
    std::uint8_t scan;
    bool extended;
    const wchar_t* id;
  };
  const Row rows[] = {
      {0x1D, false, L"keyboard_key_LCtrl"}, {0x1D, true, L"keyboard_key_RCtrl"},
      {0x45, false, L"keyboard_key_Pause"}, {0x45, true, L"keyboard_key_Num Lock"},
      {0x1C, false, L"keyboard_key_Enter"}, {0x1C, true, L"keyboard_key_Num Enter"},
      {0x52, true, L"keyboard_key_Insert"}, {0x52, false, L"keyboard_key_Num 0"},
  };
  for (const Row& row : rows) EXPECT_STREQ(KeyNameTable[FindScanCodeRow(row.scan, row.extended)], row.id);
  EXPECT_EQ(FindScanCodeRow(0x7F, false), kNoRow);
}

TEST(KeyCodeTables, Lookups) {
  EXPECT_EQ(FindRowByParams(KeyboardKeyTable, 0, 0x32), kNoRow);  // no key carries usage 0x32
  EXPECT_EQ(FindRowByParams(KeyboardKeyTable, 0, 0x64), 104u);
  EXPECT_STREQ(KeyNameTable[104], L"keyboard_key_K45");
  // The same code 0xCD, 0x00 sits in row 1 of one table and row 115 of the other, so a row number
  // means something only together with the table it was found in.
  EXPECT_EQ(FindRowByParams(ConsumerKeyTable, 0xCD, 0x00), 1u);
  EXPECT_EQ(FindRowByParams(KeyboardKeyTable, 0xCD, 0x00), 115u);
  // Keyboard lookups such as the two above pass 0 first, so no consumer row can match them.
  for (const KeyCodeEntry& row : ConsumerKeyTable) EXPECT_NE(row.param1, 0);
  int ff = 0;
  // Several keys share the virtual key 0xFF, so that value alone does not pick out one row.
  for (std::size_t i : {106u, 109u, 110u, 112u}) ff += KeyboardKeyTable[i].key == 0xFF ? 1 : 0;
  EXPECT_EQ(ff, 4);
  EXPECT_STREQ(KeyNameTable[57], L"keyboard_key_<");
  EXPECT_STREQ(KeyNameTable[56], L"keyboard_key_`");
  // 0x101 does not fit in 8 bits, so the field must stay wider than a byte.
  EXPECT_EQ(KeyboardKeyTable[91].key, 0x101);
}

TEST(KeyCodeTables, OneDefinitionUnderEveryName) {
  // Addresses are compared, not contents, so a second table with equal rows would fail.
  EXPECT_EQ(&KeyCodeTable, &KeyboardKeyTable);
  EXPECT_EQ(&MouseButtonCodeTable, &MouseButtonTable);
  EXPECT_EQ(&ConsumerCodeTable, &ConsumerKeyTable);
  EXPECT_EQ(&SystemCodeTable, &SystemKeyTable);
  // The two shortcut tables are different things.
  EXPECT_EQ(ShortcutCodeTable[1].type, 0x22);
  EXPECT_EQ(ShortcutKeyTable[4].type, 0x20);
  EXPECT_EQ(ShortcutKeyTable[4].param2, 0x06);  // Ctrl+C
}

TEST(KeyCodeTables, EveryKeysOwnCodeHasANameButTheBlankOnes) {
  int unnamed = 0;
  for (const KeyLayoutCode& code : KeyboardDefaultLayout)
    unnamed += FindRowByFunction(KeyCodeTable, code.type, code.param1, code.param2) == kNoRow ? 1 : 0;
  EXPECT_EQ(unnamed, 6);  // the five blank keys and the second mode key (0xA0, 0x24)
}

}  // namespace
