/*
 * Checks how keyboard profile settings move between a JSON element and packed words, colour lists
 * and a group index. The tests build a KeyboardProfile from JSON text, call its getters and
 * setters and often inspect the element itself, because reading colours can also change it. Values
 * that are missing, of the wrong type or out of range must give defaults or be brought into range.
 */
#include "device/CKeyboardProfiledata.h"

#include "device/CJsonFile.h"

#include <gtest/gtest.h>

namespace {

Json::Value Parse(const std::string& text) {
  corvane::Result<Json::Value> v = CJsonFile::ParseJsonText(text);
  EXPECT_TRUE(v.IsOk()) << text;
  // A failed parse is recorded by the expectation above and yields null, so Value() is not called
  // on an error result.
  return v.IsOk() ? v.Value() : Json::Value();
}

// A keyboard profile object whose element is the given text; the element is loaded from a file
// the way devices load it.
class KeyboardProfile : public CKeyboardProfiledata {
public:
  explicit KeyboardProfile(const std::string& element) { MutableElement() = Parse(element); }
};

bool SameColor(const LedColor& a, const LedColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

}  // namespace

TEST(CKeyboardProfiledata, SystemStagesPackAndUnpack) {
  KeyboardProfile profile(
      R"({"SystemStages": {"Repeat": 3, "RepeatDelay": 2, "Key6Flag": 1, "PollingRate": 4, "WFlag": 0, "WinFlag": 1}})");
  const CKeyboardProfiledata::SystemWords words = profile.GetSystemStages();
  // Each word holds two settings, the first in the low 16 bits: 3 | 2 << 16 is 131075.
  EXPECT_EQ(words[0], 3u | 2u << 16);
  EXPECT_EQ(words[1], 1u | 4u << 16);
  EXPECT_EQ(words[2], 0u | 1u << 16);
  KeyboardProfile fresh("{}");
  fresh.SetSystemStages(words);
  // The written text is compared because Json::Value equality also compares the type, and a signed
  // 3 does not equal an unsigned 3.
  EXPECT_EQ(Json::StyledWriter().write(fresh.Element()["SystemStages"]),
            Json::StyledWriter().write(profile.Element()["SystemStages"]));
  // High halves are written unsigned; wrong types and a missing object read as 0.
  fresh.SetSystemStages({0xFFFF0001u, 0, 0});
  EXPECT_EQ(fresh.Element()["SystemStages"]["RepeatDelay"].asUInt(), 0xFFFFu);
  EXPECT_EQ(KeyboardProfile(R"({"SystemStages": {"Repeat": "3"}})").GetSystemStages()[0], 0u);
  EXPECT_EQ(KeyboardProfile(R"({"SystemStages": 7})").GetSystemStages()[1], 0u);
}

TEST(CKeyboardProfiledata, MissingColourGroupReadsBlackAndIsStored) {
  KeyboardProfile profile("{}");
  const std::vector<LedColor> colors = profile.GetCustomLightColors(2, 126);
  ASSERT_EQ(colors.size(), 126u);
  for (const LedColor& c : colors) EXPECT_TRUE(SameColor(c, LedColor{}));
  const Json::Value& groups = profile.Element()["CustomLightMode"]["LightColorInfo"];
  // The getter stored group 2, so the array must reach index 2, with null fillers for the two
  // groups before it.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_TRUE(groups[0u].isNull());
  EXPECT_TRUE(groups[1u].isNull());
  ASSERT_EQ(groups[2u].size(), 126u);
  EXPECT_EQ(groups[2u][125u], Parse(R"({"Red": 0, "Green": 0, "Blue": 0, "Alpha": 0})"));
}

TEST(CKeyboardProfiledata, ColourGroupsRoundTripAndFillGaps) {
  KeyboardProfile profile(R"({"CustomLightMode": {"LightColorInfo": [[{"Red": 1, "Green": 2, "Blue": 3, "Alpha": 260}, 5]]}})");
  std::vector<LedColor> colors = profile.GetCustomLightColors(0, 3);
  // Only the low byte of a component is kept: Alpha 260 becomes 260 - 256 = 4.
  EXPECT_TRUE(SameColor(colors[0], {1, 2, 3, 4}));
  EXPECT_TRUE(SameColor(colors[1], {})) << "an entry of the wrong type reads as black";
  EXPECT_EQ(profile.Element()["CustomLightMode"]["LightColorInfo"][0u].size(), 3u);
  profile.SetCustomLightColors({{9, 8, 7, 6}}, 0);
  EXPECT_TRUE(SameColor(profile.GetCustomLightColors(0, 2)[0], {9, 8, 7, 6}));
  // Red is the lowest byte and alpha the highest.
  EXPECT_EQ(LedColor({9, 8, 7, 6}).Packed(), 0x06070809u);
}

TEST(CKeyboardProfiledata, GroupIndexIsKeptInRange) {
  struct Row {
    const char* name;
    const char* element;
    int expected;
  };
  // Negative numbers become 0 and large ones the last group. 4294967295 must not wrap to -1, which
  // would end up as 0.
  const Row rows[] = {
      {"missing", "{}", 0},
      {"stored", R"({"CustomLightMode": {"CustomLightModeGroupIndex": 3}})", 3},
      {"negative", R"({"CustomLightMode": {"CustomLightModeGroupIndex": -1}})", 0},
      {"huge", R"({"CustomLightMode": {"CustomLightModeGroupIndex": 4294967295}})", CKeyboardProfiledata::kMaxCustomLightGroups - 1},
      {"text", R"({"CustomLightMode": {"CustomLightModeGroupIndex": "2"}})", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(KeyboardProfile(row.element).GetCustomLightGroupIndex(), row.expected);
  }
  KeyboardProfile profile("{}");
  profile.SetCustomLightGroupIndex(5);
  EXPECT_EQ(profile.GetCustomLightGroupIndex(), 5);
  // A group the profile cannot hold is neither read from nor written to the element.
  profile.SetCustomLightColors({{1, 1, 1, 1}}, -1);
  // The caller still gets the 4 colours it asked for, but unlike a read of a valid group this one
  // must not create LightColorInfo.
  EXPECT_EQ(profile.GetCustomLightColors(CKeyboardProfiledata::kMaxCustomLightGroups, 4).size(), 4u);
  EXPECT_FALSE(profile.Element()["CustomLightMode"].isMember("LightColorInfo"));
}
