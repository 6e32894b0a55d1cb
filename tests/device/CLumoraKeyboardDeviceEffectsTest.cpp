// The keyboard's own light effects, their set-ups and the key-reactive lighting, stepped
// directly on the test thread, and once with the light and sync threads running.

#include "platform/os/Clock.h"
#include "sim/SimKeyboard.h"
#include "tests/device/KeyboardTestSupport.h"
#include "tests/device/PassStepper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

namespace {

using keyboard_test::TestKeyboard;

class KeyboardEffectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    int next = 0;
    m_device.SetRandomSource([next]() mutable { return next++; });
  }
  void Mode(std::uint8_t mode, std::uint8_t multi = 0, std::uint8_t direction = 1) {
    m_device.SetLightState(device_test::Light(mode, 4, 0, 0x10, 0x20, 0x30, multi, direction));
    m_device.SetMode(mode);
  }
  std::uint8_t Level(int led) { return m_device.levels[static_cast<std::size_t>(led)]; }

  TestKeyboard m_device;
};

TEST_F(KeyboardEffectsTest, SetUpValues) {
  m_device.InitHueOffsets();
  const std::uint8_t hues[] = {33, 66, 99, 132, 165, 6, 39};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(m_device.hues[i], hues[i]) << i;

  m_device.InitColumnPhases();
  EXPECT_EQ(m_device.twinklePhases[105], 140);
  EXPECT_EQ(m_device.hues[105], 0);
  const int column1[] = {21, 42, 63, 84, 106};
  const int phases[] = {79, 44, 9, 167, 132};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(m_device.twinklePhases[column1[i]], phases[i]) << column1[i];
    EXPECT_EQ(m_device.hues[column1[i]], 7);
  }
  // Two LEDs start at the curve's end and must start it again, not read past it.
  EXPECT_EQ(m_device.twinklePhases[31], 192);
  EXPECT_EQ(m_device.twinklePhases[118], 192);
  Mode(16);
  m_device.EffectTwinkleSlow();
  EXPECT_EQ(m_device.twinklePhases[31], 0);
  EXPECT_EQ(m_device.twinklePhases[105], 141);

  m_device.InitGridLevels();
  EXPECT_EQ(Level(105), 72);
}

TEST_F(KeyboardEffectsTest, ModeChangeResetsAndSetsUpTheNewMode) {
  m_device.levels.fill(9);
  m_device.ripplePlanes[0][3] = 1;
  Mode(15);
  m_device.ResetLightLevels();
  EXPECT_EQ(Level(0), 0);
  EXPECT_EQ(m_device.ripplePlanes[0][3], 0);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(m_device.ripplePlanes[p][1], 1);
  Mode(5);
  m_device.ResetLightLevels();
  for (int p = 0; p < 4; ++p) EXPECT_EQ(m_device.ripplePlanes[p][9], 0x40);
}

TEST_F(KeyboardEffectsTest, SweepLightsTheOrderThenRestsOnePass) {
  for (int direction : {1, 0}) {
    SCOPED_TRACE(direction);
    Mode(12, 0, static_cast<std::uint8_t>(direction));
    m_device.ResetLightLevels();
    m_device.StepCounter() = direction ? 0 : 150;  // down from a counter another mode left high
    std::vector<int> lit;
    for (int call = 0; call < 127; ++call) {
      std::vector<std::uint8_t> before(m_device.levels.begin(), m_device.levels.end());
      m_device.EffectSweep();
      for (int led = 0; led < 126; ++led)
        if (m_device.levels[led] > before[led]) lit.push_back(led);
    }
    std::vector<int> expected;
    for (int i = 0; i < 126; ++i)
      if (SweepOrder[i] != 126) expected.push_back(SweepOrder[i]);
    if (!direction) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(lit, expected);
  }
}

