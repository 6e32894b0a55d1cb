/*
 * Drives the settings window through update rounds, from the query over download and install to
 * closing, against a local HTTP server or a port that refuses connections. The fixture prepares
 * the program folder and the registry before the main window starts; Serve then starts the server,
 * and Open makes the window and gives it its devices. The work is done on worker threads while the
 * test thread pumps messages in RunUntil, so results are read from the rows' states and the
 * overall status. The fixture's tests end discovery first, so that it does not interfere. Threads
 * must be stopped before the window and its object go, which TearDown does for tests that leave
 * early.
 */
#include "shell/CSetWnd.h"

#include "UpdateTestSupport.h"
#include "editors/CUpdateInfoListItemUI.h"
#include "platform/os/KnownFolders.h"
#include "platform/os/ProgramRegistry.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowClass.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/UiTestDriver.h"
#include "shell/UpdateCheckThread.h"
#include "tests/shell/RealSkinWindowTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;

namespace {

using corvane::http::test::RefusingPort;
using corvane::http::test::TestHttpServer;

// Upper limit of one RunUntil, in milliseconds; a condition met earlier ends the wait at once, so
// a generous value costs time only when a test fails.
constexpr ULONGLONG kBoundMs = 20000;

// The installed versions sit just below the ones the tests offer: 0x0105 here against "0106", and
// 0x0102 for the pad against "0103".
UpdateDeviceInfo Mouse() { return {1, 1, 0x0105, L"QORIX", L"Garroway", L"Tessel", L"Tessel", L""}; }
UpdateDeviceInfo Pad() { return {2, 1, 0x0102, L"QORIX", L"Hollinmere", L"Corrib", L"Corrib", L""}; }
UpdateDeviceInfo App() { return {0, 1, 10002, L"QORIX", L"ALL", L"Corrib_Vardo_Tessel", L"AP", L"V1000.02"}; }

// A file that cannot be opened reads as an empty string, so a search for expected text fails the
// test instead of throwing.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CSetWndTest : public shelltest::RealSkinWindowTest {
protected:
  void PrepareProgramFolder() override {
    fs::create_directories(m_folder / "DefaultData");
    // Links the entries one by one into a real folder, so a test can replace a single file. With
    // one link for the whole folder, removing a file would remove it from the source tree.
    for (const auto& entry : fs::directory_iterator(fs::path(CORVANE_SOURCE_DIR) / "DefaultData"))
      fs::create_symlink(entry.path(), m_folder / "DefaultData" / entry.path().filename());
    // The program's version as its installation left it, before the program starts and reads it.
    updatetest::SetUserText(updatetest::kUninstallKey, L"DisplayVersion", L"1000.02");
  }
  // The order matters: the workers are stopped while the window they serve still exists, then the
  // window is destroyed, queued messages are handled, and only then is the object freed. The main
  // window goes last, in the base. Many tests have closed the window already, hence the IsWindow
  // check.
  void TearDown() override {
    if (m_set) {
      m_set->StopThreads();
      if (IsWindow(m_set->GetHWND())) DestroyWindow(m_set->GetHWND());
      RunUntilIdle();
      m_set.reset();
    }
    corvane::ui::MessageBoxSeam::StopAnswering();
    RealSkinWindowTest::TearDown();
  }

