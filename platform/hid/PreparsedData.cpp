/*
 * Turns one parsed top-level collection into capability records and decodes reports against it.
 * Construction walks the fields once and fills the button records, value records and totals; after
 * that the queries only read. The usage and value queries walk the field list again rather than
 * the records: they filter by report type and link collection, compare the report id in byte 0,
 * then read bits at the field's offset plus element times element size. A report must be as long
 * as the type's longest report, so shorter ones need padding before they get here.
 */
#include "platform/hid/PreparsedData.h"

#include <algorithm>
#include <cstdint>

namespace corvane::hid {

namespace {

USAGE PageOf(std::uint32_t extended) { return static_cast<USAGE>(extended >> 16); }
USAGE IdOf(std::uint32_t extended) { return static_cast<USAGE>(extended & 0xFFFF); }

// Flips the sign bit and subtracts its weight, which is right only while raw has no bits above the
// field's width, as ReadReportBits delivers it. For 8 bits, 0xFF becomes 0x7F and 127 - 128 gives
// -1, while 0x7F becomes 0xFF and 255 - 128 gives 127. Widths of 0 or above 32 would make the
// shift undefined, so they take the plain cast along with 32.
std::int64_t SignExtend(std::uint32_t raw, std::uint32_t bits) {
  if (bits == 0 || bits >= 32) return static_cast<std::int32_t>(raw);
  const std::uint32_t sign = 1u << (bits - 1);
  return static_cast<std::int64_t>(raw ^ sign) - static_cast<std::int64_t>(sign);
}

// The value as the field's logical range reads it: signed when the range goes below zero.
std::int64_t LogicalValue(const ReportField& field, std::uint32_t raw) {
  return field.logicalMin < 0 ? SignExtend(raw, field.bitSize) : static_cast<std::int64_t>(raw);
}

template <typename Caps>
void FillCommon(Caps& caps, const TopLevelCollection& tlc, const ReportField& field, const UsageSpan& span,
                std::uint16_t reportCount) {
  const LinkCollection& link = tlc.links[field.linkCollection];
  // One page holds for a whole range, because the parser refuses ranges that cross pages.
  caps.UsagePage = PageOf(span.first);
  caps.ReportID = field.reportId;
  caps.BitField = field.flags;
  caps.LinkCollection = field.linkCollection;
  caps.LinkUsage = link.usage;
  caps.LinkUsagePage = link.usagePage;
  caps.IsAbsolute = field.isRelative ? 0 : 1;
  caps.ReportCount = reportCount;
}

// Data indices come from one counter per report type, shared by button and value records. With the
// counter at 4, a range of usages 1 to 8 gets indices 4 to 11 and leaves 12; a single usage takes
// one index whatever its report count. The end is passed apart from span because a variable field
// may have fewer elements than the range has usages.
template <typename Caps>
void FillUsages(Caps& caps, const UsageSpan& span, std::uint32_t last, USHORT* dataIndex) {
  caps.IsRange = span.isRange ? 1 : 0;
  if (span.isRange) {
    caps.Range.UsageMin = IdOf(span.first);
    caps.Range.UsageMax = IdOf(last);
    caps.Range.DataIndexMin = *dataIndex;
    caps.Range.DataIndexMax = static_cast<USHORT>(*dataIndex + (last - span.first));
    *dataIndex = static_cast<USHORT>(*dataIndex + (last - span.first) + 1);
  } else {
    caps.NotRange.Usage = IdOf(span.first);
    caps.NotRange.DataIndex = (*dataIndex)++;
  }
}

}  // namespace

// Bits count from the lowest bit of each byte, so a field may start anywhere and cross bytes. An
// 8-bit field at offset 4 starts at bit 12: the high half of report[1] gives result bits 0-3 and
// the low half of report[2] gives bits 4-7.
std::uint32_t ReadReportBits(std::span<const std::uint8_t> report, std::uint32_t bitOffset, std::uint32_t bitSize) {
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < bitSize && i < 32; ++i) {
    // The 8ull makes the sum 64 bits wide, so a large offset cannot wrap round to the front of the
    // report.
    const std::uint64_t bit = 8ull + bitOffset + i;  // data starts after the id byte
    const std::size_t byte = static_cast<std::size_t>(bit / 8);
    if (byte >= report.size()) break;
    if ((report[byte] >> (bit % 8)) & 1u) value |= 1u << i;
  }
  return value;
}

