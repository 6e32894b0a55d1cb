// The profile panel of a device page: "ProfileList.ini" on first start, on a broken or odd list
// and on a good one; selecting profiles; the operation tabs per device kind; missing controls.

#include "editors/CDeviceProfileUI.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CListLabelElementUI.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"
#include "tests/device/JsonTestFolder.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <array>
#include <cwchar>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using corvane::os::DebugOutputSink;
using corvane::ui::UiTestDriver;

// Supplies the one tag the skins here use beyond the toolkit's own controls and answers nullptr
// for any other tag. It holds no state, so one instance can serve the fixture's driver and the
// extra drivers that some tests build per row.
class Callback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    return std::wcscmp(tag, L"DeviceProfile") == 0 ? CDeviceProfileUI::CreateControl() : nullptr;
  }
};

// The order matters twice: the rows of EachKindShowsItsOperationTabs list their flags by it, and
// SelectOpTab counts from 1 along it, so SelectOpTab(3) means index 2, "macro_Op_tab".
const wchar_t* const kTabNames[] = {L"deng_Op_tab",   L"key_Op_tab",        L"macro_Op_tab", L"system_Op_tab",
                                    L"cursor_Op_tab", L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab"};

// The headset tabs start hidden, as on every page but the headset's.
const wchar_t* const kSkin = LR"(<Window size="700,200">
  <VerticalLayout>
    <DeviceProfile name="DeviceProfileItem" height="150">
      <VerticalLayout>
        <Combo name="device_profile_combo" height="30"/>
        <Edit name="device_profile_name_edit" height="30"/>
        <HorizontalLayout name="profile_menu_layout" height="30" visible="false"/>
        <HorizontalLayout height="30">
          <Option name="deng_Op_tab" group="op" width="60"/>
          <Option name="key_Op_tab" group="op" width="60"/>
          <Option name="macro_Op_tab" group="op" width="60"/>
          <Option name="system_Op_tab" group="op" width="60"/>
          <Option name="cursor_Op_tab" group="op" width="60"/>
          <Option name="6533_voice_Op_tab" group="op" width="60" visible="false"/>
          <Option name="magic_Op_tab" group="op" width="60" visible="false"/>
          <Option name="Virtual7.1_Op_tab" group="op" width="60" visible="false"/>
        </HorizontalLayout>
      </VerticalLayout>
    </DeviceProfile>
  </VerticalLayout>
</Window>)";

// Holds neither "profilename" nor "profileUUID", so a profile made from it shows both what was
// copied and what the panel added.
const char* const kDefaultProfile = R"({"Device":[{"LightMode":3}],"Version":7})";

// A text that does not parse is recorded as a failure, but the caller goes on with whatever value
// came out. ASSERT_TRUE cannot be used here because the function returns a value.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::Reader reader;
  EXPECT_TRUE(reader.parse(text, value)) << text;
  return value;
}

// "%d_%02d_%02d_%02d_%02d_%02d_%03d": an unpadded year, five two-digit fields, milliseconds.
bool IsTimeStampName(const std::string& id) {
  // Starts with one empty field so that the digits before the first underscore have a place to go.
  // "2021_01_01_10_00_00_000" ends up as seven fields.
  std::vector<std::string> fields{""};
  for (char c : id) {
    if (c == '_') fields.emplace_back();
    else if (c >= '0' && c <= '9') fields.back() += c;
    else return false;
  }
  // The year may have any length but zero. A doubled or trailing underscore leaves an empty field,
  // which fails here or in the loop below. The form alone is checked, not the ranges, so a month
  // of 99 would pass.
  if (fields.size() != 7 || fields[0].empty() || fields[6].size() != 3) return false;
  for (std::size_t i = 1; i < 6; ++i) {
    if (fields[i].size() != 2) return false;
  }
  return true;
}

// Searches the lines collected since the last DebugOutputSink::Clear(). SetUp clears them per
// test; a test that loops over rows and asks about messages has to clear them per row as well.
bool DebugMentions(const std::wstring& fragment) {
  for (const auto& line : DebugOutputSink::Lines()) {
    if (line.find(fragment) != std::wstring::npos) return true;
  }
  return false;
}