  // A service offering a newer release for the products whose app key contains a key of offers.
  void Serve(std::map<std::string, std::string> offers) {
    // The handler looks into m_offers at the time of a request, not now. Tests can therefore call
    // Serve first and fill the offers afterwards, which they need to do because an offer contains
    // the port. They must finish before Open, since the server's threads read the map without a
    // lock.
    m_offers = std::move(offers);
    m_server.Server().Post("/api/updates", [this](const httplib::Request& req, httplib::Response& res) {
      // The map is searched in key order and the first key found in the request body wins.
      for (const auto& [key, reply] : m_offers) {
        if (req.body.find(key) != std::string::npos) {
          res.set_content(reply, "application/json");
          return;
        }
      }
      // A product without an offer gets version "0", which is newer than nothing, so its row ends
      // as current.
      res.set_content(R"({"name":"x","version":"0"})", "application/json");
    });
    m_server.Server().Get("/files/(.*)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(3000, 'f'), "application/octet-stream");
    });
    // The port is known only once the server runs, so routes a test adds itself go in before
    // Serve, and addresses are composed after it.
    m_port = m_server.Start();
    updatetest::SetServer(updatetest::LocalAddress(m_port));
  }
  // Needs m_port, so call it after Serve. Offer("tessel.bin", "0106", 2) gives version "0106", the
  // display name "V0106", device id 2 and a path ending in /files/tessel.bin.
  std::string Offer(const char* file, const char* version, int deviceId) {
    return std::string(R"({"name":"n","version":")") + version + R"(","version_name":"V)" + version +
           R"(","device_id":)" + std::to_string(deviceId) + R"(,"path":"http://127.0.0.1:)" + std::to_string(m_port) +
           "/files/" + file + "\"}";
  }

  // The parent is the main window in any case; owner only names the window that is told of a
  // language change or a cleared badge, and defaults to the main window. The device list comes
  // last, and QueryEnded then waits for the query's outcome.
  void Open(std::vector<UpdateDeviceInfo> devices, HWND owner = nullptr, int language = 1) {
    m_set = std::make_unique<CSetWnd>();
    ASSERT_NE(nullptr, m_set->Create(Hwnd(), L"SetWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 630, 500));
    m_set->SetDPI(96);
    m_set->SetSelection(owner != nullptr ? owner : Hwnd(), language);
    m_set->SetDeviceList(devices);
    RunUntilIdle();
  }
  template <typename Cond>
  bool RunUntil(Cond cond) {
    // Pumps messages, tests the condition, then sleeps until input arrives or 5 ms pass. The short
    // limit is needed because a condition may depend on an atomic set by another thread, which
    // wakes nobody. The condition runs on the window's own thread, so it may read controls.
    const ULONGLONG deadline = GetTickCount64() + kBoundMs;
    while (GetTickCount64() < deadline) {
      RunUntilIdle();
      if (cond()) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return false;
  }
  bool QueryEnded() {
    // Both parts are needed: a status other than 0 shows that the window has taken the result, and
    // the signalled handle shows that the query thread has really ended. The wait of 0 ms only
    // polls.
    return RunUntil([&] { return m_set->OverallStatus() != 0 && WaitForSingleObject(m_set->WorkerThread(CSetWnd::kQuery), 0) == WAIT_OBJECT_0; });
  }
  CControlUI* Find(const wchar_t* name) { return m_set->GetPaintManager().FindControl(name); }
  // Sends the notification straight to the window without any hit test, so it also works for a
  // control on a page that is not open. RealClick instead fails when the user could not reach the
  // control.
  void Click(const wchar_t* name) {
    CControlUI* control = Find(name);
    ASSERT_NE(control, nullptr);
    m_set->GetPaintManager().SendNotify(control, DUI_MSGTYPE_CLICK);
    RunUntilIdle();
  }
  // A press and release of the pointer over the control, as the user gives it.
  void RealClick(const wchar_t* name) {
    ASSERT_TRUE(m_ui.ClickIn(m_set->GetPaintManager(), name)) << "not there to be clicked";
    RunUntilIdle();
  }
  // The user's way to start the ticked updates: the update page, then its confirm button.
  void StartUpdatesByClicks() {
    RealClick(L"update_fw_and_ap");
    RealClick(L"update_OK_btn");
  }
  bool WindowClosed() const { return IsWindow(m_set->GetHWND()) == FALSE; }

  // Declared before m_ui, which is constructed with it; members are initialised in the order of
  // their declaration.
  corvane::os::VirtualClock m_driverClock;
  corvane::ui::UiTestDriver m_ui{m_driverClock};
  TestHttpServer m_server;
  std::map<std::string, std::string> m_offers;
  int m_port = 0;
  std::unique_ptr<CSetWnd> m_set;
};

// Follows one row through its whole life: 1 offered, 6 installing, 7 done. The other row is left
// unticked and must come out of the round unchanged.
TEST_F(CSetWndTest, TwoNewerReleasesAreTickedAndTheTickedOneIsDownloadedAndInstalled) {
  StopDiscovery();
  Serve({});
  m_offers = {{"Tessel", Offer("tessel.bin", "0106", 2)}, {"Corrib_1", Offer("corrib.bin", "0103", 2)}};
  // The firmware updater of the mouse: reports 55 % and then success to every window.
  std::atomic<int> runs{0};
  // Registers a function that stands in for the updater program. The counter is atomic because the
  // start may come from a worker thread, and the function reports nothing itself: the test posts
  // the progress messages below.
  ASSERT_TRUE(corvane::os::ProgramRegistry::Register(L"Tessel.exe", [&](const std::vector<std::wstring>&, const std::wstring&) -> DWORD {
    ++runs;
    return 0;
  }).IsOk());
  Open({Mouse(), Pad()});
  ASSERT_TRUE(QueryEnded());
  ASSERT_EQ(m_set->RowCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(m_set->Row(i)->GetUpdateState(), 1);
    EXPECT_TRUE(m_set->Row(i)->IsChecked());
    EXPECT_TRUE(m_set->Row(i)->IsCheckEnabled());
  }
  EXPECT_TRUE(Find(L"update_fw_and_ap")->IsVisible());
  EXPECT_TRUE(Find(L"update_fw_and_ap")->IsEnabled());
  EXPECT_EQ(m_set->OverallStatus(), 1);
  EXPECT_EQ(m_set->Row(0)->GetUpdateRev(), L"V0106");

  // Only the mouse takes part in this round. The pad's check box is locked all the same while the
  // round runs, as the next check shows.
  m_set->Row(1)->SetChecked(false);
  RunUntilIdle();
  Click(L"update_OK_btn");
  EXPECT_FALSE(m_set->Row(1)->IsCheckEnabled());
  EXPECT_TRUE(RunUntil([&] { return m_set->OverallStatus() == 3; }));
  ASSERT_TRUE(RunUntil([&] { return m_set->Row(0)->GetUpdateState() == 6 && runs.load() == 1; }));
  EXPECT_EQ(m_set->InstallingRow(), m_set->Row(0));
  EXPECT_TRUE(fs::exists(fs::path(m_set->GetUpdateDownloadDir()) / "Tessel.exe"));
  // Installing: every close request is refused.
  SendMessageW(m_set->GetHWND(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(m_set->GetHWND()));

  // With wParam 4 the message carries a percentage in lParam. 55 is taken as it is, 400 is capped
  // at 100, and wParam 1 then reports success, which moves the row to state 7, unticks it and
  // clears the offered version.
  PostMessageW(m_set->GetHWND(), UpdaterProgressMsg, 4, 55);
  RunUntilIdle();
  EXPECT_EQ(m_set->Row(0)->GetProgress(), 55);
  PostMessageW(m_set->GetHWND(), UpdaterProgressMsg, 4, 400);
  RunUntilIdle();
  EXPECT_EQ(m_set->Row(0)->GetProgress(), 100);
  PostMessageW(m_set->GetHWND(), UpdaterProgressMsg, 1, 0);
  RunUntilIdle();
  EXPECT_EQ(m_set->Row(0)->GetUpdateState(), 7);
  EXPECT_FALSE(m_set->Row(0)->IsChecked());
  EXPECT_EQ(m_set->Row(0)->GetUpdateRev(), L"");
  EXPECT_TRUE(m_set->Row(1)->IsCheckEnabled());  // left to do: offered again
  // Back from 3 to 1, since the pad's newer release is still open.
  EXPECT_EQ(m_set->OverallStatus(), 1);
  EXPECT_EQ(m_set->Row(1)->GetUpdateState(), 1);
  // The registered function refers to a local of this test, so it must not outlive it.
  corvane::os::ProgramRegistry::Unregister(L"Tessel.exe");
}

// Without an updater nothing is started: each row fails in turn and the window still closes.
TEST_F(CSetWndTest, AnInstallerThatCannotStartFailsItsRowAndTheWindowStillCloses) {
  StopDiscovery();
  // Drops texts shown by earlier tests, so that the count of two below belongs to this one. The
  // prepared answer lets the failure boxes return without a user.
  corvane::ui::MessageBoxSeam::Clear();
  corvane::ui::MessageBoxSeam::Answer(IDOK);
  Serve({});
  m_offers = {{"Tessel", Offer("tessel.bin", "0106", 2)}, {"Corrib_1", Offer("corrib.bin", "0103", 2)}};
  Open({Mouse(), Pad()});
  ASSERT_TRUE(QueryEnded());
  StartUpdatesByClicks();
  // The second row is not held behind the first one's failure.
  ASSERT_TRUE(RunUntil([&] { return m_set->Row(0)->GetUpdateState() == 8 && m_set->Row(1)->GetUpdateState() == 8; }));
  // One box for each failed row; they are awaited separately because a row's state can change
  // before its box has been shown.
  EXPECT_TRUE(RunUntil([&] {
    const auto texts = corvane::ui::MessageBoxSeam::ShownTexts();
    return std::count(texts.begin(), texts.end(), L"Update failed!") == 2;
  }));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(m_set->Row(i)->IsCheckEnabled());
    EXPECT_TRUE(m_set->Row(i)->IsChecked());  // ticked: the next confirm tries again
  }
  RealClick(L"closebtn");
  EXPECT_TRUE(WindowClosed());
}

// Closing while a row downloads cancels the download: the row fails, its partial file goes.
TEST_F(CSetWndTest, CloseDuringADownloadCancelsItAndTheWindowCloses) {
  StopDiscovery();
  corvane::http::test::Gate gate;
  std::atomic<bool> stalled{false};
  // The first call, at offset 0, sends 1000 of the 5000 bytes. The second starts at offset 1000
  // and is held at the gate, which leaves the download stuck part of the way with some progress
  // shown.
  m_server.Server().Get("/stall/(.*)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(5000, "application/octet-stream", [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      if (offset > 0) {
        stalled = true;
        gate.Arrive();
      }
      const std::string part(1000, 's');
      return sink.write(part.data(), part.size());
    });
  });
  Serve({});
  m_offers = {{"Tessel", R"({"name":"n","version":"0106","device_id":2,"path":"http://127.0.0.1:)" +
                             std::to_string(m_port) + R"(/stall/tessel.bin"})"}};
  fs::remove_all(fs::path(CSetWnd::GetUpdateDownloadDir()));  // nothing of an earlier download
  Open({Mouse()});
  ASSERT_TRUE(QueryEnded());
  StartUpdatesByClicks();
  // Both conditions are awaited: the server is holding the rest back, and the window has already
  // shown the part that arrived.
  ASSERT_TRUE(RunUntil([&] { return stalled.load() && m_set->Row(0)->GetProgress() > 0; }));
  EXPECT_EQ(m_set->Row(0)->GetUpdateState(), 4);
  // The lines checked below must come from this close and not from an earlier stop.
  corvane::os::DebugOutputSink::Clear();
  RealClick(L"closebtn");
  EXPECT_TRUE(WindowClosed());
  // The download gave up at the stop itself, whatever the stop wait's length.
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"update download: stopped after"));
  // This line says that all objects waited for were signalled, so the workers ended within the
  // stop wait.
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"所有对象处于激发状态\n"));
  EXPECT_EQ(m_set->Row(0)->GetUpdateState(), 8);
  EXPECT_TRUE(fs::is_empty(fs::path(CSetWnd::GetUpdateDownloadDir())));
  // Opened before the server is stopped, because a handler still held at the gate could not
  // finish.
  gate.Open();
  m_server.Stop();  // its handler uses the gate
}