std::shared_ptr<const PreparsedData> PreparsedData::Create(TopLevelCollection collection) {
  return std::make_shared<const PreparsedData>(std::move(collection));
}

PreparsedData::PreparsedData(TopLevelCollection collection) : m_collection(std::move(collection)) { BuildCaps(); }

// Makes one record per usage span, so a field without usages gets none. In an array each span
// keeps the full report count, since any slot can name any usage; in a variable field the spans
// share out the elements in order. With count 8, a range of 3 usages followed by a single usage
// gives records with report counts 3 and 5.
void PreparsedData::BuildCaps() {
  std::array<USHORT, kReportTypeCount> dataIndex{};
  for (const ReportField& field : m_collection.fields) {
    const std::size_t t = Index(field.type);
    std::uint32_t element = 0;  // first element of the field a variable span covers
    for (std::size_t s = 0; s < field.usages.size(); ++s) {
      const UsageSpan& span = field.usages[s];
      std::uint32_t last = span.last;
      std::uint16_t reportCount = field.count;
      if (!field.isArray) {
        // A variable field gives each usage one element; the last usage takes the rest.
        if (element >= field.count) break;
        const std::uint32_t left = field.count - element;
        const bool lastSpan = s + 1 == field.usages.size();
        std::uint32_t covered = std::min(span.Size(), left);
        // The range's end is set before covered grows to the remainder below; the other order
        // would stretch the range past its declared usages. A range of 8 usages over 4 elements
        // ends at first + 3.
        if (span.isRange) last = span.first + covered - 1;
        if (lastSpan) covered = left;
        reportCount = static_cast<std::uint16_t>(span.isRange ? std::min(span.Size(), left) : covered);
        element += covered;
      }
      // Arrays count as buttons even with wide elements, because each element names a usage rather
      // than carrying a quantity.
      if (field.IsButton()) {
        HIDP_BUTTON_CAPS caps{};
        FillCommon(caps, m_collection, field, span, reportCount);
        FillUsages(caps, span, last, &dataIndex[t]);
        m_buttonCaps[t].push_back(caps);
      } else {
        HIDP_VALUE_CAPS caps{};
        FillCommon(caps, m_collection, field, span, reportCount);
        FillUsages(caps, span, last, &dataIndex[t]);
        caps.HasNull = field.hasNull ? 1 : 0;
        caps.BitSize = field.bitSize;
        caps.UnitsExp = field.unitExponent;
        caps.Units = field.unit;
        caps.LogicalMin = field.logicalMin;
        caps.LogicalMax = field.logicalMax;
        caps.PhysicalMin = field.physicalMin;
        caps.PhysicalMax = field.physicalMax;
        m_valueCaps[t].push_back(caps);
      }
    }
  }
  m_caps.UsagePage = m_collection.usagePage;
  m_caps.Usage = m_collection.usage;
  m_caps.InputReportByteLength = m_collection.ReportByteLength(ReportType::Input);
  m_caps.OutputReportByteLength = m_collection.ReportByteLength(ReportType::Output);
  m_caps.FeatureReportByteLength = m_collection.ReportByteLength(ReportType::Feature);
  m_caps.NumberLinkCollectionNodes = static_cast<USHORT>(m_collection.links.size());
  auto count = [](const auto& v) { return static_cast<USHORT>(std::min<std::size_t>(v.size(), 0xFFFF)); };
  // Positions 0, 1 and 2 are the ReportType values Input, Output and Feature.
  m_caps.NumberInputButtonCaps = count(m_buttonCaps[0]);
  m_caps.NumberInputValueCaps = count(m_valueCaps[0]);
  m_caps.NumberInputDataIndices = dataIndex[0];
  m_caps.NumberOutputButtonCaps = count(m_buttonCaps[1]);
  m_caps.NumberOutputValueCaps = count(m_valueCaps[1]);
  m_caps.NumberOutputDataIndices = dataIndex[1];
  m_caps.NumberFeatureButtonCaps = count(m_buttonCaps[2]);
  m_caps.NumberFeatureValueCaps = count(m_valueCaps[2]);
  m_caps.NumberFeatureDataIndices = dataIndex[2];
}

