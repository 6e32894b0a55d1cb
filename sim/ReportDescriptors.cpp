/*
 * Builds HID report descriptors byte by byte: small helpers append one collection each to a
 * DescriptorWriter, and the public functions chain them and take the finished bytes. Order matters
 * throughout. Global items (usage page, logical range, report size, count and id) stay in force
 * until replaced, while usages apply only to the next main item. Many lines therefore set only
 * what changes from the line before.
 */
#include "sim/ReportDescriptors.h"

#include <initializer_list>

namespace corvane::sim {

namespace {

// Writes short items: tag byte (tag, type, size) followed by the little-endian data.
class DescriptorWriter {
public:
  enum Type : std::uint8_t { Main = 0, Global = 1, Local = 2 };

  // Size is the number of data bytes: 0, 1, 2 or 4. Collection(kApplication) has tag 0xA, type
  // Main and one byte, which gives 0xA1 0x01.
  DescriptorWriter& Item(std::uint8_t tag, Type type, std::uint32_t value, int size) {
    // The format has two bits for the size, so code 3 stands for four bytes; three data bytes
    // cannot be expressed.
    std::uint8_t sizeCode = size == 0 ? 0 : size == 1 ? 1 : size == 2 ? 2 : 3;
    m_bytes.push_back(static_cast<std::uint8_t>((tag << 4) | (type << 2) | sizeCode));
    for (int i = 0; i < size; ++i) m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  // Smallest size that holds value as unsigned data.
  DescriptorWriter& Unsigned(std::uint8_t tag, Type type, std::uint32_t value) {
    // For example, UsagePage(0xFF00) needs two bytes and becomes 0x06 0x00 0xFF.
    return Item(tag, type, value, value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : 4);
  }
  // Smallest size that holds value as signed data.
  DescriptorWriter& Signed(std::uint8_t tag, Type type, std::int32_t value) {
    // Logical limits are read as signed, so 255 takes two bytes (0x26 0xFF 0x00); a single 0xFF
    // would mean -1.
    int size = (value >= -128 && value <= 127) ? 1 : (value >= -32768 && value <= 32767) ? 2 : 4;
    return Item(tag, type, static_cast<std::uint32_t>(value), size);
  }

  DescriptorWriter& UsagePage(std::uint16_t page) { return Unsigned(0x0, Global, page); }
  DescriptorWriter& Usage(std::uint16_t usage) { return Unsigned(0x0, Local, usage); }
  DescriptorWriter& UsageMin(std::uint16_t usage) { return Unsigned(0x1, Local, usage); }
  DescriptorWriter& UsageMax(std::uint16_t usage) { return Unsigned(0x2, Local, usage); }
  DescriptorWriter& LogicalMin(std::int32_t v) { return Signed(0x1, Global, v); }
  DescriptorWriter& LogicalMax(std::int32_t v) { return Signed(0x2, Global, v); }
  DescriptorWriter& ReportSize(std::uint32_t bits) { return Unsigned(0x7, Global, bits); }
  DescriptorWriter& ReportCount(std::uint32_t count) { return Unsigned(0x9, Global, count); }
  DescriptorWriter& ReportId(std::uint8_t id) { return Unsigned(0x8, Global, id); }
  DescriptorWriter& Collection(std::uint8_t kind) { return Item(0xA, Main, kind, 1); }
  DescriptorWriter& EndCollection() { return Item(0xC, Main, 0, 0); }
  DescriptorWriter& Input(std::uint8_t flags) { return Item(0x8, Main, flags, 1); }
  DescriptorWriter& Output(std::uint8_t flags) { return Item(0x9, Main, flags, 1); }

  // Moves the bytes out, so a writer is finished after this call.
  std::vector<std::uint8_t> Take() { return std::move(m_bytes); }

private:
  std::vector<std::uint8_t> m_bytes;
};

constexpr std::uint8_t kApplication = 0x01;
constexpr std::uint8_t kPhysical = 0x00;
constexpr std::uint8_t kData = 0x00;          // data, array, absolute
constexpr std::uint8_t kConstant = 0x01;
constexpr std::uint8_t kDataVariable = 0x02;  // data, variable, absolute
constexpr std::uint8_t kDataVariableRelative = 0x06;

void VendorCollection(DescriptorWriter& w, std::uint8_t reportId) {
  // 63 data bytes after the report id, both directions.
  w.UsagePage(0xFF00).Usage(0x01).Collection(kApplication);
  // The length constant counts the report id byte, hence the minus one: 64 gives a count of 63.
  w.ReportId(reportId).LogicalMin(0).LogicalMax(0xFF).ReportSize(8).ReportCount(kVendorReportLength - 1);
  w.Usage(0x01).Input(kDataVariable);
  w.Usage(0x02).Output(kDataVariable);
  w.EndCollection();
}

void SystemControlCollection(DescriptorWriter& w) {
  // Power down, sleep, wake up as a one-byte array.
  w.UsagePage(0x01).Usage(0x80).Collection(kApplication);
  // Logical and usage ranges are the same, so the data byte is the usage itself: 0x82 reports
  // sleep.
  w.ReportId(kSystemReportId).LogicalMin(0x81).LogicalMax(0x83).ReportSize(8).ReportCount(1);
  w.UsageMin(0x81).UsageMax(0x83).Input(kData);
  w.EndCollection();
}

void EventCollection(DescriptorWriter& w) {
  w.UsagePage(0x0C).Usage(0x01).Collection(kApplication);
  // One 16-bit field plus the id byte makes the 3 bytes of kEventReportLength. The field is an
  // array, so it carries a usage number, not a bit per usage.
  w.ReportId(kEventReportId).LogicalMin(0).LogicalMax(kEventUsageMax).ReportSize(16).ReportCount(1);
  w.UsageMin(0).UsageMax(kEventUsageMax).Input(kData);
  w.EndCollection();
}

void RelativeMouseCollection(DescriptorWriter& w, std::uint8_t reportId) {
  w.UsagePage(0x01).Usage(0x02).Collection(kApplication);
  w.ReportId(reportId).Usage(0x01).Collection(kPhysical);
  // Five one-bit buttons; the three constant bits further down fill the byte, so the movement
  // fields start on a byte boundary.
  w.UsagePage(0x09).UsageMin(0x01).UsageMax(0x05).LogicalMin(0).LogicalMax(1).ReportSize(1).ReportCount(5);
  w.Input(kDataVariable);
  w.ReportSize(3).ReportCount(1).Input(kConstant);
  // Usages 0x30 and 0x31 are X and Y, one signed byte each. With the id and button byte the whole
  // report is 4 bytes.
  w.UsagePage(0x01).Usage(0x30).Usage(0x31).LogicalMin(-127).LogicalMax(127).ReportSize(8).ReportCount(2);
  w.Input(kDataVariableRelative);
  // Closes the physical collection, then the application one; each Collection needs its own end
  // item.
  w.EndCollection();
  w.EndCollection();
}

}  // namespace

std::vector<std::uint8_t> VirtualHidDescriptor(bool withVendor) {
  DescriptorWriter w;
  // The vendor collection goes first when present, so leaving it out moves the other two up by one
  // in the collection numbering.
  if (withVendor) VendorCollection(w, kVendorReportId);
  EventCollection(w);
  RelativeMouseCollection(w, kVirtualMouseReportId);
  return w.Take();
}

std::vector<std::uint8_t> BootKeyboardDescriptor() {
  DescriptorWriter w;
  w.UsagePage(0x01).Usage(0x06).Collection(kApplication);
  // Modifier bits.
  w.UsagePage(0x07).UsageMin(0xE0).UsageMax(0xE7).LogicalMin(0).LogicalMax(1).ReportSize(1).ReportCount(8);
  // The eight usages 0xE0 to 0xE7 match eight one-bit fields, so bit 0 is left Ctrl and bit 7
  // right GUI.
  w.Input(kDataVariable);
  // Reserved byte.
  w.ReportCount(1).ReportSize(8).Input(kConstant);
  // LED output: five lamps and three padding bits.
  w.UsagePage(0x08).UsageMin(0x01).UsageMax(0x05).ReportCount(5).ReportSize(1).Output(kDataVariable);
  // Output bits are laid out apart from input bits: 5 + 3 make the one-byte lamp report, while the
  // input report goes on after its reserved byte.
  w.ReportCount(1).ReportSize(3).Output(kConstant);
  // Six key codes.
  w.UsagePage(0x07).UsageMin(0x00).UsageMax(0xFF).LogicalMin(0).LogicalMax(0xFF).ReportSize(8).ReportCount(6);
  // An array input: each of the six bytes holds the code of a pressed key, or 0 for none. Input
  // totals 1 + 1 + 6 = 8 bytes.
  w.Input(kData);
  w.EndCollection();
  return w.Take();
}

std::vector<std::uint8_t> BootMouseDescriptor() {
  DescriptorWriter w;
  w.UsagePage(0x01).Usage(0x02).Collection(kApplication);
  w.Usage(0x01).Collection(kPhysical);
  w.UsagePage(0x09).UsageMin(0x01).UsageMax(0x05).LogicalMin(0).LogicalMax(1).ReportSize(1).ReportCount(5);
  w.Input(kDataVariable);
  w.ReportSize(3).ReportCount(1).Input(kConstant);
  // Movement is 16 bits per axis here, so the report is 1 button byte, 4 movement bytes and 1
  // wheel byte, 6 in all without an id.
  w.UsagePage(0x01).Usage(0x30).Usage(0x31).LogicalMin(-32767).LogicalMax(32767).ReportSize(16).ReportCount(2);
  w.Input(kDataVariableRelative);
  // Usage 0x38 is the wheel. The Generic Desktop page set for X and Y is still in force, but the
  // range and size must be narrowed to one byte.
  w.Usage(0x38).LogicalMin(-127).LogicalMax(127).ReportSize(8).ReportCount(1).Input(kDataVariableRelative);
  w.EndCollection();
  w.EndCollection();
  return w.Take();
}

std::vector<std::uint8_t> ControlInterfaceDescriptor() {
  DescriptorWriter w;
  // The order of these three calls fixes the collection numbers: vendor, system control, then
  // events.
  VendorCollection(w, kVendorReportId);
  SystemControlCollection(w);
  EventCollection(w);
  return w.Take();
}

std::vector<std::uint8_t> HeadsetDescriptor() {
  DescriptorWriter w;
  w.UsagePage(0x0C).Usage(0x01).Collection(kApplication);
  // Volume up/down and mute as bits, report 1.
  w.ReportId(0x01).LogicalMin(0).LogicalMax(1).ReportSize(1).ReportCount(3);
  // Usages are assigned to the fields in order: bit 0 volume up, bit 1 volume down, bit 2 mute.
  w.Usage(0xE9).Usage(0xEA).Usage(0xE2).Input(kDataVariable);
  // Report size is still 1, so five constant bits complete the byte.
  w.ReportCount(5).Input(kConstant);
  // Vendor command report 4, both ways.
  w.UsagePage(0xFF00).ReportId(kVendorReportId).LogicalMin(0).LogicalMax(0xFF).ReportSize(8);
  // Changing the usage page opens no new collection, so the vendor reports stay inside the
  // consumer one.
  w.ReportCount(kVendorReportLength - 1).Usage(0x01).Input(kDataVariable);
  w.ReportCount(kVendorReportLength - 1).Usage(0x02).Output(kDataVariable);
  // LED output report.
  w.ReportId(kHeadsetLedReportId).ReportCount(kHeadsetLedReportLength - 1).Usage(0x03).Output(kDataVariable);
  // The LED report above inherits the vendor page, the 0 to 255 range and the 8-bit size; only its
  // id, count of 16 and usage are new.
  w.EndCollection();
  return w.Take();
}

}  // namespace corvane::sim
