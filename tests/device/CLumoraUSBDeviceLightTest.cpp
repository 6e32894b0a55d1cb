// The shared light engine, one pass at a time on a virtual clock, with no thread running.

#include "device/CLumoraUSBDevice.h"

#include "JsonTestFolder.h"
#include "device/CBasicProfiledata.h"
#include "device/LightTables.h"
#include "platform/os/Clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Opens the engine state the device classes reach as derived classes.
class EngineDevice : public CLumoraUSBDevice {
public:
  explicit EngineDevice(int leds) { SetLedCount(leds); }
  std::uint8_t& StepCounter() { return stepCounter; }
  std::uint8_t& ColourIndex() { return colourIndex; }
  std::uint8_t& BlinkOn() { return blinkOn; }
  void SetLevel(int i, std::uint8_t v) { levels[static_cast<std::size_t>(i)] = v; }
  void SetRing(int i, std::uint8_t v) { ring[static_cast<std::size_t>(i)] = v; }
  // The record list is replaced whole while frameLock is held, and CSingleLock acquires it at
  // construction because of the TRUE argument.
  void SetRecords(std::vector<LightSetting> records) {
    CSingleLock lock(&frameLock, TRUE);
    ledRecords = std::move(records);
  }
  void SetSteps(std::vector<LedEffect> steps) {
    CSingleLock lock(&effectLock, TRUE);
    effectList = std::move(steps);
    // The count and the current step are stored apart from the vector, so all three change under
    // one hold of effectLock. A step index kept from a longer list could point past the end of a
    // shorter one.
    effectCount = static_cast<std::int32_t>(effectList.size());
    effectStep = 0;
  }
  using CLumoraUSBDevice::ApplyLightDataFromProfile;
  using CLumoraUSBDevice::RequestLightLevelReset;
};

// Brightness and speed are table indices, not levels: brightness 4 stands for alpha 255 and
// brightness 0 for alpha 30. Colour, multi and direction come after them, so a test that sets only
// a direction has to spell out the colour too.
LightSetting Light(std::uint8_t mode, std::uint8_t brightness, std::uint8_t speed, std::uint8_t red = 0,
                   std::uint8_t green = 0, std::uint8_t blue = 0, std::uint8_t multi = 0, std::uint8_t direction = 1) {
  LightSetting s{};
  s.mode = mode;
  s.brightness = brightness;
  s.speed = speed;
  s.direction = direction;
  s.multiColor = multi;
  s.red = red;
  s.green = green;
  s.blue = blue;
  s.valid = 1;
  return s;
}

LedColor At(CLumoraUSBDevice& device, int led) { return LedColor::FromPacked(device.GetLedColor(led)); }

std::uint32_t Packed(const WheelColour& c, std::uint8_t alpha) {
  return LedColor{c.red, c.green, c.blue, alpha}.Packed();
}

TEST(LightTables, HoldTheirDefiningEntries) {
  EXPECT_EQ(ColourWheel[0].red, 255);
  EXPECT_EQ(ColourWheel[0].green, 1);
  EXPECT_EQ(ColourWheel[63].red, 0);    // end of the falling red ramp
  EXPECT_EQ(ColourWheel[191].blue, 0);  // end of the last segment
  // Entries 192 to 255 repeat the first 64, so an index that runs past the 192 distinct colours,
  // up to the largest 8-bit value, still reads a colour that continues the wheel.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(ColourWheel[192 + i].red, ColourWheel[i].red);
    EXPECT_EQ(ColourWheel[192 + i].green, ColourWheel[i].green);
    EXPECT_EQ(ColourWheel[192 + i].blue, ColourWheel[i].blue);
  }
  // The second half mirrors the first, entry 64 equal to 63 and entry 127 equal to 0, so counting
  // 0 to 127 and wrapping gives a rise and a fall with no jump.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(BreathingCurve[127 - i], BreathingCurve[i]);
  // The 96 entries start and end at 22 and reach 255 at entry 47, so a wave that wraps from 95 to
  // 0 has no visible edge.
  EXPECT_EQ(BrightnessRamp[0], 22);
  EXPECT_EQ(BrightnessRamp[47], 255);
  EXPECT_EQ(BrightnessRamp[95], 22);
}

