// The chip library's binding: the folder it is loaded from, the entry points it must have, the
// choice of the playback and capture devices, the feature list and the reply checks.

#include "device/AudioConfLib.h"

#include "platform/ui/AfxMessageBox.h"
#include "tests/device/FakeConfLib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using conflib_test::FakeCall;
using conflib_test::FakeConfLib;
using corvane::peers::ConfLibDeviceInfo;
using corvane::ui::MessageBoxSeam;

// The fake library and the message box seam are shared by the whole process, so SetUp puts both
// into a known state and TearDown takes them back. A box opened by the code under test is answered
// with 1.
class AudioConfLibTest : public ::testing::Test {
protected:
  void SetUp() override {
    conflib_test::InstallFake();
    MessageBoxSeam::Clear();
    MessageBoxSeam::Answer(1);
  }
  void TearDown() override {
    MessageBoxSeam::StopAnswering();
    conflib_test::UninstallFake();
  }
  FakeConfLib& Fake() { return FakeConfLib::Get(); }
};

TEST(ConfLibPathFor, XpUpToVersionFiveTwoAndVistaAbove) {
  struct Row {
    DWORD major, minor;
    const wchar_t* path;
  };
  const Row rows[] = {
      {5, 1, L"/opt/corvane/SDK/x86/xp/osConfLib.dll"},
      {5, 2, L"/opt/corvane/SDK/x86/xp/osConfLib.dll"},
      {5, 3, L"/opt/corvane/SDK/x86/vista/osConfLib.dll"},
      {6, 0, L"/opt/corvane/SDK/x86/vista/osConfLib.dll"},
      {10, 0, L"/opt/corvane/SDK/x86/vista/osConfLib.dll"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.major) + "." + std::to_string(row.minor));
    EXPECT_EQ(ConfLibPathFor(L"/opt/corvane/Corvane", row.major, row.minor), row.path);
  }
  EXPECT_EQ(IsVistaOrLater(), 1);  // this platform says 6.2
}

