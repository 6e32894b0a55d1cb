/*
 * Checks how a headset profile maps its getters and setters onto a JSON element. Each test plants
 * a small JSON text, calls the accessors, then inspects both the returned values and the stored
 * element. That second look matters because reading can also change the element: a broken
 * equaliser entry is replaced when it is read.
 */
#include "device/CHs6533Profiledata.h"

#include "device/CJsonFile.h"

#include <gtest/gtest.h>

namespace {

// A parse failure is recorded but does not stop the test, which goes on with a null value.
Json::Value Parse(const std::string& text) {
  corvane::Result<Json::Value> v = CJsonFile::ParseJsonText(text);
  EXPECT_TRUE(v.IsOk()) << text;
  return v.IsOk() ? v.Value() : Json::Value();
}

// Opens the element to the tests, so they can start from incomplete or malformed JSON that the
// setters would not produce.
class HeadsetProfile : public CHs6533Profiledata {
public:
  void SetElement(const std::string& element) { MutableElement() = Parse(element); }
};

// One value per band, all different, so a shifted or swapped band shows up.
const std::vector<int> kTen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

}  // namespace

TEST(CHs6533Profiledata, EqualiserTypeMapping) {
  struct Row {
    int type;
    unsigned entry;
  };
  // Types 1 to 12 name their own entry, 13 gives 0 for no entry, and anything else falls back to
  // 1.
  const Row rows[] = {{0, 1}, {1, 1}, {7, 7}, {12, 12}, {13, 0}, {14, 1}, {-1, 1}, {1000, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    EXPECT_EQ(CHs6533Profiledata::EqEntryOfType(row.type), row.entry);
  }
  HeadsetProfile profile;
  profile.SetElement("{}");
  profile.SetEqValues(0, kTen);
  EXPECT_EQ(profile.GetEqValues(14), kTen) << "types 0 and 14 both use entry 1";
  EXPECT_EQ(profile.Element()["EQHzValueInfo"][1u][9u]["value"].asInt(), 10);
  EXPECT_TRUE(profile.GetEqValues(13).empty());
  profile.SetEqValues(13, kTen);
  // Writing entry 1 also creates index 0 in the JSON array, hence a size of 2.
  EXPECT_EQ(profile.Element()["EQHzValueInfo"].size(), 2u) << "type 13 writes nothing";
}

TEST(CHs6533Profiledata, MissingEqualiserReadsZeroAndIsStored) {
  HeadsetProfile profile;
  // Entry 1 has one band of ten and entry 2 is a string, which covers both a short and a broken
  // entry.
  profile.SetElement(R"({"EQHzValueInfo": [null, [{"value": 4}], "x"]})");
  EXPECT_EQ(profile.GetEqValues(1), std::vector<int>({4, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(profile.GetEqValues(2), std::vector<int>(10, 0));
  EXPECT_EQ(profile.Element()["EQHzValueInfo"][2u].size(), 10u) << "the broken entry is replaced by zero bands";
  EXPECT_EQ(profile.Element()["EQHzValueInfo"][1u].size(), 1u) << "a present entry is only read";
  // Fewer than ten values write only the bands given.
  profile.SetEqValues(3, {7, 8});
  EXPECT_EQ(profile.GetEqValues(3), std::vector<int>({7, 8, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(CHs6533Profiledata, CustomEqualisersAndNames) {
  HeadsetProfile profile;
  profile.SetElement(R"({"CustomEQNameInfo": [{"Name": "a"}, {"Name": "b"}, {"Name": "c"}, {"Name": "d"}]})");
  profile.SetCustomEqNames({L"配置 ü", L"Two"});
  EXPECT_EQ(profile.GetCustomEqNames(), std::vector<std::wstring>({L"配置 ü", L"Two"}));
  // Four names were stored before, so setting two must shorten the list, not just overwrite its
  // start.
  EXPECT_EQ(profile.Element()["CustomEQNameInfo"].size(), 2u);
  profile.SetCustomEqValues(2, kTen);
  EXPECT_EQ(profile.GetCustomEqValues(2), kTen);
  EXPECT_EQ(profile.GetCustomEqValues(0), std::vector<int>(10, 0));
  profile.SetCustomEqValues(-1, kTen);
  profile.SetCustomEqValues(CHs6533Profiledata::kMaxCustomEqualisers, kTen);
  // Only number 2 was written, and an array reaching index 2 has size 3.
  EXPECT_EQ(profile.Element()["CustomEQHzValueInfo"].size(), 3u) << "numbers out of range are refused";
}

TEST(CHs6533Profiledata, SystemSetStagesKeepTheirOrder) {
  HeadsetProfile profile;
  profile.SetElement(R"({"SystemSetStages": {"MagicEnable": 1, "MagicType": 2, "EqType": 3, "CustomEqSeletIndex": 4,
      "MicInSelect": 5, "MicInValue": 6, "MicMoniterSelect": 7, "MicMoniterValue": "8"}})");
  // The last stage is the text "8", which reads as 0 because strings are not converted.
  EXPECT_EQ(profile.GetSystemSetStages(), CHs6533Profiledata::SystemSetStages({1, 2, 3, 4, 5, 6, 7, 0}));
  profile.SetElement("{}");
  // Descending values tie each position to its key: the eighth, 1, must land in MicMoniterValue.
  profile.SetSystemSetStages({8, 7, 6, 5, 4, 3, 2, 1});
  EXPECT_EQ(profile.Element()["SystemSetStages"]["MicMoniterValue"].asInt(), 1);
  EXPECT_EQ(profile.GetSystemSetStages(), CHs6533Profiledata::SystemSetStages({8, 7, 6, 5, 4, 3, 2, 1}));
}