TEST(LightTables, IndicesFromFilesStayInsideTheTables) {
  EXPECT_EQ(BrightnessAlpha(0), 30);
  EXPECT_EQ(BrightnessAlpha(4), 255);
  // A brightness past the last index is held to index 4.
  EXPECT_EQ(BrightnessAlpha(200), 255);
  EXPECT_EQ(SpeedTickLimit(0), 28);
  EXPECT_EQ(SpeedTickLimit(4), 7);
  // Speed is treated differently from brightness: past index 4 the limit becomes 0 instead of
  // repeating the 7 of the last entry.
  EXPECT_EQ(SpeedTickLimit(5), 0);
  EXPECT_EQ(SpeedTickLimit(255), 0);
}

TEST(CLumoraUSBDevice, StepWrappedWrapsAtTheLimit) {
  struct Row {
    const char* name;
    std::uint8_t up, limit, value, step, expected;
  };
  // Wrapping is not a modulo. Going down from 1 by 3 with limit 96 gives 96 - 3 = 93, where a
  // modulo would give 94. Going up from 190 with limit 128 gives 0, where a modulo would give 63.
  const Row rows[] = {
      {"up past the limit gives 0", 1, 128, 127, 1, 0},
      {"down below 0 gives limit - step", 0, 128, 0, 1, 127},
      {"down by 3 from 1", 0, 96, 1, 3, 93},
      {"up inside the range", 1, 192, 10, 1, 11},
      {"down inside the range", 0, 192, 10, 1, 9},
      {"up from a value past the limit", 1, 128, 190, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CLumoraUSBDevice::StepWrapped(row.up, row.limit, row.value, row.step), row.expected);
  }
}

TEST(CLumoraUSBDevice, FadeKeyLevelReachesZeroFrom255In18Calls) {
  EngineDevice device(6);
  device.SetLevel(0, 255);
  // The fall slows as the level drops: 40 a call down to 95, then 30 down to 35, one step of 10 to
  // 25, 8 down to 9, and from there 1 a call.
  const std::vector<int> expected = {215, 175, 135, 95, 65, 35, 25, 17, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  std::vector<int> seen;
  for (int i = 0; i < 18; ++i) {
    device.FadeKeyLevel(0, 1);
    seen.push_back(device.GetLevel(0));
  }
  EXPECT_EQ(seen, expected);
  // A further call has to leave 0 alone; an unsigned level that went below it would jump back to a
  // bright value.
  device.FadeKeyLevel(0, 1);
  EXPECT_EQ(device.GetLevel(0), 0);
}

TEST(CLumoraUSBDevice, FadeKeyLevelInModeZeroStepsByFourBelow17) {
  EngineDevice device(6);
  device.SetLevel(1, 6);
  device.FadeKeyLevel(1, 0);
  EXPECT_EQ(device.GetLevel(1), 2);
  // The remaining 2 is less than the step of 4, so the level is held at 0 instead of wrapping to
  // 254.
  device.FadeKeyLevel(1, 0);
  EXPECT_EQ(device.GetLevel(1), 0);
}

TEST(CLumoraUSBDevice, FadeKeyLevelIgnoresAnIndexPastTheLevels) {
  EngineDevice device(6);
  device.FadeKeyLevel(200, 1);  // must not write past the 126 levels
  EXPECT_EQ(device.GetLevel(125), 0);
}

TEST(CLumoraUSBDevice, SpectrumBreathingVisitsColourIndicesUpTo192ThenWraps) {
  EngineDevice device(4);
  device.SetLightState(Light(2, 4, 0, 0, 0, 0, 0, 1));
  std::vector<int> indices = {device.ColourIndex()};
  std::vector<std::uint32_t> framesAt192;
  // One breath is 128 passes, one curve step per pass. Fourteen breaths give fourteen index
  // changes, which with the starting index make the fifteen values expected below.
  for (int pass = 0; pass < 128 * 14; ++pass) {
    device.EffectSpectrumBreathing();
    if (device.StepCounter() == 0) indices.push_back(device.ColourIndex());
    if (device.ColourIndex() == 192) framesAt192.push_back(device.GetLedColor(0));
  }
  // The index moves by 16 and stops at 192 before it wraps, so a full round has 13 stops, and the
  // first colour is shown for two breaths in a row.
  const std::vector<int> expected = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 0, 16};
  EXPECT_EQ(indices, expected);
  ASSERT_FALSE(framesAt192.empty());
  // Index 192 shows the colour of index 0, at the breathing level of stepCounter 0.
  EXPECT_EQ(framesAt192.front(), Packed(ColourWheel[0], 0));
}

