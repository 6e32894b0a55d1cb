#pragma once
// The parsed form of a HID report descriptor: top-level collections, their link collections and
// their report fields with bit positions. Plain data built by ReportDescriptorParser.

#include <cstdint>
#include <vector>

namespace corvane::hid {

enum class ReportType : std::uint8_t { Input = 0, Output = 1, Feature = 2 };
inline constexpr std::size_t kReportTypeCount = 3;

// An extended usage: usage page in the high 16 bits, usage id in the low 16 bits.
struct UsageSpan {
  std::uint32_t first = 0;
  std::uint32_t last = 0;  // == first for a single usage
  bool isRange = false;
  std::uint32_t Size() const { return last - first + 1; }
};

struct ReportField {
  ReportType type = ReportType::Input;
  std::uint8_t reportId = 0;      // 0 when the descriptor uses no report ids
  std::uint32_t bitOffset = 0;    // from the first data bit, after the report id byte
  std::uint16_t bitSize = 0;      // Report Size
  std::uint16_t count = 0;        // Report Count
  std::uint16_t flags = 0;        // the main item's data bits (constant, variable, relative, ...)
  bool isConstant = false;
  bool isArray = false;
  bool isRelative = false;
  bool hasNull = false;
  std::int32_t logicalMin = 0;
  std::int32_t logicalMax = 0;
  std::int32_t physicalMin = 0;
  std::int32_t physicalMax = 0;
  std::uint32_t unit = 0;
  std::uint32_t unitExponent = 0;
  std::uint16_t linkCollection = 0;  // index into TopLevelCollection::links
  std::vector<UsageSpan> usages;      // in descriptor order

  bool IsButton() const { return isArray || bitSize == 1; }
  std::uint32_t UsageCount() const;
  // The index-th usage of the field's usage list (ranges expanded); the last usage repeats
  // when the index runs past the list, as for a count larger than the usages given.
  std::uint32_t UsageAt(std::uint32_t index) const;
};

struct LinkCollection {
  std::uint16_t usagePage = 0;
  std::uint16_t usage = 0;
  std::uint8_t collectionType = 0;  // 0 physical, 1 application, 2 logical, ...
  std::uint16_t parent = 0;
  std::uint16_t depth = 0;          // 0 for the top-level collection itself
};

struct ReportSize {
  ReportType type = ReportType::Input;
  std::uint8_t reportId = 0;
  std::uint32_t bits = 0;  // data bits, without the report id byte
};

struct TopLevelCollection {
  std::uint16_t usagePage = 0;
  std::uint16_t usage = 0;
  std::vector<LinkCollection> links;  // links[0] is the collection itself
  std::vector<ReportField> fields;    // in descriptor order
  std::vector<ReportSize> reports;    // every (type, id) this collection has fields in
  bool usesReportIds = false;

  // Bytes of the longest report of a type, with the report id byte; 0 when there is none.
  std::uint16_t ReportByteLength(ReportType type) const;
  // Bytes of one report (id byte included); 0 when the collection has no such report.
  std::uint16_t ReportByteLength(ReportType type, std::uint8_t reportId) const;
};

struct ReportDescriptor {
  std::vector<TopLevelCollection> collections;
};

}  // namespace corvane::hid
