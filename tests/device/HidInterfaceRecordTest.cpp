/*
 * Checks how numbers are read out of a HID device path and how two interface records compare and
 * copy. The path cases go through one getter for each number and through ParsePathNumber, which
 * takes the marker and the number base. The record cases start from the same KeyboardCommand
 * record, change or fill some fields, and then ask IsSame or look at the fields directly.
 */
#include "device/HidInterfaceRecord.h"

#include <gtest/gtest.h>

namespace {

TEST(HidInterfaceRecord, PathNumbersAreFoundCaseBlindAndReadAsHexadecimal) {
  struct Row {
    const wchar_t* path;
    std::uint16_t vid, pid, mi, col;
  };
  // A path without a marker and a marker with no digit behind it both give 0, so a caller can't
  // tell a missing number from a real 0.
  const Row rows[] = {
      {L"\\\\?\\HID#VID_1A2B&PID_0C0D&MI_01&Col03#7&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", 0x1A2B, 0x0C0D,
       1, 3},
      {L"\\\\?\\hid#vid_3938&pid_1174&mi_01&col0a#7&2&0&0001#{guid}", 0x3938, 0x1174, 1, 0x0A},
      {L"\\\\?\\hid#vid_0d8c&pid_01da&mi_03#7&3&0&0000#{guid}", 0x0D8C, 0x01DA, 3, 0},  // one collection
      {L"\\\\?\\hid#vid_046d&pid_c52b#7&4&0&0000#{guid}", 0x046D, 0xC52B, 0, 0},          // one interface
      {L"\\\\?\\hid#vid_&pid_zz&mi_&col#x", 0, 0, 0, 0},                                   // markers without digits
      {L"", 0, 0, 0, 0},
      {L"vid_123456", 0x3456, 0, 0, 0},  // longer numbers keep their low 16 bits
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(row.path)));
    EXPECT_EQ(GetVidFromPath(row.path), row.vid);
    EXPECT_EQ(GetPidFromPath(row.path), row.pid);
    EXPECT_EQ(GetMiFromPath(row.path), row.mi);
    EXPECT_EQ(GetColFromPath(row.path), row.col);
  }
}

TEST(HidInterfaceRecord, DecimalReadingForTheInstallerBuild) {
  EXPECT_EQ(ParsePathNumber(L"&COL10#", L"&col", PathNumberBase::Decimal), 10u);
  // The letter a is no decimal digit, so 0a gives 0 here, while the hexadecimal reading below
  // gives 10.
  EXPECT_EQ(ParsePathNumber(L"&col0a#", L"&col", PathNumberBase::Decimal), 0u);
  EXPECT_EQ(ParsePathNumber(L"&col0a#", L"&col", PathNumberBase::Hexadecimal), 10u);
}

// Builds a fresh record on each call, so a row can change its own without touching the next. A row
// must set a value other than the one given here, or its expected difference would not show.
HidInterfaceRecord KeyboardCommand() {
  HidInterfaceRecord r;
  r.vendorId = 0x3938;
  r.productId = 0x1174;
  r.interfaceNumber = 1;
  r.collectionNumber = 1;
  r.kind = 1;
  r.subkind = 0;
  r.usagePage = 0xFF00;
  r.usage = 1;
  return r;
}

TEST(HidInterfaceRecord, IsSameIgnoresPresencePairingAndPath) {
  struct Row {
    const char* name;
    // A plain function pointer is enough because the lambdas in the rows capture nothing; one with
    // a capture would not convert.
    void (*change)(HidInterfaceRecord&);
    bool same;
  };
  const Row rows[] = {
      {"subkind", [](HidInterfaceRecord& r) { r.subkind = 0xFF; }, false},
      {"vendor id", [](HidInterfaceRecord& r) { r.vendorId = 1; }, false},
      {"product id", [](HidInterfaceRecord& r) { r.productId = 1; }, false},
      {"interface", [](HidInterfaceRecord& r) { r.interfaceNumber = 0; }, false},
      {"collection", [](HidInterfaceRecord& r) { r.collectionNumber = 3; }, false},
      {"kind", [](HidInterfaceRecord& r) { r.kind = 6; }, false},
      {"usage page", [](HidInterfaceRecord& r) { r.usagePage = 0x0C; }, false},
      {"usage", [](HidInterfaceRecord& r) { r.usage = 2; }, false},
      {"present and path", [](HidInterfaceRecord& r) { r.present = 1; r.path = L"\\\\?\\hid#x"; }, true},
      {"pairing", [](HidInterfaceRecord& r) { r.pairFlag = 1; r.pairIndex = 5; }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HidInterfaceRecord other = KeyboardCommand();
    row.change(other);
    EXPECT_EQ(KeyboardCommand().IsSame(other), row.same);
  }
}

TEST(HidInterfaceRecord, CopiesEveryField) {
  HidInterfaceRecord source = KeyboardCommand();
  source.present = 1;
  source.pairFlag = 2;
  source.pairIndex = 3;
  source.path = L"p";
  HidInterfaceRecord copy(source);
  HidInterfaceRecord assigned;
  assigned = source;
  for (const HidInterfaceRecord* r : {&copy, &assigned}) {
    // IsSame leaves out presence, pairing and path, so those are compared one by one below.
    EXPECT_TRUE(r->IsSame(source));
    EXPECT_EQ(r->present, 1);
    EXPECT_EQ(r->pairFlag, 2);
    EXPECT_EQ(r->pairIndex, 3);
    EXPECT_EQ(r->path, L"p");
  }
}

}  // namespace
