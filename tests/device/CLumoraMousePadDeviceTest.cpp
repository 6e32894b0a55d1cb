// The mouse pad's light modes and generators as single passes on a virtual clock, its light
// thread on the simulated pad, and its profile operations.

#include "device/CLumoraMousePadDevice.h"

#include "sim/SimMousePad.h"
#include "tests/device/DeviceClassTestSupport.h"

#include <gtest/gtest.h>

namespace {

using device_test::At;
using device_test::Light;
using Pad = device_test::Open<CLumoraMousePadDevice>;

TEST(CLumoraMousePadDevice, ModeTableRunsTheGenerators) {
  corvane::os::ScopedVirtualClock clock;
  using Generator = void (*)(CLumoraMousePadDevice&);
  struct Row {
    std::uint8_t mode;
    Generator generator;
  };
  const Row rows[] = {
      {0, [](CLumoraMousePadDevice& d) { d.EffectWave(); }},
      {1, [](CLumoraMousePadDevice& d) { d.EffectSpectrumCycle(); }},
      {2, [](CLumoraMousePadDevice& d) { d.EffectSpectrumBreathing(); }},
      {3, [](CLumoraMousePadDevice& d) { d.EffectStatic(); }},
      {4, [](CLumoraMousePadDevice& d) { d.EffectBreathing(); }},
      {6, [](CLumoraMousePadDevice& d) { d.EffectChase(); }},
      {7, [](CLumoraMousePadDevice& d) { d.EffectPairChase(); }},
      {8, [](CLumoraMousePadDevice& d) { d.EffectOff(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(int{row.mode});
    Pad viaTable(15), direct(15);
    for (Pad* p : {&viaTable, &direct}) {
      p->SetLightState(Light(row.mode, 4, 1, 200, 100, 50, 0, 1));
      p->SetAllLedsForTest(LedColor{1, 2, 3, 4}.Packed());
    }
    EXPECT_TRUE(viaTable.IsBuiltInLightMode(row.mode));
    for (int pass = 0; pass < 5; ++pass) {
      viaTable.RunLightMode(row.mode);
      row.generator(direct);
    }
    EXPECT_EQ(viaTable.Frame(), direct.Frame());
    EXPECT_NE(viaTable.Frame(), std::vector<std::uint32_t>(15, LedColor{1, 2, 3, 4}.Packed()));
  }
  Pad p(15);
  EXPECT_FALSE(p.IsBuiltInLightMode(5));  // plays the custom steps
  EXPECT_FALSE(p.IsBuiltInLightMode(9));
}

TEST(CLumoraMousePadDevice, ModeFiveWithoutStepsIsDark) {
  corvane::os::ScopedVirtualClock clock;
  Pad p(15);
  p.SetAllLedsForTest(LedColor{9, 9, 9, 255}.Packed());
  p.SetSteps({});
  p.PlayLightEffectList();
  EXPECT_EQ(p.Frame(), std::vector<std::uint32_t>(15, 0u));
}

TEST(CLumoraMousePadDevice, ChaseMovesTheRingEverySecondCall) {
  Pad p(15);
  p.SetLightState(Light(6, 4, 0, 0, 255, 0, 0, /*direction*/ 1));
  ASSERT_EQ(p.GetRing(0), 1);
  p.EffectChase();  // sub-step 0 -> 1: the ring stays
  EXPECT_EQ(p.GetRing(0), 1);
  EXPECT_EQ(p.GetLevel(0), 0);
  p.EffectChase();  // 1 -> 2: still
  EXPECT_EQ(p.GetRing(0), 1);
  p.EffectChase();  // at 2: mark LED 0, move the ring up, fade once
  EXPECT_EQ(p.GetRing(0), 0);
  EXPECT_EQ(p.GetRing(1), 1);
  EXPECT_EQ(p.GetLevel(0), 215);
  EXPECT_EQ(At(p, 0).green, 255);
  EXPECT_EQ(At(p, 0).alpha, ScaleLevel(255, 215));
  EXPECT_EQ(At(p, 1).alpha, 0);
}

TEST(CLumoraMousePadDevice, MarkRingKeysCoversEveryLed) {
  Pad p(15);
  p.SetRing(0, 0);
  p.SetRing(14, 1);
  p.SetRing(15, 1);  // past the pad's LEDs
  p.MarkRingKeys();
  EXPECT_EQ(p.GetLevel(14), 255);
  EXPECT_EQ(p.GetLevel(15), 0);
  EXPECT_EQ(p.GetLevel(0), 0);
}

TEST(CLumoraMousePadDevice, ApplyingANewModeResetsTheChase) {
  Pad p(15);
  p.SetLevel(3, 200);
  p.SetRing(5, 1);
  p.ProfileData().SetLightInfo(Light(6, 2, 3, 1, 2, 3));
  EXPECT_EQ(p.ApplyLightSettingsFromProfile(), 1);
  const LightRecord r = p.GetLightRecord();
  EXPECT_EQ(r[light_record::kMode], 6);
  EXPECT_EQ(r[light_record::kBrightness], 2);
  EXPECT_EQ(r[light_record::kSpeed], 3);
  EXPECT_EQ(r[light_record::kDirection], 0);  // the profile's direction is not copied
  EXPECT_EQ(p.GetLevel(3), 0);
  EXPECT_EQ(p.GetRing(5), 0);
  EXPECT_EQ(p.GetRing(0), 1);
  // The same mode again leaves the chase as it runs.
  p.SetLevel(3, 200);
  EXPECT_EQ(p.ApplyLightSettingsFromProfile(), 1);
  EXPECT_EQ(p.GetLevel(3), 200);
}

TEST(CLumoraMousePadDevice, LightThreadAnimatesAndStopsWithTheDevice) {
  corvane::os::ScopedVirtualClock clock;
  corvane::sim::SimMousePad sim;
  auto pad = std::make_unique<Pad>(15);
  device_test::Connect(sim, *pad);
  pad->ProfileData().SetLightInfo(Light(3, 0, 4, 10, 20, 30));  // static
  EXPECT_EQ(pad->ApplyLightSettingsFromProfile(), 1);
  pad->StartLightThread();
  ASSERT_TRUE(pad->IsLightThreadRunning());
  EXPECT_TRUE(channel_test::Eventually([&] {
    clock->Advance(1);
    return At(*pad, 14).Packed() == (LedColor{10, 20, 30, 255}.Packed());
  }));
  // Standing still while synchronised lighting writes the frame: once the thread has seen the
  // flag, a written value survives any number of its turns.
  pad->commandChannel.syncLighting.store(TRUE);
  int survived = 0;
  EXPECT_TRUE(channel_test::Eventually([&] {
    if (pad->GetLedColor(14) != 0x01020304u) {
      pad->SetLedColor(14, 0x01020304u);
      survived = 0;
    }
    clock->Advance(1);
    return ++survived > 50;
  }));
  EXPECT_EQ(pad->GetLedColor(14), 0x01020304u);
  pad.reset();  // the destructor stops the thread before anything else
}

TEST(CLumoraMousePadDevice, ListsComeFromTheSharedFiles) {
  device_test::DeviceFolders folders;
  Pad p(15);
  p.SetProfileIndex(2);
  folders.WriteDefaultFile("default_light.json", R"({"DefaultLightName": [[], [],
      [{"LightName": "Wave", "visible": true}, {"LightName": "Off", "visible": 0}]]})");
  folders.WriteUserFile("qorix_light.config", R"({"LightInfo": [[], [], [{"LightName": "Mine", "Guid": "g"}]]})");
  folders.WriteUserFile("qorix_macro.config", R"({"MacroInfo": [{"MacroName": "Macro 1"}]})");
  for (int call = 0; call < 2; ++call) {
    p.LoadMacroAndLightLists();
    ASSERT_EQ(p.DefaultLightNames().size(), 2u);
    EXPECT_EQ(p.DefaultLightNames()[1], CDuiString(L"Off"));
    EXPECT_EQ(p.DefaultLightVisible(), (std::vector<int>{1, 0}));
    ASSERT_EQ(p.CustomLightNames().size(), 1u);
    ASSERT_EQ(p.MacroNames().size(), 1u);
  }
  // Files without the device's entry keep the light lists; the macro list is always refreshed.
  folders.WriteDefaultFile("default_light.json", R"({"DefaultLightName": [[]]})");
  folders.WriteUserFile("qorix_light.config", R"({"LightInfo": "broken"})");
  folders.WriteUserFile("qorix_macro.config", R"({"Other": 1})");
  p.LoadMacroAndLightLists();
  EXPECT_EQ(p.DefaultLightNames().size(), 2u);
  EXPECT_EQ(p.CustomLightNames().size(), 1u);
  EXPECT_TRUE(p.MacroNames().empty());
}

TEST(CLumoraMousePadDevice, LoadAndRestoreTheProfileLights) {
  device_test::DeviceFolders folders;
  folders.WriteDefaultFile("TestDevice.Json", R"({"Device": [{"LightInfo": {"SelectItem": 4, "Light": 2, "Speed": 1,
      "Fx": 0, "MultiColor": 0, "Red": 1, "Green": 2, "Blue": 3}}]})");
  Pad p(15);
  EXPECT_EQ(p.LoadProfile(), 1);  // the missing profile file is made from the default
  EXPECT_EQ(p.GetLightState().mode, 4);
  EXPECT_NE(folders.ReadUserFile("profile.Json").find("\"Device\""), std::string::npos);
  p.ProfileData().SetLightInfo(Light(1, 4, 4, 9, 9, 9));
  p.SaveProfile();
  EXPECT_EQ(p.LoadProfile(), 1);
  EXPECT_EQ(p.GetLightState().mode, 1);
  p.RestoreDefaultProfile();
  EXPECT_EQ(p.GetLightState().mode, 4);
  EXPECT_EQ(p.GetLightRecord()[light_record::kMode], 4);
  Pad reloaded(15);
  EXPECT_EQ(reloaded.LoadProfile(), 1);
  EXPECT_EQ(reloaded.GetLightState().mode, 4);
}

}  // namespace
