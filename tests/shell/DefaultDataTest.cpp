// The default data files load with the code that reads them and describe the simulated devices.

#include "device/CBasicProfiledata.h"
#include "device/CHs6533Profiledata.h"
#include "device/CJsonFile.h"
#include "device/CKeyboardProfiledata.h"
#include "device/CMouseProfiledata.h"
#include "device/DeviceNameLists.h"
#include "platform/os/TextConvert.h"
#include "shell/DeviceTables.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using corvane::os::Utf8ToWide;

// The source folder is compiled in, so the tests read the data files from the source tree whatever
// the working directory is.
const fs::path kData = fs::path(CORVANE_SOURCE_DIR) / "DefaultData";

std::wstring DataFile(const std::string& name) { return Utf8ToWide((kData / name).string()); }

// A profile path in a fresh folder that holds no file yet, so Load takes the default element.
class DefaultProfileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A std::string gives mkdtemp the writable, terminated buffer it needs to fill in the X
    // characters.
    std::string pattern = (fs::temp_directory_path() / "defaultdata-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
    m_folder = pattern;
  }
  void TearDown() override {
    // The error_code overload does not throw on a file system error, so a failed cleanup does not
    // fail the test.
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
  // Composes the path without creating the file; an existing file there would be loaded in place
  // of the defaults.
  std::wstring NewProfile() const { return Utf8ToWide((m_folder / "profile.Json").string()); }

  // Works with any profile class that has these setters and Load. The default path, own path and
  // device index are set before Load, which has no other way to learn the default file and the
  // index. Callers check the returned value, since a failed load need not be an object.
  template <class Profile>
  Json::Value LoadDefault(Profile& profile, const std::string& defaultFile) {
    profile.SetDefaultPath(DataFile(defaultFile));
    profile.SetPath(NewProfile());
    profile.SetDeviceIndex(0);
    return profile.Load(profile.GetPath());
  }

  fs::path m_folder;
};

// Every device kind's folder name (the table's type name) names a default profile whose root
// carries the profile keys and whose "Device"[0] is an object.
TEST_F(DefaultProfileTest, EveryDeviceFolderHasADefaultProfile) {
  CJsonFile json;
  // Walks the device table itself, so a device kind added there without a default profile fails
  // here.
  for (int row = 0; row < DeviceTypeOptionTableCount; ++row) {
    const std::wstring file = DataFile(corvane::os::WideToUtf8(DeviceTypeOptionTable[row].typeName) + ".Json");
    SCOPED_TRACE(corvane::os::WideToUtf8(file));
    const Json::Value doc = json.ReadJsonValue(file);
    // Must stop the test on failure, because JsonCpp does not allow member lookup by name on an
    // array or a string.
    ASSERT_TRUE(doc.isObject());
    EXPECT_TRUE(doc["profilename"].isString());
    EXPECT_TRUE(doc["profileUUID"].isString());
    ASSERT_TRUE(doc["Device"].isArray());
    // The document is const, so a missing element reads as null instead of being added, and an
    // empty "Device" array fails this check.
    EXPECT_TRUE(doc["Device"][0].isObject());
    EXPECT_TRUE(doc["Device"][0]["LightInfo"].isObject());
  }
}

