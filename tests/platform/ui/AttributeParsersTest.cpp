/*
 * Checks the functions that turn skin attribute text into colours, rectangles, sizes, flags,
 * numbers and name/value lists. Each returns an optional, and malformed text must give an empty
 * one rather than a partial or default value.
 */
#include "platform/ui/AttributeParsers.h"

#include <gtest/gtest.h>

using namespace corvane::ui;

TEST(AttributeParsers, ColoursInEveryNotationAndTheMalformedOnes) {
  struct Row {
    const char* name;
    const wchar_t* text;
    std::optional<ARGB> expected;
  };
  // The notation decides the alpha: six digits after a hash get FF, while 0x444444 is taken as the
  // plain number and stays at alpha 0. Decimal 4278190080 is 0xFF000000.
  const Row rows[] = {
      {"hash with five digits", L"#12345", std::nullopt},
      {"bad digit", L"#FFGG0000", std::nullopt},
      {"too long", L"0x1FFFFFFFF", std::nullopt},
      {"empty", L"", std::nullopt},
      {"negative", L"-1", std::nullopt},
      {"hash rgb is opaque", L"#123456", 0xFF123456u},
      {"hash argb", L"#FF0099FF", 0xFF0099FFu},
      {"0x argb", L"0xFF444444", 0xFF444444u},
      {"0x rgb keeps alpha 0", L"0x444444", 0x00444444u},
      {"decimal", L"4278190080", 0xFF000000u},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.expected, ParseColor(row.text));
  }
}

TEST(AttributeParsers, RectsSizesBoolsAndInts) {
  EXPECT_FALSE(ParseRect(L"1,2,3"));
  EXPECT_FALSE(ParseRect(L"1,2,3,4,5"));
  EXPECT_FALSE(ParseRect(L"1,x,3,4"));
  // Blanks around a number are skipped and negative coordinates are allowed.
  auto rc = ParseRect(L" 1, -2 ,3,4");
  ASSERT_TRUE(rc);
  EXPECT_EQ(-2, rc->top);
  EXPECT_FALSE(ParseSize(L"10"));
  EXPECT_EQ(572, ParseSize(L"800,572")->cy);
  EXPECT_EQ(true, ParseBool(L"true"));
  // Compared with false because EXPECT_FALSE would also pass on an empty optional.
  EXPECT_EQ(false, ParseBool(L"0"));
  EXPECT_FALSE(ParseBool(L"yes"));
  EXPECT_FALSE(ParseInt(L"99999999999"));
  EXPECT_EQ(-7, ParseInt(L"-7"));
}

TEST(AttributeParsers, AttributeListsTakeBothQuotesAndRejectBrokenOnes) {
  auto list = ParseAttributeList(L" textcolor=\"#FFFFFFFF\" height='25' text=\"a b\"");
  ASSERT_TRUE(list);
  ASSERT_EQ(3u, list->size());
  EXPECT_EQ(L"a b", (*list)[2].second);
  EXPECT_FALSE(ParseAttributeList(L"height=25"));
  EXPECT_FALSE(ParseAttributeList(L"height=\"25"));
  EXPECT_FALSE(ParseAttributeList(L"=\"25\""));
  // Empty text is a valid list with no entries, not a parse failure.
  EXPECT_TRUE(ParseAttributeList(L"")->empty());
}
