/*
 * Tests the line-end conversion on strings first, then the file copy that applies it, inside a
 * test folder. The copy cases build on each other: the target written by the first success must
 * survive every later call.
 */
#include "device/TextFileCopy.h"

#include "tests/device/JsonTestFolder.h"

#include <gtest/gtest.h>

namespace corvane::device {
namespace {

TEST(TextFileCopy, LineEndsBecomeCrLf) {
  struct Row {
    const char* name;
    std::string in;
    std::string out;
  };
  // Only a line feed with no CR directly before it gains one, so "\r\r\n" is unchanged.
  const Row rows[] = {
      {"bare line feeds gain a carriage return", "a\nb\n", "a\r\nb\r\n"},
      {"CR LF stays", "a\r\nb", "a\r\nb"},
      {"a lone CR stays", "a\rb", "a\rb"},
      {"CR CR LF keeps both CRs", "\r\r\n", "\r\r\n"},
      {"a leading line feed", "\n", "\r\n"},
      {"empty", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.out, WithCrLfLineEnds(row.in));
  }
}

TEST(TextFileCopy, CopiesAndNeverLosesTheTarget) {
  test::JsonTestFolder folder;
  folder.Write("source.mac", "{\n}\n");
  folder.Write("target.mac", "old");
  ASSERT_TRUE(CopyTextFile(folder.Path("source.mac").string(), folder.Path("target.mac").string()).IsOk());
  EXPECT_EQ("{\r\n}\r\n", folder.Read("target.mac"));

  // Onto itself: the file stays whole.
  ASSERT_TRUE(CopyTextFile(folder.Path("target.mac").string(), folder.Path("target.mac").string()).IsOk());
  // The text already has CR LF ends, so a second conversion adds nothing.
  EXPECT_EQ("{\r\n}\r\n", folder.Read("target.mac"));

  // A source that cannot be opened or is too large writes nothing.
  EXPECT_FALSE(CopyTextFile(folder.Path("missing.mac").string(), folder.Path("target.mac").string()).IsOk());
  // One byte over the limit, the smallest size that must be refused.
  folder.Write("huge.mac", std::string(kMaxCopiedFileBytes + 1, 'x'));
  EXPECT_FALSE(CopyTextFile(folder.Path("huge.mac").string(), folder.Path("target.mac").string()).IsOk());
  EXPECT_EQ("{\r\n}\r\n", folder.Read("target.mac"));
  // The exact listing also shows that no extra file is left behind by either successful or failed
  // copies.
  EXPECT_EQ((std::set<std::string>{"huge.mac", "source.mac", "target.mac"}), folder.Files());
}

}  // namespace
}  // namespace corvane::device