TEST_F(DefaultProfileTest, KeyboardProfileMatchesTheKeyboard) {
  CKeyboardProfiledata profile;
  ASSERT_TRUE(LoadDefault(profile, "keyboard.Json").isObject());
  const std::vector<KeyAssignment> keys = profile.GetKeyList();
  // An ASSERT because the checks below index as far as key 124.
  ASSERT_EQ(126u, keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The default profile must not ship with a remapped key: what a key does now and what a reset
    // would give are the same function.
    EXPECT_TRUE(keys[i].current.SameFunction(keys[i].defaultAction)) << "key " << i;
  }
  struct Key {
    std::size_t index;
    std::uint8_t type, param1, param2;
  };
  // Spot checks at fixed positions, which catch a list that has the right length but is shifted.
  // The M keys count up in param2, from 1 at position 120 to 5 at position 124.
  const Key known[] = {{0, 0x20, 0, 0x29},      // Esc
                       {110, 0xA0, 0x01, 0},    // FN
                       {120, 0xD0, 0xA2, 1},    // M1
                       {124, 0xD0, 0xA2, 5},    // M5
                       {18, 0x20, 0, 0}};       // unused position
  for (const Key& key : known) {
    EXPECT_EQ(key.type, keys[key.index].current.type) << key.index;
    EXPECT_EQ(key.param1, keys[key.index].current.param1) << key.index;
    EXPECT_EQ(key.param2, keys[key.index].current.param2) << key.index;
  }
  // The checked option sits in the upper 16 bits of each word, so 0x00030000 reads as 3. The lower
  // half is not checked here.
  const auto words = profile.GetSystemStages();
  EXPECT_LE(words[1] >> 16, 3u) << "report rate is an option index 0-3";
  EXPECT_LE(words[0] >> 16, 3u) << "repeat delay is an option index 0-3";
  // Asks for the group the profile itself selects and expects one colour for each of the 126 key
  // positions.
  EXPECT_EQ(126u, profile.GetCustomLightColors(profile.GetCustomLightGroupIndex(), 126).size());
  const LightSetting light = profile.GetLightInfo();
  // Modes run from 0 to 24, matching the 25 names that LightNameListsServeEveryDevice expects for
  // profile index 0.
  EXPECT_LE(light.mode, 24);
  EXPECT_LE(light.brightness, 4);
  EXPECT_LE(light.speed, 4);
}

TEST_F(DefaultProfileTest, MouseProfileHasFourUsableStages) {
  CMouseProfiledata profile;
  ASSERT_TRUE(LoadDefault(profile, "mouse.Json").isObject());
  const std::vector<DpiStage> stages = profile.GetDpiStages();
  ASSERT_EQ(4u, stages.size());
  // The position in this table is the colour index: 0 is red, 3 is {128, 255, 0} and 15 is white.
  const std::array<std::array<int, 3>, 16> colors = {{{255, 0, 0}, {255, 128, 0}, {255, 255, 0}, {128, 255, 0},
                                                      {0, 255, 0}, {0, 255, 128}, {0, 255, 255}, {0, 128, 255},
                                                      {0, 0, 255}, {128, 0, 255}, {255, 0, 255}, {255, 0, 128},
                                                      {255, 128, 128}, {128, 255, 128}, {128, 128, 255}, {255, 255, 255}}};
  for (const DpiStage& stage : stages) {
    EXPECT_EQ(1, stage.active);
    EXPECT_LE(stage.DpiX(), 20) << "highest sensor code";
    // An ASSERT because the index is used as a subscript into the 16 colours on the next step.
    ASSERT_LT(stage.colorIndex, 16);
    // The stage colour is the colour its index stands for, so the sensor gets the same index back.
    EXPECT_EQ(colors[stage.colorIndex], (std::array<int, 3>{stage.red, stage.green, stage.blue}));
  }
  // The active stage counts from 0, so it has to name one of the four stages checked above.
  EXPECT_LT(profile.GetActiveDpiStage(), 4);
  // Packed like the keyboard's words but with other meanings: the report rate is in word 2 here
  // and in word 1 there, with one more option.
  const auto words = profile.GetSystemStages();
  EXPECT_LE(words[2] >> 16, 4u) << "report rate is an option index 0-4";
  EXPECT_LE(words[0] >> 16, 20u) << "pointer speed slider position";
  CJsonFile json;
  // Read straight from the file, because this list sits at the root and not inside the "Device"
  // element.
  const Json::Value root = json.ReadJsonValue(DataFile("mouse.Json"));
  ASSERT_EQ(3u, root["KeyValueList"].size());
  for (const Json::Value& value : root["KeyValueList"]) EXPECT_LE(value["value"].asInt(), 28);
  // Checked before key 0 is read, so a list of the wrong size ends the test instead of being
  // indexed.
  ASSERT_EQ(16u, profile.GetKeyList().size());
  EXPECT_EQ(0x10, profile.GetKeyList()[0].current.type);  // key 0 is the left button
  EXPECT_EQ(1, profile.GetKeyList()[0].current.param1);
}

