/*
 * Checks the parser from raw descriptor bytes up to the capability numbers that PreparsedData
 * builds on its result. The first tests parse whole descriptors and compare caps, link nodes and
 * bit offsets. The later ones give Parse() malformed bytes and match the error code and message,
 * then bytes generated to sit at a named limit and just past it. Small builder functions compose
 * those generated descriptors out of item bytes.
 */
#include "platform/hid/ReportDescriptorParser.h"

#include "platform/hid/PreparsedData.h"
#include "tests/platform/hid/TestDescriptors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace corvane::hid {
namespace {

using test::kBootMouse;
using test::kKeyboardWithConsumer;
using test::kVendorCommand;

// A failed parse or a tlc past the last collection gives null. The parser's context is printed
// first, and the caller's ASSERT then ends the test before the pointer is used.
std::shared_ptr<const PreparsedData> Layout(const std::vector<std::uint8_t>& descriptor, std::size_t tlc = 0) {
  Result<ReportDescriptor> parsed = ReportDescriptorParser::Parse(descriptor);
  EXPECT_TRUE(parsed.IsOk()) << (parsed.IsOk() ? "" : parsed.GetError().context);
  if (!parsed.IsOk() || tlc >= parsed.Value().collections.size()) return nullptr;
  return PreparsedData::Create(parsed.Value().collections[tlc]);
}

TEST(ReportDescriptorParser, BootMouseCapsValueByValue) {
  auto layout = Layout(kBootMouse);
  ASSERT_TRUE(layout);
  const HIDP_CAPS& caps = layout->Caps();
  EXPECT_EQ(caps.UsagePage, 0x01);
  EXPECT_EQ(caps.Usage, 0x02);
  EXPECT_EQ(caps.InputReportByteLength, 4);  // id byte + buttons/padding + X + Y
  EXPECT_EQ(caps.OutputReportByteLength, 0);
  EXPECT_EQ(caps.FeatureReportByteLength, 0);
  EXPECT_EQ(caps.NumberLinkCollectionNodes, 2);
  EXPECT_EQ(caps.NumberInputButtonCaps, 1);
  EXPECT_EQ(caps.NumberInputValueCaps, 2);
  // Three buttons plus X and Y. Each usage has its own index, buttons first here, so the axes
  // below start at 3.
  EXPECT_EQ(caps.NumberInputDataIndices, 5);
  EXPECT_EQ(caps.NumberOutputButtonCaps + caps.NumberOutputValueCaps + caps.NumberFeatureButtonCaps +
                caps.NumberFeatureValueCaps,
            0);

  auto buttons = layout->ButtonCaps(ReportType::Input);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].UsagePage, 0x09);
  EXPECT_EQ(buttons[0].ReportID, 0);
  EXPECT_EQ(buttons[0].IsRange, 1);
  EXPECT_EQ(buttons[0].Range.UsageMin, 1);
  EXPECT_EQ(buttons[0].Range.UsageMax, 3);
  EXPECT_EQ(buttons[0].Range.DataIndexMin, 0);
  EXPECT_EQ(buttons[0].Range.DataIndexMax, 2);
  EXPECT_EQ(buttons[0].ReportCount, 3);
  // Node 0 is the application collection and node 1 the physical one inside it, whose usage is
  // Pointer (0x01).
  EXPECT_EQ(buttons[0].LinkCollection, 1);
  EXPECT_EQ(buttons[0].LinkUsagePage, 0x01);
  EXPECT_EQ(buttons[0].LinkUsage, 0x01);
  EXPECT_EQ(buttons[0].IsAbsolute, 1);
  // The data byte of the Input item: 0x02 is the variable bit, and the relative bit 0x04 is clear,
  // hence IsAbsolute above.
  EXPECT_EQ(buttons[0].BitField, 0x02);

  auto values = layout->ValueCaps(ReportType::Input);
  ASSERT_EQ(values.size(), 2u);
  // X and Y come from a single Input item with Report Count 2 and two usages, which splits into
  // two caps of one value each.
  const USAGE expectedUsage[] = {0x30, 0x31};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(values[i].UsagePage, 0x01);
    EXPECT_EQ(values[i].IsRange, 0);
    EXPECT_EQ(values[i].NotRange.Usage, expectedUsage[i]);
    EXPECT_EQ(values[i].NotRange.DataIndex, 3 + i);
    EXPECT_EQ(values[i].BitSize, 8);
    EXPECT_EQ(values[i].ReportCount, 1);
    EXPECT_EQ(values[i].LogicalMin, -127);
    EXPECT_EQ(values[i].LogicalMax, 127);
    EXPECT_EQ(values[i].IsAbsolute, 0);
    EXPECT_EQ(values[i].LinkCollection, 1);
  }
  const TopLevelCollection& tlc = layout->Collection();
  // X and Y share one field, so the two fields are buttons and axes. Offsets leave out the id
  // byte: 3 button bits and 5 padding bits put the axes at bit 8.
  ASSERT_EQ(tlc.fields.size(), 2u);  // padding takes bits but is no field
  EXPECT_EQ(tlc.fields[0].bitOffset, 0u);
  EXPECT_EQ(tlc.fields[1].bitOffset, 8u);
  EXPECT_FALSE(tlc.usesReportIds);
}