TEST(CLumoraUSBDevice, BreathingScalesTheCurveByTheBrightness) {
  EngineDevice device(3);
  device.SetLightState(Light(3, 2, 0, 10, 20, 30));
  // The effect advances the counter before it draws, so 62 here puts the next pass on step 63, the
  // top of the curve.
  device.StepCounter() = 62;
  device.EffectBreathing();  // step 63: curve 255
  // Brightness 2 stands for alpha 135. The shift divides by 256, so even the full curve value
  // gives 34425 >> 8 = 134, one below the table entry.
  EXPECT_EQ(device.GetLedColor(2), (LedColor{10, 20, 30, static_cast<std::uint8_t>((255 * 135) >> 8)}.Packed()));
}

TEST(CLumoraUSBDevice, BlinkShowsPresetsOneAndThreeInTurn) {
  corvane::os::ScopedVirtualClock clock(1'000'000);
  EngineDevice device(2);
  device.SetLightState(Light(7, 4, 4));  // speed 4: toggles every 1400 ms
  std::vector<std::uint32_t> lit;
  device.EffectBlink();  // the first call toggles at once
  EXPECT_EQ(device.BlinkOn(), 1);
  // Eight rounds cover four lit and four dark phases. The lit ones show presets 1 and 3, which
  // fits a counter that wraps at 4 and moves on at each toggle, leaving 2 and 0 to the dark
  // phases.
  for (int toggle = 0; toggle < 8; ++toggle) {
    if (device.BlinkOn()) lit.push_back(device.GetLedColor(1));
    else EXPECT_EQ(device.GetLedColor(1), 0u);
    // Advancing 1399 ms and then 1 ms pins the edge: the toggle comes at exactly 1400 ms elapsed,
    // not one tick later.
    clock->Advance(1399);
    const std::uint32_t before = device.GetLedColor(1);
    device.EffectBlink();
    EXPECT_EQ(device.GetLedColor(1), before) << "toggled early";
    clock->Advance(1);
    device.EffectBlink();
  }
  const std::vector<std::uint32_t> expected = {Packed(PresetColours[1], 255), Packed(PresetColours[3], 255),
                                               Packed(PresetColours[1], 255), Packed(PresetColours[3], 255)};
  EXPECT_EQ(lit, expected);
}

TEST(CLumoraUSBDevice, PresetGeneratorsKeepACounterLeftByAnotherModeInsideThePresets) {
  corvane::os::ScopedVirtualClock clock(1'000'000);
  EngineDevice device(2);
  device.SetLightState(Light(7, 4, 9));
  // stepCounter and colourIndex are shared by modes with different ranges. The preset effects have
  // only four colours, so they must bring an inherited value into range before using it as an
  // index.
  device.StepCounter() = 150;  // left by the spectrum cycle
  device.EffectBlink();
  EXPECT_LT(device.StepCounter(), 4);
  device.ColourIndex() = 176;  // left by the spectrum breathing
  device.EffectPresetBreathing();
  EXPECT_LT(device.ColourIndex(), 4);
}

TEST(CLumoraUSBDevice, StaticIgnoresTheBrightness) {
  EngineDevice device(5);
  // Brightness index 0 would give alpha 30, yet the solid colour is drawn with alpha 255.
  device.SetLightState(Light(4, 0, 0, 1, 2, 3));
  device.EffectStatic();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(device.GetLedColor(i), (LedColor{1, 2, 3, 255}.Packed()));
}

TEST(CLumoraUSBDevice, BrightnessFromAnEditedFileIsHeldInRange) {
  EngineDevice device(2);
  device.SetLightState(Light(1, 77, 99));
  // State is clamped when it is set, brightness to 0..4 and speed to at most 14, so the effects
  // that run later read values already in range.
  EXPECT_EQ(device.GetLightState().brightness, 4);
  EXPECT_EQ(device.GetLightState().speed, 14);
  device.EffectSpectrumCycle();
  EXPECT_EQ(At(device, 0).alpha, 255);
}

