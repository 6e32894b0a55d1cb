/*
 * Checks how ImageDescription::Parse turns a line of key='value' pairs, or a bare file name, into
 * a TDrawInfo. Text is read from left to right; a form the parser cannot accept ends the reading,
 * sets truncated and keeps what was read up to there. An optional second text is parsed after the
 * first and overrides it. The tests compare the resulting fields, including the defaults of keys
 * that were not reached.
 */
#include "platform/ui/render/ImageDescription.h"

#include "tests/platform/ui/render/RenderTestSupport.h"

#include <gtest/gtest.h>

namespace corvane::render {
namespace {

using testing::RectEqualsForTest;

// The two literals join into one description, so the space that ends the first is needed: a
// closing quote must be followed by a space or the end. A false truncated at the bottom shows that
// the reading got through to the last key.
TEST(ImageDescription, ParsesEveryKey) {
  TDrawInfo info = ImageDescription::Parse(
      L"file='power/power.png' restype='FILE' source='0,0,20,20' corner='2,3,4,5' dest='1,2,30,40' fade='128' "
      L"mask='#FFFF00FF' hole='true' xtiled='TRUE' ytiled='True' hsl='true'");
  EXPECT_EQ(info.imageName, L"power/power.png");
  EXPECT_EQ(info.resType, L"FILE");
  EXPECT_TRUE(RectEqualsForTest(info.source, RECT{0, 0, 20, 20}));
  EXPECT_TRUE(RectEqualsForTest(info.corner, RECT{2, 3, 4, 5}));
  EXPECT_TRUE(info.hasDest);
  EXPECT_TRUE(RectEqualsForTest(info.dest, RECT{1, 2, 30, 40}));
  EXPECT_EQ(info.fade, 128);
  EXPECT_EQ(info.mask, 0xFFFF00FFu);
  EXPECT_TRUE(info.hole);
  EXPECT_TRUE(info.tiledX);
  EXPECT_TRUE(info.tiledY);
  EXPECT_TRUE(info.hsl);
  EXPECT_FALSE(info.truncated);
}

TEST(ImageDescription, TableOfForms) {
  struct Row {
    const char* name;
    const wchar_t* text;
    const wchar_t* image;
    bool truncated;
    int fade;
    DWORD mask;
    bool tiledX;
  };
  // In the rows that stop, fade stays at its default 255 although a fade follows or is begun,
  // while the name read earlier survives. Ignored keys and empty values do not stop the reading. A
  // six-digit mask gets alpha FF, so #000000 becomes 0xFF000000, but eight digits are taken as
  // written, even with alpha 00.
  const Row rows[] = {
      {"pair without quotes stops", L"file='a.png' fade=128 mask='#FF0000'", L"a.png", true, 255, 0, false},
      {"unclosed quote stops", L"file='a.png' fade='12", L"a.png", true, 255, 0, false},
      {"word without '=' stops", L"file='a.png' shiny fade='12'", L"a.png", true, 255, 0, false},
      {"quote not followed by a space stops", L"file='a.png'fade='12'", L"a.png", true, 255, 0, false},
      {"bare file name", L"ms/key_left_normal.png", L"ms/key_left_normal.png", false, 255, 0, false},
      {"bare name with spaces around", L"  sysbtn/close.png ", L"sysbtn/close.png", false, 255, 0, false},
      {"res is the file", L"res='b.png'", L"b.png", false, 255, 0, false},
      {"empty value ignored", L"file='a.png' fade=''", L"a.png", false, 255, 0, false},
      {"unknown key ignored", L"file='a.png' glow='3' fade='9'", L"a.png", false, 9, 0, false},
      {"fade clamped", L"file='a.png' fade='999'", L"a.png", false, 255, 0, false},
      {"negative fade clamped", L"file='a.png' fade='-4'", L"a.png", false, 0, 0, false},
      {"mask without hash", L"file='a.png' mask='FF00FF00'", L"a.png", false, 255, 0xFF00FF00, false},
      {"six-digit mask is opaque", L"file='a.png' mask='#000000'", L"a.png", false, 255, 0xFF000000, false},
      {"mask with 0x", L"file='a.png' mask='0x00ABCDEF'", L"a.png", false, 255, 0x00ABCDEF, false},
      {"lone flag word", L"file='a.png' xtiled", L"a.png", false, 255, 0, true},
      {"flag any case", L"file='a.png' xtiled='tRuE'", L"a.png", false, 255, 0, true},
      {"flag other value", L"file='a.png' xtiled='yes'", L"a.png", false, 255, 0, false},
      {"keys are case-sensitive", L"FILE='a.png'", L"", false, 255, 0, false},
      {"empty", L"", L"", false, 255, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TDrawInfo info = ImageDescription::Parse(row.text);
    EXPECT_EQ(info.imageName, row.image);
    EXPECT_EQ(info.truncated, row.truncated);
    EXPECT_EQ(info.fade, row.fade);
    EXPECT_EQ(info.mask, row.mask);
    EXPECT_EQ(info.tiledX, row.tiledX);
  }
}

TEST(ImageDescription, LoneFlagsCanEndTheDescription) {
  // With LoneFlags::Stop the word xtiled ends the reading, so the fade='9' behind it is lost and
  // 255 remains. Without that argument the same word sets the flag and reading goes on.
  TDrawInfo strict = ImageDescription::Parse(L"file='a.png' xtiled fade='9'", {}, LoneFlags::Stop);
  EXPECT_EQ(strict.imageName, L"a.png");
  EXPECT_FALSE(strict.tiledX);
  EXPECT_EQ(strict.fade, 255);
  EXPECT_TRUE(strict.truncated);
  TDrawInfo lenient = ImageDescription::Parse(L"file='a.png' xtiled fade='9'");
  EXPECT_TRUE(lenient.tiledX);
  EXPECT_EQ(lenient.fade, 9);
}

TEST(ImageDescription, RectanglesTakeWhatIsThereAndClampHugeNumbers) {
  // Two numbers fill left and top and leave the others 0. The eleven-digit number is held at
  // 1000000, and all its digits are consumed, so the 2 after it still lands in bottom.
  TDrawInfo info = ImageDescription::Parse(L"file='a.png' dest='5,6' source='-3,4,99999999999,2'");
  EXPECT_TRUE(RectEqualsForTest(info.dest, RECT{5, 6, 0, 0}));
  EXPECT_EQ(info.source.left, -3);
  EXPECT_EQ(info.source.right, 1000000);
  EXPECT_EQ(info.source.bottom, 2);
}

TEST(ImageDescription, ModifyOverridesTheDescription) {
  // The modifier is appended after a space. Its fade replaces 10 with 200 and its dest is new,
  // while source, which it does not name, keeps its value. drawString holds the joined text.
  TDrawInfo info = ImageDescription::Parse(L"file='a.png' fade='10' source='0,0,5,5'", L"fade='200' dest='1,1,4,4'");
  EXPECT_EQ(info.imageName, L"a.png");
  EXPECT_EQ(info.fade, 200);
  EXPECT_TRUE(info.hasDest);
  EXPECT_TRUE(RectEqualsForTest(info.source, RECT{0, 0, 5, 5}));
  EXPECT_EQ(info.drawString, L"file='a.png' fade='10' source='0,0,5,5' fade='200' dest='1,1,4,4'");
}

TEST(ImageDescription, LengthLimit) {
  // The 7 stands for the six characters of file=' and the closing quote, so the text is exactly
  // kMaxLength long.
  std::wstring atLimit = L"file='" + std::wstring(ImageDescription::kMaxLength - 7, L'x') + L"'";
  ASSERT_EQ(atLimit.size(), ImageDescription::kMaxLength);
  EXPECT_FALSE(ImageDescription::Parse(atLimit).imageName.empty());
  // One trailing space would not matter in a shorter text. Here it makes the whole description be
  // refused rather than cut to fit: not even the name is read.
  std::wstring pastLimit = atLimit + L" ";
  TDrawInfo info = ImageDescription::Parse(pastLimit);
  EXPECT_TRUE(info.imageName.empty());
  EXPECT_TRUE(info.truncated);
}

}  // namespace
}  // namespace corvane::render
