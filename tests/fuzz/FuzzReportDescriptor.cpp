// Parses a report descriptor, then runs every consumer of the layout over a report built from
// the same bytes: caps, usage lists and values of every report id of every collection.

#include "platform/hid/PreparsedData.h"
#include "platform/hid/ReportDescriptorParser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::hid;
  corvane::Result<ReportDescriptor> parsed = ReportDescriptorParser::Parse({data, size});
  if (!parsed.IsOk()) return 0;
  for (const TopLevelCollection& tlc : parsed.Value().collections) {
    auto layout = PreparsedData::Create(tlc);
    for (ReportType type : {ReportType::Input, ReportType::Output, ReportType::Feature}) {
      const std::uint16_t length = tlc.ReportByteLength(type);
      if (length == 0) continue;
      std::vector<std::uint8_t> report(length);
      for (std::size_t i = 0; i < report.size(); ++i) report[i] = size ? data[i % size] : 0;
      for (const ReportSize& r : tlc.reports) {
        if (r.type != type) continue;
        report[0] = r.reportId;
        for (const HIDP_BUTTON_CAPS& caps : layout->ButtonCaps(type)) {
          std::vector<USAGE> usages(layout->MaxUsageListLength(type, caps.UsagePage));
          ULONG count = static_cast<ULONG>(usages.size());
          (void)layout->GetUsages(type, caps.UsagePage, caps.LinkCollection, usages, &count, report);
        }
        for (const HIDP_VALUE_CAPS& caps : layout->ValueCaps(type)) {
          const USAGE usage = caps.IsRange ? caps.Range.UsageMax : caps.NotRange.Usage;
          ULONG raw = 0;
          LONG scaled = 0;
          (void)layout->GetUsageValue(type, caps.UsagePage, 0, usage, &raw, report);
          (void)layout->GetScaledUsageValue(type, caps.UsagePage, 0, usage, &scaled, report);
        }
      }
    }
  }
  return 0;
}
