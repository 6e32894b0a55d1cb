// The whole update road on the simulated machine: a service on 127.0.0.1 offers a newer mouse
// firmware, the check badges and opens the settings window, the firmware updater writes to the
// simulated mouse, an unplug fails the install, and the retry gives the mouse its new release.

#include "shell/CSetWnd.h"

#include "UpdateTestSupport.h"
#include "device/CLumoraUSBDevice.h"
#include "editors/CDeviceOptionUI.h"
#include "editors/CUpdateInfoListItemUI.h"
#include "platform/os/SentMessage.h"
#include "platform/peers/FirmwareUpdater.h"
#include "sim/SimFirmwareTarget.h"
#include "sim/SimMouse.h"
#include "sim/SimulatedMachine.h"
#include "tests/shell/RealSkinWindowTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>

namespace {

using corvane::peers::FirmwareUpdater;

// An upper limit, not a pause: a wait returns as soon as its condition holds.
constexpr ULONGLONG kBoundMs = 20000;
constexpr int kMouseItem = 0;
// The mouse's catalogue entry names its download.
constexpr const wchar_t* kMouseDownload = L"Q204-1.exe";
// The same release that the service offers as the text "0106".
constexpr std::uint16_t kNewRelease = 0x0106;

class UpdateScenarioTest : public shelltest::RealSkinWindowTest {
protected:
  void PrepareProgramFolder() override {
    std::filesystem::create_directories(m_folder / "DefaultData");
    // The data files are linked into the test's folder one by one, so they are not copied.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(CORVANE_SOURCE_DIR) / "DefaultData"))
      std::filesystem::create_symlink(entry.path(), m_folder / "DefaultData" / entry.path().filename());
    auto machine = corvane::sim::SimulatedMachine::Create("mouse");
    ASSERT_TRUE(machine.IsOk());
    // Moved into the member first, because the firmware target is built on this machine's mouse.
    m_machine = std::move(machine.Value());
    m_target = std::make_shared<corvane::sim::SimFirmwareTarget>(*m_machine->Mouse(), kNewRelease);
    ASSERT_TRUE(FirmwareUpdater::Instance().Install(kMouseDownload, m_target).IsOk());
    Serve();
  }
  void TearDown() override {
    // The script refers to locals of the test, which are gone by now; if an assertion ended the
    // test early, it would still be installed.
    CWindowWnd::SetModalScript(nullptr);
    // The window goes first, while the updater, the server and the machine it works with still
    // exist.
    RealSkinWindowTest::TearDown();
    FirmwareUpdater::Instance().Uninstall(kMouseDownload);
    m_server.Stop();
    m_machine.reset();
  }