TEST(CLumoraUSBDevice, OffDarkensEveryLed) {
  EngineDevice device(3);
  for (int i = 0; i < 3; ++i) device.SetLedColor(i, 0xFFFFFFFF);
  device.EffectOff();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(device.GetLedColor(i), 0u);
}

TEST(CLumoraUSBDevice, LedColorOutsideTheFrameIsIgnored) {
  EngineDevice device(3);
  // Index 3 is the first one past a three-LED frame. The write is dropped, and a read outside the
  // frame gives 0.
  device.SetLedColor(3, 0x12345678);
  device.SetLedColor(-1, 0x12345678);
  EXPECT_EQ(device.GetLedColor(3), 0u);
  EXPECT_EQ(device.GetLedColor(-1), 0u);
  device.SetLedColor(2, 0x12345678);
  EXPECT_EQ(device.GetLedColor(2), 0x12345678u);
}

TEST(CLumoraUSBDevice, RingRotatesBothWaysWithWrap) {
  EngineDevice device(6);
  device.SetRing(22, 1);
  // The ring has 23 entries, so 22 is the last one. Direction 1 moves it forward to 0 and
  // direction 0 brings it back.
  device.RotateLightRing(1);
  EXPECT_EQ(device.GetRing(0), 1);
  EXPECT_EQ(device.GetRing(22), 0);
  device.RotateLightRing(0);
  EXPECT_EQ(device.GetRing(22), 1);
  device.ClearLightLevels();
  device.SetRing(7, 1);
  // Only the first 8 entries take part, so entry 7 is the one that wraps.
  device.ShiftLightRing(8, 1);  // entry count - 1 wraps to 0
  EXPECT_EQ(device.GetRing(0), 1);
  device.ShiftLightRing(8, 0);
  EXPECT_EQ(device.GetRing(7), 1);
  // A count of 200 is held to the 23 entries, so entry 7 just moves on to 8 instead of wrapping.
  device.ShiftLightRing(200, 1);  // the count is held to the ring
  EXPECT_EQ(device.GetRing(8), 1);
}

TEST(CLumoraUSBDevice, MarkRingKeysLightsTheFirstNineLevels) {
  EngineDevice device(6);
  device.SetRing(2, 1);
  // Entry 12 is set to show that ring entries from 9 up do not light a level.
  device.SetRing(12, 1);
  device.MarkRingKeys();
  EXPECT_EQ(device.GetLevel(2), 255);
  EXPECT_EQ(device.GetLevel(12), 0);
}

TEST(CLumoraUSBDevice, ResetWithoutLightThreadClearsAtOnce) {
  EngineDevice device(6);
  device.SetLevel(4, 99);
  device.SetRing(5, 1);
  // With no light thread to pick the request up, the levels are cleared inside this call, so the
  // results can be read straight away.
  device.RequestLightLevelReset();
  EXPECT_EQ(device.GetLevel(4), 0);
  EXPECT_EQ(device.GetRing(5), 0);
  // The reset leaves entry 0 lit, since rotating a ring of zeros would never show anything.
  EXPECT_EQ(device.GetRing(0), 1);
}

TEST(CLumoraUSBDevice, OverlayLaysOwnModeRecordsOverTheGeneratedFrame) {
  corvane::os::ScopedVirtualClock clock(1'000'000);
  EngineDevice device(6);
  // Records number their modes separately from the device state: 4 goes with the static effect
  // here, but in a record it means dark.
  device.SetLightState(Light(4, 4, 0, 9, 9, 9));
  std::vector<LightSetting> records(8, Light(5, 4, 0));  // mode 5: no overlay
  records[3] = Light(0, 4, 0, 200, 100, 50);              // breathing
  records[1] = Light(1, 0, 0, 1, 2, 3);                   // static, brightness 0
  records[4] = Light(4, 0, 0);                            // off
  records[7] = Light(1, 4, 0, 7, 7, 7);                   // past the 6 LEDs
  device.SetRecords(records);
  // The generator fills the whole frame first and the overlay is laid on top. In the opposite
  // order the static colour would overwrite the records.
  device.EffectStatic();
  device.ComposeLedFrame();
  const std::uint32_t generated = LedColor{9, 9, 9, 255}.Packed();
  EXPECT_EQ(device.GetLedColor(0), generated);
  // Unlike the static effect, a static record follows its brightness, so index 0 gives alpha 30.
  EXPECT_EQ(device.GetLedColor(1), (LedColor{1, 2, 3, 30}.Packed()));
  EXPECT_EQ(device.GetLedColor(4), 0u);
  EXPECT_EQ(device.GetLedColor(5), generated);
  // Phase 0 + speed 0 + 4: the breathing level of phase 4.
  EXPECT_EQ(device.GetLedColor(3), (LedColor{200, 100, 50, static_cast<std::uint8_t>((4 * 255) >> 8)}.Packed()));
  std::vector<std::uint8_t> alphas;
  // Each round draws the base again before composing. LED 3 starts from alpha 1020 >> 8 = 3 and
  // climbs, while LED 2, whose record has mode 5, keeps the generated colour.
  for (int pass = 0; pass < 40; ++pass) {
    device.EffectStatic();
    device.ComposeLedFrame();
    alphas.push_back(At(device, 3).alpha);
    EXPECT_EQ(device.GetLedColor(2), generated);
  }
  EXPECT_GT(alphas.back(), alphas.front()) << "LED 3 breathes";
}