// Builds the text of a list file from pairs of name and id. The tail is raw JSON text for further
// members, which lets a row leave "profileselect" out or give it a wrong type; an empty tail adds
// nothing.
std::string ListOf(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& tail) {
  Json::Value list(Json::objectValue);
  list["profilelist"] = Json::Value(Json::arrayValue);
  for (const auto& [name, id] : entries) {
    Json::Value entry(Json::objectValue);
    entry["profilename"] = name;
    entry["profileUUID"] = id;
    entry["profileislink"] = 0;
    entry["profilelinkmame"] = "";
    list["profilelist"].append(entry);
  }
  std::string text = Json::FastWriter().write(list);
  // The last '}' closes the outer object, since the braces of the entries come before it, and
  // searching from the back also skips the newline that FastWriter appends. The tail
  // "profileselect":2 turns {"profilelist":[...]} into {"profilelist":[...],"profileselect":2}.
  // The leading comma is valid because "profilelist" is present even for no entries.
  if (!tail.empty()) text.insert(text.rfind('}'), "," + tail);
  return text;
}

// Gives a test its own folder, clock and driver. Build, Combo, Tab, RowText and List work on these
// members, so tests that loop over rows with a local folder and driver have to go through those
// locals instead.
class CDeviceProfileUITest : public ::testing::Test {
protected:
  // The sink is shared by the whole process, so lines of an earlier test would otherwise satisfy
  // DebugMentions. The default profile goes into the fixture's folder alone; a local folder needs
  // its own copy if the test depends on it.
  void SetUp() override {
    DebugOutputSink::Clear();
    folder.Write("default.Json", kDefaultProfile);
  }
  // Builds the skin and sets kind and paths, but leaves LoadProfileList to the test, which can
  // first look at or change the files. Returns nullptr if the skin cannot be built or the element
  // does not offer the DeviceProfile interface, so callers assert on the result before using it.
  CDeviceProfileUI* Build(int kind, const wchar_t* skin = kSkin) {
    if (!ui.BuildSkin(skin, SIZE{700, 200}, &callback)) return nullptr;
    auto* panel = static_cast<CDeviceProfileUI*>(ui.Find(L"DeviceProfileItem")->GetInterface(L"DeviceProfile"));
    if (!panel) return nullptr;
    panel->SetDeviceKind(kind);
    panel->SetProfilePaths(folder.WideFolder().c_str(), folder.Wide("default.Json").c_str());
    return panel;
  }
  CComboUI* Combo() { return static_cast<CComboUI*>(ui.Find(L"device_profile_combo")->GetInterface(L"Combo")); }
  COptionUI* Tab(const wchar_t* name) { return static_cast<COptionUI*>(ui.Find(name)->GetInterface(L"Option")); }
  std::wstring RowText(int row) { return Combo()->GetItemAt(row)->GetText().Str(); }
  Json::Value List() { return Parse(folder.Read("ProfileList.ini")); }
  // Gives an empty string unless the list has exactly one entry, so a single check for "not empty"
  // covers both the count and the id.
  std::string SingleId() {
    const Json::Value list = List();
    return list["profilelist"].size() == 1 ? list["profilelist"][0]["profileUUID"].asString() : std::string();
  }
  // Follows one id through all the places that must agree: the list entry, the name and content of
  // the profile file, and GetProfileDir. A failed ASSERT here leaves this helper but not the test
  // that called it.
  void ExpectFreshFirstProfile(CDeviceProfileUI* panel) {
    const Json::Value list = List();
    ASSERT_EQ(1u, list["profilelist"].size());
    const Json::Value& entry = list["profilelist"][0];
    const std::string id = entry["profileUUID"].asString();
    EXPECT_TRUE(IsTimeStampName(id)) << id;
    EXPECT_EQ("profile1", entry["profilename"].asString());
    EXPECT_EQ(0, entry["profileislink"].asInt());
    EXPECT_EQ("", entry["profilelinkmame"].asString());
    EXPECT_EQ(0, list["profileselect"].asInt());

    // The new profile has to equal the default plus the two added members. Json::Value compares by
    // content, so the layout of the file does not matter, but a lost, changed or extra member
    // fails.
    Json::Value expected = Parse(kDefaultProfile);
    expected["profilename"] = "profile1";
    expected["profileUUID"] = id;
    EXPECT_EQ(expected, Parse(folder.Read(id + ".Json")));

    ASSERT_EQ(1, Combo()->GetCount());
    EXPECT_EQ(0, Combo()->GetCurSel());
    EXPECT_EQ(L"profile1", RowText(0));
    EXPECT_EQ(L"profile1", Combo()->GetItemAt(0)->GetUserData().Str());
    EXPECT_EQ(CDeviceProfileUI::kRowHeight, Combo()->GetItemAt(0)->GetFixedHeight());
    EXPECT_EQ(L"profile1", panel->GetNameEditText().Str());
    // GetProfileDir gives the bare id without folder or extension, which is why it can be compared
    // with the id from the list.
    EXPECT_EQ(corvane::os::Utf8ToWide(id), panel->GetProfileDir().Str());
  }

