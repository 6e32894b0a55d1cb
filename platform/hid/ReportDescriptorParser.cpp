/*
 * Decodes a HID report descriptor in two passes: the bytes are cut into items with offsets, then a
 * Builder turns the items into collections and fields. Global items set state that lasts until
 * changed, local items gather usages for the next main item, and main items consume both. Bit
 * offsets come from running totals per report type and id kept over the whole descriptor, so
 * report lengths are copied into the collections only after the last item. The first error ends
 * the parse. The usage and length lookups that report decoding relies on are here as well.
 */
#include "platform/hid/ReportDescriptorParser.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace corvane::hid {

namespace {

// Tag numbers repeat between the three kinds (0x8 is an input item or a report id), so a tag means
// something only together with the item's type.
enum MainTag : std::uint8_t { kInput = 0x8, kOutput = 0x9, kCollection = 0xA, kFeature = 0xB, kEndCollection = 0xC };
enum GlobalTag : std::uint8_t {
  kUsagePage = 0x0,
  kLogicalMin = 0x1,
  kLogicalMax = 0x2,
  kPhysicalMin = 0x3,
  kPhysicalMax = 0x4,
  kUnitExponent = 0x5,
  kUnit = 0x6,
  kReportSizeTag = 0x7,
  kReportId = 0x8,
  kReportCount = 0x9,
  kPush = 0xA,
  kPop = 0xB,
};
enum LocalTag : std::uint8_t { kUsage = 0x0, kUsageMin = 0x1, kUsageMax = 0x2, kDelimiter = 0xA };

// Main item data bits.
constexpr std::uint32_t kFlagConstant = 0x01;
constexpr std::uint32_t kFlagVariable = 0x02;
constexpr std::uint32_t kFlagRelative = 0x04;
constexpr std::uint32_t kFlagNullState = 0x40;

Error DescriptorError(ErrorCode code, const std::string& what, std::uint32_t offset) {
  return MakeError(code, "report descriptor: " + what + " at offset " + std::to_string(offset));
}

// A number item as written: the raw bytes and their count, so a logical maximum can be read
// unsigned where the descriptor plainly meant it so.
struct RawNumber {
  std::uint32_t data = 0;
  std::uint8_t size = 0;
  // Goes through DescriptorItem so that stored numbers and items widen by one rule. A number never
  // set has size 0 and reads as 0.
  std::int32_t Signed() const {
    DescriptorItem item;
    item.data = data;
    item.size = size;
    return item.SignedData();
  }
};

// Limits stay raw until a field needs them: how the maximum is read depends on the minimum, and
// the two may arrive in either order.
struct GlobalState {
  std::uint16_t usagePage = 0;
  RawNumber logicalMin, logicalMax, physicalMin, physicalMax;
  std::uint32_t unitExponent = 0;
  std::uint32_t unit = 0;
  std::uint32_t reportSize = 0;
  std::uint32_t reportId = 0;
  std::uint32_t reportCount = 0;
};

// A local usage before its usage page is known: a short usage takes the page in force at the
// main item that consumes it.
struct PendingUsage {
  std::uint32_t value = 0;
  bool extended = false;
};

// spans and spanIsRange run in parallel and must grow and shrink together. usageMin and usageMax
// hold one end of a range until its partner arrives.
struct LocalState {
  std::vector<std::pair<PendingUsage, PendingUsage>> spans;  // first, last
  std::vector<bool> spanIsRange;
  std::optional<PendingUsage> usageMin, usageMax;
  std::uint32_t delimiterDepth = 0;
  std::uint32_t delimiterSets = 0;
  std::size_t delimiterFirstSetEnd = 0;