// While the workers run, a close from elsewhere waits for a busy row; once they are stopped,
// nothing is left to wait for.
TEST_F(CSetWndTest, CloseIsRefusedWhileARowIsBusyOnlyWhileTheWorkersRun) {
  StopDiscovery();
  RefusingPort refusing;
  updatetest::SetServer(updatetest::LocalAddress(refusing.Port()));
  // Unfinished states (0 and 3 to 6) refuse a WM_CLOSE; offered, current and failed rows let it
  // through. With the workers stopped the state no longer matters.
  struct Row {
    int state;
    bool closes;
  } rows[] = {{0, false}, {3, false}, {4, false}, {5, false}, {6, false}, {1, true}, {2, true}, {7, true}, {8, true}};
  for (bool workersRun : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << "state " << row.state << (workersRun ? ", workers run" : ", workers stopped"));
      Open({Mouse()});
      ASSERT_TRUE(QueryEnded());
      if (!workersRun) m_set->StopThreads();
      // A fresh state, shown as it would be; the row is not ticked, so the idle workers leave it.
      m_set->Row(0)->SetUpdateState(row.state == 0 ? 7 : 0);
      // State 0 is reached by way of 7 and the others by way of 0, so this second call changes the
      // state in every case.
      m_set->Row(0)->SetUpdateState(row.state);
      SendMessageW(m_set->GetHWND(), WM_CLOSE, 0, 0);
      RunUntilIdle();
      EXPECT_EQ(WindowClosed(), row.closes || !workersRun);
      // Clears up after the refused closes: DestroyWindow does not go through WM_CLOSE, so a busy
      // row cannot hold it back.
      m_set->StopThreads();
      if (IsWindow(m_set->GetHWND())) DestroyWindow(m_set->GetHWND());
      m_set.reset();
    }
  }
}

