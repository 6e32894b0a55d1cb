#include "installer/UdevRules.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

std::string BuildUdevRules(std::span<const HidInterfaceRecord> interfaces) {
  std::string text = kUdevRuleHeader;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> written;
  for (const HidInterfaceRecord& record : interfaces) {
    const std::pair pair{record.vendorId, record.productId};
    if (std::find(written.begin(), written.end(), pair) != written.end()) continue;
    written.push_back(pair);
    // The kernel names a HID device bus:VVVV:PPPP.instance in upper-case hexadecimal.
    char line[96];
    std::snprintf(line, sizeof(line), "SUBSYSTEM==\"hidraw\", KERNELS==\"*:%04X:%04X.*\", TAG+=\"uaccess\"\n",
                  record.vendorId, record.productId);
    text += line;
  }
  return text;
}

bool IsOurUdevRuleFile(const std::string& text) { return text.starts_with(kUdevRuleHeader); }