TEST_F(DefaultProfileTest, HeadsetProfileHoldsTheEqualiserPresets) {
  CHs6533Profiledata profile;
  ASSERT_TRUE(LoadDefault(profile, "HD.Json").isObject());
  // Twelve presets of ten values each, in type order. Types count from 1, so type 1 is row 0,
  // hence the type - 1 below.
  const std::vector<std::vector<int>> presets = {
      {7, 11, 2, -3, -1, 4, 9, 12, 9, 5}, {7, 11, 6, -3, -11, -1, 6, 13, 6, 13}, {10, 4, 0, -3, -4, -3, -2, -1, 0, 0},
      {2, 1, -2, -3, -5, -7, 0, 4, 9, 8}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {7, 14, -13, -6, -1, 8, 13, 7, 2, 6},
      {14, 10, 4, 0, -4, -3, -1, 1, 2, 3}, {2, 1, -2, -3, -5, -1, 7, 11, 15, 13}, {8, 2, -4, -8, 1, 3, 8, 11, 14, 16},
      {-3, 4, 10, 0, -11, 3, 9, 13, 6, 0}, {18, 14, 8, 2, -3, -6, -1, 2, 5, 6}, {2, 1, -2, -4, -8, 4, 12, 16, 18, 15}};
  for (int type = 1; type <= 12; ++type) EXPECT_EQ(presets[type - 1], profile.GetEqValues(type)) << "type " << type;
  const auto stages = profile.GetSystemSetStages();
  EXPECT_GE(stages[1], 1);  // MagicType 1-4
  EXPECT_LE(stages[1], 4);
  EXPECT_GE(stages[2], 1);  // EqType 1-13
  // The stored type may be 13, one past the twelve presets compared above.
  EXPECT_LE(stages[2], 13);
  // A default profile must not bring along any named equaliser settings of its own.
  EXPECT_TRUE(profile.GetCustomEqNames().empty());
}

TEST_F(DefaultProfileTest, MousePadProfileUsesABuiltInMode) {
  CBasicProfiledata profile;
  ASSERT_TRUE(LoadDefault(profile, "MousePad.Json").isObject());
  const LightSetting light = profile.GetLightInfo();
  // Modes 0 to 8 make nine, and mode 5 is excluded next because it needs steps a default profile
  // need not have. The name lists below hide the same mode for profile indexes 2 and 3.
  EXPECT_LE(light.mode, 8);
  EXPECT_NE(5, light.mode) << "mode 5 plays custom steps";
  EXPECT_TRUE(profile.GetKeyList().empty());
}

// The light-mode names reach each device by its profile index, one per built-in mode.
TEST(DefaultData, LightNameListsServeEveryDevice) {
  CJsonFile json;
  // A hiddenMode of -1 equals no list position, so such a row expects every mode to be visible.
  struct Row {
    int profileIndex;
    std::size_t modes;
    int hiddenMode;
  };
  for (const Row row : {Row{0, 25, -1}, Row{1, 9, -1}, Row{2, 9, 5}, Row{3, 9, 5}}) {
    SCOPED_TRACE(row.profileIndex);
    std::vector<CDuiString> names;
    std::vector<int> visible;
    ReadDefaultLightNames(json, DataFile("default_light.json"), row.profileIndex, names, visible);
    // Both sizes must match before the loop, which uses one index for both lists.
    ASSERT_EQ(row.modes, names.size());
    ASSERT_EQ(row.modes, visible.size());
    for (std::size_t i = 0; i < visible.size(); ++i) {
      // The comparison binds before the ?:, so the expected value is 0 at the hidden mode and 1
      // elsewhere.
      EXPECT_EQ(static_cast<int>(i) == row.hiddenMode ? 0 : 1, visible[i]) << "mode " << i;
      EXPECT_FALSE(names[i].IsEmpty());
    }
    // Starts with an old entry, so an empty result proves that the call clears the list and does
    // not merely add nothing.
    std::vector<CDuiString> custom = {CDuiString(L"stale")};
    ReadCustomLightNames(json, DataFile("qorix_light.config"), row.profileIndex, custom);
    EXPECT_TRUE(custom.empty()) << "the device has an entry and no custom light";
  }
}

