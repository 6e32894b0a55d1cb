#pragma once
// Finds hidraw nodes through sysfs: ids from the HID device's uevent, the USB interface number
// from its place in the device tree, the report descriptor, and the device node to open.
// Pure file reads; any thread.

#include "platform/os/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::hid {

struct HidrawRoots {
  std::filesystem::path sysfs;    // the folder of hidrawN entries (/sys/class/hidraw)
  std::filesystem::path devices;  // the folder of the device nodes (/dev)
  // CORVANE_HIDRAW_SYSFS and CORVANE_HIDRAW_DEV, or the system's folders when unset.
  static HidrawRoots FromEnvironment();
  static HidrawRoots System() { return {"/sys/class/hidraw", "/dev"}; }
};

struct HidrawNode {
  std::string name;  // "hidraw3"
  std::uint16_t busType = 0;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t versionNumber = 0;
  std::optional<unsigned> interfaceNumber;
  std::string hidName;
  std::string hidPhys;
  std::vector<std::uint8_t> reportDescriptor;
  std::filesystem::path deviceNode;  // devices / name
};

class HidrawScanner {
public:
  static constexpr std::size_t kMaxUeventBytes = 4096;
  static constexpr std::size_t kMaxNodes = 256;

  // Every readable node, sorted by number (hidraw2 before hidraw10). Entries that are not
  // "hidraw" plus digits, or whose uevent or descriptor cannot be read, are skipped.
  static std::vector<HidrawNode> Scan(const HidrawRoots& roots);
  static Result<HidrawNode> ReadNode(const HidrawRoots& roots, const std::string& name);

  // "0003:00001A2C:00000E24" -> bus, vendor, product.
  static bool ParseHidId(const std::string& value, std::uint16_t* bus, std::uint16_t* vendor, std::uint16_t* product);
  // The interface number of a USB interface folder ("1-1.4:1.2" gives 2) found in path.
  static std::optional<unsigned> InterfaceNumberFromPath(const std::filesystem::path& path);
};

}  // namespace corvane::hid
