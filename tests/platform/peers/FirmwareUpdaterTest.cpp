/*
 * Drives a firmware updater that splits an image file into numbered blocks, hands them to a device
 * and reports a percentage after each. A FakeDevice is installed under the updater's file name
 * before a run and records what arrives, while exit codes and the singleton's list of runs show
 * the other side. Three tests call Run directly. The last starts the file through ShellExecuteExW
 * and collects the window messages that the run broadcasts.
 */
#include "platform/peers/FirmwareUpdater.h"

#include "platform/os/HandleTable.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/ShellExecute.h"
#include "platform/os/TextConvert.h"
#include "platform/os/WaitableObject.h"
#include "tests/platform/os/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace corvane::peers {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kWaitMs = 60000;
// The name a device is installed under, matched against the last part of the path without regard
// to case: the broadcast test starts TESSEL.EXE.
constexpr wchar_t kName[] = L"Tessel.exe";

// Takes blocks until it is told to go away; keeps what it was given.
class FakeDevice final : public FirmwareDevice {
public:
  bool Present() override { return present; }
  bool WriteBlock(std::size_t index, std::size_t count, std::span<const std::uint8_t> data) override {
    // The device vanishes before the block is taken, so goneAt = 7 accepts blocks 0 to 6 and
    // refuses the eighth.
    if (index == goneAt) present = false;
    if (!present) return false;
    // Blocks must come in order from 0, with no gap and no repeat.
    EXPECT_EQ(index, blocks);
    ++blocks;
    total = count;
    bytes += data.size();
    return true;
  }
  void Finish() override { ++finished; }

  // Atomic, unlike the counters below, which the tests read only after a run has returned or its
  // process handle was signalled.
  std::atomic<bool> present{true};
  // No block index reaches this value, so by default the device stays.
  std::size_t goneAt = SIZE_MAX;
  std::size_t blocks = 0;
  std::size_t total = 0;
  std::size_t bytes = 0;
  int finished = 0;
};

