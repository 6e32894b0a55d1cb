#pragma once
// The udev rule file that lets the logged-in user open Corvane's devices over hidraw: a header
// line that marks the file as ours, then one line per distinct vendor and product pair of the
// supported interfaces, in table order; then, for the mice, their event nodes and USB device
// nodes (which their filters and control transfers take), and /dev/uinput (where the filtered
// input goes out), so nothing runs as root. Pure functions; any thread.

#include "device/HidInterfaceRecord.h"

#include <span>
#include <string>

inline constexpr char kUdevRuleFileName[] = "70-corvane-hidraw.rules";
inline constexpr char kUdevRuleHeader[] = "# Written by Kestrun: the logged-in user may open Corvane's devices over hidraw.\n";

std::string BuildUdevRules(std::span<const HidInterfaceRecord> interfaces);
// True when the text begins with the header line, so the file is ours.
bool IsOurUdevRuleFile(const std::string& text);
