#pragma once
// Parses a HID report descriptor in two phases: the byte stream into items, then the items into
// collections, report fields and report sizes. Any thread; no state between calls.

#include "platform/hid/ReportDescriptor.h"
#include "platform/os/Result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvane::hid {

enum class ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2, Long = 3 };

struct DescriptorItem {
  std::uint32_t offset = 0;  // of the prefix byte
  ItemType type = ItemType::Main;
  std::uint8_t tag = 0;
  std::uint8_t size = 0;     // data bytes: 0, 1, 2 or 4
  std::uint32_t data = 0;    // little-endian, zero-extended

  std::int32_t SignedData() const;
};

class ReportDescriptorParser {
public:
  static constexpr std::size_t kMaxDescriptorBytes = 4096;
  static constexpr std::size_t kMaxItems = 2048;
  static constexpr std::size_t kMaxCollectionDepth = 16;
  static constexpr std::size_t kMaxGlobalStackDepth = 8;
  static constexpr std::size_t kMaxTopLevelCollections = 32;
  static constexpr std::size_t kMaxLinkCollections = 256;  // per top-level collection
  static constexpr std::size_t kMaxFields = 512;
  static constexpr std::size_t kMaxUsagesPerField = 1024;
  static constexpr std::uint32_t kMaxReportDataBytes = 4096;  // per report, without the id byte
  static constexpr std::uint32_t kMaxDataFieldBits = 32;      // Report Size of a non-constant field

  // Phase one: the items in order. Long items are kept as Long with no data.
  static Result<std::vector<DescriptorItem>> ParseItems(std::span<const std::uint8_t> descriptor);
  // Both phases.
  static Result<ReportDescriptor> Parse(std::span<const std::uint8_t> descriptor);
  static Result<ReportDescriptor> Build(std::span<const DescriptorItem> items);
};

}  // namespace corvane::hid
