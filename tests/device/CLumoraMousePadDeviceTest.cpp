// The mouse pad's light modes and generators as single passes on a virtual clock, its light
// thread on the simulated pad, its profile operations, its page, and the main window's roads
// through it (open, state re-read, profile switch, power query) against the simulated pad.

#include "device/CLumoraMousePadDevice.h"

#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CDeviceProfileUI.h"
#include "editors/CMpDevicePowerUI.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"
#include "sim/SimMousePad.h"
#include "tests/device/DeviceClassTestSupport.h"
#include "tests/platform/os/WindowTestSupport.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cwchar>
#include <optional>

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

TEST(CLumoraMousePadDevice, MultiColourChaseKeepsColoursWhileTheLeadLedIsLit) {
  Pad p(15);
  p.SetLightState(Light(6, 4, 0, 0, 0, 0, /*multi*/ 1, /*direction*/ 1));
  p.SetAllLedsForTest(LedColor{10, 20, 30, 255}.Packed());
  p.SetLevel(0, 255);  // the lead LED (direction set: LED 0) is lit
  p.SetLevel(5, 255);
  p.EffectChase();
  EXPECT_EQ(At(p, 5).Packed(), (LedColor{10, 20, 30, ScaleLevel(255, 215)}.Packed()));
  // Lead LED dark: the colours come from the wheel, 12 steps apart.
  Pad q(15);
  q.SetLightState(Light(6, 4, 0, 0, 0, 0, /*multi*/ 1, /*direction*/ 1));
  q.SetLevel(5, 255);
  q.EffectChase();
  const WheelColour& c = ColourWheel[(1 + 12 * 6) % 192];
  EXPECT_EQ(At(q, 5).Packed(), (LedColor{c.red, c.green, c.blue, ScaleLevel(255, 215)}.Packed()));
}

TEST(CLumoraMousePadDevice, SetLightSettingReachesTheProfileWithoutWritingIt) {
  device_test::DeviceFolders folders;
  folders.WriteUserFile("profile.Json", R"({"Device": [{"LightInfo": {"SelectItem": 1}}]})");
  Pad p(15);
  ASSERT_EQ(p.LoadProfile(), 1);
  std::uint32_t w0 = 0, w1 = 0, w2 = 0;
  Light(4, 2, 3, 7, 8, 9, 1, 0).ToWords(w0, w1, w2);
  p.SetLightSetting(w0, w1, w2);
  EXPECT_EQ(p.GetLightSetting().mode, 4);
  EXPECT_EQ(p.GetLightSetting().blue, 9);
  EXPECT_EQ(p.ProfileData().GetLightInfo().mode, 4);
  EXPECT_EQ(p.ProfileData().GetLightInfo().multiColor, 1);
  EXPECT_EQ(folders.ReadUserFile("profile.Json"), R"({"Device": [{"LightInfo": {"SelectItem": 1}}]})");
  p.SaveProfile();
  Pad reloaded(15);
  ASSERT_EQ(reloaded.LoadProfile(), 1);
  EXPECT_EQ(reloaded.GetLightSetting().mode, 4);
}

// The pad as the main window opens it: the simulated pad plugged and its command channel open,
// the program and user-data folders in a temporary folder, a virtual clock, and a host window on
// the test's thread that keeps what the pad sends it.
class MousePadOnSim : public ::testing::Test {
protected:
  static constexpr const char* kDefaultProfile =
      R"({"Device": [{"LightInfo": {"SelectItem": 3, "Light": 4, "Speed": 1, "Fx": 0, "MultiColor": 0,
          "Red": 10, "Green": 20, "Blue": 30}}]})";

  void SetUp() override {
    corvane::os::DebugOutputSink::Clear();
    folders.WriteDefaultFile("TestDevice.Json", kDefaultProfile);
    device_test::Connect(sim, pad);
    host.SetHandler([this](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      if (message >= WM_USER) sent.push_back({message, wParam});
      return std::nullopt;
    });
    ASSERT_NE(host.Create(), nullptr);
    pad.SetHostWindow(host.Hwnd());
  }
  void TearDown() override { pad.StopLightThread(); }

  // Session-framed commands pause on the clock, so they run beside it.
  template <typename Op>
  void Run(Op op) {
    (void)channel_test::RunOnVirtualClock(*clock, [&] {
      op();
      return 1;
    });
  }
  std::vector<std::uint8_t> Memory() { return sim.Memory().Snapshot(corvane::sim::MemoryRegion::Main); }
  void WriteSlot(std::size_t profile, std::vector<std::uint8_t> bytes) {
    ASSERT_TRUE(sim.Memory().Write(corvane::sim::MemoryRegion::Main, profile * kDeviceLightRecordStride, bytes));
  }

  struct Sent {
    UINT message;
    WPARAM wParam;
  };
  corvane::os::ScopedVirtualClock clock;
  device_test::DeviceFolders folders;
  corvane::sim::SimMousePad sim;
  Pad pad{15};
  corvane::os::test::TestWindow host;
  std::vector<Sent> sent;
};

