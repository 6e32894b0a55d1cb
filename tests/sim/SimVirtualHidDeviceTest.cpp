/*
 * Checks the virtual HID device by itself, then as the device console installs it on a simulated
 * machine. An install runs a devcon command line for a package in the fixture's folder; when
 * package and root id are the machine's own, a new device appears on the bus and its collections
 * become console nodes. Console and bus are shared by the whole process, so teardown empties both.
 */
#include "sim/SimVirtualHidDevice.h"

#include "platform/hid/HidBackend.h"
#include "platform/peers/DeviceConsole.h"
#include "sim/SimulatedMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvane::sim {
namespace {

TEST(SimVirtualHidDevice, ItsCollectionsAreTheInterfacesAndHardwareIdsOfTheDevice) {
  SimVirtualHidDevice all;
  SimVirtualHidDevice variant(SimVirtualHidDevice::Collections::WithoutVendor);
  ASSERT_TRUE(all.Plug().IsOk());
  ASSERT_TRUE(variant.Plug().IsOk());
  ASSERT_EQ(all.Paths().size(), 3u);
  // Paths are in lower case while hardware ids keep their capitals, and both comparisons are
  // case-sensitive.
  EXPECT_NE(all.Paths()[2].find(L"vid_1cbe&pid_0114&col03#"), std::wstring::npos);
  EXPECT_EQ(all.HardwareIds(), (std::vector<std::wstring>{L"HID\\Vid_1CBE&Pid_0114&Col01", L"HID\\Vid_1CBE&Pid_0114&Col02",
                                                          L"HID\\Vid_1CBE&Pid_0114&Col03"}));
  EXPECT_EQ(variant.Paths().size(), 2u);
  EXPECT_EQ(variant.HardwareIds().size(), 2u);
}

// The device console installs the virtual device on a machine attached to it.
class VirtualDeviceInstallTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    m_folder = std::filesystem::temp_directory_path() / ("vhid-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
    // Both files hold the same text, so only the name tells the packages apart.
    std::ofstream(m_folder / "ZQTHid.inf") << "[Version]\n";
    std::ofstream(m_folder / "Other.inf") << "[Version]\n";
    peers::InstallDeviceConsole();
  }
  void TearDown() override {
    peers::UninstallDeviceConsole();
    peers::DeviceConsole::Instance().Reset();
    std::filesystem::remove_all(m_folder);
    hid::HidBus::Instance().UnplugAll();
  }
  DWORD Install(const std::wstring& package, const std::wstring& id) {
    return peers::DeviceConsole::Instance().Run({L"devcon.exe", L"install", package, id}, m_folder.wstring());
  }
  std::size_t NodeCount() const { return peers::DeviceConsole::Instance().Nodes().size(); }

  std::filesystem::path m_folder;
};

TEST_F(VirtualDeviceInstallTest, ThePackageOnTheRootIdPlugsANewDeviceWithItsNodes) {
  auto machine = std::move(SimulatedMachine::Create("mouse")).Value();
  machine->AttachDeviceConsole();
  // Taken as a baseline, so the check after the install counts only what the install added.
  const std::size_t interfacesBefore = hid::HidBus::Instance().Paths().size();
  // Another package, or the package on another id, installs a node and nothing else.
  EXPECT_EQ(Install(L"Other.inf", SimulatedMachine::kVirtualHidRootId), 0u);
  EXPECT_EQ(Install(L"ZQTHid.inf", L"ROOT\\OTHER"), 0u);
  EXPECT_EQ(machine->InstalledDeviceCount(), 0u);
  EXPECT_EQ(NodeCount(), 2u);

  EXPECT_EQ(Install(L"ZQTHid.inf", SimulatedMachine::kVirtualHidRootId), 0u);
  EXPECT_EQ(machine->InstalledDeviceCount(), 1u);
  EXPECT_EQ(hid::HidBus::Instance().Paths().size(), interfacesBefore + 3);
  // Two nodes from the installs above, one for the root id and three for the collections: 6.
  EXPECT_EQ(NodeCount(), 2u + 1 + 3);
  EXPECT_EQ(peers::DeviceConsole::Instance().Run(
                {L"devcon.exe", L"update", L"ZQTHid.inf", L"HID\\Vid_1CBE&Pid_0114&Col03"}, m_folder.wstring()),
            0u);

  machine.reset();
  EXPECT_EQ(hid::HidBus::Instance().Paths().size(), 0u) << "the installed device goes with its machine";
  // The console still returns 0, because its success does not depend on an attached machine.
  EXPECT_EQ(Install(L"ZQTHid.inf", SimulatedMachine::kVirtualHidRootId), 0u) << "a gone machine hears nothing";
}

TEST_F(VirtualDeviceInstallTest, AVirtualDevicePluggedFromTheStartHasItsNodesPresent) {
  auto machine = std::move(SimulatedMachine::Create("virtualhid")).Value();
  machine->AttachDeviceConsole();
  ASSERT_TRUE(machine->PlugAll().IsOk());
  // No install ran, so there is no root node: just the three collections.
  EXPECT_EQ(NodeCount(), 3u);
  EXPECT_EQ(peers::DeviceConsole::Instance().Nodes()[2].hardwareId, L"HID\\Vid_1CBE&Pid_0114&Col03");
}

}  // namespace
}  // namespace corvane::sim