  // Has to stay above the driver: members are constructed in the order of declaration, and ui
  // takes *clock in its initializer. Destruction runs the other way, so the clock also outlives
  // the driver.
  corvane::os::ScopedVirtualClock clock;
  corvane::device::test::JsonTestFolder folder;
  Callback callback;
  UiTestDriver ui{*clock};
};

// The folder holds default.Json but no list. There is no old content to keep, so no ".bad" file
// may appear, and the selection made at start must not be announced by the combo.
TEST_F(CDeviceProfileUITest, FirstStartCreatesProfile1FromTheDefaultProfileAndSelectsIt) {
  CDeviceProfileUI* panel = Build(2);
  ASSERT_NE(nullptr, panel);
  EXPECT_EQ(1, panel->LoadProfileList());
  ExpectFreshFirstProfile(panel);
  EXPECT_FALSE(folder.Exists("ProfileList.ini.bad"));
  EXPECT_TRUE(ui.NotificationTypes(L"device_profile_combo").empty());
}

// Separates a file that cannot be used as a list from a valid list that is merely empty. Both end
// with a new "profile1" at selection 0, but the first kind must survive as "ProfileList.ini.bad".
TEST_F(CDeviceProfileUITest, AListWithoutProfilesStartsOverAndABrokenOneIsKeptFirst) {
  struct Row {
    const char* name;
    std::string content;
    bool kept;
  };
  // Text that parses can still count as broken: an array at the top, or a "profilelist" that is a
  // string. The last row is well formed, so it is replaced without a copy, and its selection of 3
  // has to go back to 0.
  const Row rows[] = {
      {"not JSON", "{\"profilelist\": [", true},
      {"empty file", "", true},
      {"JSON but no list", "[1, 2]", true},
      {"list of the wrong type", R"({"profilelist": "profile1", "profileselect": 0})", true},
      {"no entries", R"({"profilelist": [], "profileselect": 3})", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new folder per row keeps a ".bad" file of an earlier row from being found, which would
    // spoil the row that expects none.
    corvane::device::test::JsonTestFolder own;
    own.Write("default.Json", kDefaultProfile);
    own.Write("ProfileList.ini", row.content);
    DebugOutputSink::Clear();
    UiTestDriver driver(*clock);
    ASSERT_TRUE(driver.BuildSkin(kSkin, SIZE{700, 200}, &callback));
    auto* panel = static_cast<CDeviceProfileUI*>(driver.Find(L"DeviceProfileItem")->GetInterface(L"DeviceProfile"));
    panel->SetDeviceKind(2);
    panel->SetProfilePaths(own.WideFolder().c_str(), own.Wide("default.Json").c_str());
    EXPECT_EQ(1, panel->LoadProfileList());

    const Json::Value list = Parse(own.Read("ProfileList.ini"));
    ASSERT_EQ(1u, list["profilelist"].size());
    EXPECT_EQ("profile1", list["profilelist"][0]["profilename"].asString());
    EXPECT_EQ(0, list["profileselect"].asInt());
    EXPECT_TRUE(own.Exists(list["profilelist"][0]["profileUUID"].asString() + ".Json"));
    EXPECT_EQ(row.kept, own.Exists("ProfileList.ini.bad"));
    if (row.kept) {
      // The copy has to hold the old bytes unchanged, including the empty file, whose copy exists
      // and is empty too.
      EXPECT_EQ(row.content, own.Read("ProfileList.ini.bad"));
      EXPECT_TRUE(DebugMentions(L"ProfileList.ini.bad"));
    }
  }
}

TEST_F(CDeviceProfileUITest, AnUnreadableListIsNeverWrittenOverAndThePageWorksOnItsFirstProfile) {
  // A folder where the list should be: unreadable for root as for anyone, and no copy of it can
  // be kept.
  std::filesystem::create_directory(folder.Path("ProfileList.ini"));
  // The file inside shows that the folder was neither emptied nor replaced, which a check for a
  // directory of that name would not notice.
  folder.Write("ProfileList.ini/inside", "mine");
  CDeviceProfileUI* panel = Build(2);
  ASSERT_NE(nullptr, panel);
  panel->LoadProfileList();
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path("ProfileList.ini")));
  EXPECT_EQ("mine", folder.Read("ProfileList.ini/inside"));
  EXPECT_TRUE(DebugMentions(L"ProfileList.ini"));
  ASSERT_EQ(1, Combo()->GetCount());
  EXPECT_EQ(L"profile1", RowText(0));
}

