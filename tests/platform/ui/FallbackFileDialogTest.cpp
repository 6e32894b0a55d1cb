/*
 * Plays a user in the modal file dialog and checks the path it hands back. A test registers a
 * script before calling Run, because Run returns only when the dialog has closed; the script gets
 * the open dialog, types and clicks by control name, and copies out what it saw. Run then reports
 * whether a file was chosen and, if so, puts it in the path that also gave the starting folder.
 * Each test works in a temporary folder of its own.
 */
#include "platform/ui/FallbackFileDialog.h"

#include "platform/os/SentMessage.h"
#include "platform/os/WindowFunctions.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using corvane::ui::FallbackFileDialog;
using corvane::ui::FileDialogFilter;
using corvane::ui::UiTestDriver;

const std::vector<FileDialogFilter> kProfiles = {{L"Profile Files(*.json)", {L"*.json"}}};

class FallbackFileDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    CPaintManagerUI::SetResourcePath((std::wstring(L"" CORVANE_SOURCE_DIR) + L"/skin/").c_str());
    // The tests compare messages in English, so the English texts are loaded before a dialog
    // opens.
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
    std::string pattern = (fs::temp_directory_path() / "filedlg-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer.
    m_folder = ::mkdtemp(pattern.data());
    // Covers both letter cases of the extension, a file the filter leaves out, a dot file and a
    // file one folder down, whose parent has to be created first.
    for (const char* file : {"a.json", "B.JSON", "c.txt", ".hidden.json", "sub/inner.json"}) {
      fs::create_directories((m_folder / file).parent_path());
      std::ofstream(m_folder / file) << "{}";
    }
  }
  void TearDown() override {
    // The scripts hold references to a test's local variables, so none may stay set once the test
    // has returned.
    CWindowWnd::SetModalScript(nullptr);
    CResourceManager::GetInstance()->Release();
    std::error_code ignored;
    // With an error code a failed removal is ignored instead of throwing out of the teardown.
    fs::remove_all(m_folder, ignored);
  }

  static CPaintManagerUI& ManagerOf(CWindowWnd& dialog) { return dynamic_cast<WindowImplBase&>(dialog).GetPaintManager(); }
  static std::vector<std::wstring> Rows(CPaintManagerUI& manager) {
    std::vector<std::wstring> rows;
    auto* list = static_cast<CListUI*>(manager.FindControl(L"file_list"));
    // If the list is not found the result is empty, which the comparisons then report.
    for (int i = 0; list && i < list->GetCount(); ++i) rows.push_back(list->GetItemAt(i)->GetText().Str());
    return rows;
  }
  // A script that went wrong must not leave the modal run waiting for a user.
  void EndIfOpen(CPaintManagerUI& m) {
    if (IsWindow(m.GetPaintWindow())) m_driver.ClickIn(m, L"file_cancel");
  }
  // Joining an empty name leaves a trailing separator, so by default the start path names the
  // folder and no file.
  std::wstring Start(const char* rel = "") const { return (m_folder / rel).wstring(); }
  // The dialog returns resolved paths, so a link in the temporary folder's own path must be
  // resolved here too. Only the folder is resolved; rel is appended as it is and need not exist.
  std::wstring In(const char* rel) const { return (fs::weakly_canonical(m_folder) / rel).wstring(); }

  UiTestDriver m_driver;
  fs::path m_folder;
};

TEST_F(FallbackFileDialogTest, OpenListsFoldersAndMatchingFilesAndTakesATypedName) {
  std::vector<std::wstring> rows;
  m_driver.OnModal([&](CWindowWnd& dialog) {
    CPaintManagerUI& m = ManagerOf(dialog);
    rows = Rows(m);
    EXPECT_EQ(L"Profile Files(*.json)", m.FindControl(L"file_filter")->GetText().Str());
    EXPECT_TRUE(m_driver.TypeIn(m, L"file_name", L"B.JSON"));
    EXPECT_TRUE(m_driver.ClickIn(m, L"file_ok"));
    EndIfOpen(m);
  });
  std::wstring path = Start();
  ASSERT_TRUE(FallbackFileDialog::Run(false, kProfiles, nullptr, path));
  EXPECT_EQ(In("B.JSON"), path);
  EXPECT_EQ((std::vector<std::wstring>{L"sub/", L"a.json", L"B.JSON"}), rows);  // letter case aside; no dot files
}

TEST_F(FallbackFileDialogTest, OpenRefusesAMissingFileAndCancelGivesNothing) {
  std::wstring message;
  m_driver.OnModal([&](CWindowWnd& dialog) {
    CPaintManagerUI& m = ManagerOf(dialog);
    m_driver.TypeIn(m, L"file_name", L"missing.json");
    m_driver.ClickIn(m, L"file_ok");
    // Read before the cancel, since the controls belong to the dialog that is about to close.
    message = m.FindControl(L"file_message")->GetText().Str();
    m_driver.ClickIn(m, L"file_cancel");
  });
  std::wstring path = Start();
  EXPECT_FALSE(FallbackFileDialog::Run(false, kProfiles, nullptr, path));
  // A cancelled run leaves the caller's path as it was.
  EXPECT_EQ(Start(), path);
  EXPECT_EQ(L"No such file in this folder.", message);
}

