/*
 * Checks how hidraw nodes are found and described, first on plain strings and then on a fake
 * directory tree. The string tests pass a HID_ID value and a device path straight to the static
 * parsers. The tree tests add nodes to a FakeSysfs and give its Roots() to ReadNode and Scan. The
 * last test changes process-wide environment variables and puts them back before it ends.
 */
#include "platform/hid/HidrawScanner.h"

#include "tests/platform/hid/FakeHidraw.h"
#include "tests/platform/hid/TestDescriptors.h"

#include <gtest/gtest.h>

namespace corvane::hid {
namespace {

TEST(HidrawScanner, ParsesHidId) {
  struct Row {
    const char* text;
    bool ok;
    std::uint16_t bus, vendor, product;
  };
  // Three hexadecimal parts split by colons: 0003:00001A2C:00000E24 gives bus 3, vendor 0x1A2C and
  // product 0x0E24. A missing part, a non-hex digit or a value above 16 bits fails the parse.
  const Row rows[] = {
      {"", false, 0, 0, 0},
      {"0003:00001A2C", false, 0, 0, 0},
      {"0003:00001A2C:0000XYZ0", false, 0, 0, 0},
      {"0003:00011A2C:00000E24", false, 0, 0, 0},  // vendor above 16 bits
      {"0003:00001A2C:00000E24", true, 0x0003, 0x1A2C, 0x0E24},
      {"0005:0000046D:0000B01A", true, 0x0005, 0x046D, 0xB01A},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::uint16_t bus = 0, vendor = 0, product = 0;
    EXPECT_EQ(HidrawScanner::ParseHidId(row.text, &bus, &vendor, &product), row.ok);
    if (row.ok) {
      EXPECT_EQ(bus, row.bus);
      EXPECT_EQ(vendor, row.vendor);
      EXPECT_EQ(product, row.product);
    }
  }
}

TEST(HidrawScanner, FindsTheUsbInterfaceNumberInTheDevicePath) {
  struct Row {
    const char* path;
    std::optional<unsigned> mi;
  };
  // The number is the one after the last dot of a USB interface component, so 1-2:1.2 gives 2. PCI
  // addresses such as 0000:00:14.0 and HID names such as 0003:1A2C:0E24.0001 also hold colons and
  // a dot but must not match. Interface 0 is valid, so absence is nullopt and not 0.
  const Row rows[] = {
      {"/sys/devices/virtual/bt/hci0/0005:046D:B01A.0003", std::nullopt},
      {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2", std::nullopt},  // the device, not an interface
      {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.2/0003:1A2C:0E24.0001", 2u},
      {"/sys/devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1.4/3-1.4:1.0/0003:1A2C:0E24.0007", 0u},
      {"/sys/devices/x/1-2:1.x/y", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(HidrawScanner::InterfaceNumberFromPath(row.path), row.mi);
  }
}

TEST(HidrawScanner, ReadsANodeOfTheFakeTree) {
  test::FakeSysfs sysfs;
  sysfs.AddNode(3, "0003:00001A2C:00000E24", test::kVendorCommand, 2u, "0210");
  Result<HidrawNode> node = HidrawScanner::ReadNode(sysfs.Roots(), "hidraw3");
  ASSERT_TRUE(node.IsOk()) << node.GetError().context;
  EXPECT_EQ(node.Value().busType, 3);
  EXPECT_EQ(node.Value().vendorId, 0x1A2C);
  EXPECT_EQ(node.Value().productId, 0x0E24);
  EXPECT_EQ(node.Value().versionNumber, 0x0210);
  EXPECT_EQ(node.Value().interfaceNumber, 2u);
  EXPECT_EQ(node.Value().hidName, "Test Device hidraw3");
  EXPECT_EQ(node.Value().hidPhys, "usb-0000:00:14.0-2/input0");
  EXPECT_EQ(node.Value().reportDescriptor, test::kVendorCommand);
  EXPECT_EQ(node.Value().deviceNode, sysfs.Roots().devices / "hidraw3");
}

TEST(HidrawScanner, ScanSortsByNumberAndSkipsWhatItCannotUse) {
  test::FakeSysfs sysfs;
  // Numbers 10 and 2 tell a numeric sort from a text sort, which would put hidraw10 first.
  sysfs.AddNode(10, "0003:00000001:00000010", test::kBootMouse, 0u);
  sysfs.AddNode(2, "0003:00000001:00000002", test::kBootMouse, 1u);
  sysfs.AddNode(4, "0003:0000000", test::kBootMouse, 2u);  // bad HID_ID
  sysfs.AddNode(5, "0003:00000001:00000005", {}, 3u);       // empty descriptor
  std::filesystem::create_directories(sysfs.Roots().sysfs / "hidraw7");  // no device link
  std::filesystem::create_directories(sysfs.Roots().sysfs / "hidrawx");
  // Lands beside the sysfs root, not in it, so the scan must not list it.
  std::filesystem::create_directories(sysfs.Roots().sysfs / "../hidraw9-escape");
  std::vector<HidrawNode> nodes = HidrawScanner::Scan(sysfs.Roots());
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].name, "hidraw2");
  EXPECT_EQ(nodes[1].name, "hidraw10");
  EXPECT_EQ(HidrawScanner::ReadNode(sysfs.Roots(), "../hidraw2").Code(), ErrorCode::InvalidArgument);
}

TEST(HidrawScanner, RootsComeFromTheEnvironment) {
  const char* oldSysfs = std::getenv("CORVANE_HIDRAW_SYSFS");
  const char* oldDev = std::getenv("CORVANE_HIDRAW_DEV");
  // Copied now, since the setenv and unsetenv calls below may invalidate what getenv returned;
  // from here on the pointers only tell whether the variable was set.
  const std::string savedSysfs = oldSysfs ? oldSysfs : "";
  const std::string savedDev = oldDev ? oldDev : "";
  ::unsetenv("CORVANE_HIDRAW_SYSFS");
  ::unsetenv("CORVANE_HIDRAW_DEV");
  HidrawRoots defaults = HidrawRoots::FromEnvironment();
  EXPECT_EQ(defaults.sysfs, "/sys/class/hidraw");
  EXPECT_EQ(defaults.devices, "/dev");
  ::setenv("CORVANE_HIDRAW_SYSFS", "/tmp/fake/sys", 1);
  ::setenv("CORVANE_HIDRAW_DEV", "/tmp/fake/dev", 1);
  HidrawRoots set = HidrawRoots::FromEnvironment();
  EXPECT_EQ(set.sysfs, "/tmp/fake/sys");
  EXPECT_EQ(set.devices, "/tmp/fake/dev");
  // A variable that was unset is unset again, not left as an empty string. The checks above are
  // EXPECTs, which carry on after a failure, so the restore is still reached.
  if (oldSysfs) ::setenv("CORVANE_HIDRAW_SYSFS", savedSysfs.c_str(), 1); else ::unsetenv("CORVANE_HIDRAW_SYSFS");
  if (oldDev) ::setenv("CORVANE_HIDRAW_DEV", savedDev.c_str(), 1); else ::unsetenv("CORVANE_HIDRAW_DEV");
}

}  // namespace
}  // namespace corvane::hid