  void Clear() { *this = LocalState{}; }
};

// Returns one end of a limit pair, but needs both, since the minimum decides how the maximum is
// read. Minimum 0 with a one-byte 0xFF gives 255; minimum -127 with 0x7F stays 127. A four-byte
// 0xFFFFFFFF does not fit the signed result and stays -1.
std::int32_t Pair(const RawNumber& min, const RawNumber& max, bool isMax) {
  std::int32_t lo = min.Signed();
  std::int32_t hi = max.Signed();
  // A maximum written as 0xFF (or 0xFFFF) with a non-negative minimum means 255, not -1.
  if (isMax && lo >= 0 && hi < lo && max.data <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
    hi = static_cast<std::int32_t>(max.data);
  }
  return isMax ? hi : lo;
}

// Good for one Run: its state is never reset and the result is moved out at the end.
class Builder {
public:
  Result<ReportDescriptor> Run(std::span<const DescriptorItem> items);

private:
  Status Global(const DescriptorItem& item);
  Status Local(const DescriptorItem& item);
  Status Main(const DescriptorItem& item);
  Status BeginCollection(const DescriptorItem& item);
  Status EndCollection(const DescriptorItem& item);
  Status AddField(const DescriptorItem& item, ReportType type);
  Result<std::vector<UsageSpan>> ResolveUsages(std::uint32_t offset) const;
  // Under page 0x01 the short usage 0x30 becomes 0x00010030, while a four-byte 0x00090001 keeps
  // its own page 0x09. The answer depends on the global state at the time of the call.
  std::uint32_t Resolve(const PendingUsage& usage) const {
    return usage.extended ? usage.value : (static_cast<std::uint32_t>(m_global.usagePage) << 16) | (usage.value & 0xFFFF);
  }
  ReportSize& ReportBits(ReportType type, std::uint8_t id);

