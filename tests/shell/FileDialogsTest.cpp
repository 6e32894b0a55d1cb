// The program's open and save dialogs with a desktop portal of the test's own on a private bus,
// and the program's own dialog where that portal cannot serve.

#include "shell/FileDialogs.h"
#include "tests/platform/desktop/PrivateBus.h"
#include "tests/platform/desktop/StandInPortal.h"

#include "platform/desktop/SessionBus.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/WindowFunctions.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/UiTestDriver.h"
#include "platform/ui/WindowImplBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using corvane::desktop::SessionBus;
using Mode = desktoptest::StandInPortal::Mode;

// Description and pattern stand in pairs, each ended by a null, and an empty string ends the list.
// The nulls inside are why this is an array: a std::wstring made from it stops at the first one
// and holds just "Profile Files(*.json)".
const wchar_t kProfileFilter[] = L"Profile Files(*.json)\0*.json;\0\0";

class FileDialogsTest : public ::testing::Test {
protected:
  // The order matters: the private bus has to be up before the portal joins it at its address, and
  // the shared session bus is then pointed at the same address so that the dialogs under test
  // reach this portal and not the desktop's.
  void SetUp() override {
    CPaintManagerUI::SetResourcePath((std::wstring(L"" CORVANE_SOURCE_DIR) + L"/skin/").c_str());
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
    ASSERT_TRUE(m_daemon.IsUp());
    m_portal = std::make_unique<desktoptest::StandInPortal>(m_daemon.Address());
    ASSERT_TRUE(m_portal->IsUp());
    SessionBus::ResetShared(m_daemon.Address());
    // mkdtemp writes the folder's real name over the six X characters in place, so it needs a
    // buffer it may change, not a constant string.
    std::string pattern = (fs::temp_directory_path() / "filedialogs-XXXXXX").string();
    m_folder = ::mkdtemp(pattern.data());
    corvane::os::DebugOutputSink::Clear();
    // A dialog of the program's own that a test did not expect is cancelled and counted, so it
    // fails that test instead of waiting for an answer.
    AnswerOwnDialog(L"");
  }
  // Undoes what SetUp and the tests changed for the whole process, so the next test starts from
  // the same state.
  void TearDown() override {
    CWindowWnd::SetModalScript(nullptr);
    // A test's answer can hold references to locals of that test's body. Clearing it here covers a
    // test that stopped at a failed ASSERT before it reached its own clearing call.
    SetFileDialogAnswerForTesting({});
    SessionBus::ResetShared(std::nullopt);
    CResourceManager::GetInstance()->Release();
    // With an error code remove_all reports a failed delete instead of throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
  // The program's own dialog, once it shows: types name and presses OK, or cancels.
  void AnswerOwnDialog(std::wstring name) {
    // The handler takes its own copy of name, as the dialog shows long after this call has
    // returned.
    m_driver.OnModal([this, name](CWindowWnd& dialog) {
      CPaintManagerUI& m = dynamic_cast<WindowImplBase&>(dialog).GetPaintManager();
      // Counted before any answer is given, so the tests can tell from 0 or 1 whether the portal
      // or the program's own dialog served the call.
      ++m_ownDialogs;
      if (!name.empty()) {
        m_driver.TypeIn(m, L"file_name", name);
        m_driver.ClickIn(m, L"file_ok");
      }
      // Reached with an empty name, or when OK left the dialog open. Cancelling then lets the
      // modal call return instead of hanging the test.
      if (IsWindow(m.GetPaintWindow())) m_driver.ClickIn(m, L"file_cancel");
    });
  }

  corvane::os::ScopedVirtualClock m_clock;
  // Built from the clock, so it has to stay declared after m_clock.
  corvane::ui::UiTestDriver m_driver{*m_clock};
  desktoptest::PrivateBus m_daemon;
  // Made in SetUp, once the bus is known to be up. Declared after m_daemon, so it is destroyed
  // before the bus it is connected to.
  std::unique_ptr<desktoptest::StandInPortal> m_portal;
  fs::path m_folder;
  int m_ownDialogs = 0;
};

TEST_F(FileDialogsTest, ThePortalsAnswerIsTheDecodedPath) {
  m_portal->Set(Mode::Answer, {"file:///home/u/My%20Profiles/p.json"});
  std::wstring path;
  ASSERT_EQ(1, ShowOpenFileDialog(kProfileFilter, nullptr, path));
  EXPECT_EQ(L"/home/u/My Profiles/p.json", path);
  // For a save the path passed in is the suggestion. The portal is given its last part,
  // suggested.json, as the current name.
  path = (m_folder / "suggested.json").wstring();
  ASSERT_EQ(1, ShowSaveFileDialog(kProfileFilter, nullptr, path));
  const auto calls = m_portal->Calls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ("OpenFile", calls[0].method);
  // The filter reaches the portal as name and pattern, without the semicolon that ends the pattern
  // in kProfileFilter.
  EXPECT_EQ("Profile Files(*.json):*.json", calls[0].filters);
  EXPECT_EQ("Open", calls[0].title);
  EXPECT_EQ("SaveFile", calls[1].method);
  EXPECT_EQ("suggested.json", calls[1].currentName);
  EXPECT_EQ(0, m_ownDialogs);
}

TEST_F(FileDialogsTest, CancelInThePortalIsACancel) {
  m_portal->Set(Mode::Cancel);
  AnswerOwnDialog(L"");
  // A path set beforehand shows that a cancel leaves the caller's value as it was. The count of
  // own dialogs shows that a cancel is an answer and does not start the fallback.
  std::wstring path = L"/kept";
  EXPECT_EQ(0, ShowOpenFileDialog(kProfileFilter, nullptr, path));
  EXPECT_EQ(L"/kept", path);
  EXPECT_EQ(0, m_ownDialogs);
}

TEST_F(FileDialogsTest, AnErringPortalFallsBackOnTheProgramsOwnDialog) {
  m_portal->Set(Mode::Refuse);
  std::ofstream(m_folder / "mine.json") << "{}";
  AnswerOwnDialog(L"mine.json");
  // The path passed in is a folder, and the bare name typed into the dialog is resolved against
  // it.
  std::wstring path = m_folder.wstring();
  ASSERT_EQ(1, ShowOpenFileDialog(kProfileFilter, nullptr, path));
  // The temporary folder may be reached through a symbolic link, so the expected path is built
  // from the resolved folder.
  EXPECT_EQ((fs::weakly_canonical(m_folder) / "mine.json").wstring(), path);
  EXPECT_EQ(1, m_ownDialogs);
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"the program's own dialog opens"));
}