// Compares the link collection exactly: naming a parent does not bring in the fields of its
// children.
bool PreparsedData::Matches(const ReportField& field, ReportType type, USHORT linkCollection) const {
  return field.type == type && (linkCollection == HIDP_LINK_COLLECTION_UNSPECIFIED || field.linkCollection == linkCollection);
}

// Upper bound for what GetUsages can find, as each element yields at most one usage. Page 0 counts
// button fields of every page, a field with mixed pages counts in full, and the sum runs over all
// report ids.
ULONG PreparsedData::MaxUsageListLength(ReportType type, USAGE usagePage) const {
  ULONG total = 0;
  for (const ReportField& field : m_collection.fields) {
    if (field.type != type || !field.IsButton()) continue;
    bool onPage = usagePage == 0;
    for (const UsageSpan& span : field.usages) onPage = onPage || PageOf(span.first) == usagePage;
    if (onPage) total += field.count;
  }
  return total;
}

// The status tells how far the search came: no button field on the page, then none of those under
// this report's id. A report with nothing pressed succeeds with a count of 0. Usages are listed in
// field order and duplicates are kept.
NTSTATUS PreparsedData::GetUsages(ReportType type, USAGE usagePage, USHORT linkCollection, std::span<USAGE> usages,
                                  ULONG* usageCount, std::span<const std::uint8_t> report) const {
  if (usageCount == nullptr) return HIDP_STATUS_INTERNAL_ERROR;
  const std::uint16_t length = m_collection.ReportByteLength(type);
  if (length == 0) return HIDP_STATUS_USAGE_NOT_FOUND;
  if (report.size() != length) return HIDP_STATUS_INVALID_REPORT_LENGTH;
  // Readable because the size equals a length that is not 0.
  const std::uint8_t id = report[0];
  bool pageSeen = false;
  bool idSeen = false;
  ULONG found = 0;
  for (const ReportField& field : m_collection.fields) {
    if (!field.IsButton() || !Matches(field, type, linkCollection)) continue;
    bool onPage = false;
    for (const UsageSpan& span : field.usages) onPage = onPage || PageOf(span.first) == usagePage;
    if (!onPage) continue;
    pageSeen = true;
    if (field.reportId != id) continue;
    idSeen = true;
    for (std::uint32_t i = 0; i < field.count; ++i) {
      const std::uint32_t raw = ReadReportBits(report, field.bitOffset + i * field.bitSize, field.bitSize);
      std::uint32_t usage = 0;
      if (field.isArray) {
        const std::int64_t v = LogicalValue(field, raw);
        if (v < field.logicalMin || v > field.logicalMax) continue;
        const std::uint64_t index = static_cast<std::uint64_t>(v - field.logicalMin);
        // UsageAt would repeat the last usage for an index past the list, which would report a
        // button that is not pressed.
        if (index >= field.UsageCount()) continue;
        usage = field.UsageAt(static_cast<std::uint32_t>(index));
      } else {
        if (raw == 0) continue;
        usage = field.UsageAt(i);
      }
      // A field can mix pages, so each usage is checked too. Id 0 means no button, as in an idle
      // array slot whose value selects usage 0.
      if (PageOf(usage) != usagePage || IdOf(usage) == 0) continue;
      // Counting goes on when the buffer is full, so the caller learns the size needed while the
      // first entries are still filled in.
      if (found < usages.size()) usages[found] = IdOf(usage);
      ++found;
    }
  }
  if (!pageSeen) return HIDP_STATUS_USAGE_NOT_FOUND;
  if (!idSeen) return HIDP_STATUS_INCOMPATIBLE_REPORT_ID;
  const bool fits = found <= usages.size();
  *usageCount = found;
  return fits ? HIDP_STATUS_SUCCESS : HIDP_STATUS_BUFFER_TOO_SMALL;
}

