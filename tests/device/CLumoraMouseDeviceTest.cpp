// The mouse's light modes and generators as single passes, its preview and its profile loading.

#include "device/CLumoraMouseDevice.h"

#include "tests/device/DeviceClassTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using device_test::At;
using device_test::Light;
using Mouse = device_test::Open<CLumoraMouseDevice>;

// Adds access to the two button fields that the preview test fills by hand; the other tests here
// need no page and use Mouse directly.
class MouseProbe : public Mouse {
public:
  MouseProbe() : Mouse(6) {}
  using CLumoraMouseDevice::light0Buttons;
  using CLumoraMouseDevice::logoButton;
};

// Runs each mode twice, once through the mode table and once by calling the generator directly,
// and compares the resulting frames.
TEST(CLumoraMouseDevice, ModeTableRunsTheGenerators) {
  corvane::os::ScopedVirtualClock clock;
  using Generator = void (*)(CLumoraMouseDevice&);
  // The position in this array is the mode number, so the order must match the device's table. The
  // lambdas capture nothing and therefore convert to plain function pointers.
  const Generator expected[] = {
      [](CLumoraMouseDevice& d) { d.EffectWave(); },
      [](CLumoraMouseDevice& d) { d.EffectSpectrumCycle(); },
      [](CLumoraMouseDevice& d) { d.EffectSpectrumBreathing(); },
      [](CLumoraMouseDevice& d) { d.EffectBreathing(); },
      [](CLumoraMouseDevice& d) { d.EffectStatic(); },
      [](CLumoraMouseDevice& d) { d.EffectChase(); },
      [](CLumoraMouseDevice& d) { d.EffectPresetBreathing(); },
      [](CLumoraMouseDevice& d) { d.EffectBlink(); },
      [](CLumoraMouseDevice& d) { d.EffectOff(); },
  };
  for (std::uint8_t mode = 0; mode < 9; ++mode) {
    SCOPED_TRACE(int{mode});
    Mouse viaTable(6), direct(6);
    for (Mouse* m : {&viaTable, &direct}) {
      m->SetLightState(Light(mode, 4, 1, 200, 100, 50, 0, 1));
      // Paints a marker colour first. Without it, two generators that wrote nothing would leave
      // equal frames and pass; the last check of the loop rules that out.
      m->SetAllLedsForTest(LedColor{1, 2, 3, 4}.Packed());
    }
    EXPECT_TRUE(viaTable.IsBuiltInLightMode(mode));
    // Several passes let counters and fading levels move on, so the comparison covers the state
    // carried between calls as well as the first frame.
    for (int pass = 0; pass < 4; ++pass) {
      viaTable.RunLightMode(mode);
      expected[mode](direct);
    }
    EXPECT_EQ(viaTable.Frame(), direct.Frame());
    EXPECT_NE(viaTable.Frame(), std::vector<std::uint32_t>(6, LedColor{1, 2, 3, 4}.Packed()));
  }
  Mouse m(6);
  EXPECT_FALSE(m.IsBuiltInLightMode(9));  // custom lights
}

TEST(CLumoraMouseDevice, WaveSpreadsTheWheelOrTheRampOverTheLeds) {
  Mouse m(6);
  m.SetLightState(Light(0, 4, 0, 0, 0, 0, /*multi*/ 1, /*direction*/ 1));
  m.StepCounter() = 10;
  m.EffectWave();
  EXPECT_EQ(m.StepCounter(), 11);
  for (int i = 0; i < 6; ++i) {
    // The counter steps from 10 to 11 and the wheel is read one further on, at 12, then 7 entries
    // on per LED: 12, 19, 26 and so on up to 47 for LED 5.
    const WheelColour& c = ColourWheel[(12 + 7 * i) % 192];
    EXPECT_EQ(At(m, i).Packed(), (LedColor{c.red, c.green, c.blue, 255}.Packed())) << i;
  }
  m.SetLightState(Light(0, 2, 0, 10, 20, 30, /*multi*/ 0, /*direction*/ 0));
  m.StepCounter() = 0;
  m.EffectWave();
  EXPECT_EQ(m.StepCounter(), 95);  // down from 0 wraps below the ramp's 96
  for (int i = 0; i < 6; ++i) {
    // The counter is now 95, so LED 0 reads ramp position 96, which wraps to 0; LED 1 reads 7 and
    // LED 5 reads 35.
    const int p = (96 + 7 * i) % 96;
    // In single colour the ramp acts on alpha alone, scaled by the brightness step; the red value
    // stays as it was set.
    EXPECT_EQ(At(m, i).alpha, ScaleLevel(BrightnessAlpha(2), BrightnessRamp[p])) << i;
    EXPECT_EQ(At(m, i).red, 10);
  }
}