TEST_F(MousePadOnSim, OpenLoadsOrCreatesTheProfileAndStartsTheLightThreadWritingNothing) {
  const std::vector<std::uint8_t> before = Memory();
  sim.Engine().ClearLog();
  Run([&] { pad.OpenDevice(); });
  // The device information was read in a session.
  EXPECT_EQ(pad.GetInfoBlock().bytes[2], 3);   // device type: mouse pad
  EXPECT_EQ(pad.GetInfoBlock().bytes[4], 15);  // LEDs
  EXPECT_EQ(channel_test::FramesOf(sim, HIDCMD_READ_INFO).size(), 1u);
  // The missing profile file was made from the default and applied.
  EXPECT_NE(folders.ReadUserFile("profile.Json").find("\"SelectItem\" : 3"), std::string::npos);
  EXPECT_EQ(pad.GetLightState().mode, 3);
  EXPECT_EQ(pad.GetLightRecord()[light_record::kMode], 3);
  // The pad keeps the light records it holds until the user changes the lighting.
  EXPECT_TRUE(channel_test::FramesOf(sim, HIDCMD_WRITE_AT).empty());
  EXPECT_EQ(Memory(), before);
  // The light thread shows the profile's static colour.
  ASSERT_TRUE(pad.IsLightThreadRunning());
  EXPECT_TRUE(channel_test::Eventually([&] {
    clock->Advance(10);
    return At(pad, 14).Packed() == (LedColor{10, 20, 30, 255}.Packed());
  }));
  // A second open restarts the thread on the profile file now present.
  Run([&] { pad.OpenDevice(); });
  EXPECT_TRUE(pad.IsLightThreadRunning());

  // The main window's light write puts the record where the next re-read looks.
  Run([&] { EXPECT_EQ(pad.WriteLightSettings(0, 0, 1, 1920, 1080), 1); });
  const std::vector<std::uint8_t> after = Memory();
  EXPECT_EQ(after[0], 0);   // current profile 0
  EXPECT_EQ(after[1], 3);   // static
  EXPECT_EQ(after[3], 1);   // speed 1 stored as 2 - 1
  EXPECT_EQ(after[6], 10);  // red
  pad.ReadStateFromDevice();
  EXPECT_EQ(pad.GetLightRecord()[light_record::kMode], 3);
  EXPECT_EQ(pad.GetLightRecord()[light_record::kSpeed], 1);
}