TEST_F(KeyboardEffectsTest, ScanBarsFadeInOneColourAndDriftInMany) {
  Mode(18);
  m_device.ResetLightLevels();
  m_device.EffectScanBars();  // step 1
  const int led = ScanBars[1][0];
  int calls = 1;
  while (Level(led) > 0 && calls < 100) {
    m_device.StepCounter() = 29;  // keep the bar away from the LED
    m_device.EffectScanBars();
    ++calls;
  }
  EXPECT_EQ(calls, 51);  // 250 in the first call, then 5 a call

  Mode(18, 1);
  m_device.ResetLightLevels();
  m_device.EffectScanBars();
  int drift = 1;
  while (m_device.hues[led] < 255 && drift < 200) {
    m_device.StepCounter() = 29;
    m_device.EffectScanBars();
    ++drift;
  }
  EXPECT_EQ(drift, 85);
  EXPECT_EQ(device_test::At(m_device, led).alpha, BrightnessAlpha(4));  // no fade with many colours
}

TEST_F(KeyboardEffectsTest, SplashAroundAKeyWithAHeldNeighbour) {
  Mode(20);
  m_device.StartKeySplash(51, 1);  // column 10, row 2
  EXPECT_EQ(Level(51), 255);
  for (int led : {30, 72, 50, 52}) EXPECT_EQ(Level(led), 150) << led;    // direct neighbours
  for (int led : {7, 93, 29, 71, 31, 73}) EXPECT_EQ(Level(led), 90) << led;
  for (int led : {49, 53}) EXPECT_EQ(Level(led), 60) << led;
  m_device.StartKeySplash(52, 1);  // column 11, row 2 held
  m_device.StartKeySplash(51, 2);
  EXPECT_EQ(m_device.keyStates[51], 1);  // its held neighbour keeps it glowing
  EXPECT_EQ(m_device.keyStates[31], 1);  // a cell next to the held key
  EXPECT_EQ(m_device.keyPressed[51], 0);
  m_device.StartKeySplash(52, 2);
  EXPECT_EQ(m_device.keyStates[52], 2);
  for (int i = 0; i < 60; ++i) m_device.EffectKeyGlow();
  EXPECT_EQ(Level(52), 0);
  m_device.StartKeySplash(126, 1);  // no key: nothing
  m_device.StartKeySplash(16, 1);   // LED 16 has no cell: nothing
  EXPECT_EQ(m_device.keyPressed[16], 0);
}

TEST_F(KeyboardEffectsTest, PatternWaitsForItsLedsToFade) {
  Mode(6);
  m_device.ResetLightLevels();
  int calls = 0;
  while (m_device.patternPhase != 2 && calls < 400) {
    m_device.EffectRandomPattern();
    ++calls;
  }
  ASSERT_EQ(m_device.patternPhase, 2);
  EXPECT_EQ(Level(72), 0);  // waited for LED 72
  while (m_device.patternPhase != 0 && calls < 2000) {
    m_device.EffectRandomPattern();
    ++calls;
  }
  EXPECT_EQ(m_device.patternPhase, 0);
  EXPECT_EQ(Level(124), 0);  // the ripple reached LED 124 and it faded out
}

// Every own mode, run after every other mode, writes no LED past the keys; the shared
// generators light the whole frame, so only the own modes are checked, each after its own run.
TEST_F(KeyboardEffectsTest, EveryModeAfterEveryOtherStaysInsideTheKeys) {
  TestKeyboard wide;  // a frame longer than the keys shows any write past them
  wide.SetLedCount(200);
  wide.SetRandomSource([] { return 0x7FFFFFFF; });
  constexpr std::uint32_t kUntouched = 0xA5A5A5A5u;
  auto shared = [](int mode) { return mode == 1 || mode == 2 || mode == 3 || mode == 17 || mode >= 22; };
  for (int first = 0; first < 25; ++first) {
    for (int second = 0; second < 25; ++second) {
      for (int mode : {first, second}) {
        for (std::uint8_t multi : {0, 1}) {
          SCOPED_TRACE(testing::Message() << first << " then " << second << ": mode " << mode << " multi " << int{multi});
          wide.SetLightState(device_test::Light(static_cast<std::uint8_t>(mode), 4, 0, 1, 2, 3, multi,
                                                static_cast<std::uint8_t>(mode & 1)));
          wide.SetMode(static_cast<std::uint8_t>(mode));
          for (int led = 126; led < 200; ++led) wide.SetLedColor(led, kUntouched);
          for (int i = 0; i < 40; ++i) wide.RunLightMode(static_cast<std::uint8_t>(mode));
          if (shared(mode)) continue;
          for (int led = 126; led < 200; ++led) ASSERT_EQ(wide.GetLedColor(led), kUntouched) << led;
        }
      }
    }
  }
}

