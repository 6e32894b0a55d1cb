// The headset's light generators as single passes and its LED output reports on the simulated
// headset.

#include "device/CLumoraHS6533Device.h"

#include "sim/SimHeadset.h"
#include "tests/device/DeviceClassTestSupport.h"
#include "tests/platform/os/WindowTestSupport.h"

#include <gtest/gtest.h>

namespace {

using device_test::At;
using device_test::Light;
using Headset = device_test::Open<CLumoraHS6533Device>;

// Gives the tests access to subStep, so they can put the pair chase at a chosen point of its cycle
// instead of running passes up to it.
class HeadsetProbe : public Headset {
public:
  HeadsetProbe() : Headset(13) {}
  std::uint8_t& SubStep() { return subStep; }
};

TEST(CLumoraHS6533Device, ModeTableMatchesTheMousePads) {
  corvane::os::ScopedVirtualClock clock;
  using Generator = void (*)(CLumoraHS6533Device&);
  // The index is the mode number. nullptr marks a mode for which IsBuiltInLightMode must return
  // false.
  const Generator expected[9] = {
      [](CLumoraHS6533Device& d) { d.EffectWave(); },
      [](CLumoraHS6533Device& d) { d.EffectSpectrumCycle(); },
      [](CLumoraHS6533Device& d) { d.EffectSpectrumBreathing(); },
      [](CLumoraHS6533Device& d) { d.EffectStatic(); },
      [](CLumoraHS6533Device& d) { d.EffectBreathing(); },
      nullptr,  // mode 5 plays the custom steps
      [](CLumoraHS6533Device& d) { d.EffectChase(); },
      [](CLumoraHS6533Device& d) { d.EffectPairChase(); },
      [](CLumoraHS6533Device& d) { d.EffectOff(); },
  };
  for (std::uint8_t mode = 0; mode < 9; ++mode) {
    SCOPED_TRACE(int{mode});
    // Fresh devices for every mode, so no counter or level carries over from the mode before.
    Headset viaTable(13), direct(13);
    EXPECT_EQ(viaTable.IsBuiltInLightMode(mode), expected[mode] != nullptr);
    if (expected[mode] == nullptr) continue;
    for (Headset* h : {&viaTable, &direct}) {
      h->SetLightState(Light(mode, 4, 1, 200, 100, 50, 1, 0));
      // Both frames start from the same colour, so LEDs that an effect leaves alone compare equal
      // too.
      h->SetAllLedsForTest(LedColor{1, 2, 3, 4}.Packed());
    }
    // Several passes, because two effects could look alike in their first frame and part later.
    for (int pass = 0; pass < 5; ++pass) {
      viaTable.RunLightMode(mode);
      expected[mode](direct);
    }
    EXPECT_EQ(viaTable.Frame(), direct.Frame());
  }
}

TEST(CLumoraHS6533Device, WaveUsesTheHeadsetSteps) {
  Headset h(13);
  h.SetLightState(Light(0, 4, 0, 100, 0, 0, /*multi*/ 0, /*direction*/ 1));
  // Starts close to the ramp's end, so the wrap shows within the frame: LED 0 reads entry 93 and
  // LED 1 reads (93 + 10) % 96 = 7.
  h.StepCounter() = 90;
  h.EffectWave();
  EXPECT_EQ(h.StepCounter(), 93);  // counter step 3
  for (int i = 0; i < 13; ++i) {
    const int p = (93 + 10 * i) % 96;  // starts at the counter, ramp step 10
    EXPECT_EQ(At(h, i).alpha, ScaleLevel(255, BrightnessRamp[p])) << i;
  }
  // The light's own colour is black here, so any colour seen must come from the wheel.
  h.SetLightState(Light(0, 4, 0, 0, 0, 0, /*multi*/ 1, /*direction*/ 1));
  h.StepCounter() = 0;
  h.EffectWave();
  for (int i = 0; i < 13; ++i) {
    // LED 0 takes entry 2. Since 16 * 12 = 192, LED 12 wraps round to entry 2 again.
    const WheelColour& c = ColourWheel[(2 + 16 * i) % 192];  // hue step 16
    EXPECT_EQ(At(h, i).Packed(), (LedColor{c.red, c.green, c.blue, 255}.Packed())) << i;
  }
}

TEST(CLumoraHS6533Device, PairChaseSkipsTheLedsPastTheFrame) {
  HeadsetProbe h;
  h.SetLightState(Light(7, 4, 0, 255, 255, 255, 0, /*direction*/ 1));
  for (int i = 0; i < 8; ++i) h.SetRing(i, 1);
  // With subStep at 2 a single pass is enough to see the effect; the ring test below relies on the
  // same value to see the ring move.
  h.SubStep() = 2;
  h.EffectPairChase();
  // Pairs (1, 14) and (2, 13) light only LEDs 1 and 2; LED 0 belongs to no pair.
  EXPECT_EQ(At(h, 0).Packed(), 0u);
  // The pass fades the levels from 255 to 215 before they are shown, so 215 is what scales the
  // alpha.
  for (int led = 1; led <= 12; ++led) EXPECT_EQ(At(h, led).alpha, ScaleLevel(255, 215)) << led;
  EXPECT_EQ(h.GetLedColor(13), 0u);
  EXPECT_EQ(h.GetLedColor(14), 0u);
  // Only the pair levels fade.
  for (int j = 0; j < 7; ++j) EXPECT_EQ(h.GetLevel(j), 215) << j;
  EXPECT_EQ(h.GetLevel(7), 255);
}

TEST(CLumoraHS6533Device, PairChaseRingRunsOppositeToTheChase) {
  HeadsetProbe h;
  h.SetLightState(Light(7, 4, 0, 255, 0, 0, 0, /*direction*/ 1));
  h.SetRing(0, 0);
  // One mark to follow: after the pass it must stand at 2, with 3 empty again.
  h.SetRing(3, 1);
  h.SubStep() = 2;
  h.EffectPairChase();
  EXPECT_EQ(h.GetRing(2), 1);  // direction set: the pair ring moves down
  EXPECT_EQ(h.GetRing(3), 0);
}

TEST(CLumoraHS6533Device, FramesReachBothLedTargets) {
  corvane::sim::SimHeadset sim;
  // Declared after the simulator, so the device is destroyed first, while the simulator it is
  // connected to still exists.
  Headset h(13);
  device_test::Connect(sim, h);
  for (int i = 0; i < 13; ++i) {
    // The last LED is half transparent, to show that alpha is worked into the colour before it is
    // sent.
    const std::uint8_t alpha = i == 12 ? 128 : 255;
    // Red differs for every LED, so a swapped LED shows. The largest value, 20 * 12 = 240, still
    // fits a byte.
    h.SetLedColor(i, LedColor{static_cast<std::uint8_t>(20 * i), 255, 128, alpha}.Packed());
  }
  h.PresentLightFrame();
  EXPECT_EQ(sim.LedReports(), 12u);
  EXPECT_EQ(sim.RefusedLedReports(), 0u);
  for (std::uint8_t target : {std::uint8_t{0x22}, std::uint8_t{0x44}}) {
    for (int i = 0; i < 12; ++i) {
      // Even at full alpha the values sent are not the frame's own: 255 arrives as 247 and 128 as
      // 127.
      const corvane::sim::SimHeadset::Rgb expected{HeadsetLedValue(static_cast<std::uint8_t>(20 * i), 255), 247, 127};
      EXPECT_EQ(sim.LedColor(target, static_cast<std::size_t>(i)), expected) << int{target} << " LED " << i;
    }
    // Alpha 128: 255 -> 127, 128 -> 64.
    const corvane::sim::SimHeadset::Rgb last{HeadsetLedValue(240, 128), 127, 64};
    EXPECT_EQ(sim.LedColor(target, 12), last);
  }
  // With light control off a frame must send nothing, so the count stays at 12.
  h.SetLightControlEnabled(FALSE);
  h.PresentLightFrame();
  EXPECT_EQ(sim.LedReports(), 12u);
}

TEST(CLumoraHS6533Device, LoadProfileTakesTheSoundStages) {
  device_test::DeviceFolders folders;
  // The profile holds just these two members, and loading it must still succeed with the rest
  // absent.
  folders.WriteUserFile("profile.Json",
                        R"({"Device": [{"SystemSetStages": {"EqType": 13, "CustomEqSeletIndex": 0}}]})");
  Headset h(13);
  EXPECT_EQ(h.LoadProfile(), 1);
  EXPECT_EQ(h.GetSystemSetStages()[2], 13);
  EXPECT_EQ(h.GetSystemSetStages()[3], 0);
}

}  // namespace

