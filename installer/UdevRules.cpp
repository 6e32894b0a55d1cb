/*
 * Turns the table of HID interfaces into the text of one udev rule file, and recognises such a
 * file later by its opening header. The builder goes over the table twice, first for the hidraw
 * lines of each distinct id pair, then for the input and USB lines of the mice. The header
 * constant ties the two functions together: text written with a different header is not
 * recognised.
 */
#include "installer/UdevRules.h"

#include "device/DeviceKind.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

std::string BuildUdevRules(std::span<const HidInterfaceRecord> interfaces) {
  std::string text = kUdevRuleHeader;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> written;
  for (const HidInterfaceRecord& record : interfaces) {
    const std::pair pair{record.vendorId, record.productId};
    // The first occurrence fixes a pair's place; 1CBE:0114 listed for two interfaces still gives
    // one line.
    if (std::find(written.begin(), written.end(), pair) != written.end()) continue;
    written.push_back(pair);
    // The kernel names a HID device bus:VVVV:PPPP.instance in upper-case hexadecimal.
    char line[96];
    std::snprintf(line, sizeof(line), "SUBSYSTEM==\"hidraw\", KERNELS==\"*:%04X:%04X.*\", TAG+=\"uaccess\"\n",
                  record.vendorId, record.productId);
    text += line;
  }
  // sysfs writes a USB device's ids in lower-case hexadecimal.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> mice;
  for (const HidInterfaceRecord& record : interfaces) {
    const std::pair pair{record.vendorId, record.productId};
    // A mouse with vendor id 0 keeps its hidraw line but gets none here, and does not by itself
    // bring in the uinput line.
    if (record.kind != DeviceKind::kMouse || record.vendorId == 0) continue;
    if (std::find(mice.begin(), mice.end(), pair) != mice.end()) continue;
    mice.push_back(pair);
    char line[160];
    std::snprintf(line, sizeof(line),
                  "SUBSYSTEM==\"input\", KERNEL==\"event*\", ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\", "
                  "TAG+=\"uaccess\"\n",
                  record.vendorId, record.productId);
    text += line;
    std::snprintf(line, sizeof(line),
                  "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"%04x\", ATTR{idProduct}==\"%04x\", "
                  "TAG+=\"uaccess\"\n",
                  record.vendorId, record.productId);
    text += line;
  }
  if (!mice.empty()) text += "KERNEL==\"uinput\", SUBSYSTEM==\"misc\", TAG+=\"uaccess\", OPTIONS+=\"static_node=uinput\"\n";
  return text;
}

bool IsOurUdevRuleFile(const std::string& text) { return text.starts_with(kUdevRuleHeader); }
