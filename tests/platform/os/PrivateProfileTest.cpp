/*
 * Tests writing, changing and removing single INI entries through WritePrivateProfileStringW, and
 * checks the resulting file byte for byte. A null value removes a key and a null key removes the
 * whole section. A refused write must leave the file as it was, and no case may leave extra files
 * behind. The fixture gives each test its own folder.
 */
#include "platform/os/PrivateProfile.h"

#include "platform/os/IniFile.h"
#include "platform/os/LastError.h"
#include "tests/platform/os/TempXdgHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace corvane::os {
namespace {

// Binary mode keeps line ends as they are. A file that cannot be opened reads as empty text.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PrivateProfileTest : public ::testing::Test {
protected:
  // The folder has to exist beforehand, because a write into a missing folder is refused.
  PrivateProfileTest() { std::filesystem::create_directories(m_home.Path("data/Q204-1")); }
  std::filesystem::path File() const { return m_home.Path("data/Q204-1/main.ini"); }
  std::wstring WideFile() const { return File().wstring(); }
  test::TempXdgHome m_home;
};

TEST_F(PrivateProfileTest, CreatesTheFileAndRewritesOnlyTheChangedKey) {
  auto outside = m_home.WatchOutside({.config = {}, .data = {"Q204-1"}, .temp = {}});
  ASSERT_TRUE(WritePrivateProfileStringW(L"SKINIMAGE", L"FLAGS", L"1", WideFile().c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"SKINIMAGE", L"IMAGE", L"skin/\u4e2d.png", WideFile().c_str()));
  // The wide character U+4E2D is stored as the three UTF-8 bytes e4 b8 ad.
  EXPECT_EQ(ReadText(File()), "[SKINIMAGE]\nFLAGS=1\nIMAGE=skin/\xe4\xb8\xad.png\n");

  // The changed key keeps its place before IMAGE rather than moving to the end.
  ASSERT_TRUE(WritePrivateProfileStringW(L"SKINIMAGE", L"FLAGS", L"0", WideFile().c_str()));
  EXPECT_EQ(ReadText(File()), "[SKINIMAGE]\nFLAGS=0\nIMAGE=skin/\xe4\xb8\xad.png\n");
  EXPECT_EQ(m_home.Files(), std::set<std::string>{"data/Q204-1/main.ini"}) << "no temporary file is left";
  outside.ExpectUnchanged();
}

TEST_F(PrivateProfileTest, OtherSectionsSurviveAndPermissionsAreKept) {
  std::ofstream(File(), std::ios::binary) << "[Keep]\nA=1\n; note\n";
  ::chmod(File().c_str(), 0640);
  ASSERT_TRUE(WritePrivateProfileStringW(L"SKINIMAGE", L"FLAGS", L"1", WideFile().c_str()));
  // Removing a key that is not there succeeds and leaves the section alone.
  ASSERT_TRUE(WritePrivateProfileStringW(L"Keep", L"B", nullptr, WideFile().c_str()));
  EXPECT_EQ(ReadText(File()), "[Keep]\nA=1\n; note\n[SKINIMAGE]\nFLAGS=1\n");
  struct stat st {};
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  // Mode 0640 must survive the rewrites above.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The whole section goes, including the comment line inside it.
  ASSERT_TRUE(WritePrivateProfileStringW(L"Keep", nullptr, nullptr, WideFile().c_str()));
  EXPECT_EQ(ReadText(File()), "[SKINIMAGE]\nFLAGS=1\n");
}

// Covers text that would break the file's structure as well as paths that cannot be written. In
// the first row the line breaks in the value would otherwise start a section of their own,
// [Other]. After each row the file must still hold the original text.
TEST_F(PrivateProfileTest, FailuresChangeNothing) {
  const std::string original = "[SKINIMAGE]\nFLAGS=1\n";
  std::ofstream(File(), std::ios::binary) << original;
  const std::wstring missingFolder = m_home.Path("data/missing/main.ini").wstring();
  struct Row {
    const char* name;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
    // Owned by the row, because File() and wstring() return temporaries whose characters would be
    // gone by the time the loop runs.
    std::wstring file;
    DWORD error;
  } rows[] = {
      {"injected section", L"SKINIMAGE", L"IMAGE", L"x\n[Other]\nKey=evil", File().wstring(), ERROR_INVALID_PARAMETER},
      {"bracket in section", L"A]B", L"K", L"v", File().wstring(), ERROR_INVALID_PARAMETER},
      {"equals in key", L"SKINIMAGE", L"K=V", L"v", File().wstring(), ERROR_INVALID_PARAMETER},
      {"no section", nullptr, L"K", L"v", File().wstring(), ERROR_INVALID_PARAMETER},
      {"relative file", L"S", L"K", L"v", L"main.ini", ERROR_PATH_NOT_FOUND},
      {"missing folder", L"S", L"K", L"v", missingFolder, ERROR_PATH_NOT_FOUND},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(row.section, row.key, row.value, row.file.c_str()));
    EXPECT_EQ(GetLastError(), row.error);
    EXPECT_EQ(ReadText(File()), original);
  }
  // The relative name must not have been created in the working directory.
  EXPECT_FALSE(std::filesystem::exists("main.ini"));
  EXPECT_FALSE(std::filesystem::exists(m_home.Path("data/missing")));
}

TEST_F(PrivateProfileTest, RemovingFromAMissingFileCreatesNothing) {
  EXPECT_TRUE(WritePrivateProfileStringW(L"SKINIMAGE", L"FLAGS", nullptr, WideFile().c_str()));
  EXPECT_TRUE(WritePrivateProfileStringW(L"SKINIMAGE", nullptr, nullptr, WideFile().c_str()));
  // With nothing to remove, success must not leave an empty file.
  EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(PrivateProfileTest, FileLargerThanTheLimitIsLeftAlone) {
  // One byte over the limit, the smallest size that has to be refused.
  std::string big(IniFile::kMaxFileBytes + 1, 'x');
  std::ofstream(File(), std::ios::binary) << big;
  EXPECT_FALSE(WritePrivateProfileStringW(L"SKINIMAGE", L"FLAGS", L"1", WideFile().c_str()));
  EXPECT_EQ(std::filesystem::file_size(File()), big.size());
}

}  // namespace
}  // namespace corvane::os