TEST_F(FallbackFileDialogTest, ANamedFolderOpensAndItsFilesShow) {
  std::vector<std::wstring> rows;
  m_driver.OnModal([&](CWindowWnd& dialog) {
    CPaintManagerUI& m = ManagerOf(dialog);
    m_driver.TypeIn(m, L"file_name", L"sub");
    // Confirming a folder's name enters it and keeps the dialog open, so the rows read next are
    // those of sub and the second name is looked up there.
    m_driver.ClickIn(m, L"file_ok");
    rows = Rows(m);
    m_driver.TypeIn(m, L"file_name", L"inner.json");
    m_driver.ClickIn(m, L"file_ok");
    EndIfOpen(m);
  });
  std::wstring path = Start();
  ASSERT_TRUE(FallbackFileDialog::Run(false, kProfiles, nullptr, path));
  EXPECT_EQ((std::vector<std::wstring>{L"inner.json"}), rows);
  EXPECT_EQ(In("sub/inner.json"), path);
}

TEST_F(FallbackFileDialogTest, SaveTakesANewNameInAnExistingFolderOnly) {
  std::wstring message;
  m_driver.OnModal([&](CWindowWnd& dialog) {
    CPaintManagerUI& m = ManagerOf(dialog);
    m_driver.TypeIn(m, L"file_name", L"nope/x.json");
    m_driver.ClickIn(m, L"file_ok");
    message = m.FindControl(L"file_message")->GetText().Str();
    // The refused name stays in the field and typing adds to it. The eleven backspaces remove the
    // eleven characters of nope/x.json first.
    m_driver.TypeIn(m, L"file_name", std::wstring(11, L'\b') + L"new.json");
    m_driver.ClickIn(m, L"file_ok");
    EndIfOpen(m);
  });
  std::wstring path = Start();
  ASSERT_TRUE(FallbackFileDialog::Run(true, kProfiles, nullptr, path));
  EXPECT_EQ(L"No such folder.", message);
  EXPECT_EQ(In("new.json"), path);
  EXPECT_FALSE(fs::exists(m_folder / "new.json"));  // the dialog only names it
}

TEST_F(FallbackFileDialogTest, SaveAsksBeforeReplacingAFile) {
  bool askedFirst = false;
  bool hiddenOnNo = false;
  m_driver.OnModal([&](CWindowWnd& dialog) {
    CPaintManagerUI& m = ManagerOf(dialog);
    m_driver.TypeIn(m, L"file_name", L"a.json");  // the start name was the folder: empty field
    m_driver.ClickIn(m, L"file_ok");
    askedFirst = m.FindControl(L"file_replace")->IsVisible();
    m_driver.ClickIn(m, L"file_replace_no");
    // Answering no must only hide the question: the window still exists and the typed name is
    // kept, so the next OK asks again.
    hiddenOnNo = !m.FindControl(L"file_replace")->IsVisible() && IsWindow(m.GetPaintWindow());
    m_driver.ClickIn(m, L"file_ok");
    m_driver.ClickIn(m, L"file_replace_yes");
    EndIfOpen(m);
  });
  std::wstring path = Start();
  ASSERT_TRUE(FallbackFileDialog::Run(true, kProfiles, nullptr, path));
  EXPECT_TRUE(askedFirst);
  EXPECT_TRUE(hiddenOnNo);
  EXPECT_EQ(In("a.json"), path);
}

TEST(FallbackFileDialogPatterns, MatchLetterCaseAside) {
  struct Row {
    const wchar_t* name;
    std::vector<std::wstring> patterns;
    bool matches;
  };
  // One matching pattern is enough, as r.ini shows with its second one, and an empty list accepts
  // the name. A leading dot is refused even where the pattern would fit.
  const Row rows[] = {
      {L"a.txt", {L"*.json"}, false},
      {L".a.json", {L"*.json"}, false},
      {L"a.json", {L"*.json"}, true},
      {L"A.JSON", {L"*.json"}, true},
      {L"r.ini", {L"*.json", L"*.INI"}, true},
      {L"anything", {}, true},
  };
  for (const Row& row : rows) {
    // Copying character by character narrows the name for the trace message, which works because
    // these names are plain ASCII.
    SCOPED_TRACE(testing::Message() << std::string(row.name, row.name + wcslen(row.name)));
    EXPECT_EQ(row.matches, FallbackFileDialog::Matches(row.name, row.patterns));
  }
}

}  // namespace
