/*
 * Builds a small sysfs tree through FakeInputSystem and checks which devices and event nodes
 * FamilyNodeScanner::Scan reports for a given vendor and product pair. Scan reads the tree under
 * the sysfs root and forms the node paths from the device root, so the fake has to supply both.
 * The bitmap test needs no tree: it passes text to ParseBitmap and queries the result through
 * TestBit.
 */
#include "platform/input/FamilyNodeScanner.h"

#include "tests/platform/input/FakeInputSystem.h"

#include <gmock/gmock.h>

namespace corvane::input {
namespace {

using test::FakeInputSystem;

constexpr std::array<ProductId, 1> kFamily{{{0x320F, 0x2003}}};

TEST(FamilyNodeScanner, FindsTheMouseNodesThroughTheirUsbParentAndNoOthers) {
  FakeInputSystem fake;
  // Each triple gives event number, interface number and whether the node is a pointer, so {5, 1,
  // false} must come back as event5 on interface 1 with the Keys role.
  fake.AddUsbDevice(2, 0x320F, 0x2003, 7, {{4, 0, true}, {5, 1, false}});
  fake.AddUsbDevice(3, 0x046D, 0xC077, 8, {{6, 0, true}});  // the user's own mouse
  fake.AddVirtualNode(9);
  const auto found = FamilyNodeScanner::Scan(fake.SysfsRoot(), fake.DeviceRoot(), kFamily);
  // An ASSERT rather than an EXPECT, because found[0] below would be out of range on an empty
  // result.
  ASSERT_EQ(found.size(), 1u);
  const FamilyDevice& mouse = found[0];
  EXPECT_EQ(mouse.usbName, "1-2");
  EXPECT_EQ(mouse.bus, 1);
  EXPECT_EQ(mouse.address, 7);
  EXPECT_EQ(mouse.bcdDevice, 0x0105);
  ASSERT_EQ(mouse.nodes.size(), 2u);
  EXPECT_EQ(mouse.nodes[0].name, "event4");
  EXPECT_EQ(mouse.nodes[0].role, NodeRole::Pointer);
  EXPECT_EQ(mouse.nodes[0].interfaceNumber, 0u);
  EXPECT_EQ(mouse.nodes[0].deviceNode, fake.DeviceRoot() / "input/event4");
  EXPECT_EQ(mouse.nodes[1].name, "event5");
  EXPECT_EQ(mouse.nodes[1].role, NodeRole::Keys);
  EXPECT_EQ(mouse.nodes[1].interfaceNumber, 1u);
  EXPECT_TRUE(fake.Opened().empty());  // a scan opens nothing
}

TEST(FamilyNodeScanner, IgnoresEntriesThatLeadOutOfSysfsOrAreNoEventNodes) {
  FakeInputSystem fake;
  fake.AddUsbDevice(2, 0x320F, 0x2003, 7, {{4, 0, true}});
  // A link to a whole copy of the mouse's folders outside the devices tree, and odd names.
  const std::filesystem::path usb = fake.SysfsRoot() / "devices/pci0000:00/0000:00:14.0/usb1/1-2";
  const std::filesystem::path copy = fake.SysfsRoot().parent_path() / "elsewhere/1-2";
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy(usb, copy, std::filesystem::copy_options::recursive);
  // The class entry is itself a link, so it is resolved first to get the event folder's real place
  // below the USB folder.
  const std::filesystem::path event = std::filesystem::canonical(fake.SysfsRoot() / "class/input/event4");
  // The link leads to a full copy with matching ids, so only its location outside the devices tree
  // can rule event1 out.
  std::filesystem::create_directory_symlink(copy / std::filesystem::relative(event, usb),
                                            fake.SysfsRoot() / "class/input/event1");
  // This link and the next lead to the genuine event4 folder, so only their names can exclude
  // them.
  std::filesystem::create_directory_symlink(fake.SysfsRoot() / "class/input/event4", fake.SysfsRoot() / "class/input/event4x");
  std::filesystem::create_directory_symlink(fake.SysfsRoot() / "class/input/event4", fake.SysfsRoot() / "class/input/mouse0");
  const auto found = FamilyNodeScanner::Scan(fake.SysfsRoot(), fake.DeviceRoot(), kFamily);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].nodes.size(), 1u);
  EXPECT_EQ(found[0].nodes[0].name, "event4");
}

TEST(FamilyNodeScanner, AnEmptyFamilyOrAMissingTreeFindsNothing) {
  FakeInputSystem fake;
  fake.AddUsbDevice(2, 0x320F, 0x2003, 7, {{4, 0, true}});
  EXPECT_TRUE(FamilyNodeScanner::Scan(fake.SysfsRoot(), fake.DeviceRoot(), {}).empty());
  EXPECT_TRUE(FamilyNodeScanner::Scan(fake.SysfsRoot() / "missing", fake.DeviceRoot(), kFamily).empty());
}

TEST(FamilyNodeScanner, ReadsCapabilityBitmapsLowestWordLast) {
  // Each word is 64 bits of hex. The last one covers bits 0 to 63, and 8000000000000003 sets 0, 1
  // and 63; the middle word covers 64 to 127, and the leading 1 is bit 128.
  const auto bits = FamilyNodeScanner::ParseBitmap("1 0 8000000000000003");
  EXPECT_TRUE(FamilyNodeScanner::TestBit(bits, 0));
  EXPECT_TRUE(FamilyNodeScanner::TestBit(bits, 1));
  EXPECT_FALSE(FamilyNodeScanner::TestBit(bits, 2));
  EXPECT_TRUE(FamilyNodeScanner::TestBit(bits, 63));
  EXPECT_TRUE(FamilyNodeScanner::TestBit(bits, 128));
  EXPECT_FALSE(FamilyNodeScanner::TestBit(bits, 64));
  // A bit beyond the three parsed words reads as clear.
  EXPECT_FALSE(FamilyNodeScanner::TestBit(bits, 4000));
  // One malformed word voids the whole bitmap, although 12 alone would parse.
  EXPECT_TRUE(FamilyNodeScanner::ParseBitmap("12 zz").empty());
}

}  // namespace
}  // namespace corvane::input