TEST(ReportDescriptorParser, KeyboardAndConsumerAreTwoTopLevelCollections) {
  Result<ReportDescriptor> parsed = ReportDescriptorParser::Parse(kKeyboardWithConsumer);
  ASSERT_TRUE(parsed.IsOk()) << parsed.GetError().context;
  ASSERT_EQ(parsed.Value().collections.size(), 2u);

  auto keyboard = PreparsedData::Create(parsed.Value().collections[0]);
  const HIDP_CAPS& kc = keyboard->Caps();
  EXPECT_EQ(kc.UsagePage, 0x01);
  EXPECT_EQ(kc.Usage, 0x06);
  EXPECT_EQ(kc.InputReportByteLength, 9);   // id, modifiers, reserved, six keys
  EXPECT_EQ(kc.OutputReportByteLength, 2);  // id, LEDs + padding
  EXPECT_EQ(kc.FeatureReportByteLength, 0);
  EXPECT_EQ(kc.NumberLinkCollectionNodes, 1);
  EXPECT_EQ(kc.NumberInputButtonCaps, 2);
  EXPECT_EQ(kc.NumberInputValueCaps, 0);
  // Eight modifiers plus usages 0x00 to 0x65 of the key array, which are 102. An array is indexed
  // by the usages it can name, not by its six slots.
  EXPECT_EQ(kc.NumberInputDataIndices, 8 + 102);
  EXPECT_EQ(kc.NumberOutputButtonCaps, 1);
  EXPECT_EQ(kc.NumberOutputDataIndices, 5);
  auto in = keyboard->ButtonCaps(ReportType::Input);
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0].UsagePage, 0x07);
  EXPECT_EQ(in[0].ReportID, 1);
  EXPECT_EQ(in[0].Range.UsageMin, 0xE0);
  EXPECT_EQ(in[0].Range.UsageMax, 0xE7);
  EXPECT_EQ(in[0].ReportCount, 8);
  EXPECT_EQ(in[1].UsagePage, 0x07);
  EXPECT_EQ(in[1].ReportID, 1);
  EXPECT_EQ(in[1].IsRange, 1);
  EXPECT_EQ(in[1].Range.UsageMin, 0x00);
  EXPECT_EQ(in[1].Range.UsageMax, 0x65);
  EXPECT_EQ(in[1].ReportCount, 6);
  EXPECT_EQ(in[1].BitField, 0x00);  // array
  auto out = keyboard->ButtonCaps(ReportType::Output);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].UsagePage, 0x08);
  EXPECT_EQ(out[0].Range.UsageMin, 1);
  EXPECT_EQ(out[0].Range.UsageMax, 5);
  // The most usages one report can hold: 8 modifier bits and 6 array slots. The consumer page
  // belongs to the other collection, so it counts 0 here.
  EXPECT_EQ(keyboard->MaxUsageListLength(ReportType::Input, 0x07), 14u);
  EXPECT_EQ(keyboard->MaxUsageListLength(ReportType::Input, 0x0C), 0u);

  auto consumer = PreparsedData::Create(parsed.Value().collections[1]);
  const HIDP_CAPS& cc = consumer->Caps();
  EXPECT_EQ(cc.UsagePage, 0x0C);
  EXPECT_EQ(cc.Usage, 0x01);
  EXPECT_EQ(cc.InputReportByteLength, 3);
  EXPECT_EQ(cc.OutputReportByteLength, 0);
  EXPECT_EQ(cc.NumberInputButtonCaps, 1);
  EXPECT_EQ(cc.NumberInputValueCaps, 0);
  auto consumerCaps = consumer->ButtonCaps(ReportType::Input);
  EXPECT_EQ(consumerCaps[0].ReportID, 2);
  EXPECT_EQ(consumerCaps[0].Range.UsageMin, 0);
  EXPECT_EQ(consumerCaps[0].Range.UsageMax, 0x3FF);
  // The single slot names one usage at a time, although its range covers 1024.
  EXPECT_EQ(consumer->MaxUsageListLength(ReportType::Input, 0x0C), 1u);
  EXPECT_TRUE(consumer->Collection().usesReportIds);
}