TEST_F(CDeviceProfileUITest, ABrokenListThatCannotBeKeptIsNeverWrittenOver) {
  folder.Write("ProfileList.ini", "garbage");
  // Every name a copy could take is in use already.
  folder.Write("ProfileList.ini.bad", "");
  // The copies are named ".bad", ".bad2" and so on to ".bad100", so the loop starts at 2 and a
  // hundred names are taken in all.
  for (int n = 2; n <= 100; ++n) folder.Write("ProfileList.ini.bad" + std::to_string(n), "");
  CDeviceProfileUI* panel = Build(2);
  ASSERT_NE(nullptr, panel);
  panel->LoadProfileList();
  EXPECT_EQ("garbage", folder.Read("ProfileList.ini"));
  EXPECT_TRUE(DebugMentions(L"no copy could be kept"));
  // The page still works on its first profile.
  ASSERT_EQ(1, Combo()->GetCount());
  EXPECT_EQ(L"profile1", RowText(0));
  EXPECT_FALSE(panel->GetProfileDir().IsEmpty());
  // A selection normally writes the list back, so the protection has to hold beyond the start:
  // this call must not replace the old content either.
  panel->SelectProfile(0, false);
  EXPECT_EQ("garbage", folder.Read("ProfileList.ini"));
}

// Selection 2 means the third entry, as rows count from 0. None of the three ids has a profile
// file, and loading still succeeds without creating one. The second name checks the way from UTF-8
// in the file to wide text in the row.
TEST_F(CDeviceProfileUITest, StartUpSelectsTheStoredProfileAndWritesTheListBack) {
  const std::string stored = ListOf({{"first", "2021_01_01_10_00_00_000"},
                                     {"Zweites Profil \xC3\xBC", "2021_01_01_10_00_00_001"},
                                     {"third", "2021_01_01_10_00_00_002"}},
                                    "\"profileselect\":2");
  folder.Write("ProfileList.ini", stored);
  CDeviceProfileUI* panel = Build(2);
  ASSERT_NE(nullptr, panel);
  EXPECT_EQ(1, panel->LoadProfileList());
  ASSERT_EQ(3, Combo()->GetCount());
  EXPECT_EQ(L"Zweites Profil \u00FC", RowText(1));
  EXPECT_EQ(2, panel->GetSelectedIndex());
  EXPECT_EQ(L"third", panel->GetNameEditText().Str());
  EXPECT_EQ(L"2021_01_01_10_00_00_002", panel->GetProfileDir().Str());
  EXPECT_EQ(Parse(stored), List());
  EXPECT_FALSE(folder.Exists("2021_01_01_10_00_00_002.Json")) << "the panel writes no profile of a good list";
}

