/*
 * Checks formatting, comparison and slicing of the toolkit's wide string on small literal inputs.
 * Each test builds its own strings and compares the wrapped text through Str(), so no state passes
 * between tests.
 */
#include "platform/ui/CDuiString.h"

#include <gtest/gtest.h>

TEST(CDuiString, FormatReadsWideFormatStringsTheWindowsWay) {
  struct Row {
    const char* name;
    CDuiString expected;
    CDuiString actual;
  };
  CDuiString a, b, c, d, e;
  a.Format(L"%d", -42);
  b.Format(L"V%04x", 0x1a);
  c.Format(L"%s-%d", L"key", 3);
  // In these formats %s takes a wide argument and %S a narrow one; standard C reads a plain %s in
  // a wide format as narrow.
  d.Format(L"%S", "narrow");
  e.Format(L"100%% %c", L'x');
  const Row rows[] = {
      {"decimal", L"-42", a}, {"hex", L"V001a", b}, {"wide %s", L"key-3", c}, {"narrow %S", L"narrow", d},
      {"percent and %c", L"100% x", e},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.expected.Str(), row.actual.Str());
  }
}

TEST(CDuiString, FormatOfLongTextGrowsItsBuffer) {
  const std::wstring longText(5000, L'z');
  CDuiString s;
  // The 5000 letters plus two brackets make 5002, the returned length, so the closing bracket sits
  // at index 5001.
  EXPECT_EQ(5002, s.Format(L"<%s>", longText.c_str()));
  EXPECT_EQ(L'>', s[5001]);
}

TEST(CDuiString, CompareNoCaseIgnoresAsciiCaseOnly) {
  CDuiString s(L"Macro_Action");
  EXPECT_EQ(0, s.CompareNoCase(L"macro_action"));
  EXPECT_NE(0, s.CompareNoCase(L"macro_actions"));
  EXPECT_NE(0, s.Compare(L"macro_action"));
  // Null compares equal to an empty string.
  EXPECT_EQ(0, CDuiString().CompareNoCase(nullptr));
}

TEST(CDuiString, SubstringsClampOutOfRangeArguments) {
  CDuiString s(L"key_12");
  EXPECT_EQ(L"key_", s.Left(4).Str());
  // The underscore is at index 3, so Mid starts at 4 and runs to the end.
  EXPECT_EQ(L"12", s.Mid(s.ReverseFind(L'_') + 1).Str());
  EXPECT_EQ(L"", s.Mid(99).Str());
  EXPECT_EQ(L"key_12", s.Right(99).Str());
  EXPECT_EQ(L"", s.Right(-1).Str());
  EXPECT_EQ(0, s.GetAt(99));
  EXPECT_EQ(-1, s.Find(L'z'));
  CDuiString r(L"a\\b\\c");
  EXPECT_EQ(2, r.Replace(L"\\", L"/"));
  EXPECT_EQ(L"a/b/c", r.Str());
}
