/*
 * Checks a profile object that reads a JSON file, keeps the first element of its "Device" array in
 * memory and writes that element back. Load falls back to the default file when the profile is
 * absent, unusable or without an element, and it copies an unusable file aside before replacing
 * it. The getters read the element in memory and bring its values into range, while the setters
 * change it without touching the disk. Save then reads the file again and exchanges just the
 * element, so root keys written by others survive. The tests compare both sides, the values in
 * memory and the bytes in a folder made for the test.
 */
#include "device/CBasicProfiledata.h"

#include "JsonTestFolder.h"
#include "device/BadFileCopy.h"
#include "platform/os/DebugOutputSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using corvane::device::test::FileSizeLimit;
using corvane::device::test::JsonTestFolder;
using corvane::os::DebugOutputSink;

namespace {

// Light values other than zero and one entry in both lists make a loaded default differ from the
// zeros and empty lists that a null element gives.
const char* kDefaultElement = R"({
  "LightInfo": {"SelectItem": 2, "Light": 3, "Speed": 1, "Fx": 0, "MultiColor": 1, "Red": 10, "Green": 20, "Blue": 30},
  "LightList": [{"LEDREGMode": 1, "LEDBrightness": 2, "red": 255}],
  "KeyList": [{"Assignment": 2097668, "DefaultAssignment": 1048833}]
})";

// A function that returns a value cannot use ASSERT, so bad text is recorded as a failure and the
// test goes on with a null value.
Json::Value Parse(const std::string& text) {
  corvane::Result<Json::Value> v = CJsonFile::ParseJsonText(text);
  EXPECT_TRUE(v.IsOk()) << text;
  return v.IsOk() ? v.Value() : Json::Value();
}

// The index is written 0u because a plain 0 could also be taken as a null key pointer by jsoncpp.
// Indexing the null member turns it into an array.
Json::Value DocumentWith(const Json::Value& element) {
  Json::Value root;
  root["Device"][0u] = element;
  return root;
}

// SetUp writes the default file but not p.Json, so a test starts with an absent profile unless it
// writes one itself.
class CBasicProfiledataTest : public ::testing::Test {
protected:
  void SetUp() override {
    DebugOutputSink::Clear();
    folder.Write("default.Json", Json::StyledWriter().write(DocumentWith(Parse(kDefaultElement))));
    profile.SetDefaultPath(folder.Wide("default.Json"));
    profile.SetPath(folder.Wide("p.Json"));
  }
  Json::Value OnDisk(const std::string& name = "p.Json") { return Parse(folder.Read(name)); }
  // The text goes through Parse first, so this helper suits well-formed elements. A broken file
  // has to be written with folder.Write.
  void WriteElement(const std::string& element) { folder.Write("p.Json", Json::StyledWriter().write(DocumentWith(Parse(element)))); }

  JsonTestFolder folder;
  CBasicProfiledata profile;
};

}  // namespace

TEST_F(CBasicProfiledataTest, LoadCreatesAMissingFileFromTheDefault) {
  const Json::Value element = profile.Load(profile.GetPath());
  EXPECT_EQ(element, Parse(kDefaultElement));
  EXPECT_EQ(OnDisk(), DocumentWith(Parse(kDefaultElement)));
}

// A null element does not make the file unusable: the default fills the element, and the name and
// UUID beside it stay. The name with characters beyond ASCII must come back unchanged from the
// rewrite.
TEST_F(CBasicProfiledataTest, LoadRepairsANullElementAndKeepsTheRootKeys) {
  folder.Write("p.Json", R"({"profilename": "配置 ü", "profileUUID": "2020_03_05_14_07_09_042", "Device": [null]})");
  EXPECT_EQ(profile.Load(profile.GetPath()), Parse(kDefaultElement));
  const Json::Value disk = OnDisk();
  EXPECT_EQ(disk["profilename"].asString(), "配置 ü");
  EXPECT_EQ(disk["profileUUID"].asString(), "2020_03_05_14_07_09_042");
  EXPECT_EQ(disk["Device"][0u], Parse(kDefaultElement));
  EXPECT_FALSE(folder.Exists("p.Json.bad")) << "a usable file is repaired in place";
}

// With no element in the default either, Load has nothing to offer and returns null. The getters
// must cope with that and give zeros and empty lists.
TEST_F(CBasicProfiledataTest, LoadWithoutAnyElementLeavesTheElementNull) {
  folder.Write("default.Json", "{}");
  EXPECT_TRUE(profile.Load(profile.GetPath()).isNull());
  EXPECT_EQ(profile.GetLightInfo().mode, 0);
  EXPECT_TRUE(profile.GetLightList().empty());
  EXPECT_TRUE(profile.GetKeyList().empty());
}