// Adds up the sizes of the spans before the match to get the element: with single usages
// 0x00010030 and 0x00010031, the second is element 1. The first matching field with the report's
// id wins, and the outputs are written only on success.
NTSTATUS PreparsedData::FindValue(ReportType type, USAGE usagePage, USHORT linkCollection, USAGE usage,
                                  std::span<const std::uint8_t> report, const ReportField** found,
                                  std::uint32_t* element) const {
  const std::uint16_t length = m_collection.ReportByteLength(type);
  if (length == 0) return HIDP_STATUS_USAGE_NOT_FOUND;
  if (report.size() != length) return HIDP_STATUS_INVALID_REPORT_LENGTH;
  const std::uint32_t wanted = (static_cast<std::uint32_t>(usagePage) << 16) | usage;
  bool usageSeen = false;
  for (const ReportField& field : m_collection.fields) {
    if (field.IsButton() || !Matches(field, type, linkCollection)) continue;
    std::uint32_t index = 0;
    bool has = false;
    for (const UsageSpan& span : field.usages) {
      if (wanted >= span.first && wanted <= span.last) {
        index += wanted - span.first;
        has = true;
        break;
      }
      index += span.Size();
    }
    // A usage listed beyond the field's count has no bits in the report.
    if (!has || index >= field.count) continue;
    usageSeen = true;
    if (field.reportId != report[0]) continue;
    *found = &field;
    *element = index;
    return HIDP_STATUS_SUCCESS;
  }
  return usageSeen ? HIDP_STATUS_INCOMPATIBLE_REPORT_ID : HIDP_STATUS_USAGE_NOT_FOUND;
}

// Gives the bits without sign extension: -1 in an 8-bit field comes back as 255.
NTSTATUS PreparsedData::GetUsageValue(ReportType type, USAGE usagePage, USHORT linkCollection, USAGE usage,
                                      ULONG* value, std::span<const std::uint8_t> report) const {
  if (value == nullptr) return HIDP_STATUS_INTERNAL_ERROR;
  const ReportField* field = nullptr;
  std::uint32_t element = 0;
  NTSTATUS status = FindValue(type, usagePage, linkCollection, usage, report, &field, &element);
  if (status != HIDP_STATUS_SUCCESS) return status;
  *value = ReadReportBits(report, field->bitOffset + element * field->bitSize, field->bitSize);
  return HIDP_STATUS_SUCCESS;
}

// Maps the logical range linearly onto the physical one, multiplying before dividing to keep
// precision. With logical 0 to 255 and physical 0 to 100, raw 128 gives 12800 / 255, cut to 50.
NTSTATUS PreparsedData::GetScaledUsageValue(ReportType type, USAGE usagePage, USHORT linkCollection, USAGE usage,
                                            LONG* value, std::span<const std::uint8_t> report) const {
  if (value == nullptr) return HIDP_STATUS_INTERNAL_ERROR;
  const ReportField* field = nullptr;
  std::uint32_t element = 0;
  NTSTATUS status = FindValue(type, usagePage, linkCollection, usage, report, &field, &element);
  if (status != HIDP_STATUS_SUCCESS) return status;
  const std::int64_t logMin = field->logicalMin;
  const std::int64_t logMax = field->logicalMax;
  std::int64_t phyMin = field->physicalMin;
  std::int64_t phyMax = field->physicalMax;
  // Physical limits of 0 and 0 mean none were given; HID then takes the logical limits, so the
  // value passes unscaled.
  if (phyMin == 0 && phyMax == 0) {
    phyMin = logMin;
    phyMax = logMax;
  }
  // Equal logical limits must fail here, as their difference is the divisor below. Equal physical
  // limits are allowed and give that one value.
  if (logMin >= logMax || phyMin > phyMax) return HIDP_STATUS_BAD_LOG_PHY_VALUES;
  const std::uint32_t raw = ReadReportBits(report, field->bitOffset + element * field->bitSize, field->bitSize);
  const std::int64_t v = SignExtend(raw, field->bitSize);
  const std::int64_t logical = logMin < 0 ? v : static_cast<std::int64_t>(raw);
  if (logical < logMin || logical > logMax) {
    *value = 0;
    // A field with a null state uses out-of-range values to say there is no reading: logical 0 to
    // 7 in 4 bits with raw 8 gives HIDP_STATUS_NULL.
    return field->hasNull ? HIDP_STATUS_NULL : HIDP_STATUS_VALUE_OUT_OF_RANGE;
  }
  // Both spans can reach 2^32, so the product needs more than 64 bits.
  const __int128 scaled = static_cast<__int128>(logical - logMin) * (phyMax - phyMin) / (logMax - logMin) + phyMin;
  *value = static_cast<LONG>(std::clamp<__int128>(scaled, INT32_MIN, INT32_MAX));
  return HIDP_STATUS_SUCCESS;
}

}  // namespace corvane::hid
