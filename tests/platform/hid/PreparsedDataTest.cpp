/*
 * Checks how input reports are decoded with a layout built from a report descriptor. Layout()
 * parses the descriptor bytes and turns one top-level collection into a PreparsedData, which the
 * tests then query with hand-made reports. Byte 0 of a report is its id, 0 where the descriptor
 * declares none, and the data starts at byte 1. The button table goes through Usages(), the value
 * tests call the layout directly, and the last test reads raw bits without a layout.
 */
#include "platform/hid/PreparsedData.h"

#include "platform/hid/ReportDescriptorParser.h"
#include "tests/platform/hid/TestDescriptors.h"

#include <gtest/gtest.h>

namespace corvane::hid {
namespace {

// Returns null when the parse fails, so callers assert on the result before using it. A tlc past
// the last collection makes at() throw, which also fails the test.
std::shared_ptr<const PreparsedData> Layout(const std::vector<std::uint8_t>& descriptor, std::size_t tlc = 0) {
  Result<ReportDescriptor> parsed = ReportDescriptorParser::Parse(descriptor);
  if (!parsed.IsOk()) return nullptr;
  return PreparsedData::Create(parsed.Value().collections.at(tlc));
}

// Returns just the usages found, in the order GetUsages wrote them. On a status other than success
// the list is empty, so failing rows expect {}.
std::vector<USAGE> Usages(const PreparsedData& layout, USAGE page, const std::vector<std::uint8_t>& report,
                          NTSTATUS* status) {
  // One entry above the maximum, so a page without buttons, whose maximum is 0, still gets a list
  // with room for one.
  std::vector<USAGE> list(layout.MaxUsageListLength(ReportType::Input, page) + 1, 0);
  // Goes in as the capacity of the list and comes out as the number of usages written.
  ULONG count = static_cast<ULONG>(list.size());
  *status = layout.GetUsages(ReportType::Input, page, 0, list, &count, report);
  list.resize(*status == HIDP_STATUS_SUCCESS ? count : 0);
  return list;
}

struct UsagesRow {
  const char* name;
  const std::vector<std::uint8_t>* descriptor;
  std::size_t tlc;
  USAGE page;
  std::vector<std::uint8_t> report;
  NTSTATUS status;
  std::vector<USAGE> usages;
};

TEST(PreparsedData, GetUsagesDecodesVariablesAndArrays) {
  using namespace test;
  // Mouse byte 1 is 0x05, bits 0 and 2, so buttons 1 and 3. On the keyboard, modifier bit 1 gives
  // 0xE0 + 1 = 0xE1, while each key byte is itself a usage: 0 is an empty slot and 0x66 lies above
  // the maximum 0x65. The row with another report's id has the right length of 9, so the length
  // check cannot be what refuses it.
  const UsagesRow rows[] = {
      {"report one byte short", &kBootMouse, 0, 0x09, {0x00, 0x05, 0x00}, HIDP_STATUS_INVALID_REPORT_LENGTH, {}},
      {"page with no buttons", &kBootMouse, 0, 0x07, {0x00, 0x05, 0x00, 0x00}, HIDP_STATUS_USAGE_NOT_FOUND, {}},
      {"report id of another report", &kKeyboardWithConsumer, 0, 0x07, {0x02, 0, 0, 0, 0, 0, 0, 0, 0},
       HIDP_STATUS_INCOMPATIBLE_REPORT_ID, {}},
      {"mouse buttons 1 and 3", &kBootMouse, 0, 0x09, {0x00, 0x05, 0x10, 0xF0}, HIDP_STATUS_SUCCESS, {1, 3}},
      {"padding bits are no buttons", &kBootMouse, 0, 0x09, {0x00, 0xF8, 0x00, 0x00}, HIDP_STATUS_SUCCESS, {}},
      // id 1, modifiers: left shift, reserved, keys a and b, rest empty
      {"shift a b", &kKeyboardWithConsumer, 0, 0x07, {0x01, 0x02, 0x00, 0x04, 0x05, 0x00, 0x00, 0x00, 0x00},
       HIDP_STATUS_SUCCESS, {0xE1, 0x04, 0x05}},
      {"key code past logical maximum is ignored", &kKeyboardWithConsumer, 0, 0x07,
       {0x01, 0x00, 0x00, 0x66, 0xFF, 0x00, 0x00, 0x00, 0x00}, HIDP_STATUS_SUCCESS, {}},
      // id 2, usage 0x00E9 (volume up) little-endian
      {"consumer volume up", &kKeyboardWithConsumer, 1, 0x0C, {0x02, 0xE9, 0x00}, HIDP_STATUS_SUCCESS, {0xE9}},
      {"consumer nothing pressed", &kKeyboardWithConsumer, 1, 0x0C, {0x02, 0x00, 0x00}, HIDP_STATUS_SUCCESS, {}},
  };
  for (const UsagesRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto layout = Layout(*row.descriptor, row.tlc);
    ASSERT_TRUE(layout);
    NTSTATUS status = 0;
    std::vector<USAGE> usages = Usages(*layout, row.page, row.report, &status);
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(usages, row.usages);
  }
}

TEST(PreparsedData, GetUsagesReportsTheNeededLengthWhenTheListIsTooShort) {
  auto layout = Layout(test::kKeyboardWithConsumer);
  ASSERT_TRUE(layout);
  // id 1, modifiers ctrl+shift, keys a b c
  const std::vector<std::uint8_t> report = {0x01, 0x03, 0x00, 0x04, 0x05, 0x06, 0x00, 0x00, 0x00};
  // Modifiers 0x03 give 0xE0 and 0xE1 and the keys add three, five in all, against room for two.
  // The call fills what fits, in report order, and sets count to the length a retry needs.
  std::vector<USAGE> list(2, 0);
  ULONG count = 2;
  EXPECT_EQ(layout->GetUsages(ReportType::Input, 0x07, 0, list, &count, report), HIDP_STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(list, (std::vector<USAGE>{0xE0, 0xE1}));
}

struct ValueRow {
  const char* name;
  const std::vector<std::uint8_t>* descriptor;
  USAGE page;
  USAGE usage;
  std::vector<std::uint8_t> report;
  NTSTATUS status;
  ULONG raw;
  NTSTATUS scaledStatus;
  LONG scaled;
};

TEST(PreparsedData, GetUsageValueAndScaledValue) {
  using namespace test;
  std::vector<std::uint8_t> vendor(64, 0);
  vendor[0] = 0x04;
  vendor[1] = 0xAB;
  std::vector<std::uint8_t> otherId = vendor;
  otherId[0] = 0x05;
  // Y has 8 bits and a logical range of -127 to 127: 0xF0 is 240 raw and scales to 240 - 256 =
  // -16. 0x80 is -128, below the minimum, so the raw read succeeds and the scaled one does not.
  // The vendor usage covers 63 bytes, of which a single-value read gives the first, 0xAB. These
  // descriptors declare no physical range, so scaling leaves the logical value as it is.
  const ValueRow rows[] = {
      {"usage not in the collection", &kBootMouse, 0x01, 0x38, {0x00, 0x00, 0x10, 0xF0}, HIDP_STATUS_USAGE_NOT_FOUND, 0,
       HIDP_STATUS_USAGE_NOT_FOUND, 0},
      {"buttons are not values", &kBootMouse, 0x09, 0x01, {0x00, 0x01, 0x00, 0x00}, HIDP_STATUS_USAGE_NOT_FOUND, 0,
       HIDP_STATUS_USAGE_NOT_FOUND, 0},
      {"wrong report id", &kVendorCommand, 0xFF00, 0x02, otherId, HIDP_STATUS_INCOMPATIBLE_REPORT_ID, 0,
       HIDP_STATUS_INCOMPATIBLE_REPORT_ID, 0},
      {"mouse X +16", &kBootMouse, 0x01, 0x30, {0x00, 0x00, 0x10, 0xF0}, HIDP_STATUS_SUCCESS, 0x10, HIDP_STATUS_SUCCESS,
       16},
      {"mouse Y -16 raw stays unsigned", &kBootMouse, 0x01, 0x31, {0x00, 0x00, 0x10, 0xF0}, HIDP_STATUS_SUCCESS, 0xF0,
       HIDP_STATUS_SUCCESS, -16},
      {"mouse Y -128 is out of range", &kBootMouse, 0x01, 0x31, {0x00, 0x00, 0x00, 0x80}, HIDP_STATUS_SUCCESS, 0x80,
       HIDP_STATUS_VALUE_OUT_OF_RANGE, 0},
      {"vendor byte array gives its first byte", &kVendorCommand, 0xFF00, 0x02, vendor, HIDP_STATUS_SUCCESS, 0xAB,
       HIDP_STATUS_SUCCESS, 0xAB},
  };
  for (const ValueRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto layout = Layout(*row.descriptor);
    ASSERT_TRUE(layout);
    // Starts at a value no row expects, so a call that reports success without writing is caught.
    ULONG raw = 0xDEAD;
    EXPECT_EQ(layout->GetUsageValue(ReportType::Input, row.page, 0, row.usage, &raw, row.report), row.status);
    if (row.status == HIDP_STATUS_SUCCESS) {
      EXPECT_EQ(raw, row.raw);
    }
    LONG scaled = 0x7777;
    EXPECT_EQ(layout->GetScaledUsageValue(ReportType::Input, row.page, 0, row.usage, &scaled, row.report),
              row.scaledStatus);
    if (row.scaledStatus == HIDP_STATUS_SUCCESS) {
      EXPECT_EQ(scaled, row.scaled);
    }
  }
}

TEST(PreparsedData, ScaledValueUsesThePhysicalRange) {
  // Logical 0 to 255 maps onto physical 0 to 1000, so a scaled result cannot be mistaken for the
  // raw byte.
  const std::vector<std::uint8_t> descriptor = {
      0x05, 0x01,        // Usage Page (Generic Desktop)
      0x09, 0x04,        // Usage (Joystick)
      0xA1, 0x01,        // Collection (Application)
      0x09, 0x30,        //   Usage (X)
      0x15, 0x00,        //   Logical Minimum (0)
      0x26, 0xFF, 0x00,  //   Logical Maximum (255)
      0x35, 0x00,        //   Physical Minimum (0)
      0x46, 0xE8, 0x03,  //   Physical Maximum (1000)
      0x75, 0x08,        //   Report Size (8)
      0x95, 0x01,        //   Report Count (1)
      0x81, 0x02,        //   Input (Data, Variable, Absolute)
      0xC0,              // End Collection
  };
  auto layout = Layout(descriptor);
  ASSERT_TRUE(layout);
  LONG scaled = 0;
  const std::vector<std::uint8_t> full = {0x00, 0xFF};
  const std::vector<std::uint8_t> half = {0x00, 0x80};
  EXPECT_EQ(layout->GetScaledUsageValue(ReportType::Input, 0x01, 0, 0x30, &scaled, full), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(scaled, 1000);
  EXPECT_EQ(layout->GetScaledUsageValue(ReportType::Input, 0x01, 0, 0x30, &scaled, half), HIDP_STATUS_SUCCESS);
  EXPECT_EQ(scaled, 501);  // 128 * 1000 / 255, rounded down
}

TEST(PreparsedData, ReadReportBitsCrossesBytesAndStopsAtTheEnd) {
  const std::vector<std::uint8_t> report = {0x00, 0xF0, 0x0F, 0x01};
  // Offsets count from the first data byte, after the id: bits 4 to 11 are the high half of 0xF0
  // and the low half of 0x0F, together 0xFF.
  EXPECT_EQ(ReadReportBits(report, 4, 8), 0xFFu);
  EXPECT_EQ(ReadReportBits(report, 16, 8), 0x01u);
  EXPECT_EQ(ReadReportBits(report, 16, 32), 0x01u);  // bits past the end read as 0
  EXPECT_EQ(ReadReportBits(report, 100, 8), 0u);
}

}  // namespace
}  // namespace corvane::hid
