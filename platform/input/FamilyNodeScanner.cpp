/*
 * Collects the eventN names in number order, resolves each to its real sysfs folder and climbs
 * from there to the USB device that carries it. The ids are compared with the family before the
 * role and interface are read. Nodes under the same USB folder are gathered into one FamilyDevice.
 * An entry that fails a check is skipped, and the scan goes on with the next.
 */
#include "platform/input/FamilyNodeScanner.h"

#include "platform/os/SysfsAttribute.h"

#include <linux/input.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

namespace corvane::input {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxAttributeBytes = 4096;

// A text above the limit counts as missing, so no caller parses part of a value.
std::optional<std::string> ReadAttribute(const fs::path& path) {
  std::optional<std::string> text = os::ReadSmallFile(path, kMaxAttributeBytes);
  if (!text || text->size() > kMaxAttributeBytes) return std::nullopt;
  return os::TrimValueEnd(std::move(*text));
}

std::optional<unsigned> ParseNumber(const std::string& text, int base) {
  return os::ParseUnsigned(text, base, std::numeric_limits<unsigned>::max());
}

std::optional<unsigned> ReadNumber(const fs::path& path, int base, unsigned max) {
  const std::optional<std::string> text = ReadAttribute(path);
  return text ? os::ParseUnsigned(*text, base, max) : std::nullopt;
}

// "event" followed by digits only: the name becomes part of a /dev path.
std::optional<unsigned> EventNumber(const std::string& name) {
  // Six to twelve characters leave one to seven digits: "event5" gives 5, while "event" alone is
  // refused.
  if (name.size() <= 5 || name.size() > 12 || name.compare(0, 5, "event") != 0) return std::nullopt;
  return ParseNumber(name.substr(5), 10);
}

bool IsInside(const fs::path& path, const fs::path& folder) {
  // Compares whole path components, so /sys/devices2 is not inside /sys/devices. The folder counts
  // as inside itself. No links are resolved here, so callers must pass resolved paths.
  auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// The USB interface number of the folder just below the USB device ("1-2:1.3" gives 3).
std::optional<unsigned> InterfaceNumber(const fs::path& interfaceFolder, const std::string& usbName) {
  // The attribute is hexadecimal and comes first; the number in the folder name is the decimal
  // fallback.
  if (const auto number = ReadNumber(interfaceFolder / "bInterfaceNumber", 16, 0xFF)) return number;
  const std::string name = interfaceFolder.filename().string();
  if (name.compare(0, usbName.size() + 1, usbName + ":") != 0) return std::nullopt;
  // The last dot counts, because a device behind a hub has one in its own name: "1-2.4:1.0" gives
  // 0.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  return ParseNumber(name.substr(dot + 1), 10);
}

// interfaceFolder is the child of folder that the climb came through, and so belongs to this input
// device and not to a sibling interface.
struct UsbParent {
  fs::path folder;
  fs::path interfaceFolder;
};

// Walks up from the input device to the first folder with the attributes of a USB device.
std::optional<UsbParent> FindUsbParent(const fs::path& inputFolder, const fs::path& devicesRoot) {
  fs::path below;
  fs::path folder = inputFolder;
  // Three limits end the climb: the depth, leaving the devices folder, and reaching it.
  for (int depth = 0; depth < FamilyNodeScanner::kMaxDepth && IsInside(folder, devicesRoot) && folder != devicesRoot;
       ++depth) {
    std::error_code error;
    // Four attributes are asked for together, as Scan needs each of them from this one folder.
    if (fs::exists(folder / "idVendor", error) && fs::exists(folder / "idProduct", error) &&
        fs::exists(folder / "busnum", error) && fs::exists(folder / "devnum", error))
      return UsbParent{folder, below};
    // below stays one step behind folder, so at a match it is the folder just under the USB
    // device.
    below = folder;
    folder = folder.parent_path();
  }
  return std::nullopt;
}

// Motion is tested first, because a mouse reports buttons as EV_KEY too and would otherwise pass
// for a key node. A node with a wheel but no X and Y falls through to Keys if it has EV_KEY. With
// neither there is no role, and Scan leaves the node out.
std::optional<NodeRole> RoleOf(const fs::path& inputFolder) {
  const std::optional<std::string> ev = ReadAttribute(inputFolder / "capabilities/ev");
  if (!ev) return std::nullopt;
  const std::vector<std::uint64_t> types = FamilyNodeScanner::ParseBitmap(*ev);
  if (FamilyNodeScanner::TestBit(types, EV_REL)) {
    const std::vector<std::uint64_t> rel = FamilyNodeScanner::ParseBitmap(ReadAttribute(inputFolder / "capabilities/rel").value_or(""));
    if (FamilyNodeScanner::TestBit(rel, REL_X) && FamilyNodeScanner::TestBit(rel, REL_Y)) return NodeRole::Pointer;
  }
  if (FamilyNodeScanner::TestBit(types, EV_KEY)) return NodeRole::Keys;
  return std::nullopt;
}

}  // namespace

// The sample in the header becomes {0x1000000, 0, 0x120013}. One malformed word empties the whole
// result, as the position of the other words could not be relied on; TestBit then finds no bit
// set.
std::vector<std::uint64_t> FamilyNodeScanner::ParseBitmap(const std::string& text) {
  std::vector<std::uint64_t> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word && words.size() < 64) {
    std::uint64_t value = 0;
    auto [ptr, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
    if (error != std::errc{} || ptr != word.data() + word.size()) return {};
    words.push_back(value);
  }
  std::reverse(words.begin(), words.end());  // lowest word first
  return words;
}

// Bit 132 of that sample is bit 4 of word 2, 0x120013, and is set. Bits past the last word read as
// clear, since sysfs leaves out leading zero words.
bool FamilyNodeScanner::TestBit(const std::vector<std::uint64_t>& bitmap, unsigned bit) {
  const std::size_t word = bit / 64;
  return word < bitmap.size() && ((bitmap[word] >> (bit % 64)) & 1u) != 0;
}

std::vector<FamilyDevice> FamilyNodeScanner::Scan(const fs::path& sysfsRoot, const fs::path& deviceRoot,
                                                  std::span<const ProductId> family) {
  std::error_code error;
  const fs::path devicesRoot = fs::canonical(sysfsRoot / "devices", error);
  if (error) return {};
  // Keyed by number, so event10 comes after event9 and not after event1.
  std::map<unsigned, std::string> entries;  // by node number
  fs::directory_iterator it(sysfsRoot / "class/input", error);
  // A failing increment ends the listing but keeps the names found so far.
  for (; !error && it != fs::directory_iterator() && entries.size() < kMaxEntries; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (const auto number = EventNumber(name)) entries.emplace(*number, name);
  }
  std::map<std::string, FamilyDevice> devices;
  for (const auto& [number, name] : entries) {
    std::error_code ignored;
    // The class entries are links; only the resolved path can be compared with devicesRoot.
    const fs::path eventFolder = fs::canonical(sysfsRoot / "class/input" / name, ignored);
    if (ignored || !IsInside(eventFolder, devicesRoot)) continue;
    const fs::path inputFolder = eventFolder.parent_path();
    const std::optional<UsbParent> usb = FindUsbParent(inputFolder, devicesRoot);
    if (!usb) continue;
    const auto vendor = ReadNumber(usb->folder / "idVendor", 16, 0xFFFF);
    const auto product = ReadNumber(usb->folder / "idProduct", 16, 0xFFFF);
    if (!vendor || !product) continue;
    const bool inFamily = std::any_of(family.begin(), family.end(), [&](const ProductId& id) {
      return id.vendorId == *vendor && id.productId == *product;
    });
    if (!inFamily) continue;
    const auto bus = ReadNumber(usb->folder / "busnum", 10, 0xFF);
    const auto address = ReadNumber(usb->folder / "devnum", 10, 0xFF);
    const std::optional<NodeRole> role = RoleOf(inputFolder);
    if (!bus || !address || !role) continue;
    const std::string usbName = usb->folder.filename().string();
    const auto interfaceNumber = InterfaceNumber(usb->interfaceFolder, usbName);
    if (!interfaceNumber) continue;
    // Reached only after the last check, because operator[] creates the entry and a skipped node
    // must not leave an empty device behind.
    FamilyDevice& device = devices[usb->folder.string()];
    device.usbName = usbName;
    device.vendorId = static_cast<std::uint16_t>(*vendor);
    device.productId = static_cast<std::uint16_t>(*product);
    // The one optional attribute: a missing bcdDevice gives 0 and the device is kept.
    device.bcdDevice = static_cast<std::uint16_t>(ReadNumber(usb->folder / "bcdDevice", 16, 0xFFFF).value_or(0));
    device.bus = static_cast<std::uint8_t>(*bus);
    device.address = static_cast<std::uint8_t>(*address);
    device.nodes.push_back({name, deviceRoot / "input" / name, *role, *interfaceNumber});
  }
  // Devices come out ordered by folder path; the nodes within each keep their number order.
  std::vector<FamilyDevice> found;
  for (auto& [path, device] : devices) found.push_back(std::move(device));
  return found;
}

}  // namespace corvane::input