TEST(CLumoraMouseDevice, ChaseLightsGroupsAndMovesTheRingEachCall) {
  Mouse m(6);
  m.SetLightState(Light(5, 4, 0, 255, 0, 0, 0, /*direction*/ 1));
  // The rest of the test counts from this starting position, so it stops here if the ring starts
  // elsewhere.
  ASSERT_EQ(m.GetRing(0), 1);  // the mouse starts with one lit ring position
  m.EffectChase();
  EXPECT_EQ(m.GetRing(0), 0);
  EXPECT_EQ(m.GetRing(1), 1);
  // One fade takes off 40: 255 - 40 = 215.
  EXPECT_EQ(m.GetLevel(0), 215);  // marked 255, then faded once
  EXPECT_EQ(At(m, 0).alpha, ScaleLevel(255, 215));
  for (int led = 1; led < 6; ++led) EXPECT_EQ(At(m, led).alpha, 0) << led;
  m.EffectChase();
  EXPECT_EQ(m.GetRing(2), 1);
  EXPECT_EQ(m.GetLevel(1), 215);
  // LED 0 is no longer marked and fades again, 215 - 40 = 175, which makes the tail behind the
  // moving head.
  EXPECT_EQ(m.GetLevel(0), 175);
}

TEST(CLumoraMouseDevice, PreviewShowsLightButtonsAndLogo) {
  struct Shown {
    DWORD colour;
    int level;
  };
  // The callbacks are plain functions and cannot capture the local map, so they reach it through
  // this static pointer.
  static std::map<CDeviceKeyButtonUI*, Shown>* shown = nullptr;
  std::map<CDeviceKeyButtonUI*, Shown> record;
  shown = &record;
  // The editor calls are shared by the whole class, so the old set is kept and put back at the end
  // for the tests that follow.
  const CLumoraUSBDevice::EditorCalls saved = CLumoraUSBDevice::GetEditorCalls();
  CLumoraUSBDevice::EditorCalls calls;
  calls.setKeyButtonColor = [](CDeviceKeyButtonUI* b, DWORD colour, int level, BOOL) { (*shown)[b] = {colour, level}; };
  calls.isKeyButtonVisible = [](CDeviceKeyButtonUI*) { return true; };
  CLumoraUSBDevice::SetEditorCalls(calls);

  // Stand-ins for the page's buttons: only their addresses are used.
  alignas(8) char buttons[3][8] = {};
  auto* b0 = reinterpret_cast<CDeviceKeyButtonUI*>(buttons[0]);
  auto* b1 = reinterpret_cast<CDeviceKeyButtonUI*>(buttons[1]);
  auto* logo = reinterpret_cast<CDeviceKeyButtonUI*>(buttons[2]);
  MouseProbe m;
  m.light0Buttons = {b0, b1};
  m.logoButton = logo;
  // LED 5 feeds the logo, while the light buttons show LED 0. The two LEDs get different colours
  // and levels below so that a mix-up would show.
  m.SetPreviewLedIndex(5);
  m.SetLedColor(0, LedColor{0x11, 0x22, 0x33, 200}.Packed());
  m.SetLedColor(5, LedColor{0x44, 0x55, 0x66, 90}.Packed());
  m.PresentLightFrame();
  // Checked before the lookup, because the map's operator[] would insert an empty entry for a
  // button that was never drawn.
  ASSERT_EQ(record.count(b0), 1u);
  EXPECT_EQ(record[b0].colour, 0x332211u);  // red low, green middle, blue high
  // The LED's alpha is not mixed into the colour; it reaches the button as a separate level.
  EXPECT_EQ(record[b0].level, 200);
  ASSERT_EQ(record.count(logo), 1u);
  EXPECT_EQ(record[logo].colour, 0x665544u);
  EXPECT_EQ(record[logo].level, 90);

  // Emptied so that an entry found after the next frame could only come from a call made while
  // light control is off.
  record.clear();
  m.SetLightControlEnabled(FALSE);
  m.PresentLightFrame();
  EXPECT_TRUE(record.empty());
  CLumoraUSBDevice::SetEditorCalls(saved);
  // The map is about to go out of scope, and the static pointer would otherwise outlive it.
  shown = nullptr;
}

TEST(CLumoraMouseDevice, LoadProfileTakesTheFirstThreeSpecialKeyValues) {
  device_test::DeviceFolders folders;
  Mouse m(6);
  folders.WriteUserFile("profile.Json",
                        R"({"KeyValueList": [{"value": 5}, {"value": 7}, {"value": 9}, {"value": 11}]})");
  EXPECT_EQ(m.LoadProfile(), 1);
  // The fourth value, 11, is dropped, as there is room for three.
  EXPECT_EQ(m.GetSpecialKeyValues(), (std::array<int, 3>{5, 7, 9}));
  // Without the list, and with a list of the wrong type, the values stay.
  folders.WriteUserFile("profile.Json", R"({"KeyValueList": 3})");
  // A list of the wrong type does not make the load fail: it still returns 1 and leaves the values
  // of the previous load.
  EXPECT_EQ(m.LoadProfile(), 1);
  EXPECT_EQ(m.GetSpecialKeyValues(), (std::array<int, 3>{5, 7, 9}));
  folders.WriteUserFile("profile.Json", R"({"KeyValueList": [{"value": 1}]})");
  EXPECT_EQ(m.LoadProfile(), 1);
  // A short list replaces just the places it fills. The same object has been loaded throughout, so
  // 7 and 9 are still those of the first file.
  EXPECT_EQ(m.GetSpecialKeyValues(), (std::array<int, 3>{1, 7, 9}));
}

}  // namespace