TEST(ReportDescriptorParser, VendorCommandCollectionHas64ByteReports) {
  auto layout = Layout(kVendorCommand);
  ASSERT_TRUE(layout);
  const HIDP_CAPS& caps = layout->Caps();
  EXPECT_EQ(caps.UsagePage, 0xFF00);
  EXPECT_EQ(caps.Usage, 0x01);
  EXPECT_EQ(caps.InputReportByteLength, 64);
  EXPECT_EQ(caps.OutputReportByteLength, 64);
  EXPECT_EQ(caps.FeatureReportByteLength, 0);
  EXPECT_EQ(caps.NumberInputButtonCaps, 0);
  EXPECT_EQ(caps.NumberInputValueCaps, 1);
  EXPECT_EQ(caps.NumberOutputValueCaps, 1);
  auto in = layout->ValueCaps(ReportType::Input);
  EXPECT_EQ(in[0].UsagePage, 0xFF00);
  EXPECT_EQ(in[0].ReportID, 4);
  EXPECT_EQ(in[0].NotRange.Usage, 2);
  EXPECT_EQ(in[0].BitSize, 8);
  // One usage stands for all 63 bytes, so there is a single value cap with a count instead of 63
  // caps; the id byte makes up the 64 above.
  EXPECT_EQ(in[0].ReportCount, 63);
  EXPECT_EQ(in[0].LogicalMin, 0);
  EXPECT_EQ(in[0].LogicalMax, 255);
  auto out = layout->ValueCaps(ReportType::Output);
  EXPECT_EQ(out[0].NotRange.Usage, 3);
  EXPECT_EQ(out[0].ReportID, 4);
  EXPECT_EQ(out[0].ReportCount, 63);
}

TEST(ReportDescriptorParser, LogicalMaximumWrittenAsFfIsUnsignedWhenMinimumIsNotNegative) {
  // Read as a signed byte, 0xFF would be -1, below the minimum of 0. The mouse minimum 0x81 still
  // has to read as -127, so one-byte data cannot simply be taken as unsigned everywhere.
  const std::vector<std::uint8_t> descriptor = {
      0x06, 0x00, 0xFF,  // Usage Page (Vendor)
      0x09, 0x01,        // Usage (1)
      0xA1, 0x01,        // Collection (Application)
      0x09, 0x02,        //   Usage (2)
      0x15, 0x00,        //   Logical Minimum (0)
      0x25, 0xFF,        //   Logical Maximum (0xFF: 255, not -1)
      0x75, 0x08,        //   Report Size (8)
      0x95, 0x01,        //   Report Count (1)
      0x81, 0x02,        //   Input (Data, Variable, Absolute)
      0xC0,              // End Collection
  };
  auto layout = Layout(descriptor);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->ValueCaps(ReportType::Input)[0].LogicalMax, 255);
}

struct BadDescriptorRow {
  const char* name;
  std::vector<std::uint8_t> bytes;
  ErrorCode code;
  const char* message;  // part of the error context
};