TEST_F(MousePadOnSim, StateReReadFollowsAProfileChangeMadeOnThePad) {
  pad.ProfileData().SetLightInfo(Light(3, 4, 0, 1, 2, 3));
  ASSERT_EQ(pad.ApplyLightSettingsFromProfile(), 1);
  // The pad switched itself to profile 3, whose slot holds a chase at speed 3.
  WriteSlot(3, {3, 6, 2, static_cast<std::uint8_t>(2 - 3), 1, 0, 0xAA, 0xBB, 0xCC});
  ASSERT_TRUE(sim.Memory().WriteByte(corvane::sim::MemoryRegion::Main, 0, 3));
  pad.commandChannel.syncLighting.store(TRUE);

  pad.ReadStateFromDevice();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message, WM_DEVICE_PROFILE_CHANGED);
  EXPECT_EQ(sent[0].wParam, 3u);
  const LightRecord record = pad.GetLightRecord();
  EXPECT_EQ(record[light_record::kProfile], 3);
  EXPECT_EQ(record[light_record::kMode], 6);
  EXPECT_EQ(record[light_record::kSpeed], 3);
  EXPECT_EQ(record[light_record::kRed], 0xAA);
  // The re-read leaves synchronised lighting; the light state and the profile stay.
  EXPECT_FALSE(pad.commandChannel.syncLighting.load());
  EXPECT_EQ(pad.GetLightState().mode, 3);
  EXPECT_EQ(pad.ProfileData().GetLightInfo().mode, 3);
  EXPECT_TRUE(folders.ReadUserFile("profile.Json").empty()) << "a re-read writes no profile file";

  // Without the channel the last known profile is reported and nothing changes.
  channel_test::CloseChannel(pad.commandChannel);
  ASSERT_TRUE(sim.Memory().WriteByte(corvane::sim::MemoryRegion::Main, 0, 1));
  pad.ReadStateFromDevice();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].wParam, 3u);
  EXPECT_EQ(pad.GetLightRecord(), record);
}

TEST_F(MousePadOnSim, ProfileSwitchAppliesAndWritesTheChosenProfile) {
  folders.WriteUserFile("first.Json", R"({"profileUUID": "first", "Device": [{"LightInfo": {"SelectItem": 3,
      "Light": 4, "Speed": 0, "Red": 255}}]})");
  folders.WriteUserFile("second.Json", R"({"profileUUID": "second", "Device": [{"LightInfo": {"SelectItem": 6,
      "Light": 2, "Speed": 4, "MultiColor": 1, "Green": 128}}]})");
  pad.SetProfileFileStem(L"first");
  Run([&] { pad.OpenDevice(); });
  ASSERT_EQ(pad.GetLightState().mode, 3);
  const std::string first = folders.ReadUserFile("first.Json");
  const std::string second = folders.ReadUserFile("second.Json");

  // What the main window runs when another profile is chosen.
  pad.SetProfileFileStem(L"second");
  EXPECT_EQ(pad.LoadProfile(), 1);
  pad.DropStaleMacroAssignments();
  pad.ApplyProfileState();
  Run([&] { EXPECT_EQ(pad.WriteLightSettings(0, 0, 1, 1920, 1080), 1); });
  EXPECT_EQ(pad.UploadMacros(), 0);
  EXPECT_EQ(pad.WriteCurrentKeyTable(0), 0);

  EXPECT_TRUE(pad.GetProfilePath().Str().ends_with(L"/second.Json"));
  const LightSetting s = pad.GetLightState();
  EXPECT_EQ(s.mode, 6);
  EXPECT_EQ(s.brightness, 2);
  EXPECT_EQ(s.green, 128);
  EXPECT_EQ(pad.GetLightRecord()[light_record::kMode], 6);
  EXPECT_EQ(pad.GetLightRecord()[light_record::kSpeed], 4);
  const std::vector<std::uint8_t> slot = Memory();
  EXPECT_EQ(slot[1], 6);
  EXPECT_EQ(slot[2], 2);
  EXPECT_EQ(slot[3], 254);  // speed 4 stored as 2 - 4
  EXPECT_EQ(slot[5], 1);
  EXPECT_EQ(slot[7], 128);
  // Neither profile file needed a write.
  EXPECT_EQ(folders.ReadUserFile("first.Json"), first);
  EXPECT_EQ(folders.ReadUserFile("second.Json"), second);
}