  ReportDescriptor m_result;
  GlobalState m_global;
  std::vector<GlobalState> m_globalStack;
  LocalState m_local;
  std::vector<std::uint16_t> m_openLinks;  // link indices of the open collections of the current top level
  std::vector<ReportSize> m_reportBits;    // over the whole descriptor: ids are shared by every collection
  // Counts every input, output and feature item, padding and empty ones too, so that the limit
  // also bounds items that store no field.
  std::size_t m_fieldCount = 0;
};

Result<ReportDescriptor> Builder::Run(std::span<const DescriptorItem> items) {
  for (const DescriptorItem& item : items) {
    Status status;
    switch (item.type) {
      case ItemType::Main: status = Main(item); break;
      case ItemType::Global: status = Global(item); break;
      case ItemType::Local: status = Local(item); break;
      case ItemType::Long: break;  // vendor long items carry nothing the layout needs
    }
    if (!status) return status.GetError();
  }
  // Errors about the descriptor as a whole point to its last item.
  std::uint32_t end = items.empty() ? 0 : items.back().offset;
  if (!m_openLinks.empty()) return DescriptorError(ErrorCode::BadData, "collection not closed", end);
  if (m_result.collections.empty()) return DescriptorError(ErrorCode::BadData, "no top-level collection", end);
  // A later collection may add bits to a report id that an earlier one uses, so lengths are final
  // only now. If two collections put 8 and 16 bits under the same type and id, both get 24.
  for (TopLevelCollection& tlc : m_result.collections) {
    for (ReportSize& size : tlc.reports) {
      auto it = std::find_if(m_reportBits.begin(), m_reportBits.end(),
                             [&](const ReportSize& r) { return r.type == size.type && r.reportId == size.reportId; });
      if (it != m_reportBits.end()) size.bits = it->bits;
      if (size.reportId != 0) tlc.usesReportIds = true;
    }
  }
  return std::move(m_result);
}

Status Builder::Global(const DescriptorItem& item) {
  RawNumber raw{item.data, item.size};
  switch (item.tag) {
    case kUsagePage:
      if (item.data > 0xFFFF) return DescriptorError(ErrorCode::BadData, "usage page above 0xFFFF", item.offset);
      m_global.usagePage = static_cast<std::uint16_t>(item.data);
      break;
    case kLogicalMin: m_global.logicalMin = raw; break;
    case kLogicalMax: m_global.logicalMax = raw; break;
    case kPhysicalMin: m_global.physicalMin = raw; break;
    case kPhysicalMax: m_global.physicalMax = raw; break;
    case kUnitExponent: m_global.unitExponent = item.data; break;
    case kUnit: m_global.unit = item.data; break;
    case kReportSizeTag: m_global.reportSize = item.data; break;
    case kReportCount: m_global.reportCount = item.data; break;
    case kReportId:
      // Id 0 is kept to mean that no ids are used. The upper limit makes the later cast to 8 bits
      // exact.
      if (item.data == 0 || item.data > 0xFF) return DescriptorError(ErrorCode::BadData, "report id not in 1-255", item.offset);
      m_global.reportId = item.data;
      break;
    case kPush:
      if (m_globalStack.size() >= ReportDescriptorParser::kMaxGlobalStackDepth) {
        return DescriptorError(ErrorCode::LimitExceeded, "push nested too deep", item.offset);
      }
      // Saves the whole global state, report id, size and count included; pop brings all of it
      // back, not just the usage page.
      m_globalStack.push_back(m_global);
      break;
    case kPop:
      if (m_globalStack.empty()) return DescriptorError(ErrorCode::BadData, "pop without push", item.offset);
      m_global = m_globalStack.back();
      m_globalStack.pop_back();
      break;
    default: return DescriptorError(ErrorCode::BadData, "unknown global item", item.offset);
  }
  return Status::Ok();
}

Status Builder::Local(const DescriptorItem& item) {
  // Four data bytes mark a usage that carries its own page.
  PendingUsage usage{item.data, item.size == 4};
  auto addSpan = [&](PendingUsage first, PendingUsage last, bool isRange) -> Status {
    if (m_local.spans.size() >= ReportDescriptorParser::kMaxUsagesPerField) {
      return DescriptorError(ErrorCode::LimitExceeded, "too many usages for one item", item.offset);
    }
    m_local.spans.emplace_back(first, last);
    m_local.spanIsRange.push_back(isRange);
    return Status::Ok();
  };
  switch (item.tag) {
    case kUsage: return addSpan(usage, usage, false);
    case kUsageMin: m_local.usageMin = usage; break;
    case kUsageMax: m_local.usageMax = usage; break;
    case kDelimiter:
      if (item.data == 1) {
        if (m_local.delimiterDepth != 0) return DescriptorError(ErrorCode::BadData, "nested delimiter", item.offset);
        m_local.delimiterDepth = 1;
      } else if (item.data == 0) {
        if (m_local.delimiterDepth == 0) return DescriptorError(ErrorCode::BadData, "delimiter close without open", item.offset);
        m_local.delimiterDepth = 0;
        // Only the first usage set of a delimited group names the control; later sets are aliases.
        if (++m_local.delimiterSets == 1) m_local.delimiterFirstSetEnd = m_local.spans.size();
        m_local.spans.resize(m_local.delimiterFirstSetEnd);
        m_local.spanIsRange.resize(m_local.delimiterFirstSetEnd);
      } else {
        return DescriptorError(ErrorCode::BadData, "delimiter value not 0 or 1", item.offset);
      }
      return Status::Ok();
    default: return Status::Ok();  // designators and strings do not change the layout
  }
  // The range is added as soon as both ends are there, in whichever order they came. Resetting
  // them lets another range follow for the same main item, and leaves a lone end visible to
  // ResolveUsages as an error.
  if (m_local.usageMin && m_local.usageMax) {
    Status status = addSpan(*m_local.usageMin, *m_local.usageMax, true);
    m_local.usageMin.reset();
    m_local.usageMax.reset();
    return status;
  }
  return Status::Ok();
}

// Local state is cleared after collections as well as fields; otherwise a collection's usage would
// also land on the first field inside it. The clearing comes last because the handlers read that
// state.
Status Builder::Main(const DescriptorItem& item) {
  Status status;
  switch (item.tag) {
    case kCollection: status = BeginCollection(item); break;
    case kEndCollection: status = EndCollection(item); break;
    case kInput: status = AddField(item, ReportType::Input); break;
    case kOutput: status = AddField(item, ReportType::Output); break;
    case kFeature: status = AddField(item, ReportType::Feature); break;
    default: return DescriptorError(ErrorCode::BadData, "unknown main item", item.offset);
  }
  m_local.Clear();
  return status;
}

// Runs when a main item consumes the usages, so short ones get the page in force then, even if the
// page item came after them.
Result<std::vector<UsageSpan>> Builder::ResolveUsages(std::uint32_t offset) const {
  if (m_local.usageMin || m_local.usageMax) {
    return DescriptorError(ErrorCode::BadData, "usage minimum and maximum not paired", offset);
  }
  if (m_local.delimiterDepth != 0) return DescriptorError(ErrorCode::BadData, "delimiter not closed", offset);
  std::vector<UsageSpan> spans;
  for (std::size_t i = 0; i < m_local.spans.size(); ++i) {
    UsageSpan span{Resolve(m_local.spans[i].first), Resolve(m_local.spans[i].second), m_local.spanIsRange[i]};
    // Keeping a range on one page also limits its size to 65536, so UsageSpan::Size cannot wrap to
    // 0.
    if (span.last < span.first || (span.first >> 16) != (span.last >> 16)) {
      return DescriptorError(ErrorCode::BadData, "usage range runs backwards or across pages", offset);
    }
    spans.push_back(span);
  }
  return spans;
}

// With no collection open this starts a new top-level collection, and its link becomes entry 0.
// Nested ones only add a link. The first usage names the collection; without usages both page and
// id are 0.
Status Builder::BeginCollection(const DescriptorItem& item) {
  if (m_openLinks.size() >= ReportDescriptorParser::kMaxCollectionDepth) {
    return DescriptorError(ErrorCode::LimitExceeded, "collections nested too deep", item.offset);
  }
  std::vector<UsageSpan> usages = TRY(ResolveUsages(item.offset));
  std::uint32_t usage = usages.empty() ? 0 : usages.front().first;
  if (m_openLinks.empty()) {
    if (m_result.collections.size() >= ReportDescriptorParser::kMaxTopLevelCollections) {
      return DescriptorError(ErrorCode::LimitExceeded, "too many top-level collections", item.offset);
    }
    m_result.collections.emplace_back();
    m_result.collections.back().usagePage = static_cast<std::uint16_t>(usage >> 16);
    m_result.collections.back().usage = static_cast<std::uint16_t>(usage);
  }
  TopLevelCollection& tlc = m_result.collections.back();
  if (tlc.links.size() >= ReportDescriptorParser::kMaxLinkCollections) {
    return DescriptorError(ErrorCode::LimitExceeded, "too many collections in one top-level collection", item.offset);
  }
  LinkCollection link;
  link.usagePage = static_cast<std::uint16_t>(usage >> 16);
  link.usage = static_cast<std::uint16_t>(usage);
  link.collectionType = static_cast<std::uint8_t>(item.data);
  // The top-level link names itself as parent, so a walk up the parents must stop at index 0 or
  // depth 0.
  link.parent = m_openLinks.empty() ? 0 : m_openLinks.back();
  link.depth = static_cast<std::uint16_t>(m_openLinks.size());
  // The index is taken before the link is added, so it is the position the link is about to get.
  m_openLinks.push_back(static_cast<std::uint16_t>(tlc.links.size()));
  tlc.links.push_back(link);
  return Status::Ok();
}

Status Builder::EndCollection(const DescriptorItem& item) {
  if (m_openLinks.empty()) return DescriptorError(ErrorCode::BadData, "end collection without collection", item.offset);
  // Closing the outermost collection empties the stack, which makes the next collection item a
  // top-level one.
  m_openLinks.pop_back();
  return Status::Ok();
}

// Finds the running total for a report or starts it at 0. The reference holds only until the next
// new entry, which may move the vector.
ReportSize& Builder::ReportBits(ReportType type, std::uint8_t id) {
  auto it = std::find_if(m_reportBits.begin(), m_reportBits.end(),
                         [&](const ReportSize& r) { return r.type == type && r.reportId == id; });
  if (it != m_reportBits.end()) return *it;
  m_reportBits.push_back(ReportSize{type, id, 0});
  return m_reportBits.back();
}

// Places the field at the current end of its report and moves that end on. Three 1-bit buttons
// followed by 5 bits of padding put the next field of that report at offset 8. Space is counted
// before any early return, because items that leave no field behind still shift the ones after
// them.
Status Builder::AddField(const DescriptorItem& item, ReportType type) {
  if (m_openLinks.empty()) return DescriptorError(ErrorCode::BadData, "main item outside any collection", item.offset);
  if (m_fieldCount >= ReportDescriptorParser::kMaxFields) {
    return DescriptorError(ErrorCode::LimitExceeded, "too many main items", item.offset);
  }
  ++m_fieldCount;
  const bool constant = (item.data & kFlagConstant) != 0;
  // Constant items may be wider, since padding is often written as one large element.
  if (!constant && m_global.reportSize > ReportDescriptorParser::kMaxDataFieldBits) {
    return DescriptorError(ErrorCode::LimitExceeded, "report size above " + std::to_string(ReportDescriptorParser::kMaxDataFieldBits) + " bits", item.offset);
  }
  // The 64-bit product of two 32-bit numbers cannot overflow, and adding the 32-bit total below
  // still fits, so huge sizes or counts reach the limit check intact.
  const std::uint64_t bits = static_cast<std::uint64_t>(m_global.reportSize) * m_global.reportCount;
  const std::uint8_t id = static_cast<std::uint8_t>(m_global.reportId);
  ReportSize& total = ReportBits(type, id);
  if (total.bits + bits > ReportDescriptorParser::kMaxReportDataBytes * 8ull) {
    return DescriptorError(ErrorCode::LimitExceeded, "report longer than " + std::to_string(ReportDescriptorParser::kMaxReportDataBytes) + " bytes", item.offset);
  }
  ReportField field;
  field.type = type;
  field.reportId = id;
  field.bitOffset = total.bits;
  field.bitSize = static_cast<std::uint16_t>(constant ? std::min<std::uint32_t>(m_global.reportSize, 0xFFFF) : m_global.reportSize);
  field.count = static_cast<std::uint16_t>(std::min<std::uint64_t>(m_global.reportCount, 0xFFFF));
  total.bits += static_cast<std::uint32_t>(bits);

  // An item without bits makes neither a field nor a report, so stored fields have at least one
  // element of at least one bit. Its usages are not checked.
  if (bits == 0) return Status::Ok();
  TopLevelCollection& tlc = m_result.collections.back();
  // Lists the report once for this collection. Its size stays 0 until Run fills it in. Padding is
  // enough to list a report.
  auto known = std::find_if(tlc.reports.begin(), tlc.reports.end(),
                            [&](const ReportSize& r) { return r.type == type && r.reportId == id; });
  if (known == tlc.reports.end()) tlc.reports.push_back(ReportSize{type, id, 0});

  field.flags = static_cast<std::uint16_t>(item.data & 0x1FF);
  field.isConstant = constant;
  // A clear variable bit means an array, whose elements hold indices into the usage list.
  field.isArray = (item.data & kFlagVariable) == 0;
  field.isRelative = (item.data & kFlagRelative) != 0;
  field.hasNull = (item.data & kFlagNullState) != 0;
  field.logicalMin = Pair(m_global.logicalMin, m_global.logicalMax, false);
  field.logicalMax = Pair(m_global.logicalMin, m_global.logicalMax, true);
  field.physicalMin = Pair(m_global.physicalMin, m_global.physicalMax, false);
  field.physicalMax = Pair(m_global.physicalMin, m_global.physicalMax, true);
  field.unit = m_global.unit;
  field.unitExponent = m_global.unitExponent;
  // The innermost open collection owns the field.
  field.linkCollection = m_openLinks.back();
  field.usages = TRY(ResolveUsages(item.offset));
  // Padding carries no control; it only takes its bits.
  if (field.isConstant && field.usages.empty()) return Status::Ok();
  tlc.fields.push_back(std::move(field));
  return Status::Ok();
}

}  // namespace

