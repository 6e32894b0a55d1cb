// The profile operations the device classes share through the base: paths, light info, save, and
// what happens without a user data folder.

#include "device/CLumoraHS6533Device.h"
#include "device/CLumoraKeyboardDevice.h"
#include "device/CLumoraMouseDevice.h"
#include "device/CLumoraMousePadDevice.h"

#include "platform/os/DebugOutputSink.h"
#include "tests/device/DeviceClassTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using device_test::Light;

// Runs the same two profile scenarios against each listed device class. The first writes a small
// profile into a test user folder, loads it, changes the light setting in memory, saves, and reads
// the result back through a second device. The second points the data folder at a place that
// cannot be created and checks that load, save and restore leave no stray files. In both, folders
// and environment are set up before the device is opened.
template <typename Device>
class CLumoraUSBDeviceProfileTest : public ::testing::Test {};

using DeviceClasses =
    ::testing::Types<CLumoraKeyboardDevice, CLumoraMouseDevice, CLumoraMousePadDevice, CLumoraHS6533Device>;
TYPED_TEST_SUITE(CLumoraUSBDeviceProfileTest, DeviceClasses);

constexpr const char* kProfile = R"({"Device": [{"LightInfo": {"SelectItem": 1}}]})";

TYPED_TEST(CLumoraUSBDeviceProfileTest, SetLightSettingReachesTheProfileWhichTheCallerSaves) {
  device_test::DeviceFolders folders;
  folders.WriteUserFile("profile.Json", kProfile);
  device_test::Open<TypeParam> device(15);
  ASSERT_EQ(device.LoadProfile(), 1);
  EXPECT_NE(device.GetProfilePath().Str().find(L"/Q204-1/TestDevice/profile.Json"), std::wstring::npos);
  std::uint32_t w0 = 0, w1 = 0, w2 = 0;
  Light(4, 2, 3, 7, 8, 9, 1, 0).ToWords(w0, w1, w2);
  device.SetLightSetting(w0, w1, w2);
  EXPECT_EQ(device.ProfileData().GetLightInfo().mode, 4);
  EXPECT_EQ(device.ProfileData().GetLightInfo().blue, 9);
  EXPECT_EQ(folders.ReadUserFile("profile.Json"), kProfile) << "no file write before the caller saves";
  device.SaveProfile();
  // A second object holds nothing from the first, so mode 4 can only come from the saved file.
  device_test::Open<TypeParam> reloaded(15);
  ASSERT_EQ(reloaded.LoadProfile(), 1);
  EXPECT_EQ(reloaded.ProfileData().GetLightInfo().mode, 4);
  EXPECT_EQ(reloaded.ProfileData().GetLightInfo().multiColor, 1);
}

TYPED_TEST(CLumoraUSBDeviceProfileTest, WithoutALocalDataFolderNothingIsWrittenAnywhere) {
  device_test::DeviceFolders folders;
  // The default profile does exist, so a restore has a source and only the destination is missing.
  folders.WriteDefaultFile("TestDevice.Json", kProfile);
  // A regular file where the data folder's parent should be: the folder cannot exist, even for root.
  corvane::device::test::JsonTestFolder blocker;
  blocker.Write("file", "x");
  ::setenv("XDG_DATA_HOME", blocker.Path("file/data").c_str(), 1);
  const std::filesystem::path workingFolder = std::filesystem::current_path();
  // An empty data folder joined with /Q204-1 would end up here. A machine may already have it, so
  // only a change counts.
  const bool rootFolderBefore = std::filesystem::exists("/Q204-1");
  corvane::os::DebugOutputSink::Clear();

  device_test::Open<TypeParam> device(15);
  EXPECT_TRUE(device.GetUserDataFolder().IsEmpty());
  (void)device.LoadProfile();
  device.SaveProfile();
  device.RestoreDefaultProfile();

  EXPECT_TRUE(device.GetProfilePath().IsEmpty());
  // An empty folder joined with the bare file name would be a relative path, landing in the
  // working folder.
  EXPECT_FALSE(std::filesystem::exists(workingFolder / "profile.Json"));
  EXPECT_EQ(std::filesystem::exists("/Q204-1"), rootFolderBefore) << "nothing made under the root";
  EXPECT_EQ(blocker.Files(), std::set<std::string>{"file"});
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"no local application data folder"));
}

}  // namespace