// A row that got no answer ends in state 7 like a current one, with its check box disabled; only
// the overall status, 2 instead of 4, tells the two outcomes apart.
TEST_F(CSetWndTest, UnreachableServiceLeavesPlaceholdersStatusTwoAndTodaysDate) {
  StopDiscovery();
  RefusingPort refusing;
  updatetest::SetServer(updatetest::LocalAddress(refusing.Port()));
  Open({Mouse(), App()});
  ASSERT_TRUE(QueryEnded());
  EXPECT_EQ(m_set->OverallStatus(), 2);
  ASSERT_EQ(m_set->RowCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(m_set->Row(i)->GetUpdateState(), 7);
    EXPECT_FALSE(m_set->Row(i)->IsCheckEnabled());
  }
  UpdateInfo app;
  ASSERT_TRUE(m_set->Entry(1, &app));
  EXPECT_EQ(app.curVersion, L"V1000.02");
  EXPECT_EQ(app.name, L"AP");
  // The date is written although the query failed; a missing file would read as empty and fail
  // here.
  EXPECT_NE(ReadText(fs::path(CSetWnd::GetUserDataPath()) / "updatetime.config").find("\"value\""), std::string::npos);
  SendMessageW(m_set->GetHWND(), WM_CLOSE, 0, 0);
  RunUntilIdle();
  EXPECT_FALSE(IsWindow(m_set->GetHWND()));
}

TEST_F(CSetWndTest, SysCloseEndsOnlyTheSettingsWindow) {
  StopDiscovery();
  RefusingPort refusing;
  updatetest::SetServer(updatetest::LocalAddress(refusing.Port()));
  Open({Mouse()});
  ASSERT_TRUE(QueryEnded());
  // State 4 refuses a plain WM_CLOSE while the workers run, so the window going away shows that
  // SC_CLOSE takes another path.
  m_set->Row(0)->SetUpdateState(4);  // as if downloading: SC_CLOSE is never refused
  SendMessageW(m_set->GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
  // RunUntilIdle returns a value when the program was told to quit, so an empty result means that
  // the main loop would carry on.
  const std::optional<int> quit = RunUntilIdle();
  EXPECT_FALSE(IsWindow(m_set->GetHWND()));
  EXPECT_FALSE(quit.has_value());
  EXPECT_TRUE(IsWindow(Hwnd()));
  EXPECT_EQ(m_set->WorkerThread(CSetWnd::kDownload), nullptr);
}

TEST_F(CSetWndTest, FilesOfTheWrongShapeAreRepairedOrKeepTheirPlaces) {
  StopDiscovery();
  RefusingPort refusing;
  updatetest::SetServer(updatetest::LocalAddress(refusing.Port()));
  // The entry is a link into the source tree. Writing without removing it first would follow the
  // link and overwrite the program's own file.
  fs::remove(m_folder / "DefaultData" / "Language.config");
  std::ofstream(m_folder / "DefaultData" / "Language.config")
      << R"({"Language":[{"Language_text":"lan_en_text"},5,{"Language_text":"lan_cn_text"}]})";
  const fs::path dateFile = fs::path(CSetWnd::GetUserDataPath()) / "updatetime.config";
  // A number stands where an object is expected; the query must replace it with an object that has
  // a "value".
  std::ofstream(dateFile) << R"({"updatelasttime": 5})";
  Open({});
  ASSERT_TRUE(QueryEnded());
  EXPECT_EQ(m_set->OverallStatus(), 2);  // no products
  auto* combo = static_cast<CComboUI*>(Find(L"Language_combox_info"));
  ASSERT_EQ(combo->GetCount(), 3);
  // The 5 in the middle is no language entry, yet it keeps an empty item, so the one after it
  // stays at index 2. Dropping it would shift the indices by which languages are chosen. Open
  // asked for language 1, hence the blank item is the selected one.
  EXPECT_EQ(combo->GetItemAt(1)->GetText(), L"");
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_FALSE(m_set->LastUpdateDate().empty());
  EXPECT_NE(ReadText(dateFile).find("\"value\""), std::string::npos);
}

// The window is never created here: SetDPI must work on the bare object, before there is a handle.
TEST_F(CSetWndTest, OtherDpiValuesBecome96) {
  StopDiscovery();
  CSetWnd window;
  corvane::os::DebugOutputSink::Clear();
  window.SetDPI(100);
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"SET_WND DPI SET ERROR"));
  corvane::os::DebugOutputSink::Clear();
  window.SetDPI(144);
  EXPECT_FALSE(corvane::os::DebugOutputSink::Contains(L"SET_WND DPI SET ERROR"));
}

}  // namespace

