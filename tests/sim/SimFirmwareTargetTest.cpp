/*
 * Checks that a simulated firmware update changes the mouse's version only when it runs to its
 * end, and that the bus shows the new version only after a replug. The fixture writes a dummy
 * updater file, the test installs the target under that file's name, and RunUpdater starts it by
 * full path.
 */
#include "sim/SimFirmwareTarget.h"

#include "platform/hid/HidBackend.h"
#include "platform/os/TextConvert.h"
#include "sim/SimMouse.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvane::sim {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kName[] = L"Q204-1.exe";

// Gives 0 when the bus has no device at the path.
std::uint16_t BusVersion(const SimMouse& mouse) {
  auto found = hid::HidBus::Instance().Find(mouse.PathOf(InterfaceRole::Command));
  return found ? found->Description().versionNumber : 0;
}

std::uint16_t InfoVersion(SimMouse& mouse) {
  std::uint8_t bytes[2] = {};
  (void)mouse.Memory().Read(MemoryRegion::InfoBlock, 0, bytes);
  // Low byte first: 06 01 reads as 0x0106.
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

class SimFirmwareTargetTest : public ::testing::Test {
protected:
  SimFirmwareTargetTest() {
    std::string pattern = (fs::temp_directory_path() / "simfw-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    m_folder = pattern;
    std::ofstream(m_folder / "Q204-1.exe", std::ios::binary) << std::string(4096, 'i');
    m_file = os::Utf8ToWide((m_folder / "Q204-1.exe").string());
  }
  ~SimFirmwareTargetTest() override {
    // The updater is one instance for the process, so a target left installed would reach later
    // tests.
    peers::FirmwareUpdater::Instance().Uninstall(kName);
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
  DWORD RunUpdater() { return peers::FirmwareUpdater::Instance().Run({m_file}); }

  fs::path m_folder;
  std::wstring m_file;
  SimMouse m_mouse;
};

TEST_F(SimFirmwareTargetTest, AnUnplugMidUpdateLeavesTheMouseAsItWasAndACompleteOneShowsAtTheNextPlug) {
  auto target = std::make_shared<SimFirmwareTarget>(m_mouse, 0x0106);
  ASSERT_TRUE(peers::FirmwareUpdater::Instance().Install(kName, target).IsOk());
  ASSERT_TRUE(m_mouse.Plug().IsOk());
  // Five blocks get written before the device goes, yet both version readings must stay at 0x0105.
  target->UnplugDuringBlock(5);
  EXPECT_EQ(RunUpdater(), peers::FirmwareUpdater::kExitDeviceLost);
  EXPECT_FALSE(m_mouse.IsPlugged());
  EXPECT_EQ(target->BlocksWritten(), 5u);
  EXPECT_EQ(m_mouse.Version(), 0x0105);
  EXPECT_EQ(InfoVersion(m_mouse), 0x0105);
  // Unplugged, the updater finds nothing to write to.
  EXPECT_EQ(RunUpdater(), peers::FirmwareUpdater::kExitUnusable);

  ASSERT_TRUE(m_mouse.Plug().IsOk());
  EXPECT_EQ(BusVersion(m_mouse), 0x0105);
  EXPECT_EQ(RunUpdater(), peers::FirmwareUpdater::kExitOk);
  EXPECT_EQ(target->Completed(), 1u);
  EXPECT_EQ(InfoVersion(m_mouse), 0x0106);
  EXPECT_EQ(BusVersion(m_mouse), 0x0105);  // until the device comes back
  m_mouse.Unplug();
  ASSERT_TRUE(m_mouse.Plug().IsOk());
  EXPECT_EQ(BusVersion(m_mouse), 0x0106);
}

}  // namespace
}  // namespace corvane::sim