TEST(CLumoraUSBDevice, OverlaySpectrumAndBlinkFollowTheirRecords) {
  corvane::os::ScopedVirtualClock clock(1'000'000);
  EngineDevice device(3);
  std::vector<LightSetting> records = {Light(3, 4, 4), Light(2, 4, 4, 5, 6, 7), Light(5, 4, 0)};
  device.SetRecords(records);
  device.ApplyLedBlink(records, true);
  device.ApplyLedSpectrum(records, true);
  for (int pass = 0; pass < 7; ++pass) device.ComposeLedFrame();  // speed 4: the wheel moves every 7 passes
  EXPECT_EQ(device.GetLedColor(0), Packed(ColourWheel[1], 255));
  EXPECT_EQ(device.GetLedColor(1), (LedColor{5, 6, 7, 255}.Packed()));  // toggled on at the first pass
  // Speed 4 means 1400 ms between toggles here too, counted on the clock, while the spectrum
  // record counts passes.
  clock->Advance(1400);
  device.ComposeLedFrame();
  EXPECT_EQ(device.GetLedColor(1), 0u);
}

// Steps differ only in red and time, so the red value of LED 0 tells which step was drawn.
LedEffect Step(std::uint8_t mode, std::uint8_t red, std::int32_t time) {
  LedEffect e{};
  e.mode = mode;
  e.brightness = 4;
  e.speed = 9;
  e.red = red;
  e.time = time;
  return e;
}

TEST(CLumoraUSBDevice, CustomStepOfTimeZeroGivesWayWhenTheTickMoves) {
  corvane::os::ScopedVirtualClock clock(1'000'000);
  EngineDevice device(2);
  device.SetSteps({Step(1, 10, 0), Step(1, 20, 0)});
  // The first call draws step 0 and starts its timing. A step ends only when the elapsed time is
  // greater than its own time, so 0 ms elapsed does not end a step of time 0, but 1 ms does.
  device.PlayLightEffectList();
  EXPECT_EQ(At(device, 0).red, 10);
  EXPECT_EQ(device.GetEffectStep(), 0) << "the tick count has not moved";
  clock->Advance(1);
  device.PlayLightEffectList();
  EXPECT_EQ(device.GetEffectStep(), 1);
  // The colour is read after one more call, because the call before it was the one that moved the
  // step on.
  device.PlayLightEffectList();
  EXPECT_EQ(At(device, 0).red, 20);
  clock->Advance(1);
  device.PlayLightEffectList();
  EXPECT_EQ(device.GetEffectStep(), 0) << "the last step wraps to the first";
}

TEST(CLumoraUSBDevice, CustomStepLastsJustOverItsTime) {
  corvane::os::ScopedVirtualClock clock(1'000'000);
  EngineDevice device(2);
  device.SetSteps({Step(1, 10, 100), Step(1, 20, 100)});
  device.PlayLightEffectList();
  clock->Advance(100);
  device.PlayLightEffectList();
  // At exactly 100 ms the step still holds, as 100 is not greater than 100; the extra millisecond
  // ends it. Blink differs, toggling at its exact interval.
  EXPECT_EQ(device.GetEffectStep(), 0);
  clock->Advance(1);
  device.PlayLightEffectList();
  EXPECT_EQ(device.GetEffectStep(), 1);
}

