#pragma once
// The object behind PHIDP_PREPARSED_DATA: one top-level collection's layout, its capability
// records and the report decoding of the HidP_ functions. Immutable after Create; any thread.

#include "platform/hid/HidClass.h"
#include "platform/hid/ReportDescriptor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace corvane::hid {

class PreparsedData {
public:
  static std::shared_ptr<const PreparsedData> Create(TopLevelCollection collection);

  const TopLevelCollection& Collection() const { return m_collection; }
  const HIDP_CAPS& Caps() const { return m_caps; }
  std::span<const HIDP_BUTTON_CAPS> ButtonCaps(ReportType type) const { return m_buttonCaps[Index(type)]; }
  std::span<const HIDP_VALUE_CAPS> ValueCaps(ReportType type) const { return m_valueCaps[Index(type)]; }

  ULONG MaxUsageListLength(ReportType type, USAGE usagePage) const;
  // Usage pages and link collections as in the HidP_ calls (link 0: any). report holds the id
  // byte first and must be the type's report byte length.
  NTSTATUS GetUsages(ReportType type, USAGE usagePage, USHORT linkCollection, std::span<USAGE> usages,
                     ULONG* usageCount, std::span<const std::uint8_t> report) const;
  NTSTATUS GetUsageValue(ReportType type, USAGE usagePage, USHORT linkCollection, USAGE usage, ULONG* value,
                         std::span<const std::uint8_t> report) const;
  NTSTATUS GetScaledUsageValue(ReportType type, USAGE usagePage, USHORT linkCollection, USAGE usage, LONG* value,
                               std::span<const std::uint8_t> report) const;

  PreparsedData(TopLevelCollection collection);  // use Create

private:
  static std::size_t Index(ReportType type) { return static_cast<std::size_t>(type); }
  void BuildCaps();
  bool Matches(const ReportField& field, ReportType type, USHORT linkCollection) const;
  // Finds the value field and element index of a usage, or a status saying why there is none.
  NTSTATUS FindValue(ReportType type, USAGE usagePage, USHORT linkCollection, USAGE usage,
                     std::span<const std::uint8_t> report, const ReportField** field, std::uint32_t* element) const;

  TopLevelCollection m_collection;
  HIDP_CAPS m_caps{};
  std::array<std::vector<HIDP_BUTTON_CAPS>, kReportTypeCount> m_buttonCaps;
  std::array<std::vector<HIDP_VALUE_CAPS>, kReportTypeCount> m_valueCaps;
};

// Reads bitSize bits (at most 32) at bitOffset of the report's data, which starts after the id
// byte; bits past the end read as 0.
std::uint32_t ReadReportBits(std::span<const std::uint8_t> report, std::uint32_t bitOffset, std::uint32_t bitSize);

}  // namespace corvane::hid
