/*
 * Runs CommandLine::Split over a table of lines and compares the arguments it yields, then tries
 * the length limit from both sides.
 */
#include "platform/os/CommandLine.h"

#include <gtest/gtest.h>

namespace corvane::os {
namespace {

using Args = std::vector<std::wstring>;

TEST(CommandLine, SplitsByTheOriginalRules) {
  struct Row {
    const char* name;
    std::wstring line;
    // Backslashes are special only in front of a quote: each pair gives one backslash, and an odd
    // one left over makes the quote literal. In the row with three backslashes and a quote, the
    // result is one backslash and a quote, and the argument runs on to the closing quote.
    Args expected;
  } rows[] = {
      {"empty", L"", {}},
      {"blanks only", L"  \t ", {}},
      {"plain words", L"install ZQTHid.inf", {L"install", L"ZQTHid.inf"}},
      {"runs of blanks", L"  a \t b  ", {L"a", L"b"}},
      {"quoted hardware id keeps its backslash",
       L"/c devcon.exe install ZQTHid.inf \"{C3BF46B7-AECF-4628-B748-25B93E654F32}\\HID_DEVICE\"",
       {L"/c", L"devcon.exe", L"install", L"ZQTHid.inf", L"{C3BF46B7-AECF-4628-B748-25B93E654F32}\\HID_DEVICE"}},
      {"ampersands are text", L"update x.inf \"HID\\Vid_1CBE&Pid_0114&Col03\"",
       {L"update", L"x.inf", L"HID\\Vid_1CBE&Pid_0114&Col03"}},
      {"shell syntax is text", L"a;rm -rf x|y>z `w` $(v)", {L"a;rm", L"-rf", L"x|y>z", L"`w`", L"$(v)"}},
      {"empty quotes are an argument", L"a \"\" b", {L"a", L"", L"b"}},
      {"quotes join with text", L"pre\"fix suf\"fix", {L"prefix suffix"}},
      {"doubled quote inside quotes", L"\"say \"\"hi\"\"\"", {L"say \"hi\""}},
      {"escaped quote", L"a\\\"b", {L"a\"b"}},
      {"even backslashes then quote", L"\"a\\\\\" b", {L"a\\", L"b"}},
      {"odd backslashes then quote", L"\"a\\\\\\\" b\"", {L"a\\\" b"}},
      {"backslashes elsewhere stay", L"C:\\dir\\\\x", {L"C:\\dir\\\\x"}},
      {"unclosed quote runs to the end", L"\"a b", {L"a b"}},
      {"non-ASCII", L"\u4e2d\u6587 \u00e9", {L"\u4e2d\u6587", L"\u00e9"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto split = CommandLine::Split(row.line);
    // A refused line gives an empty result, so this must stop the test before the dereference
    // below.
    ASSERT_TRUE(split);
    EXPECT_EQ(*split, row.expected);
  }
}

TEST(CommandLine, RefusesLinesPastTheLimit) {
  // The limit is inclusive: exactly kMaxLength characters pass, one more is refused.
  EXPECT_TRUE(CommandLine::Split(std::wstring(CommandLine::kMaxLength, L'a')));
  EXPECT_FALSE(CommandLine::Split(std::wstring(CommandLine::kMaxLength + 1, L'a')));
}

}  // namespace
}  // namespace corvane::os