  // "0106" for a mouse that reports 1.05, current for anything else.
  void Serve() {
    m_server.Server().Post("/api/updates", [this](const httplib::Request& req, httplib::Response& res) {
      ++m_requests;
      // The version is matched as hexadecimal digits, 0x0105 as "105". After the update the
      // request no longer contains it, so the mouse is not offered the same release again.
      if (req.body.find("Q204-1_1&version=105") != std::string::npos) {
        // Built when the request comes in, because the port in the download path is known only
        // once the server has started.
        res.set_content(R"({"name":"n","version":"0106","version_name":"V0106","device_id":2,"path":"http://127.0.0.1:)" +
                            std::to_string(m_server.Port()) + R"(/files/mouse.bin"})",
                        "application/json");
        return;
      }
      res.set_content(R"({"name":"n","version":"0"})", "application/json");
    });
    m_server.Server().Get("/files/(.*)", [this](const httplib::Request&, httplib::Response& res) {
      ++m_fileRequests;
      res.set_content(std::string(4096, 'm'), "application/octet-stream");
    });
    ASSERT_GT(m_server.Start(), 0);
    updatetest::SetServer(updatetest::LocalAddress(m_server.Port()));
  }

  template <typename Cond>
  bool RunUntil(Cond cond, ULONGLONG boundMs = kBoundMs) {
    const ULONGLONG deadline = GetTickCount64() + boundMs;
    while (GetTickCount64() < deadline) {
      RunUntilIdle();
      // Tested right after the messages have run and before the deadline is read again, so a round
      // that took longer than the bound still succeeds if it made the condition true.
      if (cond()) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return false;
  }
  CLumoraUSBDevice* MouseDevice() {
    CDeviceOptionUI* item = m_window->DeviceItem(kMouseItem);
    return item != nullptr ? item->GetDevice() : nullptr;
  }
  bool MouseOpen() {
    CLumoraUSBDevice* device = MouseDevice();
    // The device object can exist before its command channel is open, so both are asked for.
    return device != nullptr && device->IsCommandChannelOpen();
  }
  std::wstring Badge() {
    CControlUI* setbtn = m_window->GetPaintManager().FindControl(L"setbtn");
    // A missing button gives "?", which matches neither the empty image of no badge nor the badge
    // itself.
    return setbtn != nullptr ? std::wstring(setbtn->GetForeImage().Str()) : L"?";
  }
  static void Click(CSetWnd& set, const wchar_t* name) {
    CControlUI* control = set.GetPaintManager().FindControl(name);
    ASSERT_NE(control, nullptr) << name;
    // The click is notified directly to the window's manager, without pointer messages or a
    // position.
    set.GetPaintManager().SendNotify(control, DUI_MSGTYPE_CLICK);
    RunUntilIdle();
  }

  // Inside the settings window's modal run: the first install is cut by an unplug, the retry
  // after the replug succeeds.
  void InstallWithUnplugAndRetry(CSetWnd& set) {
    // The modal run blocks the code that opened the window, so this function has to pump messages
    // itself while it waits.
    ASSERT_TRUE(RunUntil([&] { return set.OverallStatus() == 1; }));
    ASSERT_EQ(set.RowCount(), 1);
    CUpdateInfoListItemUI* row = set.Row(0);
    EXPECT_EQ(row->GetUpdateRev(), L"V0106");
    EXPECT_TRUE(row->IsChecked());

    // The mouse goes while the updater writes to it: the program sees it leave while the row
    // installs (its close request is refused), then the updater fails.
    m_target->HoldBeforeBlock(5);
    Click(set, L"update_fw_and_ap");
    Click(set, L"update_OK_btn");
    // Asked with a wait of zero, so that messages keep running between the attempts.
    ASSERT_TRUE(RunUntil([&] { return m_target->WaitUntilHeld(0); }));
    // In the order seen here, 6 is a row being installed, 8 one that failed and 7 one that
    // succeeded.
    EXPECT_EQ(row->GetUpdateState(), 6);
    m_machine->Mouse()->Unplug();
    // The updater is still held, so the program is sure to notice the departure while the row is
    // installing. Releasing it earlier could let the failure come first.
    ASSERT_TRUE(RunUntil([&] { return !m_window->DeviceItem(kMouseItem)->IsShown(); }));
    EXPECT_TRUE(IsWindow(set.GetHWND()));
    m_target->Release();
    ASSERT_TRUE(RunUntil([&] { return row->GetUpdateState() == 8; }));
    EXPECT_TRUE(row->IsCheckEnabled());
    EXPECT_EQ(m_machine->Mouse()->Version(), 0x0105);  // left as it was
    ASSERT_EQ(FirmwareUpdater::Instance().Runs().size(), 1u);
    EXPECT_EQ(FirmwareUpdater::Instance().Runs().back().exitCode, FirmwareUpdater::kExitDeviceLost);

    ASSERT_TRUE(m_machine->Mouse()->Plug().IsOk());
    // The retry needs an open command channel; a device item that is merely shown would not be
    // enough.
    ASSERT_TRUE(RunUntil([&] { return MouseOpen(); }));
    EXPECT_TRUE(m_window->DeviceItem(kMouseItem)->IsShown());

    // The user ticks the failed row again and starts it.
    row->SetChecked(false);
    // Cleared just before, so that this is a change of the tick whatever the failed row was left
    // with.
    row->SetChecked(true);
    RunUntilIdle();
    Click(set, L"update_fw_and_ap");
    Click(set, L"update_OK_btn");
    ASSERT_TRUE(RunUntil([&] { return row->GetUpdateState() == 7; }))
        << "state " << row->GetUpdateState() << ", ticked " << row->IsChecked() << ", runs "
        << FirmwareUpdater::Instance().Runs().size() << ", status " << set.OverallStatus() << ", file requests "
        << m_fileRequests.load() << ", download flag " << UpdateStartDownload.load();
    ASSERT_EQ(FirmwareUpdater::Instance().Runs().size(), 2u);
    EXPECT_EQ(FirmwareUpdater::Instance().Runs().back().exitCode, FirmwareUpdater::kExitOk);
    EXPECT_EQ(FirmwareUpdater::Instance().Runs().back().progress.size(), FirmwareUpdater::kMaxBlocks);
    // Two runs but one completed write: the interrupted run does not count.
    EXPECT_EQ(m_target->Completed(), 1u);
    EXPECT_EQ(set.OverallStatus(), 4);
    EXPECT_TRUE(RunUntil([&] { return Badge().empty(); }));
    // Ends the modal run, after which the test's own wait sees the settings window gone.
    SendMessageW(set.GetHWND(), WM_CLOSE, 0, 0);
  }

  corvane::http::test::TestHttpServer m_server;
  std::atomic<int> m_requests{0};
  std::atomic<int> m_fileRequests{0};
  std::unique_ptr<corvane::sim::SimulatedMachine> m_machine;
  std::shared_ptr<corvane::sim::SimFirmwareTarget> m_target;
};

