/*
 * Checks how a hardware id string becomes a device identity and how identities are compared.
 * Parsing is tested with complete, truncated and malformed ids, and the hex reader beneath it is
 * also tested alone. Range matching takes a probe and a pattern: bus, vendor and product must be
 * equal, and the probe's release must lie within the pattern's range. A last test pins the names
 * in the version resource.
 */
#include "driver/MouseFilterIdentity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

DEVICE_IDENTITY Parse(const std::wstring& id) {
  DEVICE_IDENTITY identity{};
  ParseHardwareIdentity(id.c_str(), id.size(), &identity);
  return identity;
}

struct ParseRow {
  const char* name;
  std::wstring id;
  DEVICE_IDENTITY expected;
};

// Damaged ids still give an identity. A character that is not a hex digit counts as zero in its
// place, so 1G2H reads as 0x1020, and missing digits do the same, so a vendor id cut to 1C reads
// as 0x1C00.
TEST(ParseHardwareIdentity, TableOfHardwareIds) {
  const ParseRow rows[] = {
      {"acpi mouse is other bus", L"ACPI\\PNP0F13", {-1, 0, 0, 0, 0}},
      {"too short for a bus", L"HI", {-1, 0, 0, 0, 0}},
      {"hid collection", L"HID\\VID_1CBE&PID_0114&REV_0100&Col03", {2, 0x1CBE, 0x0114, 0x0100, 0}},
      {"lower case parses alike", L"hid\\vid_1cbe&pid_0114&rev_0100", {2, 0x1CBE, 0x0114, 0x0100, 0}},
      {"usb device", L"USB\\VID_046D&PID_C077&REV_7200", {1, 0x046D, 0xC077, 0x7200, 0}},
      {"mixed case bus", L"uSb\\VID_0001&PID_0002&REV_0003", {1, 1, 2, 3, 0}},
      {"non-digits count zero", L"HID\\VID_1G2H&PID_0114&REV_0100", {2, 0x1020, 0x0114, 0x0100, 0}},
      {"cut before the release", L"HID\\VID_1CBE&PID_0114", {2, 0x1CBE, 0x0114, 0, 0}},
      {"cut inside the vendor id", L"HID\\VID_1C", {2, 0x1C00, 0, 0, 0}},
  };
  for (const ParseRow& row : rows) {
    SCOPED_TRACE(row.name);
    const DEVICE_IDENTITY got = Parse(row.id);
    EXPECT_EQ(got.Bus, row.expected.Bus);
    EXPECT_EQ(got.VendorId, row.expected.VendorId);
    EXPECT_EQ(got.ProductId, row.expected.ProductId);
    EXPECT_EQ(got.ReleaseNumber, row.expected.ReleaseNumber);
    // A hardware id names a single release, so the range is zero in every row.
    EXPECT_EQ(got.ReleaseRange, 0);
  }
}

// The first digit read weighs 0x1000 and the next 0x100, however many follow. From offset 2 the
// text is 09, giving 0 * 0x1000 + 9 * 0x100 = 0x0900. An offset past the end gives 0.
TEST(ParseHexWord, WeighsFourDigitsAndStopsAtTheEnd) {
  const std::wstring text = L"aF09";
  EXPECT_EQ(ParseHexWord(text.c_str(), text.size(), 0), 0xAF09u);
  EXPECT_EQ(ParseHexWord(text.c_str(), text.size(), 2), 0x0900u);  // two digits, then past the end
  EXPECT_EQ(ParseHexWord(text.c_str(), text.size(), 10), 0u);
}

struct RangeRow {
  const char* name;
  DEVICE_IDENTITY probe;
  DEVICE_IDENTITY pattern;
  bool match;
};

// Both ends belong to the range: 0x0100 + 0x00FF = 0x01FF matches and 0x0200 does not. The sum
// must not wrap at 16 bits: 0xFFF0 + 0x20 is 0x10010, and cut to 0x0010 it would wrongly exclude
// 0xFFFF.
TEST(IdentityInRange, TableOfRanges) {
  const RangeRow rows[] = {
      {"below range", {2, 1, 2, 0x00FF, 0}, {2, 1, 2, 0x0100, 0x00FF}, false},
      {"range start", {2, 1, 2, 0x0100, 0}, {2, 1, 2, 0x0100, 0x00FF}, true},
      {"range end", {2, 1, 2, 0x01FF, 0}, {2, 1, 2, 0x0100, 0x00FF}, true},
      {"past range end", {2, 1, 2, 0x0200, 0}, {2, 1, 2, 0x0100, 0x00FF}, false},
      {"zero range matches one release", {2, 1, 2, 0x0100, 0}, {2, 1, 2, 0x0100, 0}, true},
      {"zero range other release", {2, 1, 2, 0x0101, 0}, {2, 1, 2, 0x0100, 0}, false},
      {"range past 0xFFFF", {2, 1, 2, 0xFFFF, 0}, {2, 1, 2, 0xFFF0, 0x20}, true},
      // The probe's own range 0x00F0-0x0110 overlaps the pattern, but only its release counts.
      {"probe range unused", {2, 1, 2, 0x00F0, 0x0020}, {2, 1, 2, 0x0100, 0x00FF}, false},
      {"other bus", {1, 1, 2, 0x0100, 0}, {2, 1, 2, 0x0100, 0}, false},
      {"other vendor", {2, 9, 2, 0x0100, 0}, {2, 1, 2, 0x0100, 0}, false},
      {"other product", {2, 1, 9, 0x0100, 0}, {2, 1, 2, 0x0100, 0}, false},
      {"every other-bus mouse", {-1, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}, true},
  };
  for (const RangeRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IdentityInRange(row.probe, row.pattern), row.match);
  }
}

}  // namespace

#include "driver/MouseFilterVersion.h"

namespace {

// Only the first version number is pinned, so the others can change without touching this test.
TEST(MouseFilterVersion, NamesTheDriverFile) {
  EXPECT_STREQ(moufiltr::kVersionResource.fileDescription, L"Vantor Mouse Driver");
  EXPECT_STREQ(moufiltr::kVersionResource.productName, L"Mou_Vantor3");
  EXPECT_STREQ(moufiltr::kVersionResource.originalFilename, L"Mou_Vantor3.sys");
  EXPECT_EQ(moufiltr::kVersionResource.version[0], 1);
}

}  // namespace