// Separators in a row, at the start or at the end add no items, so ",,," gives an empty list. The
// empty text is the exception and gives one empty item; a caller that counts items has to allow
// for that.
TEST(SplitString, GivesNoEmptyItemsButForAnEmptyText) {
  struct Row {
    const wchar_t* text;
    std::vector<std::wstring> items;
  };
  const Row rows[] = {
      {L",,a,,b,", {L"a", L"b"}},
      {L"", {L""}},
      {L",,,", {}},
      {L"1,2,3,4,5,6,7", {L"1", L"2", L"3", L"4", L"5", L"6", L"7"}},
      {L"one", {L"one"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::wstring(row.text));
    EXPECT_EQ(SplitString(row.text, L","), row.items);
  }
  // Each character of the second argument is a separator by itself. Taken as the one string ";,",
  // it would not occur in "a;b,c" and the text would stay whole.
  EXPECT_EQ(SplitString(L"a;b,c", L";,"), (std::vector<std::wstring>{L"a", L"b", L"c"}));
}

TEST_F(AudioConfLibTest, LibraryWithoutAnEntryPointTheHeadsetCallsIsNotUsed) {
  for (const char* entry : {"ConfLibInit", "GetDeviceById", "PropertyControl", "GetDeviceCount", "CreateDeviceList"}) {
    SCOPED_TRACE(entry);
    // The names passed here are the entry points the fake leaves out, one per round.
    conflib_test::InstallFake({entry});
    EXPECT_EQ(LoadConfLib(), 0);
    EXPECT_FALSE(IsConfLibLoaded());
    // Search and count are called although loading failed. Both must return without reaching the
    // library, which the empty call log shows.
    FindAudioDevices();
    EXPECT_EQ(ConfLibDeviceCount(0), 0);
    EXPECT_TRUE(Fake().calls.empty());
  }
  // The entry points the program never calls may be missing.
  conflib_test::InstallFake({"ShowAsioPanel", "RegisterCallbackFunction", "PlayTestSound"});
  EXPECT_EQ(LoadConfLib(), 1);
  conflib_test::UninstallFake();
  EXPECT_EQ(LoadConfLib(), 0);  // not registered at all
}

// Together the rows fix the playback order as type 1, then 12, 7 and 4, whatever the order in the
// list. A playback record counts just when its fourth number is 1, so the 2 in the last row is as
// inactive as 0.
TEST_F(AudioConfLibTest, PlaybackDeviceIsSearchedByTypeThenCaptureByType2) {
  struct Row {
    const char* name;
    std::vector<ConfLibDeviceInfo> playback;
    std::int32_t chosenWord0;  // 0: none found
  };
  const Row rows[] = {
      {"types 7 and 12: 12 wherever it stands", {{1, 7, 0, 1}, {2, 3, 0, 1}, {3, 12, 0, 1}}, 3},
      {"type 1 inactive, type 4 active: 4", {{1, 1, 0, 0}, {2, 4, 0, 1}}, 2},
      {"type 1 first of all", {{1, 12, 0, 1}, {2, 1, 0, 1}}, 2},
      {"7 before 4", {{1, 4, 0, 1}, {2, 7, 0, 1}}, 2},
      {"only inactive ones", {{1, 1, 0, 0}, {2, 12, 0, 2}}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    conflib_test::InstallFake();
    Fake().playback = row.playback;
    // Record 7 has type 3 and is passed over. Records 8 and 9 both have type 2, and the first of
    // them wins although its last number is 0.
    Fake().capture = {{7, 3, 0, 1}, {8, 2, 0, 0}, {9, 2, 0, 1}};
    ASSERT_EQ(LoadConfLib(), 1);
    FindAudioDevices();
    EXPECT_EQ(PlaybackDevice().info.word0, row.chosenWord0);
    EXPECT_EQ(CaptureDevice().info.word0, 8);  // word 3 is not tested for capture
  }
}

TEST_F(AudioConfLibTest, FailedCountsAndLookUpsFindNothing) {
  Fake().playback = {{1, 1, 0, 1}};
  // A failed count has to read as zero devices, so the search asks for no device by its id even
  // though the fake holds an active one.
  Fake().countFails = true;
  ASSERT_EQ(LoadConfLib(), 1);
  EXPECT_EQ(ConfLibDeviceCount(0), 0);
  FindAudioDevices();
  EXPECT_FALSE(PlaybackDevice().IsPresent());
  for (const FakeCall& call : Fake().calls) EXPECT_NE(call.entry, "GetDeviceById");

  conflib_test::InstallFake();
  Fake().playback = {{1, 1, 0, 1}};
  Fake().capture = {{2, 2, 0, 1}};
  Fake().deviceByIdFails = true;  // and scribbles an active type-1 record
  ASSERT_EQ(LoadConfLib(), 1);
  FindAudioDevices();
  EXPECT_FALSE(PlaybackDevice().IsPresent());
  EXPECT_FALSE(CaptureDevice().IsPresent());
  // No device, no feature query.
  for (const FakeCall& call : Fake().calls) EXPECT_NE(call.entry, "PropertyControl");
}

// The reply is split at commas and items 0, 4 and 6 are taken: "131072,0,0,0,9,0,11,12" gives
// 131072, 9 and 11, and the eighth item is ignored. Three items are too few, so the features stay
// 0 and a box is shown. A failed read also leaves zeros, but without a box.
TEST_F(AudioConfLibTest, FeatureListTakesItemsZeroFourAndSix) {
  struct Row {
    const wchar_t* reply;  // null: the read fails
    std::int32_t f0, f4, f6;
    bool box;
  };
  const Row rows[] = {
      {L"1,2,3,4,5,6,7", 1, 5, 7, false},
      {L"131072,0,0,0,9,0,11,12", 131072, 9, 11, false},
      {L"1,2,3", 0, 0, 0, true},
      {L"", 0, 0, 0, true},
      {L"x,2,3,4,y,6,7", 0, 0, 7, false},  // an item that is no number is no feature
      {nullptr, 0, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reply ? std::wstring(row.reply) : L"(fails)");
    // Installing again must drop the reply of the row before. The last row sets none and would
    // otherwise read 7 for item 6.
    conflib_test::InstallFake();
    MessageBoxSeam::Clear();
    Fake().capture = {{2, 2, 0, 1}};
    if (row.reply) Fake().replies[L"GetSupportFeature"] = row.reply;
    ASSERT_EQ(LoadConfLib(), 1);
    FindAudioDevices();
    EXPECT_EQ(CaptureDevice().feature0, row.f0);
    EXPECT_EQ(CaptureDevice().feature4, row.f4);
    EXPECT_EQ(CaptureDevice().feature6, row.f6);
    EXPECT_EQ(MessageBoxSeam::ShownTexts(),
              row.box ? std::vector<std::wstring>{L"UpdateAPOAvailable failed!"} : std::vector<std::wstring>{});
  }
}

TEST(ConfLibReply, ReadsWithinItsBufferAndTakesOnlyWholeFiniteNumbers) {
  struct Row {
    const wchar_t* text;
    bool integer;
    bool number;
  };
  // A reply must be a number to its last character, so "12abc" is refused. 1e999 overflows a
  // double and is refused, while 1e30 is a number too large for an integer, as is 99999999999,
  // which lies above 2147483647.
  const Row rows[] = {
      {L"", false, false},   {L"abc", false, false}, {L"nan", false, false}, {L"inf", false, false},
      {L"1e30", false, true}, {L"1e999", false, false}, {L"12abc", false, false}, {L"7", true, true},
      {L"-3", true, true},   {L"0.555", false, true}, {L"99999999999", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::wstring(row.text));
    EXPECT_EQ(ConfLibReplyInteger(row.text).has_value(), row.integer);
    EXPECT_EQ(ConfLibReplyNumber(row.text).has_value(), row.number);
  }
  // The size is given in bytes. Eight digits fill the buffer without a terminator and must give no
  // text instead of a read past the end; with the last place set to zero, seven digits remain.
  std::wstring full(8, L'1');
  EXPECT_FALSE(ConfLibReplyText(full.data(), full.size() * sizeof(wchar_t)));
  full[7] = L'\0';
  EXPECT_EQ(ConfLibReplyText(full.data(), full.size() * sizeof(wchar_t)), L"1111111");
}

}  // namespace
