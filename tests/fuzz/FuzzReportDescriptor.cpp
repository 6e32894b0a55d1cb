// Parses a report descriptor, checks the parsed layout against the parser's limits, then runs
// every consumer of the layout over a report built from the same bytes: caps, usage lists and
// values of every report id of every collection. Each report is decoded twice, with different
// bytes past its own id's length, and must decode the same: nothing reads past that report.

#include "tests/fuzz/FuzzReportDescriptor.h"

#include "platform/hid/PreparsedData.h"
#include "platform/hid/ReportDescriptorParser.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvane::fuzz {
namespace {

using namespace corvane::hid;
using Parser = ReportDescriptorParser;

constexpr std::size_t kTail = 16;

bool FieldInsideItsReport(const TopLevelCollection& tlc, const ReportField& field) {
  for (const ReportSize& r : tlc.reports) {
    if (r.type != field.type || r.reportId != field.reportId) continue;
    const std::uint64_t end = std::uint64_t{field.bitOffset} + std::uint64_t{field.bitSize} * field.count;
    return end <= r.bits;
  }
  return field.count == 0 || field.bitSize == 0;
}

bool LimitsHold(const ReportDescriptor& descriptor) {
  if (descriptor.collections.size() > Parser::kMaxTopLevelCollections) return false;
  std::size_t fields = 0;
  for (const TopLevelCollection& tlc : descriptor.collections) {
    if (tlc.links.empty() || tlc.links.size() > Parser::kMaxLinkCollections) return false;
    for (const LinkCollection& link : tlc.links) {
      if (link.parent >= tlc.links.size() || link.depth > Parser::kMaxCollectionDepth) return false;
    }
    fields += tlc.fields.size();
    for (const ReportField& field : tlc.fields) {
      if (field.usages.size() > Parser::kMaxUsagesPerField) return false;
      if (!field.isConstant && field.bitSize > Parser::kMaxDataFieldBits) return false;
      if (field.linkCollection >= tlc.links.size()) return false;
      if (!FieldInsideItsReport(tlc, field)) return false;
    }
    for (const ReportSize& r : tlc.reports) {
      if (r.bits > Parser::kMaxReportDataBytes * 8) return false;
      const std::uint16_t length = tlc.ReportByteLength(r.type, r.reportId);
      // The id byte comes before the report's bits.
      if (std::uint32_t{length} * 8 < r.bits + 8 || length > tlc.ReportByteLength(r.type)) return false;
    }
  }
  return fields <= Parser::kMaxFields;
}

// What a decode gave, to compare two decodes of one report.
struct Decoded {
  std::vector<std::int64_t> values;
  bool operator==(const Decoded&) const = default;
};

Decoded DecodeAll(const PreparsedData& layout, ReportType type, std::span<const std::uint8_t> report) {
  Decoded out;
  for (const HIDP_BUTTON_CAPS& caps : layout.ButtonCaps(type)) {
    std::vector<USAGE> usages(layout.MaxUsageListLength(type, caps.UsagePage));
    ULONG count = static_cast<ULONG>(usages.size());
    out.values.push_back(layout.GetUsages(type, caps.UsagePage, caps.LinkCollection, usages, &count, report));
    out.values.push_back(count);
    for (ULONG i = 0; i < count && i < usages.size(); ++i) out.values.push_back(usages[i]);
  }
  for (const HIDP_VALUE_CAPS& caps : layout.ValueCaps(type)) {
    const USAGE usage = caps.IsRange ? caps.Range.UsageMax : caps.NotRange.Usage;
    ULONG raw = 0;
    LONG scaled = 0;
    out.values.push_back(layout.GetUsageValue(type, caps.UsagePage, 0, usage, &raw, report));
    out.values.push_back(raw);
    out.values.push_back(layout.GetScaledUsageValue(type, caps.UsagePage, 0, usage, &scaled, report));
    out.values.push_back(scaled);
  }
  return out;
}

}  // namespace

bool FuzzReportDescriptorOne(const std::uint8_t* data, std::size_t size) {
  Result<ReportDescriptor> parsed = Parser::Parse({data, size});
  if (!parsed.IsOk()) return true;
  if (!LimitsHold(parsed.Value())) return false;
  for (const TopLevelCollection& tlc : parsed.Value().collections) {
    auto layout = PreparsedData::Create(tlc);
    for (ReportType type : {ReportType::Input, ReportType::Output, ReportType::Feature}) {
      // Every buffer is the collection's longest report, as the class driver hands them out.
      const std::uint16_t length = tlc.ReportByteLength(type);
      if (length == 0) continue;
      for (const ReportSize& r : tlc.reports) {
        if (r.type != type) continue;
        // The report's own bytes come from the input; past them the two buffers differ.
        const std::uint16_t own = tlc.ReportByteLength(type, r.reportId);
        if (own == 0 || own > length) return false;
        std::vector<std::uint8_t> zeros(length + kTail, 0x00);
        std::vector<std::uint8_t> ones(length + kTail, 0xFF);
        for (std::size_t i = 0; i < own; ++i) zeros[i] = ones[i] = size ? data[i % size] : 0;
        zeros[0] = ones[0] = r.reportId;
        const std::span<const std::uint8_t> a(zeros.data(), length);
        const std::span<const std::uint8_t> b(ones.data(), length);
        if (!(DecodeAll(*layout, type, a) == DecodeAll(*layout, type, b))) return false;
      }
    }
  }
  return true;
}

}  // namespace corvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!corvane::fuzz::FuzzReportDescriptorOne(data, size)) __builtin_trap();
  return 0;
}
