/*
 * Checks that a private font is found by a path relative to the program's folder, installed in the
 * renderer and given back on removal. The fixture builds a throw-away program folder holding one
 * real font and two files that are none, then points ProgramPath at it. Success and failure are
 * read from the change in the renderer's application font count.
 */
#include "shell/CPrivateFont.h"

#include "platform/os/ProgramPath.h"
#include "platform/ui/render/PrivateFonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class CPrivateFontTest : public ::testing::Test {
protected:
  // mkdtemp fills in the X characters in place, hence the mutable string. The program file named
  // at the end is never created; only its folder matters to the lookup.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "font-XXXXXX").string();
    m_folder = ::mkdtemp(pattern.data());
    fs::create_directories(m_folder / "Font");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", m_folder / "Font" / "good.ttf");
    std::ofstream(m_folder / "Font" / "empty.ttf").close();
    std::ofstream(m_folder / "Font" / "junk.ttf") << "not a font at all";
    corvane::os::ProgramPath::SetFileForTesting((m_folder / "Corvane").string());
  }
  // The path override goes first, so nothing later resolves against the deleted folder. The
  // error_code overload keeps a failed clean-up from throwing.
  void TearDown() override {
    corvane::os::ProgramPath::SetFileForTesting("");
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
  fs::path m_folder;
};

TEST_F(CPrivateFontTest, LoadsAFontBesideTheProgramAndRemovesIt) {
  // Compared with a starting value because other fonts may already be installed.
  const std::size_t before = corvane::render::PrivateFonts::ApplicationFontCount();
  CPrivateFont font;
  ASSERT_TRUE(font.Load(L"Font/good.ttf"));
  EXPECT_TRUE(font.IsLoaded());
  EXPECT_EQ(before + 1, corvane::render::PrivateFonts::ApplicationFontCount());
  font.Remove();
  EXPECT_FALSE(font.IsLoaded());
  EXPECT_EQ(before, corvane::render::PrivateFonts::ApplicationFontCount());
  font.Remove();  // nothing left to remove
  EXPECT_EQ(before, corvane::render::PrivateFonts::ApplicationFontCount());
}

TEST_F(CPrivateFontTest, MissingEmptyOrBrokenFilesInstallNothing) {
  const std::size_t before = corvane::render::PrivateFonts::ApplicationFontCount();
  // The last name is a folder, so a path that exists but is no file is covered too.
  for (const wchar_t* name : {L"Font/missing.ttf", L"Font/empty.ttf", L"Font/junk.ttf", L"Font"}) {
    CPrivateFont font;
    EXPECT_FALSE(font.Load(name)) << static_cast<const void*>(name);
    EXPECT_FALSE(font.IsLoaded());
  }
  EXPECT_EQ(before, corvane::render::PrivateFonts::ApplicationFontCount());
}

TEST_F(CPrivateFontTest, ADeepProgramFolderDoesNotOverflowThePath) {
  fs::path deep = m_folder;
  // Twelve names of 40 letters plus separators add 12 x 41 = 492 characters, well past the 260
  // checked below, while each name alone stays short enough for the file system.
  for (int i = 0; i < 12; ++i) deep /= std::string(40, static_cast<char>('a' + i));
  fs::create_directories(deep / "Font");
  fs::copy_file(m_folder / "Font" / "good.ttf", deep / "Font" / "good.ttf");
  ASSERT_GT(deep.string().size(), 260u);
  corvane::os::ProgramPath::SetFileForTesting((deep / "Corvane").string());
  CPrivateFont font;
  EXPECT_TRUE(font.Load(L"Font/good.ttf"));
  font.Remove();
}

}  // namespace
