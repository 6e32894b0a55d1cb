/*
 * Checks adding and removing fonts at run time, from a file by path and from memory by handle. The
 * fixture copies a system font into a scratch folder and also keeps its bytes, which serve the two
 * ways of adding. The font count is shared by the process and need not start at zero, so each test
 * notes it first and expects to be back at that value when it ends.
 */
#include "platform/ui/render/PrivateFonts.h"

#include "platform/os/LastError.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/render/CRenderEngine.h"
#include "tests/platform/ui/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace corvane::render {
namespace {

using namespace corvane::render::testing;

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The folder is declared first and so destroyed last, and its files stay available for the whole
// test.
class PrivateFontsTest : public ::testing::Test {
protected:
  PrivateFontsTest() {
    font = folder.File("Vesper-Regular.ttf");
    std::error_code ec;
    // A failed copy is not reported here. It leaves the byte string empty, which SetUp then turns
    // into a failure.
    std::filesystem::copy_file(kSystemFont, font, ec);
    std::ifstream in(font, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Checked here rather than in the constructor because a fatal gtest assertion needs a function
  // returning void. When it fails, the test body is not run.
  void SetUp() override { ASSERT_FALSE(bytes.empty()) << kSystemFont << " (fonts-dejavu-core) is needed"; }
  std::wstring Wide(const std::string& s) { return os::Utf8ToWide(s); }

  ScratchFolder folder;
  std::string font;
  std::string bytes;
};

TEST_F(PrivateFontsTest, FileFontsAreCountedAndRemovedByReference) {
  const std::size_t before = PrivateFonts::ApplicationFontCount();
  const std::uint64_t generation = PrivateFonts::Generation();
  // The program writes its paths with backslashes.
  std::wstring path = Wide(folder.Path()) + L"\\Vesper-Regular.ttf";
  // One file can hold several faces, so the test works with the number returned instead of
  // assuming 1.
  int added = AddFontResourceExW(path.c_str(), FR_PRIVATE, nullptr);
  ASSERT_GE(added, 1);
  EXPECT_EQ(PrivateFonts::ApplicationFontCount(), before + static_cast<std::size_t>(added));
  EXPECT_NE(PrivateFonts::Generation(), generation);

  // Adding the same path again returns the same number but only raises its reference count; the
  // fonts are not listed twice. It therefore takes two removals to bring the count down, and a
  // third one fails.
  EXPECT_EQ(AddFontResourceExW(path.c_str(), FR_PRIVATE, nullptr), added);
  EXPECT_EQ(PrivateFonts::ApplicationFontCount(), before + static_cast<std::size_t>(added));
  EXPECT_TRUE(RemoveFontResourceExW(path.c_str(), FR_PRIVATE, nullptr));
  EXPECT_EQ(PrivateFonts::ApplicationFontCount(), before + static_cast<std::size_t>(added)) << "one reference left";
  EXPECT_TRUE(RemoveFontResourceExW(path.c_str(), FR_PRIVATE, nullptr));
  EXPECT_EQ(PrivateFonts::ApplicationFontCount(), before);
  EXPECT_FALSE(RemoveFontResourceExW(path.c_str(), FR_PRIVATE, nullptr));
}

TEST_F(PrivateFontsTest, FilesThatAreNoFontsAddNothing) {
  // The temporary stream is closed at the end of this statement, before the file is offered as a
  // font.
  std::ofstream(folder.File("notes.ttf")) << "these are not glyphs";
  struct Row {
    const char* name;
    std::wstring path;
    DWORD flags;
    DWORD error;
  };
  // The row with the unknown flag uses the good font, so the flag alone is the cause of the
  // refusal. A folder is reported as not found, not as bad data.
  const Row rows[] = {
      {"missing file", Wide(folder.File("absent.ttf")), FR_PRIVATE, ERROR_FILE_NOT_FOUND},
      {"text file", Wide(folder.File("notes.ttf")), FR_PRIVATE, ERROR_INVALID_DATA},
      {"a folder", Wide(folder.Path()), FR_PRIVATE, ERROR_FILE_NOT_FOUND},
      {"unknown flag", Wide(font), 0x1000, ERROR_INVALID_PARAMETER},
      {"empty name", L"", FR_PRIVATE, ERROR_INVALID_PARAMETER},
  };
  const std::size_t before = PrivateFonts::ApplicationFontCount();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Reset for each row, so an error code left by the row before cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(AddFontResourceExW(row.path.c_str(), row.flags, nullptr), 0);
    EXPECT_EQ(GetLastError(), row.error);
  }
  // Kept apart from the table because a std::wstring cannot yield a null pointer.
  EXPECT_EQ(AddFontResourceExW(nullptr, FR_PRIVATE, nullptr), 0);
  EXPECT_EQ(PrivateFonts::ApplicationFontCount(), before);
}

TEST_F(PrivateFontsTest, MemoryFontsInstallAndRemoveByHandle) {
  const std::size_t before = PrivateFonts::ApplicationFontCount();
  DWORD count = 0;
  HANDLE handle = AddFontMemResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &count);
  ASSERT_NE(handle, nullptr);
  EXPECT_GE(count, 1u);
  EXPECT_EQ(PrivateFonts::ApplicationFontCount(), before + count);

  // Text still lays out after the font set changed under the text layout.
  Canvas canvas(200, 40);
  RECT rc{0, 0, 200, 40};
  FontChoice fontChoice;
  fontChoice.size = 16;
  CRenderEngine::DrawTextW(canvas.Dc(), rc, L"Private", kWhite, fontChoice, DT_SINGLELINE);
  // A lower bound on the inked pixels, since the exact number depends on the glyph shapes.
  EXPECT_GT(CountInk(*canvas.target, rc), 30);

  EXPECT_TRUE(RemoveFontMemResourceEx(handle));
  EXPECT_EQ(PrivateFonts::ApplicationFontCount(), before);
  // The handle is used up by the first removal; giving it again is refused like null.
  EXPECT_FALSE(RemoveFontMemResourceEx(handle));
  EXPECT_FALSE(RemoveFontMemResourceEx(nullptr));

  // Without clearing, the ink of the first drawing would be counted and would hide a text that no
  // longer appears.
  canvas.target->Clear(kBlack);
  CRenderEngine::DrawTextW(canvas.Dc(), rc, L"Private", kWhite, fontChoice, DT_SINGLELINE);
  EXPECT_GT(CountInk(*canvas.target, rc), 30);
}

TEST_F(PrivateFontsTest, MemoryFontsRefuseBadBytes) {
  const std::size_t before = PrivateFonts::ApplicationFontCount();
  std::string garbage(4096, '\x5A');
  // Starts at a value other than zero to show that a failed call writes 0.
  DWORD count = 7;
  EXPECT_EQ(AddFontMemResourceEx(garbage.data(), static_cast<DWORD>(garbage.size()), nullptr, &count), nullptr);
  EXPECT_EQ(count, 0u);
  // From here on one argument at a time is spoiled: no data, no length, no place for the count.
  EXPECT_EQ(AddFontMemResourceEx(nullptr, 10, nullptr, &count), nullptr);
  EXPECT_EQ(AddFontMemResourceEx(bytes.data(), 0, nullptr, &count), nullptr);
  EXPECT_EQ(AddFontMemResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, nullptr), nullptr);
  EXPECT_EQ(PrivateFonts::ApplicationFontCount(), before);
}

}  // namespace
}  // namespace corvane::render
