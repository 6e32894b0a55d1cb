/*
 * Checks the static device tables row by row against expected copies, so a changed entry has to be
 * changed here too. DeviceTypeOptionTable and DevicePageTable share one index, the position on the
 * device bar, while HidInterfaceTable has an order of its own and is matched by identifiers. The
 * tests also check that these identifiers lead to one row at most, in the interface table by
 * IsSame and in the option table by FindDeviceTypeOptionRow. They only read the tables and can run
 * in any order.
 */
#include "shell/DeviceTables.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

TEST(HidInterfaceTable, RowsNameEachSupportedInterface) {
  struct Row {
    std::uint16_t vid, pid, mi, col, kind, subkind, usagePage;
  };
  const Row expected[] = {
      {0x3938, 0x1174, 1, 1, 1, 0, 0xFF00}, {0x3938, 0x1174, 1, 3, 1, 0xFF, 0x000C},
      {0x320F, 0x2003, 1, 1, 2, 0, 0xFF00}, {0x320F, 0x2003, 1, 3, 2, 0xFF, 0x000C},
      {0x0000, 0x0000, 1, 1, 3, 0, 0xFF00}, {0x0000, 0x0000, 1, 3, 3, 0xFF, 0x000C},
      {0x0D8C, 0x01DA, 3, 0, 7, 0, 0x000C},
  };
  // Fatal, because the loop runs to the table's count: a longer table would read past the end of
  // expected.
  ASSERT_EQ(7, HidInterfaceTableCount);
  for (int i = 0; i < HidInterfaceTableCount; ++i) {
    SCOPED_TRACE(i);
    const HidInterfaceRecord& r = HidInterfaceTable[i];
    const Row& e = expected[i];
    // Compared as tuples, so one failure shows all seven fields of the row; both sides must list
    // them in the same order.
    EXPECT_EQ(std::make_tuple(e.vid, e.pid, e.mi, e.col, e.kind, e.subkind, e.usagePage),
              std::make_tuple(r.vendorId, r.productId, r.interfaceNumber, r.collectionNumber, r.kind, r.subkind,
                              r.usagePage));
    EXPECT_EQ(1, r.usage);
    // The static rows only describe interfaces. Presence, pairing and path are set at run time in
    // the window's working copy.
    EXPECT_EQ(0, r.present);
    EXPECT_EQ(0, r.pairFlag);
    EXPECT_EQ(0, r.pairIndex);
    EXPECT_TRUE(r.path.empty());
  }
}

TEST(HidInterfaceTable, KeyboardAndMouseHaveCommandAndEventInterfacesTheHeadsetOnlyCommand) {
  // A multiset keeps equal kinds, so count() gives the number of interfaces per kind.
  std::multiset<std::uint16_t> kinds;
  for (int i = 0; i < HidInterfaceTableCount; ++i) kinds.insert(HidInterfaceTable[i].kind);
  EXPECT_EQ(2u, kinds.count(1));
  EXPECT_EQ(2u, kinds.count(2));
  EXPECT_EQ(2u, kinds.count(3));
  EXPECT_EQ(1u, kinds.count(7));
  // No two rows name the same interface, so a found interface matches at most one row.
  for (int i = 0; i < HidInterfaceTableCount; ++i) {
    // Starting at i + 1 compares each pair once, 21 pairs for 7 rows, and never a row with itself.
    for (int j = i + 1; j < HidInterfaceTableCount; ++j) {
      EXPECT_FALSE(HidInterfaceTable[i].IsSame(HidInterfaceTable[j])) << i << " and " << j;
    }
  }
  HidInterfaceRecord unknown;
  // Collection, kind and usage page are those of row 2, so only the vendor and product numbers
  // keep this record from matching it.
  unknown.vendorId = 0x1234;
  unknown.productId = 0x5678;
  unknown.interfaceNumber = 1;
  unknown.collectionNumber = 1;
  unknown.kind = 2;
  unknown.usagePage = 0xFF00;
  unknown.usage = 1;
  for (int i = 0; i < HidInterfaceTableCount; ++i) EXPECT_FALSE(HidInterfaceTable[i].IsSame(unknown));
}

