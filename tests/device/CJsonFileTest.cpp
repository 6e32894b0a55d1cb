/*
 * Exercises reading, parsing and writing JSON files through CJsonFile, and the time-stamp names it
 * makes. The file tests put bytes into a JsonTestFolder or let wirtejsonFile do so, then compare
 * the returned value, error code or log text and what is left in the folder. Log checks share
 * DebugOutputSink, so it is cleared before the call whose message is looked for. Tests of names
 * set a virtual clock first, because the expected text depends on it. The last test runs a reader
 * thread against a writer on one path.
 */
#include "device/CJsonFile.h"

#include "JsonTestFolder.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <unistd.h>

using corvane::ErrorCode;
using corvane::Result;
using corvane::device::test::JsonTestFolder;
using corvane::os::DebugOutputSink;

namespace {

Json::Value SampleDocument() {
  Json::Value root;
  root["profilename"] = "配置 ü";
  // Indexing a null value turns it into the array or object the index asks for, so the chain
  // builds every level by itself. The unsigned 0u selects an array index; a plain 0 could also be
  // taken as a null key pointer.
  root["Device"][0u]["LightInfo"]["SelectItem"] = 3;
  root["Device"][0u]["KeyList"][0u]["Assignment"] = 0x200204;
  return root;
}

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms) {
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  t.wMilliseconds = ms;
  return t;
}

}  // namespace

TEST(CJsonFile, WritesStyledTextWithOneLineFeedAndReadsItBack) {
  JsonTestFolder folder;
  CJsonFile file;
  DebugOutputSink::Clear();
  const Json::Value doc = SampleDocument();
  ASSERT_EQ(file.wirtejsonFile(folder.Wide("p.Json"), doc), 0);
  EXPECT_EQ(folder.Read("p.Json"), Json::StyledWriter().write(doc) + "\n");
  EXPECT_EQ(file.ReadJsonValue(folder.Wide("p.Json")), doc);
  EXPECT_TRUE(DebugOutputSink::Contains(L"wirtejsonFile 错误吗：：0"));
  EXPECT_TRUE(DebugOutputSink::Contains(L"readjsonFile 错误吗：：0"));
  EXPECT_EQ(folder.Files(), std::set<std::string>{"p.Json"}) << "no temporary file is left behind";
}

TEST(CJsonFile, NonAsciiPathsAndNamesRoundTrip) {
  JsonTestFolder folder;
  std::filesystem::create_directory(folder.Path("配置 ü"));
  const std::wstring path = folder.Wide("配置 ü/配置 ü.Json");
  CJsonFile file;
  ASSERT_EQ(file.wirtejsonFile(path, SampleDocument()), 0);
  EXPECT_EQ(file.ReadJsonValue(path)["profilename"].asString(), "配置 ü");
}

TEST(CJsonFile, UnusableFilesReadAsNullWithTheirReason) {
  struct Row {
    const char* name;
    std::string bytes;  // no file at all when empty and `missing`
    bool missing;
    ErrorCode code;
  };
  // Texts holding a zero byte are given with their length, as a std::string built from the bare
  // literal would stop at the first zero. In the nine-byte row, what stands before the zero is
  // {"a":, which is no complete document.
  const Row rows[] = {
      {"missing file", "", true, ErrorCode::NotFound},
      {"empty file", "", false, ErrorCode::BadData},
      {"only blanks", " \n\t \r\n", false, ErrorCode::BadData},
      {"zero byte inside a value", std::string("{\"a\":\0 1}", 9), false, ErrorCode::BadData},
      {"truncated document", "{\"Device\": [{\"LightInfo\": {\"Sele", false, ErrorCode::BadData},
      {"binary bytes", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false, ErrorCode::BadData},
      {"nested one past the limit", Nested(CJsonFile::kMaxNestingDepth + 1), false, ErrorCode::LimitExceeded},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    JsonTestFolder folder;
    if (!row.missing) folder.Write("f.json", row.bytes);
    CJsonFile file;
    // ReadJsonValue reduces each of these failures to null; the code that tells them apart comes
    // from ReadJsonDocument, so both are called.
    EXPECT_TRUE(file.ReadJsonValue(folder.Wide("f.json")).isNull());
    EXPECT_EQ(file.ReadJsonDocument(folder.Wide("f.json")).Code(), row.code);
  }
}

