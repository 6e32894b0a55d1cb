/*
 * Checks how the steps of a custom light are found and read. The configuration lists lights by
 * Guid, the current light mode picks one of them, and the file named after that Guid with the
 * ending .light, in the configuration's folder, holds the steps. The configuration has to be
 * loaded and the light setting given before the list is asked for. A Guid that would lead out of
 * the folder yields no steps.
 */
#include "device/CBasicProfiledata.h"

#include "JsonTestFolder.h"
#include "platform/os/DebugOutputSink.h"

#include <gtest/gtest.h>

#include <string>

using corvane::device::test::JsonTestFolder;
using corvane::os::DebugOutputSink;

namespace {

// A device folder with its light configuration; the profile's light mode picks the custom light.
class LedEffectListTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directory(folder.Path("device"));
    folder.Write("device/wave.light", R"({"LEDEffectList": [
        {"LEDREGMode": 2, "LEDDirection": 1, "LEDBrightness": 3, "LEDSpeed": 4, "LEDMultiColor": 5,
         "red": 1, "green": 2, "blue": 3, "Time": 1500, "Cyle": -2},
        {"LEDBrightness": 99, "LEDSpeed": 99, "Time": 1e12}]})");
    // Outside the device folder: a light that only a path trick could reach.
    folder.Write("outside.light", R"({"LEDEffectList": [{"Time": 666}]})");
    // Only the path is set here; the configuration file itself is written by EffectsFor,
    // separately for each case.
    profile.SetConfigPath(folder.Wide("device/qorix_light.config"));
  }

  // guidJson goes into the text as raw JSON, so callers bring their own quotes and can also pass a
  // number. The configuration has a single light, which mode 0 picks and mode 1 misses.
  std::vector<LedEffect> EffectsFor(const std::string& guidJson, int mode = 0) {
    folder.Write("device/qorix_light.config", R"({"LightInfo": [[{"Guid": )" + guidJson + R"(, "LightName": "A"}]]})");
    profile.LoadLightConfig(profile.GetConfigPath());
    LightSetting s{};
    s.mode = static_cast<std::uint8_t>(mode);
    profile.SetLightInfo(s);
    return profile.GetLedEffectList();
  }

  JsonTestFolder folder;
  CBasicProfiledata profile;
};

}  // namespace

TEST_F(LedEffectListTest, ReadsTheStepsFromTheDeviceFolder) {
  const std::vector<LedEffect> steps = EffectsFor(R"("wave")");
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].mode, 2);
  EXPECT_EQ(steps[0].direction, 1);
  EXPECT_EQ(steps[0].brightness, 3);
  EXPECT_EQ(steps[0].speed, 4);
  EXPECT_EQ(steps[0].multiColor, 5) << "taken as a number here";
  EXPECT_EQ(steps[0].red, 1);
  EXPECT_EQ(steps[0].blue, 3);
  EXPECT_EQ(steps[0].time, 1500);
  EXPECT_EQ(steps[0].cyle, -2);
  // The second step's 99s lie past the tables and become the last index; its time of 1e12 does not
  // fit in 32 bits and becomes the largest value.
  EXPECT_EQ(steps[1].brightness, kMaxBrightnessIndex);
  EXPECT_EQ(steps[1].speed, kMaxSpeedIndex);
  EXPECT_EQ(steps[1].time, INT32_MAX);
}

TEST_F(LedEffectListTest, NoStepsWithoutAUsableLight) {
  struct Row {
    const char* name;
    std::string guid;
    int mode;
    bool refusedLine;
  };
  // The parent folder and absolute rows aim at outside.light, which exists, so an empty result
  // there comes from the refusal and not from a missing file.
  const Row rows[] = {
      {"parent folder", R"("../outside")", 0, true},
      {"slash", R"("sub/../../outside")", 0, true},
      {"backslash", R"("..\\outside")", 0, true},
      {"absolute", "\"" + folder.Path("outside").string() + "\"", 0, true},
      {"empty guid", R"("")", 0, false},
      {"guid not text", "7", 0, false},
      {"no light for the mode", R"("wave")", 1, false},
      {"light file missing", R"("gone")", 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Lines of the row before would otherwise still be there and count as this row's refusal.
    DebugOutputSink::Clear();
    EXPECT_TRUE(EffectsFor(row.guid, row.mode).empty());
    EXPECT_EQ(DebugOutputSink::Contains(L"refused"), row.refusedLine);
  }
}

TEST_F(LedEffectListTest, ListIsEmptiedWhenTheConfigurationGoesAway) {
  // The list must have steps first, or finding it empty at the end would prove nothing.
  ASSERT_FALSE(EffectsFor(R"("wave")").empty());
  std::filesystem::remove(folder.Path("device/qorix_light.config"));
  EXPECT_TRUE(profile.LoadLightConfig(profile.GetConfigPath()).isNull());
  EXPECT_TRUE(profile.GetLedEffectList().empty());
}
