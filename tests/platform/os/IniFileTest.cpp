/*
 * Edits small INI texts in memory and compares the whole serialised result, so any unintended
 * change elsewhere shows up. The baseline includes a comment, a blank line and bytes that are not
 * valid UTF-8, all of which have to survive an edit. Further tests cover sections of the same
 * name, line ends and the checks on names and values.
 */
#include "platform/os/IniFile.h"

#include <gtest/gtest.h>

namespace corvane::os {
namespace {

// One sane document that each case changes in one place.
constexpr std::string_view kBaseline =
    "; user settings\n"
    "[SKINIMAGE]\n"
    "FLAGS = 1\n"
    "IMAGE=skin/a.png\n"
    "\n"
    "[Other]\n"
    "raw \xff\xfe bytes stay\n"
    "Key=v\n";

// Section and key names match without regard to case. A replaced line takes the caller's spelling
// and loses the blanks around the equals sign, so "FLAGS = 1" becomes "flags=0".
TEST(IniFile, ChangesOneLineAndKeepsEverythingElseByteForByte) {
  struct Row {
    const char* name;
    const char* section;
    const char* key;
    const char* value;  // null: remove the key
    std::string expected;
  } rows[] = {
      {"replace, other spelling", "skinimage", "flags", "0",
       "; user settings\n[SKINIMAGE]\nflags=0\nIMAGE=skin/a.png\n\n[Other]\nraw \xff\xfe bytes stay\nKey=v\n"},
      {"add to section before the blank line", "SKINIMAGE", "NEW", "x",
       "; user settings\n[SKINIMAGE]\nFLAGS = 1\nIMAGE=skin/a.png\nNEW=x\n\n[Other]\nraw \xff\xfe bytes stay\nKey=v\n"},
      {"add section at end", "Third", "A", "",
       std::string(kBaseline) + "[Third]\nA=\n"},
      {"remove key", "Other", "KEY", nullptr,
       "; user settings\n[SKINIMAGE]\nFLAGS = 1\nIMAGE=skin/a.png\n\n[Other]\nraw \xff\xfe bytes stay\n"},
      {"remove missing key", "Nope", "KEY", nullptr, std::string(kBaseline)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IniFile ini = IniFile::Parse(kBaseline);
    if (row.value) ini.Set(row.section, row.key, row.value);
    else ini.RemoveKey(row.section, row.key);
    EXPECT_EQ(ini.Serialize(), row.expected);
  }
}

TEST(IniFile, ReadsTrimmedValuesFromTheFirstSectionOfAName) {
  IniFile ini = IniFile::Parse("[A]\r\nk = one \r\n[a]\r\nk=two\r\nonly=here\r\n");
  EXPECT_EQ(ini.Get("a", "K"), std::optional<std::string>("one"));
  // [A] and [a] are the same name and only the first is searched, so a key found just in the
  // second counts as missing.
  EXPECT_EQ(ini.Get("A", "only"), std::nullopt);
  ini.Set("A", "k", "1");
  EXPECT_EQ(ini.Serialize(), "[A]\r\nk=1\r\n[a]\r\nk=two\r\nonly=here\r\n") << "line ends are kept";
  // Takes out the first match only; the second section stays.
  ini.RemoveSection("A");
  EXPECT_EQ(ini.Serialize(), "[a]\r\nk=two\r\nonly=here\r\n");
}

TEST(IniFile, RefusesTextsThatWouldChangeTheStructure) {
  EXPECT_TRUE(IniFile::IsValidSection("SKINIMAGE"));
  EXPECT_TRUE(IniFile::IsValidKey("IMAGE"));
  EXPECT_TRUE(IniFile::IsValidValue("a=b [c]"));
  for (const char* section : {"", " ", "A]B", "A\nB", "A\r"}) EXPECT_FALSE(IniFile::IsValidSection(section)) << section;
  for (const char* key : {"", "a=b", "[x]", "a\nb", "a\r"}) EXPECT_FALSE(IniFile::IsValidKey(key)) << key;
  // A line break in a value would start a new line in the file, and the first text here would
  // thereby open a section of its own.
  for (const char* value : {"x\n[Other]\nKey=evil", "a\rb"}) EXPECT_FALSE(IniFile::IsValidValue(value)) << value;
}

}  // namespace
}  // namespace corvane::os