TEST(ReportDescriptorParser, RefusesMalformedDescriptorsWithReasonAndOffset) {
  // Offsets point at the first byte of the refused item. In the cut-short row, 0x05 0x01 fill
  // bytes 0 and 1, and 0x26 at 2 promises two data bytes but has one. A lone usage minimum is
  // reported at 8, the Input item that would use it, since a maximum could still have come before
  // that. Only the 33-bit field counts as a limit; the other rows are bad data.
  const BadDescriptorRow rows[] = {
      {"empty", {}, ErrorCode::BadData, "empty"},
      {"item data cut short", {0x05, 0x01, 0x26, 0xFF}, ErrorCode::BadData, "item data cut short at offset 2"},
      {"long item cut short", {0xFE, 0x05, 0x00, 0x01}, ErrorCode::BadData, "long item cut short at offset 0"},
      {"end without collection", {0xC0}, ErrorCode::BadData, "end collection without collection at offset 0"},
      {"collection not closed", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01}, ErrorCode::BadData, "collection not closed"},
      {"no collection at all", {0x05, 0x01}, ErrorCode::BadData, "no top-level collection"},
      {"input outside a collection", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, ErrorCode::BadData,
       "main item outside any collection at offset 4"},
      {"report id 0", {0x05, 0x01, 0xA1, 0x01, 0x85, 0x00, 0xC0}, ErrorCode::BadData, "report id not in 1-255 at offset 4"},
      {"pop without push", {0xB4}, ErrorCode::BadData, "pop without push at offset 0"},
      {"usage minimum without maximum",
       {0xA1, 0x01, 0x19, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02, 0xC0}, ErrorCode::BadData,
       "usage minimum and maximum not paired at offset 8"},
      {"backwards usage range",
       {0xA1, 0x01, 0x19, 0x05, 0x29, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02, 0xC0}, ErrorCode::BadData,
       "usage range runs backwards"},
      {"data field wider than 32 bits",
       {0xA1, 0x01, 0x09, 0x01, 0x75, 0x21, 0x95, 0x01, 0x81, 0x02, 0xC0}, ErrorCode::LimitExceeded,
       "report size above 32 bits at offset 8"},
      {"reserved item type", {0x0C}, ErrorCode::BadData, "reserved item type at offset 0"},
      {"unknown main item", {0xA1, 0x01, 0xD0, 0xC0}, ErrorCode::BadData, "unknown main item at offset 2"},
  };
  for (const BadDescriptorRow& row : rows) {
    SCOPED_TRACE(row.name);
    Result<ReportDescriptor> parsed = ReportDescriptorParser::Parse(row.bytes);
    ASSERT_FALSE(parsed.IsOk());
    EXPECT_EQ(parsed.Code(), row.code);
    // A substring match, so the context may carry more text than the row states.
    EXPECT_NE(parsed.GetError().context.find(row.message), std::string::npos) << parsed.GetError().context;
  }
}

// A vendor application collection around body.
// Appends with push_back: GCC 12 warns wrongly about range inserts into small vectors.
void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& more) {
  out.reserve(out.size() + more.size());
  for (std::uint8_t b : more) out.push_back(b);
}

// Puts body in one application collection with usage page 0xFF00 and usage 1. The frame adds 8
// bytes and four items, which the item count row below has to allow for.
std::vector<std::uint8_t> Wrap(const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> out = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
  Append(out, body);
  out.push_back(0xC0);
  return out;
}

std::vector<std::uint8_t> Repeat(const std::vector<std::uint8_t>& unit, std::size_t n) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < n; ++i) Append(out, unit);
  return out;
}

// Opens all collections before closing one: depth 2 gives A1 00 A1 00 C0 C0. Wrap() is not used,
// as it would add a level.
std::vector<std::uint8_t> Nested(std::size_t depth) {
  std::vector<std::uint8_t> out = Repeat({0xA1, 0x00}, depth);
  Append(out, Repeat({0xC0}, depth));
  return out;
}

// The count is stored low byte first, so 300 becomes 0x2C 0x01, and two bytes hold counts up to
// 65535.
std::vector<std::uint8_t> ReportOfBytes(std::uint32_t bytes) {
  // Report Size 8, Report Count n (2-byte count), one input.
  return Wrap({0x09, 0x02, 0x75, 0x08, 0x96, static_cast<std::uint8_t>(bytes), static_cast<std::uint8_t>(bytes >> 8), 0x81,
               0x02});
}

// Two descriptors of one shape. The first must parse, which shows that the shape itself is valid,
// so the second can be refused for its size.
struct LimitRow {
  const char* name;
  std::vector<std::uint8_t> atLimit;
  std::vector<std::uint8_t> pastLimit;
};

// Fills a descriptor to exactly `size` bytes with long items, which add bytes but no layout.
std::vector<std::uint8_t> PaddedTo(std::size_t size) {
  std::vector<std::uint8_t> out = Wrap({});
  while (out.size() < size) {
    // The three bytes are the long item's header: 0xFE, data length and tag. The length is a
    // single byte, so one item carries at most 255 data bytes; a gap of 100 takes 97 and is then
    // closed exactly.
    const std::size_t data = std::min<std::size_t>(size - out.size() - 3, 255);
    Append(out, {0xFE, static_cast<std::uint8_t>(data), 0x00});
    Append(out, std::vector<std::uint8_t>(data, 0x00));
  }
  return out;
}