// Widens from the item's own width: 0x81 in one byte is -127, but 0x0081 in two bytes is 129. An
// item without data is 0.
std::int32_t DescriptorItem::SignedData() const {
  switch (size) {
    case 1: return static_cast<std::int8_t>(data);
    case 2: return static_cast<std::int16_t>(data);
    case 4: return static_cast<std::int32_t>(data);
    default: return 0;
  }
}

// Splits bytes into items without judging their meaning, apart from the reserved type. Every item
// takes at least its prefix byte, so the loop always moves forward.
Result<std::vector<DescriptorItem>> ReportDescriptorParser::ParseItems(std::span<const std::uint8_t> descriptor) {
  if (descriptor.empty()) return MakeError(ErrorCode::BadData, "report descriptor: empty");
  if (descriptor.size() > kMaxDescriptorBytes) {
    return MakeError(ErrorCode::LimitExceeded,
                     "report descriptor: " + std::to_string(descriptor.size()) + " bytes, more than " + std::to_string(kMaxDescriptorBytes));
  }
  std::vector<DescriptorItem> items;
  std::size_t pos = 0;
  while (pos < descriptor.size()) {
    if (items.size() >= kMaxItems) return DescriptorError(ErrorCode::LimitExceeded, "more than " + std::to_string(kMaxItems) + " items", static_cast<std::uint32_t>(pos));
    const std::uint8_t prefix = descriptor[pos];
    DescriptorItem item;
    item.offset = static_cast<std::uint32_t>(pos);
    // A long item has a three-byte head: prefix, data length, tag. Its data is skipped, not kept.
    // Checking for the head first keeps the subtraction in the next check from wrapping.
    if (prefix == 0xFE) {
      if (descriptor.size() - pos < 3) return DescriptorError(ErrorCode::BadData, "long item cut short", item.offset);
      const std::size_t length = descriptor[pos + 1];
      if (descriptor.size() - pos - 3 < length) return DescriptorError(ErrorCode::BadData, "long item cut short", item.offset);
      item.type = ItemType::Long;
      item.tag = descriptor[pos + 2];
      pos += 3 + length;
      items.push_back(item);
      continue;
    }
    // The low two prefix bits are a size code, not a count: code 3 means four bytes. Prefix 0x26
    // splits into size code 2, type 1 and tag 2.
    static constexpr std::uint8_t kSizes[4] = {0, 1, 2, 4};
    item.size = kSizes[prefix & 0x3];
    item.type = static_cast<ItemType>((prefix >> 2) & 0x3);
    item.tag = prefix >> 4;
    // Only the prefix 0xFE may start a long item; other prefixes with these type bits have no
    // defined layout.
    if (item.type == ItemType::Long) return DescriptorError(ErrorCode::BadData, "reserved item type", item.offset);
    if (descriptor.size() - pos - 1 < item.size) return DescriptorError(ErrorCode::BadData, "item data cut short", item.offset);
    // Data is stored lowest byte first: FF 00 gives 0x00FF.
    for (std::uint8_t i = 0; i < item.size; ++i) item.data |= static_cast<std::uint32_t>(descriptor[pos + 1 + i]) << (8 * i);
    pos += 1 + item.size;
    items.push_back(item);
  }
  return items;
}