namespace {

// The headset's host window hears of a profile change on the headset and of its power status,
// and its page is left alone.
TEST(CLumoraHS6533DeviceHost, ReReadAndPowerQueryReachTheHostWindow) {
  corvane::os::ScopedVirtualClock clock;
  device_test::DeviceFolders folders;
  corvane::sim::SimHeadset sim;
  Headset h(13);
  device_test::Connect(sim, h);
  // Declared before the window, whose handler keeps a reference to it, so it outlives the window.
  std::vector<std::pair<UINT, WPARAM>> sent;
  corvane::os::test::TestWindow host;
  host.SetHandler([&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    // Messages below WM_USER, such as those of the window's creation, are left out of the list.
    if (message >= WM_USER) sent.emplace_back(message, wParam);
    return std::nullopt;
  });
  ASSERT_NE(host.Create(), nullptr);
  h.SetHostWindow(host.Hwnd());
  // Byte 0 of main memory is the profile number, and its 2 must arrive as the first message's
  // WPARAM.
  ASSERT_TRUE(sim.Memory().WriteByte(corvane::sim::MemoryRegion::Main, 0, 2));
  // The fifth byte, 9, is what the power message must carry; no other byte has that value, so a
  // wrong offset shows.
  const std::uint8_t status[] = {40, 1, 0, 0, 9, 0};
  ASSERT_TRUE(sim.Memory().Write(corvane::sim::MemoryRegion::PowerStatus, 0, status));
  h.ReadStateFromDevice();
  h.QueryPowerStatus();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (std::pair<UINT, WPARAM>{WM_DEVICE_PROFILE_CHANGED, 2}));
  EXPECT_EQ(sent[1], (std::pair<UINT, WPARAM>{WM_DEVICE_POWER_STATUS, 9}));
}

}  // namespace