TEST(ReportDescriptorParser, NamedLimitsHoldAtTheLimitAndRefuseOnePast) {
  using P = ReportDescriptorParser;
  // Each pop follows its push, so the stack stays one deep while the item count grows by two per
  // pair.
  auto pushPop = [](std::size_t pairs) { return Wrap(Repeat({0xA4, 0xB4}, pairs)); };
  // All pushes come before the first pop, so the stack reaches depth n.
  auto pushes = [](std::size_t n) {
    std::vector<std::uint8_t> body = Repeat({0xA4}, n);
    Append(body, Repeat({0xB4}, n));
    return Wrap(body);
  };
  // Lists n usages for an Input of one bit: the limit counts the usages listed, not those the
  // field needs.
  auto usages = [](std::size_t n) {
    std::vector<std::uint8_t> body = Repeat({0x09, 0x01}, n);
    Append(body, {0x75, 0x01, 0x95, 0x01, 0x81, 0x02});
    return Wrap(body);
  };
  auto collections = [](std::size_t n) { return Repeat({0xA1, 0x01, 0xC0}, n); };
  // Size and count are global items and stay in force, so they are written once. A usage is local
  // to the next main item and has to be repeated for each.
  auto fields = [](std::size_t n) {
    std::vector<std::uint8_t> body = {0x75, 0x01, 0x95, 0x01};  // Report Size 1, Report Count 1
    Append(body, Repeat({0x09, 0x01, 0x81, 0x02}, n));  // Usage 1, Input (Variable)
    return Wrap(body);
  };
  // Wrap() itself is four items, so (limit - 4) / 2 push/pop pairs make exactly the limit.
  const LimitRow rows[] = {
      {"descriptor bytes", PaddedTo(P::kMaxDescriptorBytes), PaddedTo(P::kMaxDescriptorBytes + 1)},
      {"item count", pushPop((P::kMaxItems - 4) / 2), pushPop((P::kMaxItems - 4) / 2 + 1)},
      {"collection depth", Nested(P::kMaxCollectionDepth), Nested(P::kMaxCollectionDepth + 1)},
      {"global stack depth", pushes(P::kMaxGlobalStackDepth), pushes(P::kMaxGlobalStackDepth + 1)},
      {"usages per item", usages(P::kMaxUsagesPerField), usages(P::kMaxUsagesPerField + 1)},
      {"top-level collections", collections(P::kMaxTopLevelCollections), collections(P::kMaxTopLevelCollections + 1)},
      {"report length", ReportOfBytes(P::kMaxReportDataBytes), ReportOfBytes(P::kMaxReportDataBytes + 1)},
      {"main items", fields(P::kMaxFields), fields(P::kMaxFields + 1)},
  };
  for (const LimitRow& row : rows) {
    SCOPED_TRACE(row.name);
    Result<ReportDescriptor> ok = ReportDescriptorParser::Parse(row.atLimit);
    // EXPECT and not ASSERT, so a failure at the limit still lets the descriptor past it be
    // checked.
    EXPECT_TRUE(ok.IsOk()) << (ok.IsOk() ? "" : ok.GetError().context);
    Result<ReportDescriptor> refused = ReportDescriptorParser::Parse(row.pastLimit);
    ASSERT_FALSE(refused.IsOk());
    // BadData here would mean the descriptor was refused as malformed and the limit itself was not
    // tested.
    EXPECT_EQ(refused.Code(), ErrorCode::LimitExceeded) << refused.GetError().context;
  }
}

TEST(ReportDescriptorParser, LinkCollectionLimitPerTopLevelCollection) {
  using P = ReportDescriptorParser;
  // The top-level collection plus n - 1 sibling collections inside it.
  auto links = [](std::size_t n) { return Wrap(Repeat({0xA1, 0x00, 0xC0}, n - 1)); };
  EXPECT_TRUE(ReportDescriptorParser::Parse(links(P::kMaxLinkCollections)).IsOk());
  EXPECT_EQ(ReportDescriptorParser::Parse(links(P::kMaxLinkCollections + 1)).Code(), ErrorCode::LimitExceeded);
}

}  // namespace
}  // namespace corvane::hid