// Uses a fresh Builder each time, so no state passes from one descriptor to the next.
Result<ReportDescriptor> ReportDescriptorParser::Build(std::span<const DescriptorItem> items) {
  Builder builder;
  return builder.Run(items);
}

Result<ReportDescriptor> ReportDescriptorParser::Parse(std::span<const std::uint8_t> descriptor) {
  std::vector<DescriptorItem> items = TRY(ParseItems(descriptor));
  return Build(items);
}

// Counts usages, not elements; it can be above or below the field's count.
std::uint32_t ReportField::UsageCount() const {
  std::uint32_t n = 0;
  for (const UsageSpan& span : usages) n += span.Size();
  return n;
}

// With a range 0x00090001 to 0x00090003 and then a single 0x00090010, index 2 gives 0x00090003 and
// index 3 gives 0x00090010, as does index 9. A field without usages gives 0.
std::uint32_t ReportField::UsageAt(std::uint32_t index) const {
  for (const UsageSpan& span : usages) {
    if (index < span.Size()) return span.first + index;
    index -= span.Size();
  }
  return usages.empty() ? 0 : usages.back().last;
}

// Compares whole report lengths, since different ids can have different sizes. With reports of 3
// and 9 bytes the result is 9.
std::uint16_t TopLevelCollection::ReportByteLength(ReportType type) const {
  std::uint16_t longest = 0;
  for (const ReportSize& r : reports) {
    if (r.type == type) longest = std::max(longest, ReportByteLength(type, r.reportId));
  }
  return longest;
}

std::uint16_t TopLevelCollection::ReportByteLength(ReportType type, std::uint8_t reportId) const {
  for (const ReportSize& r : reports) {
    // The id byte is counted even when the descriptor uses no ids, and a partly filled last byte
    // counts in full: 12 bits give 1 + 19 / 8 = 3 bytes.
    if (r.type == type && r.reportId == reportId) return static_cast<std::uint16_t>(1 + (r.bits + 7) / 8);
  }
  return 0;
}

}  // namespace corvane::hid