// Text from memory has no file to fall back on, so an unusable one leaves the element null, and
// the path stays empty in all the rows.
TEST(CBasicProfiledataText, LoadTextAppliesTheFileChecksAndTouchesNoFile) {
  struct Row {
    const char* name;
    const char* text;
    bool usable;
  };
  const Row rows[] = {
      {"not JSON", "{\"Device\": [", false},
      {"not an object", "[1, 2]", false},
      {"Device is no array", R"({"Device": {"LightInfo": {}}})", false},
      {"element is no object", R"({"Device": [7]})", false},
      {"usable", R"({"Device": [{"LightInfo": {"SelectItem": 3}}]})", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CBasicProfiledata profile;
    const Json::Value element = profile.LoadText(row.text);
    EXPECT_EQ(element.isObject(), row.usable);
    EXPECT_EQ(profile.Element().isObject(), row.usable);
    if (row.usable) {
      EXPECT_EQ(profile.GetLightInfo().mode, 3);
    }
    EXPECT_TRUE(profile.GetPath().empty());
  }
}

TEST_F(CBasicProfiledataTest, SaveKeepsRootKeysAnotherWriterAdded) {
  profile.Load(profile.GetPath());
  // The file changes after Load, as if another program had written it. Save has to merge into this
  // newer content: "Mine" and KeyValueList stay, and the empty element gives way to the one in
  // memory with SelectItem 7.
  folder.Write("p.Json", R"({"profilename": "Mine", "KeyValueList": [{"value": 4}], "Device": [{}]})");
  LightSetting s{};
  s.mode = 7;
  profile.SetLightInfo(s);
  ASSERT_TRUE(profile.Save().IsOk());
  const Json::Value disk = OnDisk();
  EXPECT_EQ(disk["profilename"].asString(), "Mine");
  EXPECT_EQ(disk["KeyValueList"][0u]["value"].asInt(), 4);
  EXPECT_EQ(disk["Device"][0u]["LightInfo"]["SelectItem"].asInt(), 7);
}

TEST_F(CBasicProfiledataTest, UnusableFileIsKeptBesideBeforeTheDefaultReplacesIt) {
  struct Row {
    const char* name;
    std::string bytes;
  };
  // The binary row states its length of 6 because its first byte is zero, where a plain C string
  // would end.
  const Row rows[] = {
      {"truncated", R"({"profilename": "Mine", "Device": [{"LightInfo": {"Sele)"},
      {"binary", std::string("\x00\xFF\xFE{\x01\x02", 6)},
      {"empty", ""},
      {"root is an array", R"([{"LightInfo": {}}])"},
      {"root is null", "null"},
      {"Device is text", R"({"profilename": "Mine", "Device": "x"})"},
      {"element is a number", R"({"profilename": "Mine", "Device": [5]})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A folder of its own lets each row start without earlier copies, so the kept file is
    // p.Json.bad every time.
    JsonTestFolder own;
    own.Write("default.Json", folder.Read("default.Json"));
    own.Write("p.Json", row.bytes);
    CBasicProfiledata data;
    data.SetDefaultPath(own.Wide("default.Json"));
    DebugOutputSink::Clear();
    EXPECT_EQ(data.Load(own.Wide("p.Json")), Parse(kDefaultElement));
    EXPECT_EQ(own.Read("p.Json.bad"), row.bytes) << "the original bytes are kept";
    EXPECT_EQ(Parse(own.Read("p.Json")), DocumentWith(Parse(kDefaultElement)));
    EXPECT_TRUE(DebugOutputSink::Contains(L"cannot be used"));
  }
}

// Load meets the first broken text and keeps it as .bad. Save meets the second and must not
// overwrite that copy, so the number 2 is added to the name.
TEST_F(CBasicProfiledataTest, EachBrokenVersionGetsItsOwnCopy) {
  folder.Write("p.Json", "{broken one");
  profile.Load(profile.GetPath());
  folder.Write("p.Json", "{broken two");
  LightSetting s{};
  profile.SetLightInfo(s);
  ASSERT_TRUE(profile.Save().IsOk());
  EXPECT_EQ(folder.Read("p.Json.bad"), "{broken one");
  EXPECT_EQ(folder.Read("p.Json.bad2"), "{broken two");
}

TEST_F(CBasicProfiledataTest, BrokenFileThatCannotBeKeptIsNotReplaced) {
  folder.Write("p.Json", "{broken");
  folder.Write("p.Json.bad", "x");
  // The first copy carries no number, so the numbered names begin at 2. After this loop every name
  // up to the limit is taken and there is no place left for another copy.
  for (int n = 2; n <= corvane::device::kMaxBadCopies; ++n) folder.Write("p.Json.bad" + std::to_string(n), "x");
  EXPECT_EQ(profile.Load(profile.GetPath()), Parse(kDefaultElement)) << "the default still serves in memory";
  EXPECT_EQ(folder.Read("p.Json"), "{broken");
  EXPECT_TRUE(DebugOutputSink::Contains(L"left as it is"));
  // Save keeps to the same rule as Load: what cannot be copied aside is not overwritten, and the
  // caller learns of it from the status.
  EXPECT_FALSE(profile.Save().IsOk());
  EXPECT_EQ(folder.Read("p.Json"), "{broken");
}

TEST_F(CBasicProfiledataTest, SaveThatCannotWriteFailsAndKeepsTheOldFile) {
  profile.Load(profile.GetPath());
  const std::string before = folder.Read("p.Json");
  // Two hundred entries need far more than the 16 bytes of room allowed below, so the write breaks
  // off partway.
  profile.SetKeyList(std::vector<KeyAssignment>(200));
  corvane::Status saved;
  {
    // The limit ends with this block, before the old file is read back and the next Save is tried.
    FileSizeLimit limit(before.size() + 16);
    saved = profile.Save();
  }
  EXPECT_FALSE(saved.IsOk());
  EXPECT_EQ(folder.Read("p.Json"), before);
  // Save does not create folders; an absent one gives NotFound and stays absent.
  profile.SetPath(folder.Wide("absent/p.Json"));
  EXPECT_EQ(profile.Save().Code(), corvane::ErrorCode::NotFound);
  EXPECT_FALSE(folder.Exists("absent"));
}

TEST_F(CBasicProfiledataTest, LightInfoRoundTripsAndReadsInRange) {
  profile.Load(profile.GetPath());
  // The eight leading bytes have members in LightInfo. The {7, 7} and the last 1 have none, so
  // they come back as zero.
  LightSetting s{4, 2, 3, 1, 1, 200, 100, 50, {7, 7}, 1};
  profile.SetLightInfo(s);
  ASSERT_TRUE(profile.Save().IsOk());
  CBasicProfiledata again;
  again.Load(profile.GetPath());
  const LightSetting read = again.GetLightInfo();
  const LightSetting expected{4, 2, 3, 1, 1, 200, 100, 50, {0, 0}, 0};
  EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << "bytes 0-7 come back, 8-10 are zero";

  struct Row {
    const char* name;
    const char* info;
    LightSetting expected;
  };
  // Brightness is held to 0-4 and speed to 0-14, so 9 and 200 become 4 and 14 and negative values
  // become 0. Colours keep their low byte instead: 258 is 0x102 and reads as 2. A number with a
  // fraction is cut, 2.9 to 2, while text, an array or an object counts as absent.
  const Row rows[] = {
      {"multicolour 5 reads as 1", R"({"MultiColor": 5})", {0, 0, 0, 0, 1, 0, 0, 0, {0, 0}, 0}},
      {"brightness and speed past the tables", R"({"Light": 9, "Speed": 200})", {0, 4, 14, 0, 0, 0, 0, 0, {0, 0}, 0}},
      {"negative indices", R"({"Light": -3, "Speed": -1})", {0, 0, 0, 0, 0, 0, 0, 0, {0, 0}, 0}},
      {"wrong types read as absent", R"({"SelectItem": "4", "Red": [1], "Green": {}, "Blue": 2.9})", {0, 0, 0, 0, 0, 0, 0, 2, {0, 0}, 0}},
      {"low 8 bits of colours", R"({"Red": 258})", {0, 0, 0, 0, 0, 2, 0, 0, {0, 0}, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteElement(std::string(R"({"LightInfo": )") + row.info + "}");
    CBasicProfiledata data;
    data.Load(folder.Wide("p.Json"));
    const LightSetting got = data.GetLightInfo();
    EXPECT_EQ(std::memcmp(&got, &row.expected, sizeof got), 0);
  }
}

// List entries use other member names than LightInfo but the same limits: 7 becomes 4 and 15
// becomes 14. The last byte is 1 for an entry that is an object and 0 for a null one, which still
// keeps its place in the list. LEDMultiColor 0.5 reads as 1, so it is tested against zero and not
// cut to an integer first.
TEST_F(CBasicProfiledataTest, LightListEntriesAndNullEntries) {
  WriteElement(R"({"LightList": [
      {"LEDREGMode": 3, "LEDBrightness": 7, "LEDSpeed": 15, "LEDDirection": 5, "LEDMultiColor": 0, "red": 1, "green": 2, "blue": 3},
      null,
      {"LEDDirection": true, "LEDMultiColor": 0.5}]})");
  profile.Load(profile.GetPath());
  const std::vector<LightSetting> list = profile.GetLightList();
  ASSERT_EQ(list.size(), 3u);
  const LightSetting first{3, 4, 14, 1, 0, 1, 2, 3, {0, 0}, 1};
  const LightSetting second{};
  const LightSetting third{0, 0, 0, 1, 1, 0, 0, 0, {0, 0}, 1};
  EXPECT_EQ(std::memcmp(&list[0], &first, sizeof first), 0);
  EXPECT_EQ(std::memcmp(&list[1], &second, sizeof second), 0);
  EXPECT_EQ(std::memcmp(&list[2], &third, sizeof third), 0);
}

TEST_F(CBasicProfiledataTest, KeyListUnpacksAndPacksTheAssignmentCode) {
  profile.Load(profile.GetPath());
  std::vector<KeyAssignment> keys = profile.GetKeyList();
  ASSERT_EQ(keys.size(), 1u);
  // 2097668 = 0x200204: type 0x20, param1 2, param2 4; 1048833 = 0x100101.
  EXPECT_EQ(keys[0].current.type, 0x20);
  EXPECT_EQ(keys[0].current.param1, 2);
  EXPECT_EQ(keys[0].current.param2, 4);
  EXPECT_EQ(keys[0].defaultAction.type, 0x10);
  EXPECT_EQ(keys[0].defaultAction.param1, 1);
  EXPECT_EQ(keys[0].defaultAction.param2, 1);
  EXPECT_EQ(keys[0].current.key, 0);

  // Type, param1 and param2 are packed from the high byte down, so 0x30, 5 and 6 give 0x300506,
  // which is 3147014. The 9 in the key field is not stored.
  keys.push_back({{9, 0x30, 5, 6, 0}, {}});
  keys.push_back({{9, 0x40, 0, 1, 0}, {}});
  profile.SetKeyList(keys);
  const Json::Value& list = profile.Element()["KeyList"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0u]["Assignment"].asInt(), 0x200204);
  EXPECT_EQ(list[0u]["DefaultAssignment"].asInt(), 0x100101) << "the default is never written";
  // The written texts are compared because jsoncpp's == also tells a signed number from an
  // unsigned one.
  EXPECT_EQ(Json::StyledWriter().write(list[1u]), Json::StyledWriter().write(Parse(R"({"Assignment": 3147014})")))
      << "new entries carry the assignment only";
  EXPECT_EQ(list[2u]["Assignment"].asInt(), 0x400001);
  EXPECT_EQ(profile.GetKeyList()[2].current.key, 2) << "the key index is the position, not the record's field";
}

TEST_F(CBasicProfiledataTest, WrongTypedElementMembersReadAsAbsentAndSettersRepairThem) {
  WriteElement(R"({"LightInfo": 5, "LightList": {"a": 1}, "KeyList": "x"})");
  profile.Load(profile.GetPath());
  EXPECT_EQ(profile.GetLightInfo().mode, 0);
  EXPECT_TRUE(profile.GetLightList().empty());
  EXPECT_TRUE(profile.GetKeyList().empty());
  // The setter meets text where a list belongs and must replace it with an array before it adds
  // the entry.
  profile.SetKeyList({{{0, 1, 2, 3, 0}, {}}});
  ASSERT_TRUE(profile.Save().IsOk());
  EXPECT_EQ(OnDisk()["Device"][0u]["KeyList"][0u]["Assignment"].asInt(), 0x010203);
}

// An empty text means different things to the two setters: SetPath ignores it and keeps the old
// path, SetConfigPath stores it.
TEST_F(CBasicProfiledataTest, PathSettersFollowTheirRules) {
  profile.SetPath(L"");
  EXPECT_EQ(profile.GetPath(), folder.Wide("p.Json"));
  profile.SetConfigPath(L"x.config");
  profile.SetConfigPath(L"");
  EXPECT_EQ(profile.GetConfigPath(), L"");
}

// The bytes go into the words lowest first, so 1, 2, 3, 4 become 0x04030201. The third word
// carries just three bytes and its top byte stays zero.
TEST(LightSetting, ThreeWordsCarryAllElevenBytes) {
  const LightSetting s{1, 2, 3, 4, 1, 6, 7, 8, {9, 10}, 1};
  std::uint32_t w0 = 0, w1 = 0, w2 = 0;
  s.ToWords(w0, w1, w2);
  EXPECT_EQ(w0, 0x04030201u);
  EXPECT_EQ(w1, 0x08070601u);
  EXPECT_EQ(w2, 0x00010A09u);
  const LightSetting back = LightSetting::FromWords(w0, w1, w2);
  EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
}
