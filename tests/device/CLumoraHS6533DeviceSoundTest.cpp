// The headset's sound settings on the chip library's stand-in: the start-up defaults, every
// change from the page as the property calls it makes and what reaches the profile, the custom
// equaliser list, and a chip that went away or a library that is missing.

#include "tests/device/HeadsetSoundTestSupport.h"

#include <gtest/gtest.h>

namespace headset_test {
namespace {

// Positions in the array that GetSystemSetStages returns. The tests check some of them beside the
// profile's named members: 5 beside MicInValue, 4 beside MicInSelect and 1 beside MagicType.
// Position 7, the monitor level, is checked by its number.
constexpr std::size_t kEqType = 2, kCustomIndex = 3, kMicInSelect = 4, kMicInValue = 5, kMagicEnable = 0,
                      kMagicType = 1;

// Builds the expected band writes in band order, which matters because the call lists are compared
// element by element. Band indexes count from 0 and the chip's property names from 1, so bands[3]
// becomes EQ_Slider4.
std::vector<Call> BandWrites(const std::vector<int>& bands) {
  std::vector<Call> out;
  for (std::size_t k = 0; k < bands.size(); ++k)
    out.push_back(W('P', (L"EQ_Slider" + std::to_wstring(k + 1)).c_str(), bands[k]));
  return out;
}

TEST_F(HeadsetSoundTest, StartUpWritesADefaultForEveryPropertyTheChipLacks) {
  // The page is built by hand here so that Mark comes before InitDeviceControls and the start-up
  // writes fall inside the recorded stretch.
  ASSERT_TRUE(ui.BuildSkin(PageSkin(), SIZE{900, 500}, &callback));
  hs = static_cast<HeadsetPage*>(ui.Find(L"hs"));
  hs->SetDeviceFolder(L"TestDevice");
  Mark();
  hs->InitDeviceControls();
  std::vector<Call> expected = {
      W('P', L"VirtualSurroundEffectControl", 0, 4),  // the surround slot, not a channel
      W('C', L"Enable_ENC_LFX", 0),
      W('C', L"VolumeControl", 0),
      W('P', L"Enable_EQ_GFX", 0),
  };
  // A flat equaliser is still ten separate writes, EQ_Slider1 to EQ_Slider10, each with 0.
  for (const Call& c : BandWrites(std::vector<int>(10, 0))) expected.push_back(c);
  for (const wchar_t* name : {L"Enable_RFX_GFX", L"RFX_ENVIRONMENT", L"RFX_ROOMSIZE"}) expected.push_back(W('P', name, 0));
  // A volume written moves its scalar along, so neither scalar needs a default.
  for (const Call& c : {W('C', L"MuteControl", 0), W('C', L"AAVolumeControl", 0, 0), W('C', L"AAMuteControl", 0),
                        W('C', L"Enable_MAGICVOICE", 0),
                        W('C', L"MagicVoice_Selection", 0)})
    expected.push_back(c);
  EXPECT_EQ(CallsSinceMark(true), expected);
  EXPECT_TRUE(corvane::ui::MessageBoxSeam::ShownTexts().empty());
  // A second start finds every value and writes nothing.
  ResetConfLibBinding();
  // The binding was reset just before, so an empty list shows that the defaults of the first start
  // outlive the binding.
  Mark();
  hs->InitDeviceControls();
  EXPECT_EQ(CallsSinceMark(true), std::vector<Call>{});
}

TEST_F(HeadsetSoundTest, EqualizerPresetsReachTheChipThePageAndTheProfile) {
  Build();
  struct Row {
    int type;
    bool writes;
  };
  // 0, 14 and -3 are no equaliser types. Such a call must return before it touches the chip, the
  // page or the profile.
  for (const Row& row : {Row{0, false}, Row{14, false}, Row{-3, false}}) {
    SCOPED_TRACE(row.type);
    // With the file gone, ProfileExists tells whether this very call saved the profile.
    RemoveProfileFile();
    Mark();
    hs->SetEqualizer(row.type);
    EXPECT_TRUE(CallsSinceMark().empty());
    EXPECT_FALSE(ProfileExists());
    EXPECT_EQ(Voice().GetEqPreset(), 5);  // the default profile's preset
  }
  // Preset 5 is already the page's preset and all its bands are 0, yet choosing it sends the full
  // sequence: the enable first, then ten bands, eleven calls in all.
  Mark();
  hs->SetEqualizer(5);
  std::vector<Call> expected = {W('P', L"Enable_EQ_GFX", 1)};
  for (const Call& c : BandWrites(std::vector<int>(10, 0))) expected.push_back(c);
  EXPECT_EQ(CallsSinceMark(), expected);
  EXPECT_EQ(Profile()["SystemSetStages"]["EqType"].asInt(), 5);
  EXPECT_EQ(Bands(Profile()["EQHzValueInfo"][5]), std::vector<int>(10, 0));

  Mark();
  hs->SetEqualizer(11);
  // Uneven values with both signs show a swapped or shifted band: EQ_Slider1 must get 18 and
  // EQ_Slider10 must get 6. The same list is then expected on the chip, on the page and in the
  // profile.
  const std::vector<int> rock{18, 14, 8, 2, -3, -6, -1, 2, 5, 6};
  expected = {W('P', L"Enable_EQ_GFX", 1)};
  for (const Call& c : BandWrites(rock)) expected.push_back(c);
  EXPECT_EQ(CallsSinceMark(), expected);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(Voice().GetEqBandValue(k), rock[static_cast<std::size_t>(k)]) << k;
  EXPECT_TRUE(OptionOn(L"6533_eq_option_11"));
  EXPECT_FALSE(ui.Find(L"custom_eq_option_layout")->IsEnabled());
  EXPECT_EQ(Bands(Profile()["EQHzValueInfo"][11]), rock);

  // The custom mode with no custom equaliser selected shows itself and leaves the chip alone.
  Mark();
  // Type 13 has no bands of its own. They come from the selected custom equaliser, so without a
  // selection there is nothing to write or store.
  hs->SetEqualizer(13);
  EXPECT_TRUE(CallsSinceMark().empty());
  EXPECT_TRUE(OptionOn(L"6533_eq_option_13"));
  EXPECT_TRUE(ui.Find(L"custom_eq_option_layout")->IsEnabled());
  EXPECT_EQ(Profile()["SystemSetStages"]["EqType"].asInt(), 11);  // stored only with a selection
}

// Moving a slider is a trial the user hears at once: the chip gets the band and the page switches
// to the custom option, but GetEqBands and the profile keep the old state until SaveCustomEq.
TEST_F(HeadsetSoundTest, BandSliderWritesOneBandAndNothingElse) {
  Build();
  hs->SetEqualizer(2);
  // SetEqualizer has just saved the profile, so the file is removed to show that SetEqSlider does
  // not save.
  RemoveProfileFile();
  SetSlider(L"6533_eq_hz_slider_3", 6);
  Mark();
  hs->SetEqSlider(3);
  EXPECT_EQ(CallsSinceMark(), std::vector<Call>{W('P', L"EQ_Slider4", 6)});
  EXPECT_FALSE(ProfileExists());
  EXPECT_TRUE(OptionOn(L"6533_eq_option_13"));
  EXPECT_EQ(Voice().GetSelectedCustomEq(), -1);
  EXPECT_EQ(hs->GetEqBands()[3], -3);  // preset 2's band until a custom equaliser is saved
  Mark();
  // Valid bands are 0 to 9, so 10 is the first index past the end.
  hs->SetEqSlider(10);  // no such band
  hs->SetEqSlider(-1);
  EXPECT_TRUE(CallsSinceMark().empty());
}

TEST_F(HeadsetSoundTest, MicrophoneLevelsAreWrittenAsFloatsAndReadBackWhole) {
  Build();
  SetSlider(L"6533_MicIn_slider", 37);
  Mark();
  hs->SetVolume();
  // The slider's 37 goes out as the float 0.37f. The expected value is that float widened to
  // double, because the double 0.37 is a slightly different number and would not compare equal.
  EXPECT_EQ(CallsSinceMark(), (std::vector<Call>{W('C', L"VolumeScalarControl", double{0.37f}, -1),
                                                 {'C', L"VolumeControl", false, -1, 0}}));
  EXPECT_EQ(hs->GetSystemSetStages()[kMicInValue], 37);
  EXPECT_EQ(Profile()["SystemSetStages"]["MicInValue"].asInt(), 37);
  // Levels whose float is a hair below the whole number read back unchanged.
  for (int level : {29, 57, 58, 1, 100, 0}) {
    SCOPED_TRACE(level);
    SetSlider(L"6533_MicIn_slider", level);
    hs->SetVolume();
    SetSlider(L"6533_MicMoniter_slider", level);
    hs->SetAAVolume();
    // Reads the levels back into the stages. 29 is sent as 0.29f, about 0.28999999, and a read
    // that multiplied by 100 and cut off the fraction could give 28 and let the level creep down
    // with every save.
    hs->ReadVolumeLevels(0);
    EXPECT_EQ(hs->GetSystemSetStages()[kMicInValue], level);
    EXPECT_EQ(hs->GetSystemSetStages()[7], level);
  }
  Mark();
  SetSlider(L"6533_MicMoniter_slider", 12);
  hs->SetAAVolume();
  EXPECT_EQ(CallsSinceMark(), (std::vector<Call>{W('C', L"AAVolumeScalarControl", double{0.12f}, 0),
                                                 {'C', L"AAVolumeControl", false, 1, 0}}));
}

// SetMute flips the current state by itself, while SetAAMute takes the wanted state from its
// option, which is why the test sets that option first. MicInSelect is the opposite of the mute
// value: mute 1 is stored as 0.
TEST_F(HeadsetSoundTest, MuteSwitchesFollowTheChipAndComeBackWhenItRefuses) {
  Build();
  ASSERT_EQ(hs->GetMicMute(), 0);
  Mark();
  hs->SetMute();
  EXPECT_EQ(hs->GetSystemSetStages()[kMicInSelect], 0);
  EXPECT_EQ(Profile()["SystemSetStages"]["MicInSelect"].asInt(), 0);
  EXPECT_FALSE(OptionOn(L"6533_MicIn_option"));
  hs->SetMute();
  EXPECT_EQ(hs->GetSystemSetStages()[kMicInSelect], 1);
  EXPECT_EQ(Profile()["SystemSetStages"]["MicInSelect"].asInt(), 1);
  EXPECT_EQ(CallsSinceMark(), (std::vector<Call>{W('C', L"MuteControl", 1), W('C', L"MuteControl", 0)}));

  // From here the chip refuses writes to both mute properties. State, option and profile must then
  // stay as the chip is, not as the user asked.
  AudioConfigLibrary::Instance().SetFailing(L"MuteControl", AudioConfigLibrary::Failing::Writes);
  AudioConfigLibrary::Instance().SetFailing(L"AAMuteControl", AudioConfigLibrary::Failing::Writes);
  RemoveProfileFile();
  hs->SetMute();
  EXPECT_EQ(hs->GetMicMute(), 0);
  EXPECT_TRUE(OptionOn(L"6533_MicIn_option"));
  // Stands for the user's click that switches the monitor off. After the refused write SetAAMute
  // has to turn the option on again.
  SetOption(L"6533_MicMoniter_option", false);
  hs->SetAAMute();
  EXPECT_EQ(hs->GetMonitorMute(), 0);
  EXPECT_TRUE(OptionOn(L"6533_MicMoniter_option"));  // unmuted, as the chip still is
  EXPECT_FALSE(ProfileExists());
}

TEST_F(HeadsetSoundTest, VoiceChanger) {
  Build();
  SetOption(L"magic_enable_option", true);
  Mark();
  hs->SetMagicVoice();
  // Switching the voice changer on also turns the microphone echo off. Switching it off, below,
  // writes a single property and leaves the echo alone.
  EXPECT_EQ(CallsSinceMark(), (std::vector<Call>{W('C', L"Enable_MAGICVOICE", 1), W('C', L"Enable_MICECHO", 0)}));
  EXPECT_TRUE(ui.Find(L"magic_option_layout")->IsEnabled());
  EXPECT_EQ(Profile()["SystemSetStages"]["MagicEnable"].asInt(), 1);
  SetOption(L"magic_enable_option", false);
  Mark();
  hs->SetMagicVoice();
  EXPECT_EQ(CallsSinceMark(), std::vector<Call>{W('C', L"Enable_MAGICVOICE", 0)});
  EXPECT_EQ(Profile()["SystemSetStages"]["MagicEnable"].asInt(), 0);
  Mark();
  // The page counts voices from 1 and the chip from 0, so 3 is written as 2. 0 and 5 are out of
  // range and change nothing. The voice changer is off at this point, and the choice is still
  // written and stored.
  hs->SetMagicVoiceSelection(3);
  hs->SetMagicVoiceSelection(0);
  hs->SetMagicVoiceSelection(5);
  EXPECT_EQ(CallsSinceMark(), std::vector<Call>{W('C', L"MagicVoice_Selection", 2)});
  EXPECT_EQ(hs->GetSystemSetStages()[kMagicType], 3);
  EXPECT_EQ(Magic().GetMagicPreset(), 3);
  EXPECT_EQ(Profile()["SystemSetStages"]["MagicType"].asInt(), 3);
}

class HeadsetCustomEqTest : public HeadsetSoundTest {
protected:
  // Saves the page's bands under name; the bands are base + band index.
  int SaveAs(const std::wstring& name, int base) {
    // SaveCustomEq takes the bands from the ten sliders and the name from the voice page, so both
    // are set before it is called. It returns 1 when saved, 0 for a name already in use and -1
    // when refused.
    for (int k = 0; k < 10; ++k) SetSlider((L"6533_eq_hz_slider_" + std::to_wstring(k)).c_str(), base + k);
    Voice().SetCustomEqName(name.c_str());
    return hs->SaveCustomEq();
  }
  // The bands SaveAs stores for the same base: BandsOf(-8) is -8 up to 1.
  static std::vector<int> BandsOf(int base) {
    std::vector<int> out;
    for (int k = 0; k < 10; ++k) out.push_back(base + k);
    return out;
  }
};

TEST_F(HeadsetCustomEqTest, NamesAreUniqueIgnoringCaseAndAtMostTwenty) {
  Build();
  ASSERT_EQ(SaveAs(L"Rock", 0), 1);
  RemoveProfileFile();
  EXPECT_EQ(SaveAs(L"rOCK", 5), 0);
  EXPECT_EQ(Voice().GetCustomEqCount(), 1);
  EXPECT_FALSE(ProfileExists());
  // "Rock" and eq1 to eq18 make nineteen entries, so "twentieth" takes the last free place, index
  // 19.
  for (int i = 1; i < 19; ++i) ASSERT_EQ(SaveAs(L"eq" + std::to_wstring(i), 0), 1) << i;
  ASSERT_EQ(SaveAs(L"twentieth", 3), 1);
  EXPECT_EQ(Voice().GetCustomEqCount(), 20);
  EXPECT_EQ(Voice().GetSelectedCustomEq(), 19);
  EXPECT_EQ(Profile()["CustomEQNameInfo"][19]["Name"].asString(), "twentieth");
  EXPECT_EQ(Bands(Profile()["CustomEQHzValueInfo"][19]), BandsOf(3));
  EXPECT_EQ(Profile()["SystemSetStages"]["CustomEqSeletIndex"].asInt(), 19);
  // The list is full, so a new name is refused. The empty name that follows still succeeds,
  // because overwriting the selected entry needs no free place.
  EXPECT_EQ(SaveAs(L"one too many", 0), -1);
  EXPECT_EQ(Voice().GetCustomEqCount(), 20);
  // An empty name overwrites the selected one; with none selected it is refused.
  EXPECT_EQ(SaveAs(L"", -4), 1);
  EXPECT_EQ(Bands(Profile()["CustomEQHzValueInfo"][19]), BandsOf(-4));
  Voice().SelectCustomEq(-1);
  EXPECT_EQ(SaveAs(L"", 0), -1);
}

// Names and bands lie in two parallel arrays of the profile. Deleting B must remove index 1 from
// both, or C, which moves from 2 to 1, would play B's bands.
TEST_F(HeadsetCustomEqTest, DeletingKeepsNamesAndBandsPaired) {
  Build();
  ASSERT_EQ(SaveAs(L"A", 0), 1);
  ASSERT_EQ(SaveAs(L"B", 5), 1);
  ASSERT_EQ(SaveAs(L"C", -8), 1);
  Voice().SelectCustomEq(1);
  hs->DeleteCustomEq();
  EXPECT_EQ(hs->GetCustomEqNames(), (std::vector<std::wstring>{L"A", L"C"}));
  // One const copy serves all the checks: the file is read once, and operator[] on a const value
  // cannot add a missing member.
  const Json::Value profile = Profile();
  ASSERT_EQ(profile["CustomEQNameInfo"].size(), 2u);
  EXPECT_EQ(profile["CustomEQNameInfo"][1]["Name"].asString(), "C");
  ASSERT_EQ(profile["CustomEQHzValueInfo"].size(), 2u);
  EXPECT_EQ(Bands(profile["CustomEQHzValueInfo"][0]), BandsOf(0));
  EXPECT_EQ(Bands(profile["CustomEQHzValueInfo"][1]), BandsOf(-8));
  EXPECT_EQ(Voice().GetSelectedCustomEq(), 0);
  // Choosing C writes c to the chip.
  Voice().SelectCustomEq(1);
  // Marked after the selection, so the list holds just what ApplySelectedCustomEq sends.
  Mark();
  hs->ApplySelectedCustomEq();
  std::vector<Call> expected = {W('P', L"Enable_EQ_GFX", 1)};
  for (const Call& c : BandWrites(BandsOf(-8))) expected.push_back(c);
  EXPECT_EQ(CallsSinceMark(), expected);
  EXPECT_EQ(Profile()["SystemSetStages"]["CustomEqSeletIndex"].asInt(), 1);
}

TEST_F(HeadsetCustomEqTest, DeletingTheOnlyOneGoesBackToPresetOne) {
  Build();
  // Custom mode comes first, so that deleting the last entry has to leave it: there would be no
  // bands left to play.
  hs->SetEqualizer(13);
  ASSERT_EQ(SaveAs(L"Only", 2), 1);
  hs->DeleteCustomEq();
  EXPECT_EQ(Voice().GetCustomEqCount(), 0);
  EXPECT_TRUE(OptionOn(L"6533_eq_option_1"));
  EXPECT_FALSE(ui.Find(L"custom_eq_option_layout")->IsEnabled());
  const std::vector<int> preset1 = Bands(Profile()["EQHzValueInfo"][1]);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(Voice().GetEqBandValue(k), preset1[static_cast<std::size_t>(k)]) << k;
  EXPECT_EQ(Profile()["SystemSetStages"]["EqType"].asInt(), 1);
  EXPECT_EQ(Profile()["CustomEQNameInfo"].size(), 0u);
  EXPECT_EQ(Profile()["CustomEQHzValueInfo"].size(), 0u);
  // Loads the saved profile again, where an entry left behind in the file would come back.
  Open();
  EXPECT_TRUE(hs->GetCustomEqNames().empty());
  EXPECT_EQ(Voice().GetCustomEqCount(), 0);
}

// Each row stores three custom equalisers and its own selection in a profile, opens the page on it
// and checks what is shown. In custom mode an index outside 0 to 2 must give flat bands and
// selection -1, not a read past the list.
TEST_F(HeadsetSoundTest, ProfileShowsItsEqualiserAndABadCustomIndexSelectsNone) {
  Build();
  struct Row {
    const char* name;
    int eqType;
    int customIndex;
    std::vector<int> bands;
    bool customLayout;
    int selected;
  };
  const std::vector<int> zeros(10, 0);
  // The bands of custom equaliser 2: the loop below starts entry i at i * 5 - 8, so entry 2 runs
  // from 2 to 11.
  const std::vector<int> third{2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const Row rows[] = {
      {"custom 2", 13, 2, third, true, 2},
      {"preset 4", 4, 0, {2, 1, -2, -3, -5, -7, 0, 4, 9, 8}, false, 0},
      {"custom -1", 13, -1, zeros, true, -1},
      {"custom 5000", 13, 5000, zeros, true, -1},
      {"custom 3 of three", 13, 3, zeros, true, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Json::Value root;
    // Starts from the default profile, so that only the equaliser members differ from a normal
    // file.
    ASSERT_TRUE(Json::Reader().parse(SourceFile("DefaultData/HD.Json"), root));
    Json::Value& device = root["Device"][0];
    device["SystemSetStages"]["EqType"] = row.eqType;
    device["SystemSetStages"]["CustomEqSeletIndex"] = row.customIndex;
    device["CustomEQNameInfo"] = Json::Value(Json::arrayValue);
    device["CustomEQHzValueInfo"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < 3; ++i) {
      Json::Value name;
      name["Name"] = "eq" + std::to_string(i);
      device["CustomEQNameInfo"].append(name);
      Json::Value bands(Json::arrayValue);
      for (int k = 0; k < 10; ++k) bands[k]["value"] = i * 5 - 8 + k;
      device["CustomEQHzValueInfo"].append(bands);
    }
    folders.WriteUserFile("profile.Json", Json::StyledWriter().write(root));
    Open();
    EXPECT_EQ(hs->GetEqBands(), row.bands);
    EXPECT_EQ(ui.Find(L"custom_eq_option_layout")->IsEnabled(), row.customLayout);
    EXPECT_EQ(Voice().GetCustomEqCount(), 3);
    // For a preset the stored custom index plays no part in the bands, so the selection is checked
    // in custom mode alone.
    if (row.eqType == 13) {
      EXPECT_EQ(Voice().GetSelectedCustomEq(), row.selected);
    }
    for (int k = 0; k < 10; ++k) EXPECT_EQ(Voice().GetEqBandValue(k), row.bands[static_cast<std::size_t>(k)]) << k;
    hs->SaveProfile();
    EXPECT_EQ(Profile()["CustomEQHzValueInfo"].size(), 3u);  // nothing added for a bad index
  }
}

TEST_F(HeadsetSoundTest, WithoutTheLibraryOnlyTheMicrophoneStoresNothing) {
  // Must come before Build, so that the page finds no library when it starts.
  corvane::peers::UninstallAudioConfigLibrary();
  Build();
  EXPECT_FALSE(IsConfLibLoaded());
  const Json::Value before = Profile();
  SetSlider(L"6533_MicIn_slider", 33);
  hs->SetVolume();
  hs->SetMute();
  SetSlider(L"6533_MicMoniter_slider", 21);
  hs->SetAAVolume();
  hs->SetAAMute();
  // The file is removed to show that a volume change the chip never got does not write a profile
  // at all.
  RemoveProfileFile();
  hs->SetVolume();
  EXPECT_FALSE(ProfileExists());
  EXPECT_EQ(hs->GetSystemSetStages()[kMicInValue], before["SystemSetStages"]["MicInValue"].asInt());
  // The equaliser and voice changer choices are kept even without a chip.
  hs->SetEqualizer(3);
  SetOption(L"magic_enable_option", true);
  hs->SetMagicVoice();
  hs->SetMagicVoiceSelection(2);
  const Json::Value after = Profile();
  EXPECT_EQ(after["SystemSetStages"]["EqType"].asInt(), 3);
  EXPECT_EQ(after["SystemSetStages"]["MagicEnable"].asInt(), 1);
  EXPECT_EQ(after["SystemSetStages"]["MagicType"].asInt(), 2);
  EXPECT_EQ(after["SystemSetStages"]["MicInValue"], before["SystemSetStages"]["MicInValue"]);
  EXPECT_EQ(after["SystemSetStages"]["MicInSelect"], before["SystemSetStages"]["MicInSelect"]);
}

TEST_F(HeadsetSoundTest, HeadsetUnpluggedDuringAChangeKeepsTheProfile) {
  Build();
  SetSlider(L"6533_MicIn_slider", 37);
  hs->SetVolume();
  // The audio endpoints vanish while the page stays open, so the next volume and mute changes
  // fail.
  SimHeadset::OfferAudioEndpoints(false);
  SetSlider(L"6533_MicIn_slider", 60);
  hs->SetVolume();
  hs->SetMute();
  EXPECT_EQ(hs->GetMicMute(), 0);
  EXPECT_EQ(Profile()["SystemSetStages"]["MicInValue"].asInt(), 37);
  EXPECT_EQ(Profile()["SystemSetStages"]["MicInSelect"].asInt(), 1);
  SimHeadset::OfferAudioEndpoints(true);
  hs->ReadVolumeLevels(0);
  EXPECT_EQ(hs->GetSystemSetStages()[kMicInValue], 37);  // the chip kept its level
  // ReadVolumeLevels restored the stage to 37 but left the slider at 60, so this call sends and
  // stores 60.
  hs->SetVolume();
  EXPECT_EQ(Profile()["SystemSetStages"]["MicInValue"].asInt(), 60);
}

TEST_F(HeadsetSoundTest, PageWithoutItsSlidersWritesNoLevel) {
  // Builds the page without sliders. A missing slider must not count as level 0, which would
  // silence the microphone.
  Build(false);
  Mark();
  hs->SetVolume();
  hs->SetAAVolume();
  EXPECT_TRUE(CallsSinceMark().empty());
}

}  // namespace
}  // namespace headset_test