// What each own mode shows, step by step through the mode table, with the random source fixed:
// a generator run for the wrong mode fails its row.
TEST(KeyboardModes, EachModeShowsItsOwnPattern) {
  constexpr std::uint8_t kFull = 255;  // brightness 4
  auto wheel = [](unsigned p, std::uint8_t alpha) {
    const WheelColour& w = ColourWheel[p];
    return LedColor{w.red, w.green, w.blue, alpha}.Packed();
  };
  auto own = [](std::uint8_t alpha) { return LedColor{0x10, 0x20, 0x30, alpha}.Packed(); };
  // The phase counter after k steps from 0, up or down, wrapping at limit.
  auto counter = [](std::uint8_t up, unsigned limit, int k) -> unsigned {
    return up ? static_cast<unsigned>(k) % limit : (limit - static_cast<unsigned>(k) % limit) % limit;
  };
  using Check = std::function<void(TestKeyboard&, int)>;
  // Each LED of a column (or row) shows the value its index gives.
  auto columns = [](TestKeyboard& d, const std::function<std::uint32_t(unsigned)>& value) {
    for (unsigned c = 0; c < kGridColumns; ++c)
      for (unsigned r = 0; r < kGridRows; ++r)
        if (KeyboardGrid[c][r] < 126) {
          ASSERT_EQ(d.GetLedColor(KeyboardGrid[c][r]), value(c)) << "column " << c << " row " << r;
        }
  };
  auto rows = [](TestKeyboard& d, const std::function<std::uint32_t(unsigned)>& value) {
    for (unsigned c = 0; c < kGridColumns; ++c)
      for (unsigned r = 0; r < kGridRows; ++r)
        if (KeyboardGrid[c][r] < 126) {
          ASSERT_EQ(d.GetLedColor(KeyboardGrid[c][r]), value(r)) << "column " << c << " row " << r;
        }
  };
  auto order = [](TestKeyboard& d, const std::function<std::uint32_t(unsigned)>& value) {
    unsigned j = 0;
    for (std::uint8_t led : KeyboardLedOrder)
      if (led < 126) {
        ASSERT_EQ(d.GetLedColor(led), value(j++)) << "order LED " << int{led};
      }
  };
  // A wavefront reaches each cell, given as (LED, step), at that step: full, faded once.
  auto reaches = [](std::vector<std::pair<int, int>> cells) {
    return [cells](TestKeyboard& d, int k) {
      for (const auto& [led, step] : cells) {
        if (k < step) {
          ASSERT_EQ(d.levels[led], 0) << "LED " << led << " before step " << step;
        }
        if (k == step) {
          ASSERT_EQ(d.levels[led], 215) << "LED " << led << " at step " << step;
        }
      }
    };
  };
  struct Row {
    const char* name;
    std::uint8_t mode;
    std::uint8_t multi;
    std::uint8_t up;
    int steps;
    Check check;
    std::function<void(TestKeyboard&)> before = nullptr;
  };
  const Row table[] = {
      {"0 columns, one hue each, 7 apart, from the counter + 1", 0, 1, 1, 200,
       [&](TestKeyboard& d, int k) { columns(d, [&](unsigned c) { return wheel((counter(1, 192, k) + 1 + 7 * c) % 192, kFull); }); }},
      {"0 columns, one level each, down", 0, 0, 0, 100,
       [&](TestKeyboard& d, int k) {
         columns(d, [&](unsigned c) { return own(ScaleLevel(kFull, BrightnessRamp[(counter(0, 96, k) + 1 + 7 * c) % 96])); });
       }},
      {"10 rows, one hue each, down", 10, 1, 0, 200,
       [&](TestKeyboard& d, int k) { rows(d, [&](unsigned r) { return wheel((counter(0, 192, k) + 1 + 7 * r) % 192, kFull); }); }},
      {"10 rows, one level each", 10, 0, 1, 100,
       [&](TestKeyboard& d, int k) {
         rows(d, [&](unsigned r) { return own(ScaleLevel(kFull, BrightnessRamp[(counter(1, 96, k) + 1 + 7 * r) % 96])); });
       }},
      {"14 columns from the counter itself, 2 apart", 14, 1, 1, 200,
       [&](TestKeyboard& d, int k) { columns(d, [&](unsigned c) { return wheel((counter(1, 192, k) + 2 * c) % 192, kFull); }); }},
      {"14 columns on the pulse curve, 1 apart", 14, 0, 0, 100,
       [&](TestKeyboard& d, int k) {
         columns(d, [&](unsigned c) { return own(ScaleLevel(kFull, PulseCurve[(counter(0, 96, k) + c) % 96])); });
       }},
      {"7 along the LED order, 5 apart", 7, 0, 1, 100,
       [&](TestKeyboard& d, int k) {
         order(d, [&](unsigned j) { return own(ScaleLevel(kFull, BrightnessRamp[(counter(1, 96, k) + 5 * j) % 96])); });
       }},
      {"7 along the LED order in hues", 7, 1, 0, 200,
       [&](TestKeyboard& d, int k) { order(d, [&](unsigned j) { return wheel((counter(0, 192, k) + 5 * j) % 192, kFull); }); }},
      {"4 every key one hue further, always in hues", 4, 0, 1, 20,
       [&](TestKeyboard& d, int k) {
         for (unsigned i = 0; i < 5; ++i) ASSERT_EQ(d.GetLedColor(static_cast<int>(i)), wheel(33 * (i + 1) + k, kFull)) << i;
       }},
      {"13 uniform rings, 7 apart", 13, 0, 0, 200,
       [&](TestKeyboard& d, int k) {
         for (unsigned g = 0; g < kRingCount; ++g)
           for (std::uint8_t led : RingGroups[g])
             if (led < 126 && d.MapOrderToLed(led) < 126) {
               ASSERT_EQ(d.GetLedColor(led), wheel((counter(0, 192, k) + 7 * (g + 1)) % 192, kFull)) << "ring " << g;
             }
       }},
      // LED 104 has no cell and is not in the LED order: only a fade over every LED touches it.
      {"15 a ripple from column 1, row 0, fading the order's LEDs", 15, 1, 1, 8,
       [&](TestKeyboard& d, int k) {
         reaches({{23, 4}, {84, 5}, {46, 7}})(d, k);
         ASSERT_EQ(d.levels[104], 200);
       },
       [](TestKeyboard& d) { d.levels[104] = 200; }},
      {"5 a ripple from below column 9, a cell every second step", 5, 0, 1, 12, reaches({{109, 5}, {71, 9}, {94, 11}})},
      {"19 a ripple from the key pressed, fading every LED", 19, 0, 1, 5,
       [&](TestKeyboard& d, int k) {
         reaches({{7, 3}, {74, 4}})(d, k);
         if (k == 1) {
           ASSERT_EQ(d.levels[104], 160);
         }
       },
       [](TestKeyboard& d) {
         d.levels[104] = 200;
         d.SeedRippleAtKey(51, 1);
       }},
      {"12 the sweep lights the next LED of its order", 12, 0, 1, 16,
       [&](TestKeyboard& d, int k) {
         const std::uint8_t led = SweepOrder[static_cast<std::size_t>(k - 1)];
         ASSERT_EQ(d.levels[led], 214);
         ASSERT_EQ(d.GetLedColor(led), own(ScaleLevel(kFull, 214)));
       }},
      {"18 the scan bar of the step", 18, 0, 1, 6,
       [&](TestKeyboard& d, int k) {
         for (std::uint8_t led : ScanBars[static_cast<std::size_t>(k)])
           if (led < 126) {
             ASSERT_EQ(d.GetLedColor(led), own(ScaleLevel(kFull, 250))) << int{led};
           }
       }},
      {"9 six sparks a step at the picks", 9, 1, 1, 3,
       [&](TestKeyboard& d, int k) {
         for (int i = 0; i < 6; ++i) {
           const int r = 12 * (k - 1) + 2 * i;  // the fixed source counts up
           const std::uint8_t led = KeyboardLedOrder[SparkPicks[static_cast<std::size_t>(r % 104)]];
           ASSERT_EQ(d.hues[led], (r + 1) % 192) << int{led};
           ASSERT_EQ(d.GetLedColor(led), wheel(static_cast<unsigned>((r + 1) % 192), ScaleLevel(kFull, 215))) << int{led};
         }
       }},
      {"16 a slow twinkle from the column phases", 16, 1, 1, 8,
       [&](TestKeyboard& d, int k) {
         ASSERT_EQ(d.twinklePhases[21], 79 + k);
         ASSERT_EQ(d.GetLedColor(21), wheel(7, ScaleLevel(kFull, PulseCurve[static_cast<std::size_t>(79 + k)])));
       }},
      {"11 a fast twinkle from the grid levels", 11, 0, 1, 8,
       [&](TestKeyboard& d, int k) {
         ASSERT_EQ(d.levels[105], 72 + 2 * k);
         ASSERT_EQ(d.GetLedColor(105), own(ScaleLevel(kFull, PulseCurve[static_cast<std::size_t>(72 + 2 * k)])));
       }},
      {"6 the pattern's steps in turn", 6, 0, 1, 5,
       [&](TestKeyboard& d, int k) {
         for (std::uint8_t led : PatternSteps[static_cast<std::size_t>(k - 1)])
           if (led < 126) {
             ASSERT_EQ(d.levels[led], 215) << int{led};
           }
       }},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    auto device = std::make_unique<TestKeyboard>();
    int next = 0;
    device->SetRandomSource([next]() mutable { return next++; });
    device->SetLightState(device_test::Light(row.mode, 4, 0, 0x10, 0x20, 0x30, row.multi, row.up));
    device->SetMode(row.mode);
    device->ResetLightLevels();  // the mode change's reset and set-up
    if (row.before) row.before(*device);
    for (int k = 1; k <= row.steps; ++k) {
      SCOPED_TRACE(k);
      device->RunLightMode(row.mode);
      row.check(*device, k);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST_F(KeyboardEffectsTest, CustomColoursShowAtTheBrightness) {
  m_device.ProfileData().SetCustomLightColors(std::vector<LedColor>(126, LedColor{9, 8, 7, 0}), 2);
  m_device.ProfileData().SetCustomLightGroupIndex(2);
  m_device.LoadCustomColorGroup();
  Mode(8);
  m_device.RunLightMode(8);
  const LedColor c = device_test::At(m_device, 5);
  EXPECT_EQ(c.red, 9);
  EXPECT_EQ(c.blue, 7);
  EXPECT_EQ(c.alpha, BrightnessAlpha(4));
  m_device.PaintCustomKey(5);
  EXPECT_EQ(device_test::At(m_device, 5).red, 0x10);
  m_device.FillFrameColor(0);
  EXPECT_EQ(device_test::At(m_device, 6).red, 0);
  EXPECT_EQ(device_test::At(m_device, 6).alpha, BrightnessAlpha(4));
}

// Key events on a connected keyboard, taken at the start of a light pass as the light thread
// takes them.
class KeyboardKeyEventsTest : public ::testing::Test {
protected:
  void SetUp() override {
    device_test::Connect(m_sim, m_device);
    for (int key = 0; key < 126; ++key) m_device.keyPositionMap[key] = key;
    Mode(21);
  }
  void Mode(std::uint8_t mode) {
    m_device.SetLightState(device_test::Light(mode, 4, 0, 0x10, 0x20, 0x30));
    m_device.SetMode(mode);
  }
  void Press(int position, bool down) { m_device.OnDeviceKeyEvent(position, down ? 1 : 2); }
  std::uint8_t Level(int led) { return m_device.levels[static_cast<std::size_t>(led)]; }
  int HeldKeys() {
    return static_cast<int>(std::count(m_device.keyStates.begin(), m_device.keyStates.end(), 1));
  }

  device_test::DeviceFolders m_folders;
  corvane::sim::SimKeyboard m_sim;
  TestKeyboard m_device;
};

TEST_F(KeyboardKeyEventsTest, AKeyLightsAtTheNextPassAndNoPositionLightsNothing) {
  m_device.keyPositionMap[3] = 255;  // key 3 has no position
  m_device.OnEventUsage(0x540);      // position 64 down
  m_device.OnEventUsage(0x546);      // position 70 down
  m_device.OnEventUsage(0x5FF);      // position 255: no position, no key
  m_device.OnDeviceKeyEvent(255, 1);
  m_device.OnEventUsage(0x700);      // no key event at all
  EXPECT_EQ(Level(64), 0);           // nothing before the pass takes them
  m_device.TakeKeyEvents();
  EXPECT_EQ(Level(64), 255);
  EXPECT_EQ(Level(70), 255);
  EXPECT_EQ(m_device.keyStates[64], 1);
  EXPECT_EQ(Level(3), 0);
  EXPECT_EQ(m_device.keyStates[3], 0);
  m_device.RunLightMode(21);
  EXPECT_EQ(device_test::At(m_device, 64).alpha, ScaleLevel(BrightnessAlpha(4), 255));
  m_device.OnEventUsage(0x640);  // up
  m_device.TakeKeyEvents();
  m_device.RunLightMode(21);
  EXPECT_EQ(m_device.keyStates[64], 2);
  EXPECT_EQ(Level(64), 250);
}

// More events than the queue holds between two passes: the oldest presses go whole, never an
// up that ends a press that was kept, so no key is left lit.
TEST_F(KeyboardKeyEventsTest, AnOverflowDropsWholePressesAndKeepsEveryRelease) {
  struct Row {
    const char* name;
    int heldBefore;  // keys pressed and taken by an earlier pass
    int pressedNow;  // keys pressed and released before the next pass
  };
  const Row rows[] = {
      {"64 presses and their 64 releases", 0, 64},
      {"70 held keys released at once", 70, 0},
      {"100 quick presses", 0, 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    m_device.keyStates.fill(0);
    m_device.levels.fill(0);
    for (int key = 0; key < row.heldBefore; ++key) {
      Press(key, true);
      if (key % 32 == 31) m_device.TakeKeyEvents();
    }
    m_device.TakeKeyEvents();
    ASSERT_EQ(HeldKeys(), row.heldBefore);
    for (int key = 0; key < row.heldBefore; ++key) Press(key, false);
    for (int key = 0; key < row.pressedNow; ++key) Press(key, true);
    for (int key = 0; key < row.pressedNow; ++key) Press(key, false);
    EXPECT_LE(m_device.PendingKeyEvents(), CLumoraKeyboardDevice::kKeyEventQueueSize + row.heldBefore);
    m_device.TakeKeyEvents();
    EXPECT_EQ(HeldKeys(), 0);
    for (int step = 0; step < 60; ++step) m_device.EffectKeyGlow();
    for (int key = 0; key < 126; ++key) ASSERT_EQ(Level(key), 0) << key;
  }
  const std::uint64_t dropped = m_device.DroppedKeyEvents();
  for (std::size_t i = 0; i < CLumoraKeyboardDevice::kKeyEventQueueSize + 3; ++i) Press(64, true);
  EXPECT_EQ(m_device.DroppedKeyEvents() - dropped, 3u);
}

// A keyboard whose light passes in a built-in mode the test counts, and whose light thread it
// steps through virtual time.
class PassCountingKeyboard : public TestKeyboard {
public:
  using CLumoraKeyboardDevice::RequestLightLevelReset;
  HANDLE LightThread() const { return lightThread; }
  int Passes() const { return m_passes.load(); }
  void RunLightMode(std::uint8_t mode) override {
    m_passes.fetch_add(1);
    TestKeyboard::RunLightMode(mode);
  }
  device_test::PassStepper Stepper(corvane::os::VirtualClock& clock) { return {clock, {LightThread()}}; }

private:
  std::atomic<int> m_passes{0};
};

// Keys pressed while the light loop cannot show them are dropped by its passes, not kept and
// played at once when the loop shows a reacting mode again.
TEST(KeyboardKeyEvents, KeysTheLoopCannotShowAreNotPlayedLater) {
  corvane::os::ScopedVirtualClock clock(1'000'000);
  device_test::DeviceFolders folders;
  corvane::sim::SimKeyboard sim;
  PassCountingKeyboard device;
  device_test::Connect(sim, device);
  for (int key = 0; key < 10; ++key) device.keyPositionMap[key] = key;
  const std::wstring path = sim.PathOf(corvane::sim::InterfaceRole::Command);
  auto glow = [&device] {
    device.SetLightState(device_test::Light(21, 4, 14));
    device.SetMode(21);
  };
  struct Row {
    const char* name;
    std::function<void()> standStill;
    std::function<void()> resume;
  };
  const Row rows[] = {
      {"synchronised lighting", [&] { device.commandChannel.syncLighting.store(TRUE); },
       [&] { device.commandChannel.syncLighting.store(FALSE); }},
      {"a closed channel", [&] { channel_test::CloseChannel(device.commandChannel); },
       [&] { ASSERT_TRUE(channel_test::OpenChannel(device.commandChannel, path)); }},
      {"a custom mode", [&] {
         device.SetLightState(device_test::Light(30, 4, 14));
         device.SetMode(30);
       },
       glow},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    glow();
    device.keyStates.fill(0);
    device.levels.fill(0);
    device.StartLightThread();
    row.standStill();
    for (int position = 0; position < 10; ++position) device.OnDeviceKeyEvent(position, 1);
    EXPECT_TRUE(device.Stepper(*clock).Until([&] { return device.PendingKeyEvents() == 0; }, 300));
    row.resume();
    // Passes of the reacting mode, each of which would play what was kept.
    const int before = device.Passes();
    EXPECT_TRUE(device.Stepper(*clock).Until([&] { return device.Passes() >= before + 5; }, 300));
    device.StopLightThread();
    for (int key = 0; key < 10; ++key) {
      EXPECT_EQ(device.keyStates[key], 0) << key;
      EXPECT_EQ(device.levels[key], 0) << key;
    }
  }
}

// A key held when the light loop stops showing the key effect and released before it shows it
// again is not left lit: an up is taken while the loop stands still, and a mode change or a new
// connection forgets what was held.
TEST(KeyboardKeyEvents, AKeyHeldWhileTheLoopCannotShowItIsNotLeftLit) {
  corvane::os::ScopedVirtualClock clock(1'000'000);
  device_test::DeviceFolders folders;
  corvane::sim::SimKeyboard sim;
  PassCountingKeyboard device;
  device_test::Connect(sim, device);
  ASSERT_EQ(device.LoadProfile(), 1);  // the profile gets its file
  for (int key = 0; key < 126; ++key) device.keyPositionMap[key] = key;
  const std::wstring path = sim.PathOf(corvane::sim::InterfaceRole::Command);
  constexpr int kKey = 51;  // column 10, row 2: the splash has neighbours all round
  // A mode change as the profile brings it, with its reset.
  auto select = [&](std::uint8_t mode) {
    device.ProfileData().SetLightInfo(device_test::Light(mode, 4, 14));
    ASSERT_EQ(device.ApplyLightSettingsFromProfile(), 1);
  };
  auto reopen = [&] {
    ASSERT_TRUE(channel_test::OpenChannel(device.commandChannel, path));
    device.SaveProfile();  // the open loads it again: the mode stays
    channel_test::RunOnVirtualClock(*clock, [&] {
      device.OpenDevice();
      return 1;
    });
    ASSERT_EQ(device.GetLightRecord()[light_record::kMode], 21);
  };
  struct Row {
    const char* name;
    std::uint8_t mode;
    bool released;  // the up comes while the loop does not show the effect
    std::function<void()> standStill;
    std::function<void()> resume;
  };
  const Row rows[] = {
      {"glow, synchronised lighting", 21, true, [&] { device.commandChannel.syncLighting.store(TRUE); },
       [&] { device.commandChannel.syncLighting.store(FALSE); }},
      {"glow, a closed channel", 21, true, [&] { channel_test::CloseChannel(device.commandChannel); },
       [&] { ASSERT_TRUE(channel_test::OpenChannel(device.commandChannel, path)); }},
      {"splash, synchronised lighting", 20, true, [&] { device.commandChannel.syncLighting.store(TRUE); },
       [&] { device.commandChannel.syncLighting.store(FALSE); }},
      {"glow, another mode", 21, true, [&] { select(0); }, [&] { select(21); }},
      {"splash, another mode", 20, true, [&] { select(0); }, [&] { select(20); }},
      {"glow, the keyboard unplugged and opened again", 21, false,
       [&] { channel_test::CloseChannel(device.commandChannel); }, reopen},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    select(row.mode);
    device.StartLightThread();
    device.OnDeviceKeyEvent(kKey, 1);
    ASSERT_TRUE(device.Stepper(*clock).Until(
        [&] { return device.PendingKeyEvents() == 0 && device.keyStates[kKey] == 1 && device.levels[kKey] == 255; },
        100));
    row.standStill();
    ASSERT_TRUE(device.Stepper(*clock).Steps(3));
    if (row.released) device.OnDeviceKeyEvent(kKey, 2);
    ASSERT_TRUE(device.Stepper(*clock).Until([&] { return device.PendingKeyEvents() == 0; }, 100));
    row.resume();
    if (testing::Test::HasFatalFailure()) return;
    // A released key fades from full to nothing in 51 passes at speed 14.
    const int before = device.Passes();
    ASSERT_TRUE(device.Stepper(*clock).Until([&] { return device.Passes() >= before + 60; }, 1000));
    device.StopLightThread();
    EXPECT_NE(device.keyStates[kKey], 1);
    EXPECT_EQ(device.levels[kKey], 0);
  }
}

// The light thread steps mode 20 while the sync path queues key events and the UI thread
// rebuilds the position maps; run under TSan this shows the shared state is guarded.
TEST(KeyboardKeyEvents, LightSyncAndUiThreadsShareTheKeyStateSafely) {
  device_test::DeviceFolders folders;
  corvane::sim::SimKeyboard sim;
  TestKeyboard device;
  device_test::Connect(sim, device);
  device.ReadDeviceTables(0);
  device.SetLightState(device_test::Light(20, 4, 14));
  device.SetMode(20);
  device.StartLightThread();
  std::atomic<bool> stop{false};
  std::thread sync([&] {
    for (int i = 0; !stop.load(); ++i) device.OnDeviceKeyEvent(i % 126, 1 + (i & 1));
  });
  for (int i = 0; i < 20; ++i) {
    device.BuildPositionMaps();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop.store(true);
  sync.join();
  device.StopLightThread();
  EXPECT_EQ(device.GetKeyPositionMap().at(64), 64);
}

}  // namespace

namespace {

// Keys painted while the light thread steps mode 8 keep their colour: the thread lays only the
// brightness over the painted colours.
TEST(KeyboardCustomColours, PaintingWhileTheLightThreadRunsIsNeverLost) {
  device_test::DeviceFolders folders;
  corvane::sim::SimKeyboard sim;
  TestKeyboard device;
  device_test::Connect(sim, device);
  device.ReadDeviceTables(0);
  device.SetLightState(device_test::Light(8, 4, 14, 0, 0, 0));
  device.SetMode(8);
  device.StartLightThread();
  for (int round = 1; round <= 20; ++round) {
    device.SetLightState(device_test::Light(8, 4, 14, static_cast<std::uint8_t>(round), 0x40, 0x80));
    for (int key = 0; key < 126; ++key) device.PaintCustomKey(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  device.StopLightThread();
  device.RunLightMode(8);
  for (int key = 0; key < 126; ++key) {
    const LedColor c = device_test::At(device, key);
    ASSERT_EQ(c.red, 20) << key;
    ASSERT_EQ(c.blue, 0x80) << key;
  }
}

}  // namespace