class FirmwareUpdaterTest : public ::testing::Test {
protected:
  FirmwareUpdaterTest() {
    // The updater broadcasts to other running instances too: keep those of this test private.
    static const bool privateRuntime = [] {
      // The initializer of a static local runs once per process, so all tests share this one
      // runtime folder. setenv copies the value, and folder may go out of scope.
      std::string folder = (fs::temp_directory_path() / "updater-run-XXXXXX").string();
      if (::mkdtemp(folder.data()) != nullptr) ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
      return true;
    }();
    (void)privateRuntime;
    std::string pattern = (fs::temp_directory_path() / "updater-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    m_folder = pattern;
  }
  ~FirmwareUpdaterTest() override {
    // The singleton outlives the fixture and would otherwise carry this test's device into the
    // next one.
    FirmwareUpdater::Instance().Uninstall(kName);
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
  std::wstring Write(const char* name, std::size_t size) {
    // Binary mode keeps the file at exactly size bytes, and the temporary stream is closed before
    // the path is handed out.
    std::ofstream(m_folder / name, std::ios::binary) << std::string(size, 'f');
    return os::Utf8ToWide((m_folder / name).string());
  }
  DWORD Run(const std::wstring& file) { return FirmwareUpdater::Instance().Run({file}); }

  fs::path m_folder;
};

TEST_F(FirmwareUpdaterTest, WritesTheWholeImageInBlocksReportingEachStep) {
  // Three bytes give three blocks of one, reported as 100/3 and 200/3 rounded down, then 100. 4099
  // bytes give 20 blocks: 19 of 204 bytes and a last one of 204 + 19 = 223.
  struct Row {
    std::size_t size;
    std::size_t blocks;
    std::vector<int> progress;
  } rows[] = {
      {3, 3, {33, 66, 100}},
      {4099, 20, {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    auto device = std::make_shared<FakeDevice>();
    // Installing again under the same name has to replace the previous row's device, or the counts
    // below would stay at zero.
    ASSERT_TRUE(FirmwareUpdater::Instance().Install(kName, device).IsOk());
    EXPECT_EQ(Run(Write("Tessel.exe", row.size)), FirmwareUpdater::kExitOk);
    EXPECT_EQ(device->blocks, row.blocks);
    EXPECT_EQ(device->total, row.blocks);
    EXPECT_EQ(device->bytes, row.size);  // the remainder goes with the last block
    EXPECT_EQ(device->finished, 1);
    // Runs accumulate across the rows, so the latest one is at the back.
    EXPECT_EQ(FirmwareUpdater::Instance().Runs().back().progress, row.progress);
  }
}

TEST_F(FirmwareUpdaterTest, UnusableFilesAndDevicesFailWithoutTouchingTheDevice) {
  // Each case in a folder of its own, every file under the updater's name.
  for (const char* sub : {"missing", "empty", "link", "folder"}) fs::create_directory(m_folder / sub);
  const std::wstring good = Write("Tessel.exe", 100);
  std::ofstream(m_folder / "empty" / "Tessel.exe").flush();
  // The target is a usable image, so the run can fail only because the path is a link.
  fs::create_symlink(m_folder / "Tessel.exe", m_folder / "link" / "Tessel.exe");
  fs::create_directory(m_folder / "folder" / "Tessel.exe");
  auto in = [&](const char* sub) { return os::Utf8ToWide((m_folder / sub / "Tessel.exe").string()); };
  struct Row {
    const char* what;
    std::wstring file;
    bool wired;
    bool present;
  } rows[] = {
      {"missing file", in("missing"), true, true}, {"empty file", in("empty"), true, true},
      {"link", in("link"), true, true},            {"folder", in("folder"), true, true},
      {"no device wired", good, false, true},      {"device not plugged", good, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto device = std::make_shared<FakeDevice>();
    device->present = row.present;
    // Installing a null device succeeds; the name is then known with nothing behind it, and the
    // failure shows up in Run.
    ASSERT_TRUE(FirmwareUpdater::Instance().Install(kName, row.wired ? device : nullptr).IsOk());
    EXPECT_EQ(Run(row.file), FirmwareUpdater::kExitUnusable);
    EXPECT_EQ(device->blocks, 0u);
    EXPECT_EQ(device->finished, 0);
  }
}

TEST_F(FirmwareUpdaterTest, ADeviceThatGoesAwayFailsTheRunUnfinished) {
  auto device = std::make_shared<FakeDevice>();
  device->goneAt = 7;
  ASSERT_TRUE(FirmwareUpdater::Instance().Install(kName, device).IsOk());
  EXPECT_EQ(Run(Write("Tessel.exe", 2000)), FirmwareUpdater::kExitDeviceLost);
  EXPECT_EQ(device->blocks, 7u);
  EXPECT_EQ(device->finished, 0);
  // The refused block adds no progress entry: seven accepted, seven reported.
  EXPECT_EQ(FirmwareUpdater::Instance().Runs().back().progress.size(), 7u);
}

// Started as the settings window starts it; every window hears the progress and the result.
TEST_F(FirmwareUpdaterTest, StartedByItsDownloadNameItBroadcastsProgressAndTheResult) {
  // Registering the same string gives the same message number everywhere in the session, so this
  // text has to match the updater's exactly.
  const UINT message = RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}");
  std::vector<std::pair<WPARAM, LPARAM>> heard;
  os::test::TestWindow window([&](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (msg == message) heard.emplace_back(wParam, lParam);
    return std::nullopt;
  });
  // A broadcast reaches only windows that exist at that moment, so the window is created before
  // the updater starts.
  ASSERT_NE(window.Create(), nullptr);
  auto device = std::make_shared<FakeDevice>();
  ASSERT_TRUE(FirmwareUpdater::Instance().Install(kName, device).IsOk());
  const std::wstring file = Write("TESSEL.EXE", 3);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.nShow = SW_HIDE;
  ASSERT_TRUE(ShellExecuteExW(&info));
  ASSERT_EQ(WaitForSingleObject(info.hProcess, kWaitMs), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
  // The window procedure runs only when this thread pumps messages. PeekMessageW does not wait for
  // new ones, so the loop comes after the process has ended.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  // In progress messages wParam is 4 and lParam the percentage; the pair 1, 0 closes a successful
  // run.
  const std::vector<std::pair<WPARAM, LPARAM>> expected = {{4, 33}, {4, 66}, {4, 100}, {1, 0}};
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(device->finished, 1);
}

}  // namespace
}  // namespace corvane::peers