TEST_F(UpdateScenarioTest, AnOfferedMouseFirmwareSurvivesAnUnplugMidInstallAndTheRetryInstallsIt) {
  // Nothing to ask about until the mouse is there.
  ASSERT_TRUE(RunUntil([&] { return IsWindowVisible(Hwnd()) != FALSE; }));
  // The condition never holds, so messages run for the full 1500 ms; that nothing was asked can
  // only be shown by letting time pass.
  RunUntil([] { return false; }, 1500);
  EXPECT_EQ(m_requests.load(), 0);
  EXPECT_EQ(Badge(), L"");
  EXPECT_EQ(m_window->SetWndHandle(), nullptr);

  std::atomic<bool> scripted{false};
  CWindowWnd::SetModalScript([&](CWindowWnd& modal) {
    // Set before the checks, so that the wait outside ends even if an assertion leaves the script
    // early.
    scripted = true;
    EXPECT_EQ(Badge(), L"file='sysbtn/haveNewInfo.png'");
    RECT own{}, owner{};
    GetWindowRect(modal.GetHWND(), &own);
    GetWindowRect(Hwnd(), &owner);
    // A tolerance of one pixel, since centring an odd difference in width leaves half a pixel
    // over.
    EXPECT_NEAR((own.left + own.right) / 2.0, (owner.left + owner.right) / 2.0, 1.0);
    auto* set = dynamic_cast<CSetWnd*>(&modal);
    ASSERT_NE(set, nullptr);
    InstallWithUnplugAndRetry(*set);
  });
  ASSERT_TRUE(m_machine->Mouse()->Plug().IsOk());
  // Both conditions are needed: the window handle is null before the settings window opens as well
  // as after it closes.
  ASSERT_TRUE(RunUntil([&] { return scripted.load() && m_window->SetWndHandle() == nullptr; }));
  CWindowWnd::SetModalScript(nullptr);

  // The new firmware shows at the mouse's next plug.
  m_machine->Mouse()->Unplug();
  ASSERT_TRUE(RunUntil([&] { return !MouseOpen(); }));
  ASSERT_TRUE(m_machine->Mouse()->Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return MouseOpen(); }));
  // Read from the attributes of the newly opened channel, hence the unplug and plug before it.
  EXPECT_EQ(MouseDevice()->GetCommandChannel().context.attributes.VersionNumber, kNewRelease);
}

}  // namespace
