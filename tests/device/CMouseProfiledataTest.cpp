/*
 * Checks how a mouse profile's JSON becomes DPI stages, system words and correction rows, and how
 * the setters write back into that JSON. Each test puts a literal into a MouseProfile with
 * SetElement, then calls getters or reads Element() directly. Some tests keep one profile across
 * several elements, because DPI stages read earlier stay in the object and later reads merge into
 * them.
 */
#include "device/CMouseProfiledata.h"

#include "device/CJsonFile.h"

#include <gtest/gtest.h>

namespace {

Json::Value Parse(const std::string& text) {
  // A text that does not parse records a non-fatal failure and gives a null value, so the test
  // carries on with that.
  corvane::Result<Json::Value> v = CJsonFile::ParseJsonText(text);
  EXPECT_TRUE(v.IsOk()) << text;
  return v.IsOk() ? v.Value() : Json::Value();
}

class MouseProfile : public CMouseProfiledata {
public:
  // Replaces the whole element but leaves alone the stages the object already holds, which the
  // merge test relies on.
  void SetElement(const std::string& element) { MutableElement() = Parse(element); }
};

DpiStage Stage(std::uint8_t active, std::uint8_t color, std::uint16_t dpi) {
  DpiStage s{};
  s.active = active;
  s.colorIndex = color;
  s.SetDpiX(dpi);
  s.SetDpiY(dpi);
  return s;
}

}  // namespace

TEST(CMouseProfiledata, DpiStagesMergeIntoTheHeldList) {
  MouseProfile profile;
  profile.SetElement("{}");
  // DPI values 1 to 5 make each stage recognisable after the shorter list below is merged in.
  profile.SetDpiStages({Stage(1, 0, 1), Stage(1, 1, 2), Stage(1, 2, 3), Stage(1, 3, 4), Stage(1, 4, 5)});
  // This discards the JSON the setter wrote, so stages 3 and 4 can later come only from the
  // object. StageXY 40 and -2 lie outside the colour range and end at kMaxDpiColorIndex and 0.
  profile.SetElement(R"({"DPIStages": {"StageActive": 2, "StageDPIs": [
      {"StageActive": 0, "StageXY": 9, "StageDPIX": 15, "StageDPIY": 300, "StageColorR": 1, "StageColorG": 2, "StageColorB": 3},
      {"StageXY": 40}, {"StageXY": -2}]}})");
  const std::vector<DpiStage> stages = profile.GetDpiStages();
  ASSERT_EQ(stages.size(), 5u) << "held stages beyond the three read stay";
  EXPECT_EQ(stages[0].active, 0);
  EXPECT_EQ(stages[0].colorIndex, 9);
  // StageDPIX 15: bytes 2-3 are 0x0F 0x00; StageDPIY 300 = 0x012C.
  EXPECT_EQ(stages[0].dpiX[0], 0x0F);
  EXPECT_EQ(stages[0].dpiX[1], 0x00);
  EXPECT_EQ(stages[0].DpiY(), 300);
  EXPECT_EQ(stages[0].blue, 3);
  EXPECT_EQ(stages[1].colorIndex, kMaxDpiColorIndex) << "colour indices stay inside the 16 colours";
  EXPECT_EQ(stages[2].colorIndex, 0);
  EXPECT_EQ(stages[3].DpiX(), 4);
  EXPECT_EQ(stages[4].DpiX(), 5);
  EXPECT_EQ(profile.GetActiveDpiStage(), 2);

  profile.SetElement(R"({"LightInfo": {}})");
  EXPECT_EQ(profile.GetDpiStages().size(), 5u) << "without DPIStages nothing changes";
  EXPECT_EQ(profile.GetActiveDpiStage(), 2);
}

TEST(CMouseProfiledata, SetDpiStagesWritesEveryKeyAndLeavesTheActiveStage) {
  MouseProfile profile;
  profile.SetElement(R"({"DPIStages": {"StageActive": 1, "StageDPIs": [{}, {}, {"StageXY": 7}]}})");
  // 0x0102 is 258 and its two bytes differ, so swapped bytes would show up as 513.
  DpiStage s = Stage(1, 5, 0x0102);
  s.red = 10;
  s.green = 20;
  s.blue = 30;
  profile.SetDpiStages({s});
  const Json::Value& dpi = profile.Element()["DPIStages"];
  EXPECT_EQ(dpi["StageActive"].asInt(), 1);
  // Comparing the whole object also catches a missing or extra key.
  EXPECT_EQ(dpi["StageDPIs"][0u], Parse(R"({"StageActive": 1, "StageXY": 5, "StageDPIX": 258, "StageDPIY": 258,
      "StageColorR": 10, "StageColorG": 20, "StageColorB": 30})"));
  EXPECT_EQ(dpi["StageDPIs"][2u]["StageXY"].asInt(), 7) << "entries beyond the list stay";
  profile.SetActiveDpiStage(3);
  EXPECT_EQ(profile.Element()["DPIStages"]["StageActive"].asInt(), 3);
}

TEST(CMouseProfiledata, SystemWords) {
  struct Row {
    const char* name;
    const char* element;
    CMouseProfiledata::SystemWords words;
  };
  // A word packs two 16-bit halves, low half first: 5 and 10 give 0x000A0005. 65537 is 0x10001, so
  // only its low half, 1, is kept and nothing spills into MouseSpeed. Without SystemStages all
  // words are 0, even though ReportStages holds a 4.
  const Row rows[] = {
      {"all keys",
       R"({"SystemStages": {"DoubleClickTime": 5, "MouseSpeed": 10, "PointerPrecision": 1, "ScorllPage": 0,
           "WheelScorlllinse": 3}, "ReportStages": {"StageActive": 4}})",
       {5u | 10u << 16, 1u, 3u | 4u << 16}},
      {"report stages missing", R"({"SystemStages": {"WheelScorlllinse": 3}})", {0, 0, 3}},
      {"system stages missing", R"({"ReportStages": {"StageActive": 4}})", {0, 0, 0}},
      {"halves truncated", R"({"SystemStages": {"DoubleClickTime": 65537}})", {1, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MouseProfile profile;
    profile.SetElement(row.element);
    EXPECT_EQ(profile.GetSystemStages(), row.words);
  }
  MouseProfile profile;
  profile.SetElement("{}");
  // Starting from an empty object, the setter has to create both groups; the direct read below
  // proves that the 4 lands in ReportStages.
  profile.SetSystemStages(rows[0].words);
  EXPECT_EQ(profile.GetSystemStages(), rows[0].words);
  EXPECT_EQ(profile.Element()["ReportStages"]["StageActive"].asInt(), 4);
}

TEST(CMouseProfiledata, CorrectInfoRows) {
  MouseProfile profile;
  // The second entry is a plain number, yet it still counts as a row, with an empty name. 300 is
  // cut to one byte, 44.
  profile.SetElement(R"({"CorrectInfo": [
      {"CorrectPixThresh": 300, "CorrectMinSq": 2, "CorrectSelect": 1, "CorrectName": "配置 ü"}, 5]})");
  const std::vector<CorrectInfoEntry> rows = profile.GetCorrectInfo();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].pixThresh, 300 & 0xFF);
  EXPECT_EQ(rows[0].minSq, 2);
  EXPECT_EQ(rows[0].select, 1);
  EXPECT_EQ(rows[0].name, L"配置 ü");
  EXPECT_EQ(rows[1].name, L"");
  // Unlike DPI stages, correction rows are not carried over from the previous element.
  profile.SetElement("{}");
  EXPECT_TRUE(profile.GetCorrectInfo().empty());
}