// With two entries the valid selections are 0 and 1, so 3 and -1 miss on either side. Whatever was
// stored, row 0 is selected and 0 is written back, which also adds the member where it was absent.
TEST_F(CDeviceProfileUITest, AMissingOrOutOfRangeSelectionSelectsTheFirstProfile) {
  struct Row {
    const char* name;
    std::string tail;
  };
  const Row rows[] = {
      {"no profileselect", ""},
      {"beyond the last entry", "\"profileselect\":3"},
      {"negative", "\"profileselect\":-1"},
      {"not a number", "\"profileselect\":\"two\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    corvane::device::test::JsonTestFolder own;
    own.Write("ProfileList.ini", ListOf({{"a", "2021_01_01_10_00_00_000"}, {"b", "2021_01_01_10_00_00_001"}}, row.tail));
    UiTestDriver driver(*clock);
    ASSERT_TRUE(driver.BuildSkin(kSkin, SIZE{700, 200}, &callback));
    auto* panel = static_cast<CDeviceProfileUI*>(driver.Find(L"DeviceProfileItem")->GetInterface(L"DeviceProfile"));
    panel->SetProfilePaths(own.WideFolder().c_str(), own.Wide("default.Json").c_str());
    EXPECT_EQ(1, panel->LoadProfileList());
    EXPECT_EQ(0, panel->GetSelectedIndex());
    EXPECT_EQ(L"2021_01_01_10_00_00_000", panel->GetProfileDir().Str());
    EXPECT_EQ(0, Parse(own.Read("ProfileList.ini"))["profileselect"].asInt());
  }
}

TEST_F(CDeviceProfileUITest, AnIdThatWouldLeaveTheProfileFolderIsNotSelected) {
  // The id becomes part of a file name, so separators of both kinds, ".." and an empty id are
  // refused. The fourth literal stands for two backslash characters in the id.
  for (const char* id : {"../outside", "a/b", "..", "sub\\\\x", ""}) {
    SCOPED_TRACE(id);
    corvane::device::test::JsonTestFolder own;
    const std::string stored = ListOf({{"hand edited", id}}, "\"profileselect\":0");
    own.Write("ProfileList.ini", stored);
    UiTestDriver driver(*clock);
    ASSERT_TRUE(driver.BuildSkin(kSkin, SIZE{700, 200}, &callback));
    auto* panel = static_cast<CDeviceProfileUI*>(driver.Find(L"DeviceProfileItem")->GetInterface(L"DeviceProfile"));
    panel->SetProfilePaths(own.WideFolder().c_str(), own.Wide("default.Json").c_str());
    // The only entry is refused, so nothing is selected: the result is 0 and the profile id stays
    // empty. A usable list is not started over for this, unlike one without entries.
    EXPECT_EQ(0, panel->LoadProfileList());
    EXPECT_TRUE(panel->GetProfileDir().IsEmpty());
    EXPECT_EQ(Parse(stored), Parse(own.Read("ProfileList.ini"))) << "the list is left as it was";
  }
}

// Here a good profile is already selected when the bad id is asked for. Row, name edit, profile id
// and stored selection must go on agreeing on entry 0; a change to one of them before the refusal
// would show up here.
TEST_F(CDeviceProfileUITest, ARefusedIdLeavesTheRowTheNameEditTheListAndTheFolderAsTheyWere) {
  const std::string stored =
      ListOf({{"kept", "2021_01_01_10_00_00_000"}, {"hand edited", "../outside"}}, "\"profileselect\":0");
  folder.Write("ProfileList.ini", stored);
  CDeviceProfileUI* panel = Build(2);
  ASSERT_NE(nullptr, panel);
  ASSERT_EQ(1, panel->LoadProfileList());
  ASSERT_EQ(L"kept", panel->GetNameEditText().Str());
  panel->SelectProfile(1, false);
  EXPECT_EQ(0, panel->GetSelectedIndex());
  EXPECT_EQ(L"kept", panel->GetNameEditText().Str());
  EXPECT_EQ(L"2021_01_01_10_00_00_000", panel->GetProfileDir().Str());
  EXPECT_EQ(Parse(stored), Parse(folder.Read("ProfileList.ini")));
}

// The first entry lacks a name and the second an id. An entry without a name still takes up a row,
// because row numbers and "profileselect" both index the list, and a skipped entry would shift the
// ones after it.
TEST_F(CDeviceProfileUITest, AnEntryWithoutANameGivesAnEmptyRow) {
  folder.Write("ProfileList.ini", R"({"profilelist":[{"profileUUID":"2021_01_01_10_00_00_000"},{"profilename":"b"}]})");
  CDeviceProfileUI* panel = Build(2);
  ASSERT_NE(nullptr, panel);
  panel->LoadProfileList();
  ASSERT_EQ(2, Combo()->GetCount());
  EXPECT_EQ(L"", RowText(0));
  EXPECT_EQ(L"b", RowText(1));
  EXPECT_EQ(L"2021_01_01_10_00_00_000", panel->GetProfileDir().Str());
}

TEST_F(CDeviceProfileUITest, WithoutAReadableDefaultTheFirstProfileHoldsOnlyNameAndId) {
  for (const char* content : {"", "[1, 2]", "not json"}) {
    SCOPED_TRACE(content);
    corvane::device::test::JsonTestFolder own;
    // The empty string stands for no file at all. "[1, 2]" is valid JSON but not an object, so it
    // cannot take the two members and has to be dropped like the unreadable text.
    if (*content) own.Write("default.Json", content);
    UiTestDriver driver(*clock);
    ASSERT_TRUE(driver.BuildSkin(kSkin, SIZE{700, 200}, &callback));
    auto* panel = static_cast<CDeviceProfileUI*>(driver.Find(L"DeviceProfileItem")->GetInterface(L"DeviceProfile"));
    panel->SetProfilePaths(own.WideFolder().c_str(), own.Wide("default.Json").c_str());
    panel->LoadProfileList();
    // The id is made at run time, so it is taken from the panel and then used both to find the
    // file and to build the expected content.
    const std::string id = corvane::os::WideToUtf8(panel->GetProfileDir().Str());
    Json::Value expected(Json::objectValue);
    expected["profilename"] = "profile1";
    expected["profileUUID"] = id;
    EXPECT_EQ(expected, Parse(own.Read(id + ".Json")));
  }
}

// The second argument decides about the notification alone; the list file is written in both
// cases.
TEST_F(CDeviceProfileUITest, SelectingARowStoresItAndOnlyNotifiesWhenAsked) {
  folder.Write("ProfileList.ini",
               ListOf({{"a", "2021_01_01_10_00_00_000"}, {"b", "2021_01_01_10_00_00_001"}}, "\"profileselect\":0"));
  CDeviceProfileUI* panel = Build(2);
  ASSERT_NE(nullptr, panel);
  panel->LoadProfileList();
  // Drops whatever the start produced, so that the checks below count the two selections and
  // nothing else.
  ui.ClearNotifications();

  panel->SelectProfile(1, false);
  EXPECT_EQ(1, panel->GetSelectedIndex());
  EXPECT_EQ(L"b", panel->GetNameEditText().Str());
  EXPECT_EQ(L"2021_01_01_10_00_00_001", panel->GetProfileDir().Str());
  EXPECT_EQ(1, List()["profileselect"].asInt());
  EXPECT_TRUE(ui.NotificationTypes(L"device_profile_combo").empty());

  // Goes back to row 0 so that the row really changes again. The comparison with a list of one
  // also fails if the selection is announced twice.
  panel->SelectProfile(0, true);
  EXPECT_EQ((std::vector<std::wstring>{L"itemselect"}), ui.NotificationTypes(L"device_profile_combo"));
  EXPECT_EQ(0, List()["profileselect"].asInt());
}

// Starts on row 1, so that falling back to the first row, as a start with a bad selection does,
// would be noticed. With two rows, index 2 is the first one past the end.
TEST_F(CDeviceProfileUITest, SelectingNoRowChangesNothing) {
  folder.Write("ProfileList.ini",
               ListOf({{"a", "2021_01_01_10_00_00_000"}, {"b", "2021_01_01_10_00_00_001"}}, "\"profileselect\":1"));
  CDeviceProfileUI* panel = Build(2);
  ASSERT_NE(nullptr, panel);
  panel->LoadProfileList();
  const std::string before = folder.Read("ProfileList.ini");
  for (int index : {2, 7, -1}) {
    SCOPED_TRACE(index);
    panel->SelectProfile(index, false);
    EXPECT_EQ(1, panel->GetSelectedIndex());
    EXPECT_EQ(L"2021_01_01_10_00_00_001", panel->GetProfileDir().Str());
    EXPECT_EQ(before, folder.Read("ProfileList.ini"));
  }
}

// The panel has to write from the list it holds in memory, since the file is gone: names and ids
// must all return, together with the new selection. The stored text had no "profileselect", so
// that member is added to the expected value.
TEST_F(CDeviceProfileUITest, ASelectionAfterTheListFileVanishedRewritesTheWholeList) {
  const std::string stored = ListOf({{"a", "2021_01_01_10_00_00_000"}, {"b", "2021_01_01_10_00_00_001"}}, "");
  folder.Write("ProfileList.ini", stored);
  CDeviceProfileUI* panel = Build(2);
  ASSERT_NE(nullptr, panel);
  panel->LoadProfileList();
  std::filesystem::remove(folder.Path("ProfileList.ini"));
  panel->SelectProfile(1, false);
  EXPECT_EQ(L"2021_01_01_10_00_00_001", panel->GetProfileDir().Str());
  Json::Value expected = Parse(stored);
  expected["profileselect"] = 1;
  EXPECT_EQ(expected, List());
}

TEST_F(CDeviceProfileUITest, EachKindShowsItsOperationTabs) {
  using Shown = std::array<bool, 8>;  // in the order of kTabNames
  struct Row {
    const char* name;
    int kind;
    Shown shown;
  };
  // The visibility that kSkin itself sets. Kinds 2 and 6 and the unknown kind 9 have to end with
  // exactly this, while kind 7 must also turn on the three tabs that the skin hides.
  const Shown skin{true, true, true, true, true, false, false, false};
  const Row rows[] = {
      {"keyboard", 1, {true, true, true, true, false, false, false, false}},
      {"mouse", 2, skin},
      {"mouse pad", 3, {true, false, false, false, false, false, false, false}},
      {"headset of the lighting editor", 4, {true, false, false, true, false, false, false, false}},
      {"hub", 5, {true, false, false, false, false, false, false, false}},
      {"long time-out mouse", 6, skin},
      {"headset", 7, {true, false, false, false, false, true, true, true}},
      {"unknown", 9, skin},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    corvane::device::test::JsonTestFolder own;
    UiTestDriver driver(*clock);
    ASSERT_TRUE(driver.BuildSkin(kSkin, SIZE{700, 200}, &callback));
    auto* panel = static_cast<CDeviceProfileUI*>(driver.Find(L"DeviceProfileItem")->GetInterface(L"DeviceProfile"));
    panel->SetDeviceKind(row.kind);
    panel->SetProfilePaths(own.WideFolder().c_str(), own.Wide("default.Json").c_str());
    // The tabs are examined after loading. This folder has neither list nor default profile, so
    // the row also passes through the first start.
    panel->LoadProfileList();
    for (std::size_t t = 0; t < 8; ++t) EXPECT_EQ(row.shown[t], driver.Find(kTabNames[t])->IsVisible()) << t;
  }
}

// Kind 3 shows just the first tab, so both "macro_Op_tab" and "Virtual7.1_Op_tab" are hidden when
// they are selected.
TEST_F(CDeviceProfileUITest, SelectOpTabSelectsOneTabHiddenOnesIncludedWithoutNotifying) {
  CDeviceProfileUI* panel = Build(3);
  ASSERT_NE(nullptr, panel);
  panel->LoadProfileList();
  // Another tab is selected beforehand, so the loop below also proves that the old selection is
  // taken away.
  Tab(L"cursor_Op_tab")->Selected(true, false);
  ui.ClearNotifications();
  panel->SelectOpTab(3);
  for (std::size_t t = 0; t < 8; ++t) EXPECT_EQ(t == 2, Tab(kTabNames[t])->IsSelected()) << t;
  panel->SelectOpTab(8);
  EXPECT_TRUE(Tab(L"Virtual7.1_Op_tab")->IsSelected());
  EXPECT_FALSE(Tab(L"macro_Op_tab")->IsSelected());
  // 0 names no tab and clears the selection of all eight.
  panel->SelectOpTab(0);
  for (const wchar_t* name : kTabNames) EXPECT_FALSE(Tab(name)->IsSelected()) << name;
  EXPECT_TRUE(ui.Notifications().empty());
}

// The call asks for a tab that does exist, yet one missing sibling stops the whole operation, so
// no half-changed group is left behind.
TEST_F(CDeviceProfileUITest, SelectOpTabChangesNothingWhileATabIsMissing) {
  std::wstring skin = kSkin;
  const std::wstring magic = L"<Option name=\"magic_Op_tab\" group=\"op\" width=\"60\" visible=\"false\"/>";
  // The text must match the line in kSkin character for character. If that line changes, find
  // gives npos and erase throws std::out_of_range, so both have to be edited together.
  skin.erase(skin.find(magic), magic.size());
  CDeviceProfileUI* panel = Build(2, skin.c_str());
  ASSERT_NE(nullptr, panel);
  Tab(L"deng_Op_tab")->Selected(true, false);
  panel->SelectOpTab(3);
  EXPECT_TRUE(Tab(L"deng_Op_tab")->IsSelected());
  EXPECT_FALSE(Tab(L"macro_Op_tab")->IsSelected());
}

TEST_F(CDeviceProfileUITest, TheProfileMenuShowsAndHides) {
  CDeviceProfileUI* panel = Build(2);
  ASSERT_NE(nullptr, panel);
  EXPECT_FALSE(panel->IsProfileMenuVisible());
  // The argument works as a flag: 2 shows the menu just as 1 would, and 0 hides it.
  panel->ShowProfileMenu(2);
  EXPECT_TRUE(panel->IsProfileMenuVisible());
  panel->ShowProfileMenu(0);
  EXPECT_FALSE(panel->IsProfileMenuVisible());
  panel->SetNameEditText(L"new name");
  EXPECT_EQ(L"new name", ui.Find(L"device_profile_name_edit")->GetText().Str());
}

// The skin holds the panel with no children. The getters must then answer with their neutral
// values, an empty text, -1 or false, and the calls that change something must return without
// effect.
TEST_F(CDeviceProfileUITest, MissingControlsMakeTheirOperationsDoNothingUntilTheyAppear) {
  CDeviceProfileUI* panel =
      Build(2, LR"(<Window size="300,100"><DeviceProfile name="DeviceProfileItem"/></Window>)");
  ASSERT_NE(nullptr, panel);
  EXPECT_EQ(0, panel->LoadProfileList());
  // The list is made before the combo is needed.
  EXPECT_FALSE(SingleId().empty());
  EXPECT_TRUE(panel->GetProfileDir().IsEmpty());
  EXPECT_EQ(-1, panel->GetSelectedIndex());
  EXPECT_EQ(L"", panel->GetNameEditText().Str());
  EXPECT_FALSE(panel->IsProfileMenuVisible());
  panel->ShowProfileMenu(1);
  panel->SelectOpTab(1);
  // The list has an entry 0 by now, but without the combo it cannot be selected, so the profile id
  // stays empty.
  panel->SelectProfile(0, false);
  EXPECT_TRUE(panel->GetProfileDir().IsEmpty());

  // Added after the panel was already asked for the name, so the edit must be looked up again on a
  // later call; a miss remembered from the first one would keep the text empty.
  auto* edit = new CEditUI();
  edit->SetName(L"device_profile_name_edit");
  edit->SetText(L"later");
  ASSERT_TRUE(panel->Add(edit));
  EXPECT_EQ(L"later", panel->GetNameEditText().Str());
}

// Builds the skin by hand because Build would set the paths.
TEST_F(CDeviceProfileUITest, NothingIsWrittenBeforeTheFolderIsKnown) {
  ASSERT_TRUE(ui.BuildSkin(kSkin, SIZE{700, 200}, &callback));
  auto* panel = static_cast<CDeviceProfileUI*>(ui.Find(L"DeviceProfileItem")->GetInterface(L"DeviceProfile"));
  EXPECT_EQ(0, panel->LoadProfileList());
  EXPECT_EQ(0, Combo()->GetCount());
  // A relative path, so it looks in the working directory of the test, where a list written with
  // an empty folder name would land.
  EXPECT_FALSE(std::filesystem::exists("ProfileList.ini"));
}

}  // namespace
