#pragma once
// Finds the event nodes and the USB device of the family's mice in sysfs: each
// class/input/eventN entry is followed to its USB device (the parent it shares with the mouse's
// HID interfaces), and only a device whose idVendor and idProduct are in the family table is
// kept. Pure sysfs reads; no device node is opened. Paths read from sysfs must stay inside its
// devices folder. Any thread.

#include "platform/input/InputSystem.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace corvane::input {

// A pointer node carries relative X and Y; a key node carries keys and no pointer motion.
enum class NodeRole { Pointer, Keys };

struct FamilyNode {
  std::string name;                  // "event5"
  std::filesystem::path deviceNode;  // <dev>/input/event5
  NodeRole role = NodeRole::Keys;
  unsigned interfaceNumber = 0;
};

struct FamilyDevice {
  std::string usbName;  // "1-2": the common USB parent
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t bcdDevice = 0;
  std::uint8_t bus = 0;
  std::uint8_t address = 0;
  std::vector<FamilyNode> nodes;  // by node number
};

class FamilyNodeScanner {
public:
  static constexpr std::size_t kMaxEntries = 1024;
  static constexpr int kMaxDepth = 16;  // folders between an event node and its USB device

  static std::vector<FamilyDevice> Scan(const std::filesystem::path& sysfsRoot, const std::filesystem::path& deviceRoot,
                                        std::span<const ProductId> family);

  // A sysfs capability bitmap ("120013 0 1000000", words of 64 bits, highest first).
  static std::vector<std::uint64_t> ParseBitmap(const std::string& text);
  static bool TestBit(const std::vector<std::uint64_t>& bitmap, unsigned bit);
};

}  // namespace corvane::input
