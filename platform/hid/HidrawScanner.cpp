/*
 * Reads the sysfs folder of hidraw nodes and describes each usable one without opening the device.
 * Scan collects the valid names, sorts them by number and calls ReadNode on each, which takes the
 * ids from uevent, the raw report descriptor and, for USB, the interface and release numbers from
 * the resolved path. Missing ids or a missing descriptor reject a node, while missing USB details
 * only leave those fields unset. There is no shared state; the roots decide which folders are
 * read.
 */
#include "platform/hid/HidrawScanner.h"

#include "platform/hid/ReportDescriptorParser.h"
#include "platform/os/SysfsAttribute.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <system_error>

namespace corvane::hid {

namespace {

// Accepts one to six digits after the prefix, so hidraw0 and hidraw999999 pass but hidraw alone
// does not. NodeNumber relies on this check, and a name that passes cannot lead out of the root
// folders when joined to a path.
bool IsNodeName(const std::string& name) {
  if (name.size() <= 6 || name.size() > 12 || name.compare(0, 6, "hidraw") != 0) return false;
  return std::all_of(name.begin() + 6, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

unsigned long NodeNumber(const std::string& name) { return std::strtoul(name.c_str() + 6, nullptr, 10); }

bool ParseHex16(const std::string& text, std::uint16_t* out) {
  // The 0xFFFF limit is what makes the cast below lossless.
  const std::optional<unsigned> value = text.size() <= 8 ? os::ParseUnsigned(text, 16, 0xFFFF) : std::nullopt;
  if (!value) return false;
  *out = static_cast<std::uint16_t>(*value);
  return true;
}

}  // namespace

HidrawRoots HidrawRoots::FromEnvironment() {
  HidrawRoots roots = System();
  // A variable that is set but empty counts as unset and keeps the system folder.
  if (const char* sysfs = std::getenv("CORVANE_HIDRAW_SYSFS"); sysfs != nullptr && *sysfs != '\0') roots.sysfs = sysfs;
  if (const char* dev = std::getenv("CORVANE_HIDRAW_DEV"); dev != nullptr && *dev != '\0') roots.devices = dev;
  return roots;
}

// The value has three hex fields: 0003:00001234:0000ABCD gives bus 3, vendor 0x1234 and product
// 0xABCD. On false, some outputs may already be written, so they must not be used.
bool HidrawScanner::ParseHidId(const std::string& value, std::uint16_t* bus, std::uint16_t* vendor,
                               std::uint16_t* product) {
  const std::size_t first = value.find(':');
  const std::size_t second = first == std::string::npos ? first : value.find(':', first + 1);
  if (second == std::string::npos) return false;
  return ParseHex16(value.substr(0, first), bus) && ParseHex16(value.substr(first + 1, second - first - 1), vendor) &&
         ParseHex16(value.substr(second + 1), product);
}

// In 1-2.3:1.0 the dash is at 1 and the colon at 5. The search for the dot starts at the colon and
// finds 7, not the port dot at 3, so the result is 0. One to three digits may follow that dot. The
// first part that fits wins.
std::optional<unsigned> HidrawScanner::InterfaceNumberFromPath(const std::filesystem::path& path) {
  // A USB interface folder is "<bus>-<ports>:<configuration>.<interface>", all digits.
  for (const auto& part : path) {
    const std::string s = part.string();
    const std::size_t colon = s.find(':');
    const std::size_t dash = s.find('-');
    if (colon == std::string::npos || dash == std::string::npos || dash > colon) continue;
    const std::size_t dot = s.find('.', colon);
    if (dot == std::string::npos || dot + 1 >= s.size() || dot + 4 < s.size()) continue;
    auto digits = [&](std::size_t from, std::size_t to, bool dots) {
      if (from >= to) return false;
      for (std::size_t i = from; i < to; ++i) {
        if (!(s[i] >= '0' && s[i] <= '9') && !(dots && s[i] == '.')) return false;
      }
      return true;
    };
    if (!digits(0, dash, false) || !digits(dash + 1, colon, true) || !digits(colon + 1, dot, false) ||
        !digits(dot + 1, s.size(), false)) {
      continue;
    }
    return static_cast<unsigned>(std::strtoul(s.c_str() + dot + 1, nullptr, 10));
  }
  return std::nullopt;
}

Result<HidrawNode> HidrawScanner::ReadNode(const HidrawRoots& roots, const std::string& name) {
  if (!IsNodeName(name)) return MakeError(ErrorCode::InvalidArgument, "hidraw: not a node name: " + name);
  HidrawNode node;
  node.name = name;
  node.deviceNode = roots.devices / name;
  const std::filesystem::path device = roots.sysfs / name / "device";
  std::optional<std::string> uevent = os::ReadSmallFile(device / "uevent", kMaxUeventBytes);
  if (!uevent) return MakeError(ErrorCode::NotFound, "hidraw: " + name + ": no uevent");
  if (uevent->size() > kMaxUeventBytes) return MakeError(ErrorCode::BadData, "hidraw: " + name + ": uevent too long");
  bool haveId = false;
  std::size_t pos = 0;
  // The last line may lack a newline; end is then the text size and pos moves past it, which ends
  // the loop. Splitting at the first = keeps any later one in the value.
  while (pos < uevent->size()) {
    std::size_t end = uevent->find('\n', pos);
    if (end == std::string::npos) end = uevent->size();
    const std::string line = uevent->substr(pos, end - pos);
    pos = end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = os::TrimValueEnd(line.substr(eq + 1));
    if (key == "HID_ID") haveId = ParseHidId(value, &node.busType, &node.vendorId, &node.productId);
    if (key == "HID_NAME") node.hidName = value;
    if (key == "HID_PHYS") node.hidPhys = value;
  }
  if (!haveId) return MakeError(ErrorCode::BadData, "hidraw: " + name + ": uevent has no valid HID_ID");

  std::optional<std::string> descriptor =
      os::ReadSmallFile(device / "report_descriptor", ReportDescriptorParser::kMaxDescriptorBytes);
  if (!descriptor || descriptor->empty()) {
    return MakeError(ErrorCode::NotFound, "hidraw: " + name + ": no report descriptor");
  }
  if (descriptor->size() > ReportDescriptorParser::kMaxDescriptorBytes) {
    return MakeError(ErrorCode::BadData, "hidraw: " + name + ": report descriptor too long");
  }
  node.reportDescriptor.assign(descriptor->begin(), descriptor->end());

  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(device, error);
  // Failing to resolve the path is no error, as the node is usable without USB details.
  if (!error) {
    node.interfaceNumber = InterfaceNumberFromPath(real);
    // The USB device folder above the interface folder holds the release number.
    if (node.interfaceNumber) {
      // For .../1-2/1-2:1.0/<hid device> the first parent is the interface folder and the second
      // is 1-2, which holds bcdDevice. Text such as 0110 is read as hex, giving 0x0110.
      if (auto bcd = os::ReadSmallFile(real.parent_path().parent_path() / "bcdDevice", 16)) {
        std::uint16_t version = 0;
        if (ParseHex16(os::TrimValueEnd(*bcd), &version)) node.versionNumber = version;
      }
    }
  }
  return node;
}

std::vector<HidrawNode> HidrawScanner::Scan(const HidrawRoots& roots) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(roots.sysfs, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (IsNodeName(name) && names.size() < kMaxNodes) names.push_back(name);
  }
  // Directory order is unspecified, so sorting makes the result repeatable. Comparing numbers puts
  // hidraw2 before hidraw10, which a text comparison would reverse.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NodeNumber(a) < NodeNumber(b); });
  std::vector<HidrawNode> nodes;
  for (const std::string& name : names) {
    Result<HidrawNode> node = ReadNode(roots, name);
    // A node that cannot be read is left out without failing the scan. To HidrawBackend::Rescan it
    // then looks like one that has vanished.
    if (node.IsOk()) nodes.push_back(std::move(node.Value()));
  }
  return nodes;
}

}  // namespace corvane::hid