namespace {

// The whole path from the update check thread to the open settings window, inspected from inside
// the modal call.
TEST_F(CSetWndTest, ANewerReleaseBadgesTheButtonAndOpensTheWindowCentredOnce) {
  StopDiscovery();  // also ends the update check that began with the window
  Serve({});
  // The installed "1000.02" counts as 100002, so the offered 100003 is newer. The offer has no
  // path, because nothing is downloaded here.
  m_offers = {{"ALL", R"({"name":"AP","version":"100003","version_name":"V1000.03","device_id":1})"}};
  std::atomic<bool> scripted{false};
  // Runs while the window is modal. It has to be set before the worker starts, and is reset below
  // because it refers to locals of this test.
  CWindowWnd::SetModalScript([&](CWindowWnd& modal) {
    scripted = true;
    CMainWnd& main = *m_window;
    EXPECT_EQ(main.SetWndHandle(), modal.GetHWND());
    CControlUI* setbtn = main.GetPaintManager().FindControl(L"setbtn");
    EXPECT_EQ(setbtn->GetForeImage().Str(), L"file='sysbtn/haveNewInfo.png'");
    RECT own{}, owner{};
    GetWindowRect(modal.GetHWND(), &own);
    GetWindowRect(Hwnd(), &owner);
    // Centred: the two middles differ at most by the rounding of an odd width.
    EXPECT_NEAR((own.left + own.right) / 2.0, (owner.left + owner.right) / 2.0, 1.0);
    const std::vector<UpdateDeviceInfo> list = main.UpdateDeviceList();
    // The list ends with the application itself, whose project is "ALL".
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.back().installedVersion, 100002);
    EXPECT_EQ(list.back().project, L"ALL");
    main.ShowSetWnd(false);  // open already: nothing
    // Ends the modal window, so that the call which opened it can return.
    SendMessageW(modal.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  ::ShowWindow(Hwnd(), SW_SHOW);  // a hidden owner centres it on the screen instead
  ASSERT_TRUE(m_window->StartWorkerThread(CMainWnd::kUpdateCheckSlot, &UpdateCheckThread));
  const bool opened = RunUntil([&] { return scripted.load(); });
  CWindowWnd::SetModalScript(nullptr);
  ASSERT_TRUE(opened);
  EXPECT_EQ(m_window->SetWndHandle(), nullptr);
  EXPECT_TRUE(IsWindow(Hwnd()));
  // The check thread must have ended by itself, not merely have opened the window.
  EXPECT_EQ(WaitForSingleObject(m_window->WorkerThread(CMainWnd::kUpdateCheckSlot), 5000), WAIT_OBJECT_0);
}

}  // namespace

namespace {

// The program's own version is read from the registry once, and again after an installer ran.
TEST_F(CSetWndTest, TheInstalledVersionIsReadOnceAndAgainAfterAnInstall) {
  StopDiscovery();
  CMainWnd& main = *m_window;
  updatetest::SetUserText(updatetest::kUninstallKey, L"DisplayVersion", L"1000.02");
  main.updateListWatch.NoteInstall();  // whatever start-up read is read again
  // The first build reads 1000.02 as 100002. The second still gives 100002 although the registry
  // has moved on, because the value is kept. Only after NoteInstall does a build read 1000.03 and
  // give 100003.
  main.BuildUpdateDeviceList();
  EXPECT_EQ(main.UpdateDeviceList().back().installedVersion, 100002);
  updatetest::SetUserText(updatetest::kUninstallKey, L"DisplayVersion", L"1000.03");
  main.BuildUpdateDeviceList();
  EXPECT_EQ(main.UpdateDeviceList().back().installedVersion, 100002);
  const std::uint64_t before = main.updateListWatch.Stamp();
  // Reading the stamp does not move it; NoteInstall does.
  EXPECT_EQ(main.updateListWatch.Stamp(), before);
  main.updateListWatch.NoteInstall();
  EXPECT_NE(main.updateListWatch.Stamp(), before);  // the update check takes the list again
  main.BuildUpdateDeviceList();
  EXPECT_EQ(main.UpdateDeviceList().back().installedVersion, 100003);
}

// An install started from the settings window has the update check take the list again, with
// the version the installer left.
TEST_F(CSetWndTest, AnInstallFromTheSettingsWindowMovesTheStampAndTheVersionIsReadAgain) {
  StopDiscovery();
  // Takes the place of the desktop's opener, so nothing is really opened while the application's
  // installer is handed over.
  ASSERT_TRUE(corvane::os::ProgramRegistry::Register(L"xdg-open", [](const std::vector<std::wstring>&, const std::wstring&) -> DWORD {
    return 0;
  }).IsOk());
  Serve({});
  m_offers = {{"ALL", R"({"name":"AP","version":"100003","version_name":"V1000.03","device_id":1,"path":"http://127.0.0.1:)" +
                          std::to_string(m_port) + R"(/files/ap.exe"})"}};
  CMainWnd& main = *m_window;
  // Reads and keeps the old version first; otherwise the new one at the end could come from a
  // first read and prove nothing.
  main.BuildUpdateDeviceList();
  ASSERT_EQ(main.UpdateDeviceList().back().installedVersion, 100002);
  const std::uint64_t before = main.updateListWatch.Stamp();
  std::atomic<bool> installed{false};
  CWindowWnd::SetModalScript([&](CWindowWnd& modal) {
    auto* set = dynamic_cast<CSetWnd*>(&modal);
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(RunUntil([&] { return set->OverallStatus() == 1; }));
    // Goes through the modal window directly, because m_set is empty here: the main window, not
    // Open, made this settings window.
    for (const wchar_t* name : {L"update_fw_and_ap", L"update_OK_btn"}) {
      set->GetPaintManager().SendNotify(set->GetPaintManager().FindControl(name), DUI_MSGTYPE_CLICK);
      RunUntilIdle();
    }
    // The row count is tested first, so Row(0) is not touched while there is no such row.
    installed = RunUntil([&] { return set->RowCount() == 1 && set->Row(0)->GetUpdateState() == 7; });
    // What the installer the user ran leaves behind.
    updatetest::SetUserText(updatetest::kUninstallKey, L"DisplayVersion", L"1000.03");
    SendMessageW(set->GetHWND(), WM_CLOSE, 0, 0);
  });
  // Returns only after the script above has closed the window, so everything below sees the state
  // after the install.
  main.ShowSetWnd(true);
  CWindowWnd::SetModalScript(nullptr);
  corvane::os::ProgramRegistry::Unregister(L"xdg-open");
  ASSERT_TRUE(installed.load());
  EXPECT_EQ(main.SetWndHandle(), nullptr);
  EXPECT_NE(main.updateListWatch.Stamp(), before);
  main.BuildUpdateDeviceList();
  EXPECT_EQ(main.UpdateDeviceList().back().installedVersion, 100003);
}

// A second confirm while a download pass is running must be remembered. The gate holds the pad's
// download so that the press is certain to fall into the pass.
TEST_F(CSetWndTest, APressDuringADownloadPassIsKeptForTheNextPass) {
  StopDiscovery();
  // No updater is registered, so the installs fail later and their boxes need an answer.
  corvane::ui::MessageBoxSeam::Answer(IDOK);
  corvane::http::test::Gate gate;
  std::atomic<bool> arrived{false};
  m_server.Server().Get("/slow/(.*)", [&](const httplib::Request&, httplib::Response& res) {
    arrived = true;
    gate.Arrive();
    res.set_content(std::string(2000, 's'), "application/octet-stream");
  });
  // The slow route is added before this call, since Serve starts the server.
  Serve({});
  const std::string slow = R"({"name":"n","version":"0103","device_id":2,"path":"http://127.0.0.1:)" +
                           std::to_string(m_port) + R"(/slow/corrib.bin"})";
  m_offers = {{"Tessel", Offer("tessel.bin", "0106", 2)}, {"Corrib_1", slow}};
  Open({Mouse(), Pad()});
  ASSERT_TRUE(QueryEnded());
  m_set->Row(0)->SetChecked(false);
  Click(L"update_OK_btn");  // the pad alone
  ASSERT_TRUE(RunUntil([&] { return arrived.load(); }));
  // The pad's row is in its download, held by the server, so the pass cannot end before the gate
  // opens.
  EXPECT_EQ(m_set->Row(1)->GetUpdateState(), 4);
  // The mouse is ticked and started while the pass waits on the pad.
  m_set->Row(0)->EnableCheck(true);
  m_set->Row(0)->SetChecked(true);
  Click(L"update_OK_btn");
  // State 3 means queued: the press was taken although the worker is still busy with the pad.
  EXPECT_EQ(m_set->Row(0)->GetUpdateState(), 3);
  gate.Open();
  // A state of 5 or more lies past the download. The exact end is left open, as no updater is
  // registered and an install may already have failed.
  EXPECT_TRUE(RunUntil([&] { return m_set->Row(0)->GetUpdateState() >= 5 && m_set->Row(1)->GetUpdateState() >= 5; }));
}

// The folder is either made new with access for its owner alone, or refused with an empty path
// when something unsuitable already stands there.
TEST(CSetWndDownloadFolder, IsPrivateOrNotUsed) {
  namespace fs = std::filesystem;
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const fs::path folder = fs::path(temp) / "UpdateData";
  fs::remove_all(folder);
  const std::wstring made = CSetWnd::GetUpdateDownloadDir();
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

  // The makers capture nothing, so plain function pointers are enough; they get the path as an
  // argument.
  struct Row {
    const char* name;
    void (*make)(const fs::path&);
    bool needsRoot;  // only root can give a folder to another user
  } rows[] = {
      {"a link", [](const fs::path& f) { fs::create_directory(f.string() + ".real"); fs::create_directory_symlink(f.string() + ".real", f); }, false},
      {"another user's", [](const fs::path& f) { fs::create_directory(f); ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0); }, true},
      {"writable by others", [](const fs::path& f) { fs::create_directory(f); fs::permissions(f, fs::perms::all); }, false},
  };
  for (const Row& row : rows) {
    if (row.needsRoot && ::geteuid() != 0) continue;
    SCOPED_TRACE(row.name);
    // remove_all takes away a link without following it, so the folder it pointed to is removed
    // separately.
    fs::remove_all(folder);
    fs::remove_all(folder.string() + ".real");
    row.make(folder);
    EXPECT_EQ(CSetWnd::GetUpdateDownloadDir(), L"");
  }
  // A folder left in one of the refused shapes would make later tests fail their downloads.
  fs::remove_all(folder);
  fs::remove_all(folder.string() + ".real");
}

