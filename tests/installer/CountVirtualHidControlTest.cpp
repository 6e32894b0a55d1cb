/*
 * Plugs simulated HID devices and checks how many the installer code counts as the virtual device.
 * One test makes the whole count over a table of device sets; the other scans and counts in
 * separate steps on one context, so that a device can vanish in between.
 */
#include "installer/VirtualHidInstall.h"

#include "platform/hid/HidBackend.h"
#include "sim/SimMouse.h"
#include "sim/SimMousePad.h"
#include "sim/SimVirtualHidDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using corvane::sim::SimHidDevice;
using corvane::sim::SimVirtualHidDevice;

std::unique_ptr<SimHidDevice> VirtualDevice() { return std::make_unique<SimVirtualHidDevice>(); }
std::unique_ptr<SimHidDevice> VariantDevice() {
  return std::make_unique<SimVirtualHidDevice>(SimVirtualHidDevice::Collections::WithoutVendor);
}
// Vendor collection 0xFF00/1 too, under vendor 0x0000.
std::unique_ptr<SimHidDevice> MousePad() { return std::make_unique<corvane::sim::SimMousePad>(); }
std::unique_ptr<SimHidDevice> Mouse() { return std::make_unique<corvane::sim::SimMouse>(); }

TEST(CountVirtualHidControl, CountsOnlyTheVirtualDevicesVendorCollection) {
  struct Row {
    const char* name;
    std::vector<std::function<std::unique_ptr<SimHidDevice>()>> devices;
    int expected;
  };
  // The last row plugs three devices but expects 2, because the variant without the vendor
  // collection adds nothing.
  const Row rows[] = {
      {"variant with other usages only", {VariantDevice}, 0},
      {"vendor collection of another vendor", {MousePad, Mouse}, 0},
      {"nothing present", {}, 0},
      {"the virtual device", {VirtualDevice}, 1},
      {"the virtual device among others", {MousePad, VirtualDevice, Mouse}, 1},
      {"two virtual devices", {VirtualDevice, VariantDevice, VirtualDevice}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Owns the devices for one row only: they are destroyed before the next row, whose expected
    // count allows for no leftovers.
    std::vector<std::unique_ptr<SimHidDevice>> plugged;
    for (const auto& make : row.devices) {
      plugged.push_back(make());
      ASSERT_TRUE(plugged.back()->Plug().IsOk());
    }
    EXPECT_EQ(CountVirtualHidControl(), row.expected);
  }
}

TEST(CountVirtualHidControl, SkipsADeviceUnpluggedBetweenScanAndOpen) {
  SimVirtualHidDevice staying;
  SimVirtualHidDevice leaving;
  ASSERT_TRUE(staying.Plug().IsOk());
  ASSERT_TRUE(leaving.Plug().IsOk());
  HidDeviceContext context;
  InitHidContext(&context, HidAccessVariant::Installer);
  ASSERT_TRUE(ScanHidPaths(&context));
  // Two devices of the same kind give three paths each, 2 * 3 = 6, so the leaving device is listed
  // before it is unplugged.
  EXPECT_EQ(context.pathCount, 6u);
  leaving.Unplug();
  EXPECT_EQ(CountListedVirtualHidControl(&context), 1);
  EXPECT_EQ(context.handle, nullptr) << "every opened interface is closed again";
  FreeHidPathList(&context);
  FreeHidContext(&context);
}

}  // namespace