TEST(CJsonFile, ParsesAtTheLimitsAndAfterAZeroByteKeepsTheTextBeforeIt) {
  // A depth of exactly kMaxNestingDepth is accepted; the table of unusable files holds one level
  // more, so together they fix the boundary.
  EXPECT_TRUE(CJsonFile::ParseJsonText(Nested(CJsonFile::kMaxNestingDepth)).IsOk());
  // Brackets inside strings and comments do not count as nesting.
  const std::string quoted = "/* " + Nested(100) + " */ {\"a\": \"" + std::string(100, '[') + "\"} // [[[";
  EXPECT_TRUE(CJsonFile::ParseJsonText(quoted).IsOk());
  // Of the 16 bytes, the first 8 form {"a": 1}, then come the zero byte and 7 bytes of garbage.
  // Parsing succeeds because the part before the zero is complete.
  Result<Json::Value> cut = CJsonFile::ParseJsonText(std::string("{\"a\": 1}\0garbage", 16));
  ASSERT_TRUE(cut.IsOk());
  EXPECT_EQ(cut.Value()["a"].asInt(), 1);
}

// A refused document says where, counted on the text itself, up to its very end.
TEST(CJsonFile, RefusalsNameTheLineAndColumnWithinTheText) {
  struct Case {
    const char* name;
    std::string text;
    const char* where;
  };
  const Case cases[] = {
      {"second line", "{\n  \"a\": ]}", "* Line 2, Column 8"},
      {"cut after a line end", "[1,\r\n", "* Line 2, Column 1"},
      {"cut at a carriage return", "[1,\r", "* Line 1, Column 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (JsonComments comments : {JsonComments::Keep, JsonComments::Drop}) {
      Result<Json::Value> refused = CJsonFile::ParseJsonText(c.text, comments);
      ASSERT_FALSE(refused.IsOk());
      EXPECT_NE(refused.GetError().context.find(c.where), std::string::npos) << refused.GetError().context;
    }
  }
}

// A document only read may drop its comments; one written back keeps them.
TEST(CJsonFile, CommentsAreKeptUnlessTheReaderDropsThem) {
  // The escaped quote and the bracket after it belong to the string, so code that looks for
  // comments has to follow escapes to find the string's end.
  const std::string text = "// the list\n{\"a\": [1, \"x\\\"]\"] /* after */, \"b\": {\"c\": true}}";
  Result<Json::Value> kept = CJsonFile::ParseJsonText(text);
  Result<Json::Value> dropped = CJsonFile::ParseJsonText(text, JsonComments::Drop);
  ASSERT_TRUE(kept.IsOk());
  ASSERT_TRUE(dropped.IsOk());
  // Equality of Json::Value ignores comments, so this shows only that the data agree; the searches
  // in the styled text below show whether comments survived.
  EXPECT_EQ(kept.Value(), dropped.Value());
  EXPECT_EQ(dropped.Value()["a"][1].asString(), "x\"]");
  EXPECT_NE(CJsonFile::StyledText(kept.Value()).Value().find("// the list"), std::string::npos);
  EXPECT_EQ(CJsonFile::StyledText(dropped.Value()).Value().find("//"), std::string::npos);
  JsonTestFolder folder;
  folder.Write("f.json", text);
  EXPECT_EQ(CJsonFile().ReadJsonValue(folder.Wide("f.json"), JsonComments::Drop), dropped.Value());
}