// The folder can be written by anyone, so GetUpdateDownloadDir returns no path. The row then goes
// to state 8 and nothing is stored in the folder.
TEST_F(CSetWndTest, AnUnsafeDownloadFolderFailsTheRow) {
  StopDiscovery();
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const fs::path folder = fs::path(temp) / "UpdateData";
  fs::remove_all(folder);
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::all);
  Serve({});
  m_offers = {{"Tessel", Offer("tessel.bin", "0106", 2)}};
  Open({Mouse()});
  ASSERT_TRUE(QueryEnded());
  Click(L"update_OK_btn");
  EXPECT_TRUE(RunUntil([&] { return m_set->Row(0)->GetUpdateState() == 8; }));
  EXPECT_TRUE(fs::is_empty(folder));
  fs::remove_all(folder);
}

}  // namespace

namespace {

// Unlike a device updater, the application's own installer is only downloaded; the folder that
// holds it is then opened for the user.
TEST_F(CSetWndTest, TheApplicationsInstallerIsHandedToTheUserNeverRun) {
  StopDiscovery();
  std::mutex mutex;
  std::vector<std::wstring> opened;
  ASSERT_TRUE(corvane::os::ProgramRegistry::Register(L"xdg-open", [&](const std::vector<std::wstring>& args, const std::wstring&) -> DWORD {
    std::lock_guard lock(mutex);
    opened = args;
    return 0;
  }).IsOk());
  Serve({});
  m_offers = {{"ALL", R"({"name":"AP","version":"100003","version_name":"V1000.03","device_id":1,"path":"http://127.0.0.1:)" +
                          std::to_string(m_port) + R"(/files/ap.exe"})"}};
  Open({{0, 1, 100002, L"QORIX", L"ALL", L"Corrib_Vardo_Tessel", L"AP", L"V1000.02"}});
  ASSERT_TRUE(QueryEnded());
  StartUpdatesByClicks();
  ASSERT_TRUE(RunUntil([&] {
    std::lock_guard lock(mutex);
    return !opened.empty();
  }));
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(opened.size(), 2u);
    // The argument is the download folder and not the file in it, so opening it cannot start the
    // installer.
    EXPECT_EQ(opened[1], CSetWnd::GetUpdateDownloadDir());
  }
  // Handed over: nothing is left for the row to wait for.
  ASSERT_TRUE(RunUntil([&] { return m_set->Row(0)->GetUpdateState() == 7; }));
  EXPECT_FALSE(m_set->Row(0)->IsChecked());
  // The only row is done, so the overall status becomes 4, the one for everything current.
  EXPECT_EQ(m_set->OverallStatus(), 4);
  struct stat info {};
  ASSERT_EQ(::stat((fs::path(CSetWnd::GetUpdateDownloadDir()) / "AP.exe").c_str(), &info), 0);
  // The mask 0111 covers the execute bits of owner, group and others; a mode such as 0644 leaves
  // 0.
  EXPECT_EQ(info.st_mode & 0111, 0u);
  RealClick(L"closebtn");
  EXPECT_TRUE(WindowClosed());
  corvane::os::ProgramRegistry::Unregister(L"xdg-open");
}

}  // namespace

