/*
 * Checks the text helpers on names with non-ASCII characters, on null and broken input, and on the
 * edges of what they accept. The narrow forms are tested by converting back and comparing, the
 * rest against fixed expected results.
 */
#include "device/TextConversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(TextConversions, NamesRoundTripThroughTheNarrowForm) {
  const wchar_t* names[] = {L"配置 ü", L"Profile 1", L"", L"🎮 Emoji", L"Ünïcödé ✓"};
  for (const wchar_t* name : names) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(name)));
    EXPECT_EQ(DuiStringFromStdString(WideToOemString(name)), name);
    auto ansi = WideToAnsiAlloc(name);
    ASSERT_NE(ansi, nullptr);
    // Reading the result back as UTF-8 shows that the ANSI helper produces UTF-8.
    EXPECT_EQ(Utf8ToCString(ansi.get()), name);
    auto oem = CStringToOemAlloc(name);
    EXPECT_EQ(std::string(oem.get()), WideToOemString(name)) << "the whole converted text, terminated";
  }
}

TEST(TextConversions, NullAndZeroBytesAreHandled) {
  EXPECT_EQ(WideToAnsiAlloc(nullptr), nullptr);
  EXPECT_EQ(WideToOemString(nullptr), "");
  EXPECT_EQ(Utf8ToCString(nullptr), L"");
  // The explicit length 5 keeps the embedded zero in the string; the conversion stops there and
  // drops "cd".
  EXPECT_EQ(DuiStringFromStdString(std::string("ab\0cd", 5)), L"ab");
  EXPECT_EQ(DuiStringFromStdString("\xC3"), L"\xFFFD") << "a broken sequence is replaced, not dropped silently";
}

TEST(TextConversions, SplitNameIndex) {
  struct Row {
    const wchar_t* name;
    bool result;
    const wchar_t* prefix;
    long index;
  };
  // The split falls after the last underscore, so "qorix_DPI_edit_3" yields 3. A missing number
  // counts as 0, and trailing text after digits is ignored.
  const Row rows[] = {
      {L"qorix_DPI_edit_3", true, L"qorix_DPI_edit_", 3},
      {L"light_", true, L"light_", 0},
      {L"key_ 12", true, L"key_", 12},
      {L"key_-1", true, L"key_", -1},
      {L"key_7x", true, L"key_", 7},
      {L"noUnderscore", false, L"untouched", 99},
      {L"", false, L"untouched", 99},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(row.name)));
    // These starting values show that a name without an underscore leaves both outputs unchanged.
    std::wstring prefix = L"untouched";
    long index = 99;
    EXPECT_EQ(SplitNameIndex(row.name, prefix, index), row.result);
    EXPECT_EQ(prefix, row.prefix);
    EXPECT_EQ(index, row.index);
  }
}

TEST(TextConversions, OnlyPlainFileNamesPass) {
  for (const wchar_t* name : {L"2021_01_01_10_00_00_000", L"profile1", L"a.b", L".hidden"}) EXPECT_TRUE(IsPlainFileStem(name)) << name;
  for (const wchar_t* name : {L"", L".", L"..", L"../outside", L"a/b", L"sub\\x", L"a..b", L"/abs"}) {
    EXPECT_FALSE(IsPlainFileStem(name)) << name;
  }
  // Built with length 3, since a plain literal would end at the zero and test only "a".
  EXPECT_FALSE(IsPlainFileStem(std::wstring(L"a\0b", 3)));
}

TEST(TextConversions, RemoveCharCompactsInPlace) {
  char text[] = "a-b-c";
  char* end = RemoveChar(text, '-');
  EXPECT_STREQ(text, "abc");
  // The returned pointer is the new terminator: three letters remain, so it is text + 3.
  EXPECT_EQ(end, text + 3);
  EXPECT_EQ(*end, '\0');
  char only[] = "---";
  EXPECT_EQ(RemoveChar(only, '-'), only);
  EXPECT_STREQ(only, "");
}
