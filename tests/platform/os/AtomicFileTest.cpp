/*
 * Checks file writes that replace their target, reads with a size limit, and folder creation,
 * using real files in a temporary home. Each test makes its own TempXdgHome, so none depends on
 * another's files. The write tests also compare the full list of files with the expected names, so
 * a leftover temporary file fails them even when the contents are right.
 */
#include "platform/os/AtomicFile.h"

#include "tests/platform/os/TempXdgHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace corvane::os {
namespace {

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// catches a missing file.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(AtomicFile, ReplacesTheFileInsteadOfRewritingItInPlace) {
  test::TempXdgHome home;
  std::filesystem::path file = home.Path("data/profile.ini");
  std::ofstream(file) << "old";
  ::chmod(file.c_str(), 0604);
  // A hard link still names the old file after a replace; an in-place rewrite would change it.
  std::filesystem::create_hard_link(file, home.Path("data/link.ini"));

  ASSERT_TRUE(AtomicFile::Write(file.string(), "new contents"));
  EXPECT_EQ(ReadText(file), "new contents");
  EXPECT_EQ(ReadText(home.Path("data/link.ini")), "old");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // 0604 is not a mode that a common umask would produce for a new file, so finding it shows that
  // Write carried the old file's mode over.
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(home.Files(), (std::set<std::string>{"data/link.ini", "data/profile.ini"})) << "a temporary file was left";
}

TEST(AtomicFile, NewFilesGetTheModeAndFailuresLeaveNothingBehind) {
  test::TempXdgHome home;
  std::filesystem::path file = home.Path("data/new.cfg");
  ASSERT_TRUE(AtomicFile::Write(file.string(), "x", 0600));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  std::filesystem::create_directories(home.Path("data/folder"));
  // A folder as the target and a missing parent folder fail with different codes; Write does not
  // create the parent.
  EXPECT_EQ(AtomicFile::Write(home.Path("data/folder").string(), "x").Code(), ErrorCode::InvalidArgument);
  EXPECT_EQ(AtomicFile::Write(home.Path("data/missing/f").string(), "x").Code(), ErrorCode::NotFound);
  EXPECT_EQ(home.Files(), std::set<std::string>{"data/new.cfg"});
}

TEST(AtomicFile, ReadsUpToTheLimit) {
  test::TempXdgHome home;
  std::filesystem::path file = home.Path("data/f");
  std::ofstream(file) << std::string(100, 'a');
  // The limit is inclusive: 100 bytes pass with a limit of 100, and with 99 the read fails instead
  // of returning a shortened text.
  EXPECT_EQ(AtomicFile::Read(file.string(), 100).Value().size(), 100u);
  EXPECT_EQ(AtomicFile::Read(file.string(), 99).Code(), ErrorCode::LimitExceeded);
  EXPECT_EQ(AtomicFile::Read(home.Path("data/none").string(), 100).Code(), ErrorCode::NotFound);
}

TEST(AtomicFile, CreatesNestedFoldersAndRefusesAFileInThePath) {
  test::TempXdgHome home;
  ASSERT_TRUE(AtomicFile::CreateFolders(home.Path("config/a/b/c").string()));
  EXPECT_TRUE(std::filesystem::is_directory(home.Path("config/a/b/c")));
  EXPECT_TRUE(AtomicFile::CreateFolders(home.Path("config/a/b/c").string())) << "existing folders are fine";
  // A regular file blocks creation both as a parent and as the last part of the path, although an
  // existing folder there is accepted.
  std::ofstream(home.Path("config/file")) << "x";
  EXPECT_FALSE(AtomicFile::CreateFolders(home.Path("config/file/sub").string()));
  EXPECT_FALSE(AtomicFile::CreateFolders(home.Path("config/file").string()));
  EXPECT_EQ(AtomicFile::FolderOf("/a/b/c.ini"), "/a/b");
  // The root keeps its slash and a bare name gives the current folder, so the result can be used
  // as a folder in both cases.
  EXPECT_EQ(AtomicFile::FolderOf("/c.ini"), "/");
  EXPECT_EQ(AtomicFile::FolderOf("c.ini"), ".");
}

}  // namespace
}  // namespace corvane::os