TEST(DeviceTypeOptionTable, RowsGiveEachKindItsEntryAndProfileSlot) {
  struct Row {
    const wchar_t* typeName;
    int profileIndex, vid, pid, kind;
  };
  const Row expected[] = {
      {L"mouse", 1, 0x320F, 0x2003, 2},
      {L"keyboard", 0, 0x3938, 0x1174, 1},
      {L"MousePad", 2, 0x0000, 0x0000, 3},
      {L"HD", 3, 0x0D8C, 0x01DA, 7},
  };
  ASSERT_EQ(4, DeviceTypeOptionTableCount);
  for (int i = 0; i < DeviceTypeOptionTableCount; ++i) {
    SCOPED_TRACE(i);
    const DeviceOptionRow& r = DeviceTypeOptionTable[i];
    EXPECT_EQ(L"XML\\CustomControlXML\\DeviceOption.xml", r.optionXml);
    EXPECT_EQ(L"tab_header_device", r.tabHeader);
    EXPECT_EQ(L"device_power_switch", r.powerSwitch);
    EXPECT_EQ(expected[i].typeName, r.typeName);
    EXPECT_EQ(expected[i].profileIndex, r.profileDeviceIndex);
    EXPECT_EQ(expected[i].vid, r.vid);
    EXPECT_EQ(expected[i].pid, r.pid);
    EXPECT_EQ(expected[i].kind, r.kind);
    EXPECT_EQ(0, r.subkind);
    // The row is found by its own identifiers.
    EXPECT_EQ(i, FindDeviceTypeOptionRow(r.vid, r.pid, r.kind, r.subkind));
  }
}

TEST(DeviceTypeOptionTable, LookupByIdentifiersThatMatchNoRowGivesNone) {
  // Most entries are one field away from a real row, so a lookup that skipped that field would
  // find it. The last has the pad's zero vendor and product, but kind 0 instead of 3.
  const std::tuple<int, int, int, int> misses[] = {
      {0x320F, 0x2003, 2, 1},  // mouse with another subkind
      {0x320F, 0x2003, 1, 0},  // mouse ids with the keyboard's kind
      {0x3938, 0x1175, 1, 0},
      {0x0D8C, 0x01DA, 6, 0},
      {0, 0, 0, 0},
  };
  for (const auto& [vid, pid, kind, subkind] : misses) {
    EXPECT_EQ(-1, FindDeviceTypeOptionRow(vid, pid, kind, subkind)) << vid << " " << pid << " " << kind;
  }
}

TEST(DevicePageTable, RowsFollowTheOptionRows) {
  struct Row {
    int leds, keys;
    const wchar_t* pageXml;
  };
  const Row expected[] = {
      {6, 16, L"XML\\DeviceXml\\mousedevice.xml"},
      {126, 126, L"XML\\DeviceXml\\keyboarddevice.xml"},
      {15, 0, L"XML\\DeviceXml\\mousepaddevice.xml"},
      {13, 0, L"XML\\DeviceXml\\hs6533device.xml"},
  };
  // Runs to the count of the option table, since row i of both tables describes the same device.
  for (int i = 0; i < DeviceTypeOptionTableCount; ++i) {
    SCOPED_TRACE(i);
    const DevicePageRow& r = DevicePageTable[i];
    EXPECT_EQ(expected[i].leds, r.ledCount);
    // Keys and LEDs are counted apart: the mouse has 16 keys and 6 LEDs, and the pad and headset
    // have LEDs but no keys.
    EXPECT_EQ(expected[i].keys, r.keyCount);
    EXPECT_EQ(expected[i].pageXml, r.pageXml);
    EXPECT_EQ(0, r.powerValue);  // no device is polled for its power status
    EXPECT_EQ(-1, r.previewLedIndex);
    EXPECT_EQ(L"qorix_light", r.lightConfigName);
  }
}

TEST(FirmwareCatalogTable, RowsFollowTheDeviceBarWithTheApplicationLast) {
  struct Row {
    int type;
    const wchar_t *project, *model, *model2, *version;
  };
  // Only the last row carries a version text; in the device rows it is empty.
  const Row expected[] = {
      {1, L"Fenwold", L"Q204-1", L"Q204-1", L""},
      {1, L"Garroway", L"Tessel", L"Tessel", L""},
      {2, L"Hollinmere", L"Corrib", L"Corrib", L""},
      {0, L"ALL", L"Corrib_Vardo_Tessel", L"AP", L"V1000.02"},
  };
  ASSERT_EQ(4, FirmwareCatalogTableCount);
  for (int i = 0; i < FirmwareCatalogTableCount; ++i) {
    SCOPED_TRACE(i);
    const UpdateDeviceInfo& r = FirmwareCatalogTable[i];
    EXPECT_EQ(expected[i].type, r.type);
    EXPECT_EQ(1, r.one);
    EXPECT_EQ(0, r.installedVersion);
    EXPECT_EQ(L"QORIX", r.platform);
    EXPECT_EQ(expected[i].project, r.project);
    EXPECT_EQ(expected[i].model, r.model);
    EXPECT_EQ(expected[i].model2, r.model2);
    EXPECT_EQ(expected[i].version, r.version);
  }
}