namespace {

// Writes a picture of the window to the build folder for a person to look at. The size check only
// shows that an image was produced; no pixels are compared.
TEST_F(CSetWndTest, SnapshotShowsRowsInFourStates) {
  StopDiscovery();
  RefusingPort refusing;
  updatetest::SetServer(updatetest::LocalAddress(refusing.Port()));
  Open({Mouse(), Pad(), {1, 1, 0x0201, L"QORIX", L"Fenwold", L"Q204-1", L"Q204-1", L""}, App()});
  ASSERT_TRUE(QueryEnded());
  // Stopped before the states are set by hand, so that no worker acts on them.
  m_set->StopThreads();
  const int states[] = {1, 4, 7, 8};
  for (int i = 0; i < 4; ++i) {
    CUpdateInfoListItemUI* row = m_set->Row(i);
    row->SetUpdateState(states[i]);
    // A row in state 7 has nothing newer to offer, so it gets no release text.
    if (states[i] != 7) row->SetUpdateRev(L"V0106");
    if (states[i] == 4) row->SetProgress(61);
    if (states[i] == 1) row->SetChecked(true);
  }
  m_set->SetUpdateStatus(3);
  RunUntilIdle();
  const fs::path png = fs::path(CORVANE_BINARY_DIR) / "settings-window.png";
  ASSERT_TRUE(m_set->GetPaintManager().SaveSnapshot(png.string()).IsOk());
  EXPECT_GT(fs::file_size(png), 1000u);
}

}  // namespace