TEST_F(MousePadOnSim, BrokenProfileFileIsKeptAsideAndReplacedFromTheDefault) {
  struct Row {
    const char* name;
    const char* text;
  };
  const Row rows[] = {
      {"not JSON", "{\"Device\": [{\"LightInfo\": "},
      {"Device is no array", R"({"Device": {"LightInfo": {"SelectItem": 7}}, "profilename": "mine"})"},
      {"element is no object", R"({"Device": [12]})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    corvane::os::DebugOutputSink::Clear();
    folders.WriteUserFile("profile.Json", row.text);
    Pad fresh(15);
    Run([&] { fresh.OpenDevice(); });
    EXPECT_EQ(fresh.GetLightState().mode, 3);  // the default's light
    EXPECT_TRUE(fresh.IsLightThreadRunning());
    // The unusable bytes are kept beside the file, which now holds the default element.
    EXPECT_EQ(folders.ReadUserFile("profile.Json.bad"), row.text);
    Json::Value rewritten;
    ASSERT_TRUE(Json::Reader().parse(folders.ReadUserFile("profile.Json"), rewritten));
    EXPECT_EQ(rewritten["Device"][0]["LightInfo"]["SelectItem"].asInt(), 3);
    EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"cannot be used"));
    fresh.StopLightThread();
    std::filesystem::remove(std::filesystem::path(corvane::os::WideToUtf8(fresh.GetProfilePath().Str()) + ".bad"));
  }
}

TEST_F(MousePadOnSim, PowerQueryReachesTheIndicatorAndTheHost) {
  const std::uint8_t status[] = {55, 1, 9, 0, 7, 2};
  ASSERT_TRUE(sim.Memory().Write(corvane::sim::MemoryRegion::PowerStatus, 0, status));
  pad.QueryPowerStatus();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message, WM_DEVICE_POWER_STATUS);
  EXPECT_EQ(sent[0].wParam, 7u);
  channel_test::CloseChannel(pad.commandChannel);
  pad.QueryPowerStatus();
  EXPECT_EQ(sent.size(), 1u);  // nothing asked without the channel
}

// A pad page built from skin text, as the main window loads it.
class PadPage : public device_test::Open<CLumoraMousePadDevice> {
public:
  PadPage() : Open(15) {}
  using CLumoraMousePadDevice::keyControls;
  using CLumoraMousePadDevice::lightControl;
  using CLumoraMousePadDevice::lightControls;
  using CLumoraMousePadDevice::profileControl;
  using CLumoraMousePadDevice::profileStem;
};

class PageCallback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (std::wcscmp(tag, L"LumoraMousePadDevice") == 0) return new PadPage();
    if (std::wcscmp(tag, L"DeviceKeyButton") == 0) return CDeviceKeyButtonUI::CreateControl();
    if (std::wcscmp(tag, L"DeviceProfile") == 0) return CDeviceProfileUI::CreateControl();
    return nullptr;
  }
};

const wchar_t* const kPadPage = LR"(<Window size="700,300">
  <LumoraMousePadDevice name="pad">
    <VerticalLayout>
      <HorizontalLayout name="mousepad_device_key_light" height="40">
        <DeviceKeyButton name="light_2" width="20"/>
        <DeviceKeyButton name="key_0" userdata="light_0" width="20"/>
        <DeviceKeyButton name="other_1" userdata="LIGHT_14" width="20"/>
        <DeviceKeyButton name="light_15" userdata="light_-1" width="20"/>
        <Button name="light_3" width="20"/>
      </HorizontalLayout>
      <DeviceProfile name="DeviceProfileItem" height="100">
        <VerticalLayout>
          <Combo name="device_profile_combo" height="30"/>
          <HorizontalLayout height="30">
            <Option name="deng_Op_tab" group="op" width="40"/>
            <Option name="key_Op_tab" group="op" width="40"/>
            <Option name="macro_Op_tab" group="op" width="40"/>
            <Option name="system_Op_tab" group="op" width="40"/>
            <Option name="cursor_Op_tab" group="op" width="40"/>
            <Option name="6533_voice_Op_tab" group="op" width="40"/>
            <Option name="magic_Op_tab" group="op" width="40"/>
            <Option name="Virtual7.1_Op_tab" group="op" width="40"/>
          </HorizontalLayout>
        </VerticalLayout>
      </DeviceProfile>
      <VerticalLayout name="LightControlItem"/>
    </VerticalLayout>
  </LumoraMousePadDevice>
</Window>)";

