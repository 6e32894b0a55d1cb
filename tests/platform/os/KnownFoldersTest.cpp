/*
 * Checks how the data, config and temp folders are derived from environment variables, and how the
 * Windows-style calls report bad arguments and small buffers. Each test builds a TempXdgHome first
 * and only then changes variables with setenv, which act on the whole process. GetTempPathW has to
 * read TMPDIR afresh on each call, because one test changes it between calls.
 */
#include "platform/os/KnownFolders.h"

#include "platform/os/LastError.h"
#include "tests/platform/os/TempXdgHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace corvane::os {
namespace {

std::wstring Wide(const std::filesystem::path& path) { return path.wstring(); }

TEST(KnownFolders, LocalAppDataIsXdgDataHomeAndIsCreated) {
  test::TempXdgHome home;
  std::filesystem::path data = home.Path("data/nested");
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  // Taken before the call under test, so that ExpectUnchanged compares against the state from
  // before the folder was made.
  auto outside = home.WatchOutside({.config = {}, .data = {"nested"}, .temp = {}});

  wchar_t path[MAX_PATH] = {};
  // The last argument asks for no creation, yet the folder must exist afterwards.
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_LOCAL_APPDATA, FALSE));
  EXPECT_EQ(path, Wide(data));
  EXPECT_TRUE(std::filesystem::is_directory(data));
  outside.ExpectUnchanged();
}

TEST(KnownFolders, FallsBackToHomeWhenVariablesAreUnsetOrRelative) {
  test::TempXdgHome home;
  struct Row {
    const char* name;
    const char* value;  // null: unset
  } rows[] = {{"unset", nullptr}, {"relative", "relative/data"}, {"empty", ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.value) ::setenv("XDG_DATA_HOME", row.value, 1);
    else ::unsetenv("XDG_DATA_HOME");
    if (row.value) ::setenv("XDG_CONFIG_HOME", row.value, 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    wchar_t path[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_LOCAL_APPDATA, TRUE));
    EXPECT_EQ(path, Wide(home.Path("home/.local/share")));
    EXPECT_EQ(KnownFolders::ConfigHome().Value(), home.Path("home/.config").string());
  }
  // A relative value must not leave a folder in the working directory.
  EXPECT_FALSE(std::filesystem::exists("relative"));
}

TEST(KnownFolders, RejectsOtherFoldersAndPathsLongerThanTheBuffer) {
  test::TempXdgHome home;
  wchar_t path[MAX_PATH] = {L'x'};
  SetLastError(0);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, 0x0005 /* CSIDL_PERSONAL */, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, nullptr, CSIDL_LOCAL_APPDATA, TRUE));

  // Three parts of 100 characters with their separators make 303, already more than MAX_PATH (260)
  // before the home prefix is added.
  const std::string part(100, 'd');
  std::string deep = home.Path("data").string() + "/" + part + "/" + part + "/" + part;
  ::setenv("XDG_DATA_HOME", deep.c_str(), 1);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_LOCAL_APPDATA, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Not even the first part may exist, so the length has to be checked before anything is created.
  EXPECT_FALSE(std::filesystem::exists(home.Path("data/" + part)));
}

TEST(KnownFolders, TempPathEndsWithSeparatorAndReportsTheSizeItNeeds) {
  test::TempXdgHome home;
  std::wstring expected = Wide(home.Path("tmp")) + L"/";
  // The size needed counts the terminator, while a successful call returns the length without it,
  // hence needed - 1 below.
  DWORD needed = static_cast<DWORD>(expected.size() + 1);

  EXPECT_EQ(GetTempPathW(0, nullptr), needed);
  wchar_t small[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(GetTempPathW(4, small), needed);
  // Even when the text does not fit, the buffer must end up as an empty string.
  EXPECT_EQ(small[0], L'\0');

  std::wstring buffer(needed, L'?');
  EXPECT_EQ(GetTempPathW(needed, buffer.data()), needed - 1);
  EXPECT_EQ(buffer.c_str(), expected);

  ::unsetenv("TMPDIR");
  wchar_t fallback[MAX_PATH];
  EXPECT_EQ(GetTempPathW(MAX_PATH, fallback), 5u);
  EXPECT_STREQ(fallback, L"/tmp/");
  ::setenv("TMPDIR", "not/absolute", 1);
  // A relative TMPDIR counts as unset, so the answer is "/tmp/" again, five characters.
  EXPECT_EQ(GetTempPathW(MAX_PATH, fallback), 5u);
}

}  // namespace
}  // namespace corvane::os