namespace {

// The owner of the language tests: records what the settings window sends it.
std::atomic<int> g_languageSent{-1};
std::atomic<int> g_badgeCleared{0};
// A window procedure is a plain function and cannot capture, hence the globals. The language
// starts at -1, which is no index, so a sent 0 would be noticed too. Messages are only recorded
// and still go on to the default procedure.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LANGUAGE_CHANGED_MSG) g_languageSent = static_cast<int>(wParam);
  if (msg == WM_CLEAR_UPDATE_BADGE_MSG) ++g_badgeCleared;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(CSetWndTest, LanguageChoiceGoesToTheOwnerAndAnAllCurrentLineIsComposedAgain) {
  StopDiscovery();
  WNDCLASSW ownerClass{};
  ownerClass.lpfnWndProc = &OwnerProc;
  ownerClass.lpszClassName = L"SetWndTestOwner";
  RegisterClassW(&ownerClass);
  HWND owner = CreateWindowExW(0, L"SetWndTestOwner", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  Serve({});  // every product current
  // Starts in language 0, so that picking index 1 below is a real change.
  Open({Mouse()}, owner, 0);
  ASSERT_TRUE(QueryEnded());
  EXPECT_EQ(m_set->OverallStatus(), 4);
  // Reaching status 4 tells the owner once to clear its badge; composing the line again further
  // down sends it a second time, hence the 2 there.
  EXPECT_EQ(g_badgeCleared.load(), 1);
  const std::wstring before = Find(L"Update_Status_text")->GetText().Str();
  EXPECT_NE(before.find(m_set->LastUpdateDate()), std::wstring::npos);

  auto* combo = static_cast<CComboUI*>(Find(L"Language_combox_info"));
  ASSERT_GE(combo->GetCount(), 2);
  combo->SelectItem(1, false, false);
  m_set->GetPaintManager().SendNotify(combo, DUI_MSGTYPE_ITEMSELECT);  // as the user's pick raises it
  RunUntilIdle();
  EXPECT_EQ(g_languageSent.load(), 1);
  EXPECT_EQ(m_set->LanguageIndex(), 1);

  // The texts are switched first and the settings window is told afterwards, because it composes
  // its line from the texts in force at that moment. The wording changes, the date in it stays.
  m_window->ApplyLanguage(1);
  SendMessageW(m_set->GetHWND(), WM_LANGUAGE_CHANGED_MSG, 0, 0);
  RunUntilIdle();
  const std::wstring after = Find(L"Update_Status_text")->GetText().Str();
  EXPECT_NE(after, before);
  EXPECT_NE(after.find(m_set->LastUpdateDate()), std::wstring::npos);
  EXPECT_EQ(g_badgeCleared.load(), 2);
  DestroyWindow(owner);
}

TEST_F(CSetWndTest, MaximiseSwapsTheTitleButtons) {
  StopDiscovery();
  RefusingPort refusing;
  updatetest::SetServer(updatetest::LocalAddress(refusing.Port()));
  Open({});
  ASSERT_TRUE(QueryEnded());
  // Shown by hand, so that the test does not depend on how the skin starts out.
  Find(L"maxbtn")->SetVisible(true);
  Click(L"maxbtn");
  EXPECT_FALSE(Find(L"maxbtn")->IsVisible());
  EXPECT_TRUE(Find(L"restorebtn")->IsVisible());
  Click(L"restorebtn");
  EXPECT_TRUE(Find(L"maxbtn")->IsVisible());
  EXPECT_FALSE(Find(L"restorebtn")->IsVisible());
}

}  // namespace

namespace {

// "laterbtn" and "closebtn" stop the workers first, so the close they ask for is never refused.
TEST_F(CSetWndTest, LaterAndCloseStopTheWorkersAndAlwaysClose) {
  StopDiscovery();
  RefusingPort refusing;
  updatetest::SetServer(updatetest::LocalAddress(refusing.Port()));
  struct Row {
    const wchar_t* button;
    int state;
  } rows[] = {{L"laterbtn", 7}, {L"laterbtn", 8}, {L"laterbtn", 4}, {L"closebtn", 4}, {L"closebtn", 5}, {L"closebtn", 6}};
  for (const Row& row : rows) {
    // Copies the wide name character by character into a narrow string for the trace; this works
    // because the button names are plain ASCII.
    SCOPED_TRACE(testing::Message() << std::string(row.button, row.button + wcslen(row.button)) << " " << row.state);
    Open({Mouse()});
    ASSERT_TRUE(QueryEnded());
    m_set->Row(0)->SetUpdateState(row.state);
    RealClick(row.button);
    EXPECT_TRUE(WindowClosed());
    // Empty handles show that the workers were stopped and released, not just told to stop.
    EXPECT_EQ(m_set->WorkerThread(CSetWnd::kDownload), nullptr);
    EXPECT_EQ(m_set->WorkerThread(CSetWnd::kInstall), nullptr);
    if (IsWindow(m_set->GetHWND())) DestroyWindow(m_set->GetHWND());
    m_set.reset();
  }
}

TEST_F(CSetWndTest, ConfirmingTheTipHidesItAndRestoresTheSizeInPlace) {
  StopDiscovery();
  RefusingPort refusing;
  updatetest::SetServer(updatetest::LocalAddress(refusing.Port()));
  Open({});
  ASSERT_TRUE(QueryEnded());
  CControlUI* tip = Find(L"update_tishi_layout");
  ASSERT_NE(tip, nullptr);
  tip->SetVisible(true);
  // Both place and size differ from what Open used, so the checks can tell that the position is
  // kept while the size returns to 630 x 500.
  SetWindowPos(m_set->GetHWND(), nullptr, 40, 30, 700, 560, SWP_NOZORDER | SWP_NOACTIVATE);
  Click(L"set_in_update_wnd_btn");
  EXPECT_FALSE(tip->IsVisible());
  RECT rc{};
  GetWindowRect(m_set->GetHWND(), &rc);
  EXPECT_EQ(rc.left, 40);
  EXPECT_EQ(rc.top, 30);
  EXPECT_EQ(rc.right - rc.left, 630);
  EXPECT_EQ(rc.bottom - rc.top, 500);
}

TEST_F(CSetWndTest, DpiChangeTakesTheNewDpiAndTheSuggestedRectangle) {
  StopDiscovery();
  RefusingPort refusing;
  updatetest::SetServer(updatetest::LocalAddress(refusing.Port()));
  Open({});
  ASSERT_TRUE(QueryEnded());
  CControlUI* root = m_set->GetPaintManager().GetRoot();
  ASSERT_NE(root, nullptr);
  // Lets pending layout and painting finish, so that the update flag checked below stems from the
  // DPI change.
  RunUntilIdle();
  // 945 x 750 is the size 630 x 500 scaled by 144 / 96 = 1.5, at a place other than the window's
  // own.
  const RECT suggested{15, 25, 15 + 945, 25 + 750};
  SendMessageW(m_set->GetHWND(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(m_set->GetPaintManager().GetDPIObj()->GetDPI(), 144);
  EXPECT_TRUE(root->IsUpdateNeeded());
  RECT rc{};
  GetWindowRect(m_set->GetHWND(), &rc);
  EXPECT_EQ(rc.left, suggested.left);
  EXPECT_EQ(rc.top, suggested.top);
  EXPECT_EQ(rc.right, suggested.right);
  EXPECT_EQ(rc.bottom, suggested.bottom);
  // Without a rectangle the window stays where it is, at its size in the new DPI.
  SendMessageW(m_set->GetHWND(), WM_DPICHANGED, MAKEWPARAM(96, 96), 0);
  // Back at 96 the width must be 630 again. It is worked out by the window itself, as the message
  // brought no rectangle, while left and top stay where the previous change put them.
  EXPECT_EQ(m_set->GetPaintManager().GetDPIObj()->GetDPI(), 96);
  RECT after{};
  GetWindowRect(m_set->GetHWND(), &after);
  EXPECT_EQ(after.left, rc.left);
  EXPECT_EQ(after.top, rc.top);
  EXPECT_EQ(after.right - after.left, 630);
}

}  // namespace