class MousePadPage : public ::testing::Test {
protected:
  PadPage* Build(const wchar_t* layoutName) {
    folders.WriteDefaultFile("TestDevice.Json", R"({"Device": [{"LightInfo": {"SelectItem": 2}}]})");
    if (!ui.BuildSkin(kPadPage, SIZE{700, 300}, &callback)) return nullptr;
    auto* page = dynamic_cast<PadPage*>(ui.Find(L"pad"));
    if (!page) return nullptr;
    page->SetKeyLayoutName(layoutName);
    page->SetKeyCount(1);
    page->InitDeviceControls();
    return page;
  }
  CDeviceKeyButtonUI* Button(const wchar_t* name) {
    return static_cast<CDeviceKeyButtonUI*>(ui.Find(name)->GetInterface(L"DeviceKeyButton"));
  }

  device_test::DeviceFolders folders;
  corvane::ui::UiTestDriver ui;
  PageCallback callback;
};

TEST_F(MousePadPage, BuildsTheLedPictureAndBindsTheProfileList) {
  PadPage* page = Build(L"mousepad");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetDevicePanel(), ui.Find(L"mousepad_device_key_light"));
  // light_2 by its name alone; key_0 is key 0 and, by its user data, light 0.
  EXPECT_EQ(page->lightControls[2], Button(L"light_2"));
  EXPECT_EQ(page->keyControls[0], Button(L"key_0"));
  EXPECT_EQ(page->lightControls[0], Button(L"key_0"));
  EXPECT_EQ(page->lightControls[14], Button(L"other_1"));
  for (const wchar_t* name : {L"light_2", L"key_0", L"other_1"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Button(name)->GetColor(), 0xFFFFFFu);
    EXPECT_EQ(Button(name)->GetLevel(), 255);
    EXPECT_EQ(Button(name)->IsLit(), 1);
  }
  // Indices past the LEDs and a plain button are left alone.
  EXPECT_EQ(Button(L"light_15")->IsLit(), 0);
  EXPECT_EQ(page->lightControls[3], nullptr);

  // The profile list made its first profile from the default, opened on the lighting tab, and
  // the pad now loads that profile.
  ASSERT_EQ(page->profileControl, ui.Find(L"DeviceProfileItem"));
  EXPECT_EQ(page->profileControl->GetDeviceKind(), CLumoraMousePadDevice::kDeviceKind);
  const CDuiString stem = page->profileControl->GetProfileDir();
  ASSERT_FALSE(stem.IsEmpty());
  EXPECT_EQ(page->profileStem, stem);
  EXPECT_TRUE(static_cast<COptionUI*>(ui.Find(L"deng_Op_tab")->GetInterface(L"Option"))->IsSelected());
  EXPECT_EQ(page->LoadProfile(), 1);
  EXPECT_EQ(page->GetLightState().mode, 2);
  EXPECT_NE(folders.ReadUserFile(corvane::os::WideToUtf8(stem.Str()) + ".Json").find("profile1"), std::string::npos);
  // There is no lighting editor to bind yet.
  EXPECT_EQ(page->lightControl, nullptr);
}

TEST_F(MousePadPage, AProfileIdThatLeavesTheFolderIsNotTaken) {
  corvane::os::DebugOutputSink::Clear();
  folders.WriteUserFile("ProfileList.ini", R"({"profilelist": [{"profilename": "p", "profileUUID": "../../elsewhere",
      "profileislink": 0, "profilelinkmame": ""}], "profileselect": 0})");
  PadPage* page = Build(L"mousepad");
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->profileControl, nullptr);
  EXPECT_EQ(page->profileStem, CDuiString(L"profile"));
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"is no file name of the profile folder"));
  EXPECT_EQ(page->LoadProfile(), 1);
  EXPECT_TRUE(page->GetProfilePath().Str().ends_with(L"/TestDevice/profile.Json"));
}

TEST_F(MousePadPage, WithoutAKeyLayoutNothingIsBound) {
  PadPage* page = Build(L"");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetLedCount(), 0);
  EXPECT_TRUE(page->lightControls.empty());
  EXPECT_TRUE(page->keyControls.empty());
  EXPECT_EQ(page->profileControl, nullptr);
  EXPECT_EQ(page->GetDevicePanel(), nullptr);
  EXPECT_EQ(page->profileStem, CDuiString(L"profile"));
  EXPECT_FALSE(Button(L"light_2")->IsLit());
}

}  // namespace