TEST(DefaultData, LanguageListNamesTheSkinsLanguageFiles) {
  CJsonFile json;
  const Json::Value doc = json.ReadJsonValue(DataFile("Language.config"));
  ASSERT_TRUE(doc["Language"].isArray());
  ASSERT_EQ(2u, doc["Language"].size());
  // Sets drop duplicates, so two entries sharing an id or a file would leave one element and fail
  // the checks after the loop.
  std::set<int> ids;
  std::set<std::string> files;
  for (const Json::Value& entry : doc["Language"]) {
    ASSERT_TRUE(entry["Language_ID"].isInt());
    ids.insert(entry["Language_ID"].asInt());
    EXPECT_FALSE(entry["Language_name"].asString().empty());
    EXPECT_FALSE(entry["Language_text"].asString().empty());
    files.insert(entry["Language_file"].asString());
    // Each listed file must also exist in the skin folder; a name without its file would offer a
    // language that cannot be loaded.
    EXPECT_TRUE(fs::is_regular_file(fs::path(CORVANE_SOURCE_DIR) / "skin" / entry["Language_file"].asString()));
  }
  EXPECT_EQ(2u, ids.size()) << "ids are what the registry keeps; they must differ";
  // Comparing sets ignores the order of the entries in the file.
  EXPECT_EQ((std::set<std::string>{"lan_cn.xml", "lan_en.xml"}), files);
}

// Each factory recoil file holds thirty bullets of four events in the editor's pattern.
TEST(DefaultData, RecoilFilesHoldThirtyBullets) {
  CJsonFile json;
  for (int gun = 0; gun < 4; ++gun) {
    SCOPED_TRACE(gun);
    const Json::Value doc = json.ReadJsonValue(DataFile("ShootData_" + std::to_string(gun) + ".Shoot"));
    const Json::Value& events = doc["Events"];
    // Thirty bullets of four events make 120. This is an ASSERT because the loop indexes up to
    // event 119.
    ASSERT_EQ(120u, events.size());
    // Bullet b owns events 4b to 4b + 3, so the last one, b = 29, covers 116 to 119.
    for (Json::ArrayIndex b = 0; b < 30; ++b) {
      EXPECT_EQ("down", events[4 * b]["Action"].asString());
      EXPECT_EQ(1, events[4 * b]["Button"].asInt());
      EXPECT_EQ(10, events[4 * b]["Delay"].asInt());
      EXPECT_EQ(1, events[4 * b]["Type"].asInt());
      EXPECT_EQ("up", events[4 * b + 1]["Action"].asString());
      EXPECT_EQ(0, events[4 * b + 1]["Delay"].asInt());
      EXPECT_EQ(4, events[4 * b + 2]["Type"].asInt());
      EXPECT_EQ(5, events[4 * b + 3]["Type"].asInt());
      // 65535 is the largest value that fits in 16 unsigned bits. This delay differs between
      // bullets and files, so it gets a bound and not a fixed value.
      EXPECT_LE(events[4 * b + 3]["Delay"].asInt(), 65535);
    }
  }
}

}  // namespace