TEST_F(FileDialogsTest, AnUnansweredPortalFallsBackAfterItsTime) {
  m_portal->Set(Mode::Silent);
  AnswerOwnDialog(L"");
  std::atomic<bool> running{true};
  // The dialog call blocks this thread while it waits on the virtual clock, so a second thread has
  // to move the time forward.
  std::thread time([&] {
    while (running.load()) {
      m_clock->Advance(10);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  std::wstring path;
  // The result is kept and checked after the join. Leaving the test while the thread is still
  // joinable would end the whole program through std::terminate.
  const int chosen = ShowSaveFileDialog(kProfileFilter, nullptr, path);
  running = false;
  time.join();
  EXPECT_EQ(0, chosen);
  EXPECT_EQ(1, m_ownDialogs);
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"the portal did not answer in time"));
}

TEST_F(FileDialogsTest, NoBusMeansTheProgramsOwnDialog) {
  SessionBus::ResetShared(std::string());
  AnswerOwnDialog(L"");
  std::wstring path;
  EXPECT_EQ(0, ShowOpenFileDialog(kProfileFilter, nullptr, path));
  EXPECT_EQ(1, m_ownDialogs);
  // The portal still runs on the private bus here, so an empty call list shows that the dialog did
  // not reach it.
  EXPECT_TRUE(m_portal->Calls().empty());
}

TEST_F(FileDialogsTest, ATestAnswerStandsInUntilCleared) {
  bool sawSave = false;
  std::wstring sawFilter;
  SetFileDialogAnswerForTesting([&](bool save, const wchar_t* filter, HWND, std::wstring& path) {
    sawSave = save;
    sawFilter = filter;
    path = L"/answered.json";
    return 1;
  });
  std::wstring path;
  ASSERT_EQ(1, ShowSaveFileDialog(kProfileFilter, nullptr, path));
  EXPECT_TRUE(sawSave);
  EXPECT_EQ(L"Profile Files(*.json)", sawFilter);
  EXPECT_EQ(L"/answered.json", path);
  EXPECT_TRUE(m_portal->Calls().empty());

  SetFileDialogAnswerForTesting({});
  m_portal->Set(Mode::Cancel);
  EXPECT_EQ(0, ShowOpenFileDialog(kProfileFilter, nullptr, path));
  // Just the open call arrives. The save above was served by the test's answer and left no call
  // behind.
  EXPECT_EQ(1u, m_portal->Calls().size());
}

}  // namespace