TEST(CLumoraUSBDevice, EmptyCustomLightIsDark) {
  EngineDevice device(4);
  // The frame is filled first so that the zeros below can only come from the call, which has no
  // step to draw.
  for (int i = 0; i < 4; ++i) device.SetLedColor(i, 0xFFFFFFFF);
  device.SetSteps({});
  device.PlayLightEffectList();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(device.GetLedColor(i), 0u);
}

TEST(CLumoraUSBDevice, CustomWaveStepsSpreadTheWheelOverTheLeds) {
  EngineDevice device(3);
  // The fourth value is the direction and the fifth selects the multi-colour wave; the last three
  // are the colour used when it is 0.
  LightParams multi{4, 4, 0, 0, 1, 0, 0, 0};
  device.EffectListWave(multi, 5);  // direction 0: start at phase + 1
  // Phase 5 plus 1 puts LED 0 at wheel entry 6, and the next LED lies 12 entries further, at 18.
  EXPECT_EQ(device.GetLedColor(0), Packed(ColourWheel[6], 255));
  EXPECT_EQ(device.GetLedColor(1), Packed(ColourWheel[18], 255));
  device.EffectListWave(multi, 250);  // a phase past the wheel from a direct call stays inside it
  LightParams single{4, 4, 0, 1, 0, 9, 8, 7};
  device.EffectListWave(single, 0);  // direction 1: 192 - 0 gives 191, +12 modulo 96
  // In the single-colour wave the alpha carries the movement. LED 0 reads ramp entry 203 % 96 =
  // 11, scaled by the full brightness level.
  EXPECT_EQ(At(device, 0).alpha, ScaleLevel(255, BrightnessRamp[(191 + 12) % 96]));
}

TEST(CLumoraUSBDevice, LightDataFromTheProfileReplacesStateRecordsAndSteps) {
  corvane::device::test::JsonTestFolder folder;
  folder.Write("p.Json", R"({"Device": [{
      "LightInfo": {"SelectItem": 0, "Light": 9, "Speed": 2, "Fx": 1, "MultiColor": 0, "Red": 1, "Green": 2, "Blue": 3},
      "LightList": [{"LEDREGMode": 1, "LEDBrightness": 2, "red": 255}, {"LEDREGMode": 3, "LEDSpeed": 4}]}]})");
  // The config lists the light by its Guid, and the steps are in the file named after that Guid,
  // so all three files must exist before the profile is loaded.
  folder.Write("qorix_light.config", R"({"LightInfo": [[{"Guid": "wave", "LightName": "A"}]]})");
  folder.Write("wave.light", R"({"LEDEffectList": [{"LEDREGMode": 1, "Time": 10}, {"LEDREGMode": 5, "Time": 20}]})");
  CBasicProfiledata profile;
  profile.SetPath(folder.Wide("p.Json"));
  profile.SetConfigPath(folder.Wide("qorix_light.config"));
  (void)profile.Load(profile.GetPath());

  EngineDevice device(4);
  device.SetLightState(Light(7, 1, 1));
  // Three old steps against two new ones, so a step or count left over from the old list would
  // show.
  device.SetSteps({Step(1, 10, 0), Step(1, 20, 0), Step(1, 30, 0)});
  // The state that was replaced is returned, here the mode 7 set above.
  const LightSetting previous = device.ApplyLightDataFromProfile(profile);
  EXPECT_EQ(previous.mode, 7);
  const LightSetting now = device.GetLightState();
  EXPECT_EQ(now.mode, 0);
  EXPECT_EQ(now.brightness, 4) << "an edited brightness of 9 is held in range";
  EXPECT_EQ(now.red, 1);
  const std::vector<LightSetting> records = device.GetLedRecords();
  // The record count follows the profile's list, not the LED count: two records on a device with
  // four LEDs.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].mode, 1);
  EXPECT_EQ(device.GetEffectStep(), 0);
  device.PlayLightEffectList();  // the new list's first step: solid, no colour
  // Every old step had a red above 0, so red 0 rules them out, and the alpha check shows that a
  // step was drawn and the frame was not just left dark.
  EXPECT_EQ(At(device, 0).red, 0) << "the old steps are gone";
  EXPECT_NE(At(device, 0).alpha, 0);
}

}  // namespace