// A kept comment that ends in blanks, in every place a comment can stand, is written so that
// the text reads back as the same document with its comments.
TEST(CJsonFile, CommentsEndingInBlanksStillWriteTextThatReadsBack) {
  const std::string texts[] = {
      "{\"a\":1, // note \n\"b\":2}",
      "{\"a\":[1, // one \t \n2], \"b\":{\"c\":3 /* c */  \n}}",
      "// head  \n{\"a\":1}\n// tail \n",
      "{\"a\": /* x */ 1, \"b\": 2 // end\r\n}",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Result<Json::Value> kept = CJsonFile::ParseJsonText(text);
    ASSERT_TRUE(kept.IsOk());
    Result<std::string> written = CJsonFile::StyledText(kept.Value());
    ASSERT_TRUE(written.IsOk());
    Result<Json::Value> again = CJsonFile::ParseJsonText(written.Value());
    ASSERT_TRUE(again.IsOk()) << written.Value();
    EXPECT_EQ(again.Value(), kept.Value());
    // Since equality does not look at comments, the second write giving the same text is what
    // shows that they were read back too.
    EXPECT_EQ(CJsonFile::StyledText(again.Value()).Value(), written.Value());
  }
}

TEST(CJsonFile, FileBeyondTheSizeLimitIsRefused) {
  JsonTestFolder folder;
  // The brackets bring the file to kMaxFileBytes + 2 bytes. It is otherwise a valid empty array,
  // so only its size can cause the refusal.
  folder.Write("big.json", "[" + std::string(CJsonFile::kMaxFileBytes, ' ') + "]");
  CJsonFile file;
  EXPECT_EQ(file.ReadJsonDocument(folder.Wide("big.json")).Code(), ErrorCode::LimitExceeded);
  EXPECT_EQ(file.readjsonFile(folder.Wide("big.json")), "");
}

TEST(CJsonFile, MissingFileReportsItsCodeAndPath) {
  JsonTestFolder folder;
  CJsonFile file;
  DebugOutputSink::Clear();
  EXPECT_EQ(file.readjsonFile(folder.Wide("none.json")), "");
  EXPECT_TRUE(DebugOutputSink::Contains(L"readjsonFile 错误吗：：2"));
  EXPECT_TRUE(file.ReadJsonValue(folder.Wide("none.json")).isNull());
  EXPECT_TRUE(DebugOutputSink::Contains(folder.Wide("none.json")));
}

TEST(CJsonFile, WriteIntoMissingFolderFailsAndCreatesNothing) {
  JsonTestFolder folder;
  CJsonFile file;
  EXPECT_EQ(file.wirtejsonFile(folder.Wide("absent/p.Json"), SampleDocument()), 1);
  EXPECT_FALSE(folder.Exists("absent"));
  EXPECT_EQ(file.wirtejsonFile(L"", SampleDocument()), 1);
}

// A folder where the file should be cannot be read or replaced, for root as for anyone.
TEST(CJsonFile, AFolderWhereTheFileShouldBeIsNeitherReadNorReplaced) {
  JsonTestFolder folder;
  std::filesystem::create_directory(folder.Path("p.Json"));
  folder.Write("p.Json/inside", "{\"old\": 1}\n");
  CJsonFile file;
  EXPECT_TRUE(file.ReadJsonValue(folder.Wide("p.Json")).isNull());
  EXPECT_FALSE(file.ReadJsonDocument(folder.Wide("p.Json")).IsOk());
  EXPECT_EQ(file.wirtejsonFile(folder.Wide("p.Json"), SampleDocument()), 1);
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path("p.Json")));
  EXPECT_EQ(folder.Read("p.Json/inside"), "{\"old\": 1}\n");
  EXPECT_EQ(folder.Files(), std::set<std::string>{"p.Json"}) << "no temporary file is left";
}

TEST(CJsonFile, AParseErrorIsLoggedWithTheFileName) {
  JsonTestFolder folder;
  folder.Write("broken.Json", "{\"Device\": [{\"LightInfo\": {\"Sele");
  CJsonFile file;
  DebugOutputSink::Clear();
  EXPECT_TRUE(file.ReadJsonValue(folder.Wide("broken.Json")).isNull());
  EXPECT_TRUE(DebugOutputSink::Contains(L"JSON file \"" + folder.Wide("broken.Json") + L"\" is not usable"));
  // Without this second clear, the message of the first read would satisfy the next check as well.
  DebugOutputSink::Clear();
  EXPECT_FALSE(file.ReadJsonDocument(folder.Wide("broken.Json")).IsOk());
  EXPECT_TRUE(DebugOutputSink::Contains(folder.Wide("broken.Json")));
}

// A file-size limit makes the write fail part-way, as a full disk does.
TEST(CJsonFile, FailedRewriteOnAFullDiskKeepsTheOldFile) {
  JsonTestFolder folder;
  folder.Write("p.Json", "{\"old\": 1}\n");
  Json::Value big;
  big["Device"][0u]["Filler"] = std::string(4096, 'x');
  int result = 0;
  {
    // The styled text is longer than 4096 bytes, so a limit of 1024 stops the write before its
    // end. The inner block confines the limit to the write, and result is declared outside to
    // outlast it.
    corvane::device::test::FileSizeLimit limit(1024);
    result = CJsonFile().wirtejsonFile(folder.Wide("p.Json"), big);
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(folder.Read("p.Json"), "{\"old\": 1}\n");
  EXPECT_EQ(folder.Files(), std::set<std::string>{"p.Json"}) << "the temporary file is removed";
}

TEST(CJsonFile, TimeStampNameIsTheClockLocalTime) {
  corvane::os::ScopedVirtualClock clock;
  clock->SetLocalTime(Time(2020, 3, 5, 14, 7, 9, 42));
  // Fields are padded with zeros to a fixed width, milliseconds to three digits, so 42 becomes
  // 042.
  EXPECT_EQ(CJsonFile().MakeTimeStampName(), "2020_03_05_14_07_09_042");
  EXPECT_EQ(CJsonFile::FormatTimeStamp(Time(2021, 12, 31, 1, 2, 3, 4)), "2021_12_31_01_02_03_004");
}

TEST(CJsonFile, TimeStampNamesInTheSameMillisecondDiffer) {
  corvane::os::ScopedVirtualClock clock;
  clock->SetLocalTime(Time(2020, 4, 6, 10, 0, 0, 500));
  CJsonFile file;
  const std::string first = file.MakeTimeStampName();
  const std::string second = file.MakeTimeStampName();
  EXPECT_EQ(first, "2020_04_06_10_00_00_500");
  EXPECT_EQ(second, "2020_04_06_10_00_00_501");
}

TEST(CJsonFile, TimeStampNameSkipsNamesTakenInTheFolder) {
  corvane::os::ScopedVirtualClock clock;
  JsonTestFolder folder;
  // The last millisecond of a leap day is taken, so the name moves on into March.
  clock->SetLocalTime(Time(2024, 2, 29, 23, 59, 59, 999));
  folder.Write("2024_02_29_23_59_59_999.Json", "{}");
  // The extension is needed to find the file that already takes a name; the returned name does not
  // include it.
  Result<std::string> name = CJsonFile().MakeTimeStampName(folder.WideFolder(), L".Json");
  ASSERT_TRUE(name.IsOk());
  EXPECT_EQ(name.Value(), "2024_03_01_00_00_00_000");
}

// The macro playback thread reads files while the UI thread rewrites them: a reader sees the old
// or the new document, never a part of one.
TEST(CJsonFile, ReadersNeverSeeAHalfWrittenFile) {
  JsonTestFolder folder;
  Json::Value a;
  // The two documents differ in both the length and the characters of Delay, so a cut or mixed
  // text would equal neither.
  a["Events"][0u]["Delay"] = std::string(20000, '1');
  Json::Value b;
  b["Events"][0u]["Delay"] = std::string(30000, '2');
  CJsonFile file;
  ASSERT_EQ(file.wirtejsonFile(folder.Wide("m.mac"), a), 0);
  std::atomic<int> torn{0};
  std::thread reader([&] {
    for (int i = 0; i < 200; ++i) {
      const Json::Value v = file.ReadJsonValue(folder.Wide("m.mac"));
      // A failed read gives null, which equals neither document and is therefore counted too.
      if (v != a && v != b) torn.fetch_add(1);
    }
  });
  // Even passes write b and odd ones a, so each pass replaces the document with the other one.
  // EXPECT is used and not ASSERT, because an early return would destroy a thread not yet joined,
  // which terminates the program.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(file.wirtejsonFile(folder.Wide("m.mac"), i % 2 ? a : b), 0);
  // The thread holds references to locals, so it must end before they go out of scope; the count
  // is final only after the join.
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}
