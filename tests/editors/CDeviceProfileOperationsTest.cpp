// The profile panel's whole-file operations: names and ids of new profiles, what each stores as
// "profileselect", hostile imports, exports that must not land on our own files, writes that
// fail midway, and ids that would leave the profile folder.

#include "editors/CDeviceProfileUI.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Clock.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"
#include "tests/device/JsonTestFolder.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cwchar>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using corvane::os::AtomicFile;
using corvane::os::DebugOutputSink;
using corvane::ui::UiTestDriver;

class Callback : public IDialogBuilderCallback {
public:
  // Only the panel's own tag is answered; for the layouts, the combo and the edit the builder gets
  // null and uses its own classes.
  CControlUI* CreateControl(LPCTSTR tag) override {
    return std::wcscmp(tag, L"DeviceProfile") == 0 ? CDeviceProfileUI::CreateControl() : nullptr;
  }
};

const wchar_t* const kSkin = LR"(<Window size="700,200">
  <VerticalLayout>
    <DeviceProfile name="DeviceProfileItem" height="150">
      <VerticalLayout>
        <Combo name="device_profile_combo" height="30"/>
        <Edit name="device_profile_name_edit" height="30"/>
      </VerticalLayout>
    </DeviceProfile>
  </VerticalLayout>
</Window>)";

// Holds neither a name nor an id, so those found later in a profile file were put there by the
// operation. LightMode and Version show that the rest came from this default.
const char* const kDefaultProfile = R"({"Device":[{"LightMode":3}],"Version":7})";

// Text that does not parse comes back as a JSON string holding that text, so a comparison with the
// expected document fails and shows what was in the file.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::Reader reader;
  if (!reader.parse(text, value)) return Json::Value("unparsable: " + text);
  return value;
}

// Pads the number to three digits: Id(3) ends in _003 and Id(12) in _012. This holds for 0 to 99,
// and the largest list here uses 0 to 49.
std::string Id(int n) { return "2021_01_01_10_00_00_" + std::string(n < 10 ? "00" : "0") + std::to_string(n); }

// A list of the names, with ids Id(0), Id(1), ... and a profile file for each.
struct Profiles {
  std::vector<std::string> names;
  int select = 0;
};

class ProfileOperationsTest : public ::testing::Test {
protected:
  void SetUp() override {
    DebugOutputSink::Clear();
    folder.Write("default.Json", kDefaultProfile);
  }
  // The failing path is static state of AtomicFile. Clearing it here keeps a test that stops early
  // from passing its failure on to the next one.
  void TearDown() override { AtomicFile::FailPathForTesting(""); }

  // Writes the list and its profile files, builds a new window over them and loads the panel. The
  // result is null when the skin does not build or the list does not load, so callers check it
  // first. A test may call it again once it has emptied the folder.
  CDeviceProfileUI* Load(const Profiles& profiles, int kind = 2) {
    Json::Value list(Json::objectValue);
    list["profilelist"] = Json::Value(Json::arrayValue);
    for (std::size_t i = 0; i < profiles.names.size(); ++i) {
      Json::Value entry(Json::objectValue);
      entry["profilename"] = profiles.names[i];
      entry["profileUUID"] = Id(static_cast<int>(i));
      entry["profileislink"] = 0;
      entry["profilelinkmame"] = "";
      list["profilelist"].append(entry);
      Json::Value file = Parse(kDefaultProfile);
      file["profilename"] = profiles.names[i];
      file["profileUUID"] = Id(static_cast<int>(i));
      // Mark is the row number, so a test can tell which source file a copy was made from or
      // whether a file kept its own content.
      file["Device"][0]["Mark"] = static_cast<int>(i);
      folder.Write(Id(static_cast<int>(i)) + ".Json", Json::StyledWriter().write(file));
    }
    list["profileselect"] = profiles.select;
    folder.Write("ProfileList.ini", Json::StyledWriter().write(list));
    if (!ui.BuildSkin(kSkin, SIZE{700, 200}, &callback)) return nullptr;
    auto* panel = static_cast<CDeviceProfileUI*>(ui.Find(L"DeviceProfileItem")->GetInterface(L"DeviceProfile"));
    // The kind and both paths have to be set before LoadProfileList, which needs them to find the
    // list written above.
    panel->SetDeviceKind(kind);
    panel->SetProfilePaths(folder.WideFolder().c_str(), folder.Wide("default.Json").c_str());
    if (panel->LoadProfileList() != 1) return nullptr;
    // Drops what loading itself sent, so tests count only the notifications of their own
    // operation.
    ui.ClearNotifications();
    return panel;
  }
  CComboUI* Combo() { return static_cast<CComboUI*>(ui.Find(L"device_profile_combo")->GetInterface(L"Combo")); }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int i = 0; i < Combo()->GetCount(); ++i) rows.push_back(corvane::os::WideToUtf8(Combo()->GetItemAt(i)->GetText().Str()));
    return rows;
  }
  // Reads the file anew on each call, so the checks see what is on disk and not what the panel
  // holds in memory.
  Json::Value List() { return Parse(folder.Read("ProfileList.ini")); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    const Json::Value list = List();
    for (const Json::Value& entry : list["profilelist"]) names.push_back(entry["profilename"].asString());
    return names;
  }
  std::string IdAt(int row) { return List()["profilelist"][row]["profileUUID"].asString(); }
  Json::Value FileOf(int row) { return Parse(folder.Read(IdAt(row) + ".Json")); }
  // Rows are the entries, every entry has its file and no profile file is left unlisted.
  void ExpectListAndFilesAgree() {
    // Compares the order as well as the names, which is what lets IdAt and FileOf take a combo row
    // as an index into the list.
    EXPECT_EQ(Rows(), Names());
    std::set<std::string> listed;
    const Json::Value list = List();
    for (const Json::Value& entry : list["profilelist"]) {
      const std::string file = entry["profileUUID"].asString() + ".Json";
      listed.insert(file);
      EXPECT_TRUE(folder.Exists(file)) << file;
    }
    for (const std::string& file : folder.Files()) {
      // The size is tested first because size() - 5 on a shorter name would wrap round to a huge
      // position and make compare throw. The match is case-sensitive, so import.json and out.json
      // are not taken for profiles.
      if (file.size() > 5 && file.compare(file.size() - 5, 5, ".Json") == 0 && file != "default.Json") {
        EXPECT_TRUE(listed.count(file)) << file << " has no entry";
      }
    }
  }
  // The lower-case extension keeps this file out of the search for unlisted profile files in
  // ExpectListAndFilesAgree.
  std::wstring ImportFile(const std::string& text) {
    folder.Write("import.json", text);
    return folder.Wide("import.json");
  }

  // Declared before ui, which is built from this clock, since members are initialised in the order
  // of their declaration.
  corvane::os::ScopedVirtualClock clock;
  corvane::device::test::JsonTestFolder folder;
  Callback callback;
  UiTestDriver ui{*clock};
};

TEST_F(ProfileOperationsTest, NewProfilesTakeTheFirstFreeNameCaseBlindAndAFreshId) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    int (*run)(CDeviceProfileUI&, const std::wstring& importPath);
    std::string created;
    int select;  // "profileselect" afterwards
  };
  // The unary plus turns the lambda into a plain function pointer, the type that Case::run holds.
  // The bool becomes 1 or 0 so that all three operations share one signature.
  auto add = +[](CDeviceProfileUI& p, const std::wstring&) { return p.AddProfile() ? 1 : 0; };
  auto copy = +[](CDeviceProfileUI& p, const std::wstring&) { return p.CopyProfile() ? 1 : 0; };
  auto import = +[](CDeviceProfileUI& p, const std::wstring& path) { return p.ImportProfile(path.c_str()); };
  // Add takes the lowest free number, so a lone profile2 leaves profile1 open, while Profile2
  // blocks profile2 in spite of its case. Import extends the last name it tried: X is taken by x,
  // X(1) is taken too, and the next try is X(1)(2).
  const Case cases[] = {
      {"add after profile1 and Profile2", {"profile1", "Profile2"}, add, "profile3", 2},
      {"add beside a lone profile2", {"profile2"}, add, "profile1", 1},
      {"copy of A beside A copy", {"A", "A copy"}, copy, "A copy copy", 0},
      {"import of X", {"a"}, import, "X", 0},
      {"import of X beside X", {"X"}, import, "X(1)", 0},
      {"import of X beside x and X(1)", {"x", "X(1)"}, import, "X(1)(2)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DebugOutputSink::Clear();
    // Files of the case before would count as profiles without an entry and fail
    // ExpectListAndFilesAgree.
    for (const std::string& file : folder.Files()) std::filesystem::remove(folder.Path(file));
    folder.Write("default.Json", kDefaultProfile);
    CDeviceProfileUI* panel = Load({c.rows, 0});
    ASSERT_NE(nullptr, panel);
    // The document brings an id of its own, which the import must replace with a new one instead
    // of taking it over.
    const std::wstring path = ImportFile(R"({"profilename":"X","profileUUID":"2000_01_01_00_00_00_000","Device":[{"Own":1}]})");
    EXPECT_EQ(1, c.run(*panel, path));

    const int added = static_cast<int>(c.rows.size());
    std::vector<std::string> expected = c.rows;
    expected.push_back(c.created);
    EXPECT_EQ(expected, Rows());
    ExpectListAndFilesAgree();
    // Add stores the index of the new row, 2 behind two rows, while copy and import store 0 here.
    // Either way the panel itself stays on row 0, as checked below.
    EXPECT_EQ(c.select, List()["profileselect"].asInt());
    const std::string id = IdAt(added);
    // The ids made by Load all start with 2021_01_01, so a new id without that text cannot collide
    // with them.
    EXPECT_EQ(std::string::npos, id.find("2021_01_01")) << id;
    EXPECT_NE("2000_01_01_00_00_00_000", id);
    const Json::Value file = FileOf(added);
    EXPECT_EQ(c.created, file["profilename"].asString());
    EXPECT_EQ(id, file["profileUUID"].asString());
    // The device stays on the profile it was on.
    EXPECT_EQ(0, panel->GetSelectedIndex());
    EXPECT_EQ(corvane::os::Utf8ToWide(Id(0)), panel->GetProfileDir().Str());
  }
}

TEST_F(ProfileOperationsTest, CopiesHoldTheSourceFileAndImportsTheirDocument) {
  CDeviceProfileUI* panel = Load({{"A", "B"}, 0});
  ASSERT_NE(nullptr, panel);
  // Copy works on the row the combo has selected, so B is selected first to tell its file from
  // A's.
  ASSERT_TRUE(Combo()->SelectItem(1, false, false));
  ASSERT_TRUE(panel->CopyProfile());
  Json::Value copy = FileOf(2);
  // Mark 1 was written only into B's file, so the copy comes from that file and not from the
  // default.
  EXPECT_EQ(1, copy["Device"][0]["Mark"].asInt());
  EXPECT_EQ("B copy", copy["profilename"].asString());
  // The import becomes row 3, behind A, B and "B copy".
  ASSERT_EQ(1, panel->ImportProfile(ImportFile(R"({"profilename":"Y","profileUUID":"z","Device":[{"Own":5}],"Extra":[1]})").c_str()));
  const Json::Value imported = FileOf(3);
  EXPECT_EQ(5, imported["Device"][0]["Own"].asInt());
  // Extra is a member that the default profile does not have; the import keeps it.
  EXPECT_EQ(Parse("[1]"), imported["Extra"]);
}

TEST_F(ProfileOperationsTest, AddStopsAtFiftyRowsWhileCopyAndImportGoOn) {
  std::vector<std::string> names;
  for (int i = 1; i <= 50; ++i) names.push_back("p" + std::to_string(i));
  CDeviceProfileUI* panel = Load({names, 0});
  ASSERT_NE(nullptr, panel);
  const std::string before = folder.Read("ProfileList.ini");
  // At fifty rows add still returns true, so only the unchanged list and row count show that it
  // added nothing.
  EXPECT_TRUE(panel->AddProfile());
  EXPECT_EQ(before, folder.Read("ProfileList.ini"));
  EXPECT_EQ(50, Combo()->GetCount());
  EXPECT_TRUE(panel->CopyProfile());
  EXPECT_EQ(1, panel->ImportProfile(ImportFile(R"({"profilename":"X","profileUUID":"u"})").c_str()));
  // Fifty loaded rows, one copy and one import; the limit belongs to add alone.
  EXPECT_EQ(52, Combo()->GetCount());
  ExpectListAndFilesAgree();
}

TEST_F(ProfileOperationsTest, DeleteRemembersTheRowBeforeAndMakesItCurrentWithANotification) {
  struct Case {
    int deleted;
    int remembered;
  };
  // The row remembered is the one before the deleted row: 2 gives 1 and 1 gives 0. Row 0 has none
  // before it, so the index stays 0 and names the row that moved up.
  for (const Case c : {Case{0, 0}, Case{2, 1}, Case{1, 0}}) {
    SCOPED_TRACE(c.deleted);
    for (const std::string& file : folder.Files()) std::filesystem::remove(folder.Path(file));
    folder.Write("default.Json", kDefaultProfile);
    CDeviceProfileUI* panel = Load({{"a", "b", "c"}, c.deleted});
    ASSERT_NE(nullptr, panel);
    // The row to delete is the one loaded as selected; were it another, the indices checked below
    // would mean nothing.
    ASSERT_EQ(c.deleted, panel->GetSelectedIndex());
    ui.ClearNotifications();
    EXPECT_EQ(1, panel->DeleteProfile());
    EXPECT_FALSE(folder.Exists(Id(c.deleted) + ".Json"));
    EXPECT_EQ(c.remembered, List()["profileselect"].asInt());
    EXPECT_EQ(c.remembered, panel->GetSelectedIndex());
    // Exactly one notification, so listeners switch to the remaining profile once.
    EXPECT_EQ((std::vector<std::wstring>{L"itemselect"}), ui.NotificationTypes(L"device_profile_combo"));
    ExpectListAndFilesAgree();
  }
}

TEST_F(ProfileOperationsTest, TheLastProfileIsNeverDeleted) {
  CDeviceProfileUI* panel = Load({{"only"}, 0});
  ASSERT_NE(nullptr, panel);
  const std::string before = folder.Read("ProfileList.ini");
  // The result is 1 here as well, so it does not tell whether a profile was deleted; the unchanged
  // list and the file still present do.
  EXPECT_EQ(1, panel->DeleteProfile());
  EXPECT_EQ(before, folder.Read("ProfileList.ini"));
  EXPECT_TRUE(folder.Exists(Id(0) + ".Json"));
  EXPECT_EQ(1, Combo()->GetCount());
}

TEST_F(ProfileOperationsTest, RenameIsCaseBlindAgainstOtherRowsAndWritesListAndFile) {
  CDeviceProfileUI* panel = Load({{"alpha", "Beta"}, 0});
  ASSERT_NE(nullptr, panel);
  const std::string list = folder.Read("ProfileList.ini");
  const std::string file = folder.Read(Id(0) + ".Json");
  // "BETA" collides with "Beta" in the other row. The refusal gives 0 and comes before anything is
  // written.
  EXPECT_EQ(0, panel->RenameProfile(L"BETA"));
  EXPECT_EQ(list, folder.Read("ProfileList.ini"));
  EXPECT_EQ(file, folder.Read(Id(0) + ".Json"));
  EXPECT_EQ("alpha", Rows()[0]);

  // The new name differs from the row's own only in case. That is allowed, because a row is not
  // compared with itself.
  EXPECT_EQ(1, panel->RenameProfile(L"ALPHA"));
  EXPECT_EQ("ALPHA", Rows()[0]);
  // The name is kept in several places: row text, row user data, edit box, list entry and profile
  // file. A rename has to change them all together.
  EXPECT_EQ(L"ALPHA", Combo()->GetItemAt(0)->GetUserData().Str());
  EXPECT_EQ(L"ALPHA", panel->GetNameEditText().Str());
  EXPECT_EQ("ALPHA", FileOf(0)["profilename"].asString());
  // Mark is still there, so the rename changed the name inside the existing file and did not build
  // the file anew from the default.
  EXPECT_EQ(0, FileOf(0)["Device"][0]["Mark"].asInt());
  ExpectListAndFilesAgree();
}

TEST_F(ProfileOperationsTest, ResetKeepsNameAndIdAndOnAHeadsetItsOwnEqualisers) {
  for (int kind : {2, 7}) {
    SCOPED_TRACE(kind);
    for (const std::string& file : folder.Files()) std::filesystem::remove(folder.Path(file));
    folder.Write("default.Json", kDefaultProfile);
    CDeviceProfileUI* panel = Load({{"mine"}, 0}, kind);
    ASSERT_NE(nullptr, panel);
    Json::Value own = FileOf(0);
    own["Device"][0]["CustomEQNameInfo"] = "eq names";
    own["Device"][0]["CustomEQHzValueInfo"][0] = 7;
    folder.Write(Id(0) + ".Json", Json::StyledWriter().write(own));
    const std::string list = folder.Read("ProfileList.ini");
    EXPECT_TRUE(panel->ResetProfile());
    // The default has no Mark, so comparing whole documents also shows that the reset dropped what
    // Load had put into the old file.
    Json::Value expected = Parse(kDefaultProfile);
    expected["profilename"] = "mine";
    expected["profileUUID"] = Id(0);
    // Only kind 7 carries its equaliser members over into the reset profile; for kind 2 the same
    // members are dropped with the rest.
    if (kind == 7) {
      expected["Device"][0]["CustomEQNameInfo"] = "eq names";
      expected["Device"][0]["CustomEQHzValueInfo"][0] = 7;
    }
    EXPECT_EQ(expected, FileOf(0));
    EXPECT_EQ(list, folder.Read("ProfileList.ini"));
  }
}

TEST_F(ProfileOperationsTest, HostileImportsChangeNothing) {
  // 70 nested arrays inside the document's own object go past the limit of 64.
  const std::string deep = std::string(70, '[') + std::string(70, ']');
  // The padding alone is as long as the limit, so the text around it takes the file over.
  const std::string big = R"({"profilename":"X","profileUUID":"u","pad":")" + std::string(CJsonFile::kMaxFileBytes, 'a') + "\"}";
  const std::pair<const char*, std::string> files[] = {
      {"not JSON", "{\"profilename\": "},
      {"an array", R"([{"profilename":"X","profileUUID":"u"}])"},
      {"name an object, id a number", R"({"profilename":{}, "profileUUID":1})"},
      {"null id", R"({"profilename":"X","profileUUID":null})"},
      {"no id", R"({"profilename":"X"})"},
      {"name of 10,000 characters", R"({"profilename":")" + std::string(10000, 'n') + R"(","profileUUID":"u"})"},
      {"name with a control character", R"({"profilename":"a\u0007b","profileUUID":"u"})"},
      {"name with a zero inside", R"({"profilename":"a\u0000","profileUUID":"u"})"},
      {"name with a C1 control character", R"({"profilename":"a\u0085b","profileUUID":"u"})"},
      {"empty name", R"({"profilename":"","profileUUID":"u"})"},
      {"Device a string", R"({"profilename":"X","profileUUID":"u","Device":"s"})"},
      {"Device an array of numbers", R"({"profilename":"X","profileUUID":"u","Device":[1]})"},
      {"past 8 MiB", big},
      {"nesting past 64", R"({"profilename":"X","profileUUID":"u","deep":)" + deep + "}"},
  };
  CDeviceProfileUI* panel = Load({{"a", "b"}, 1});
  ASSERT_NE(nullptr, panel);
  const std::string list = folder.Read("ProfileList.ini");
  const std::set<std::string> before = folder.Files();
  for (const auto& [what, text] : files) {
    SCOPED_TRACE(what);
    const std::wstring path = ImportFile(text);
    // A refused import gives 0. The list, the rows and the set of files are compared as well,
    // since a refusal must not leave a half-made profile behind.
    EXPECT_EQ(0, panel->ImportProfile(path.c_str()));
    EXPECT_EQ(list, folder.Read("ProfileList.ini"));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Rows());
    std::set<std::string> now = folder.Files();
    // import.json is the test's own input and not something the panel wrote, so it is left out on
    // both sides.
    now.erase("import.json");
    std::set<std::string> was = before;
    was.erase("import.json");
    EXPECT_EQ(was, now);
  }
}

TEST_F(ProfileOperationsTest, ExportWritesTheParsedProfileAndNeverOurOwnFilesOrNull) {
  CDeviceProfileUI* panel = Load({{"a", "b"}, 0});
  ASSERT_NE(nullptr, panel);
  ASSERT_TRUE(panel->ExportProfile(folder.Wide("out.json").c_str()));
  // Compares parsed documents, so the exported text may be laid out differently from the profile
  // file.
  EXPECT_EQ(FileOf(0), Parse(folder.Read("out.json")));

  const std::string list = folder.Read("ProfileList.ini");
  const std::string other = folder.Read(Id(1) + ".Json");
  EXPECT_FALSE(panel->ExportProfile(folder.Wide("ProfileList.ini").c_str()));
  // The "./" makes the path text differ while it still names the same profile file, so comparing
  // the strings alone would let the export overwrite it.
  EXPECT_FALSE(panel->ExportProfile(folder.Wide("./" + Id(1) + ".Json").c_str()));
  // The link has a harmless name but leads to the list, so the target has to be resolved before it
  // is compared.
  std::filesystem::create_symlink(folder.Path("ProfileList.ini"), folder.Path("link.json"));
  EXPECT_FALSE(panel->ExportProfile(folder.Wide("link.json").c_str()));
  EXPECT_EQ(list, folder.Read("ProfileList.ini"));
  EXPECT_EQ(other, folder.Read(Id(1) + ".Json"));

  // With the source file gone there is nothing to export; the call must fail without creating an
  // empty target.
  std::filesystem::remove(folder.Path(Id(0) + ".Json"));
  EXPECT_FALSE(panel->ExportProfile(folder.Wide("missing.json").c_str()));
  EXPECT_FALSE(folder.Exists("missing.json"));
}

TEST_F(ProfileOperationsTest, AFailedWriteMidwayLeavesEveryEntryWithItsFile) {
  struct Case {
    const char* what;
    bool failList;  // else the operation's profile file fails
    int (*run)(CDeviceProfileUI&, const std::wstring& importPath);
  };
  auto add = +[](CDeviceProfileUI& p, const std::wstring&) { return p.AddProfile() ? 1 : 0; };
  auto copy = +[](CDeviceProfileUI& p, const std::wstring&) { return p.CopyProfile() ? 1 : 0; };
  auto import = +[](CDeviceProfileUI& p, const std::wstring& path) { return p.ImportProfile(path.c_str()); };
  auto rename = +[](CDeviceProfileUI& p, const std::wstring&) { return p.RenameProfile(L"renamed"); };
  auto remove = +[](CDeviceProfileUI& p, const std::wstring&) { return p.DeleteProfile(); };
  auto reset = +[](CDeviceProfileUI& p, const std::wstring&) { return p.ResetProfile() ? 1 : 0; };
  // Add, copy and import appear only with a failing list, because the id and so the file name of a
  // new profile cannot be known beforehand.
  const Case cases[] = {
      {"add, list", true, add},         {"copy, list", true, copy},     {"import, list", true, import},
      {"rename, list", true, rename},   {"delete, list", true, remove}, {"rename, file", false, rename},
      {"delete, file", false, remove},  {"reset, file", false, reset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& file : folder.Files()) std::filesystem::remove(folder.Path(file));
    folder.Write("default.Json", kDefaultProfile);
    // Row 1 is selected, so the file that rename, delete and reset work on is that of Id(1), the
    // one made to fail below.
    CDeviceProfileUI* panel = Load({{"a", "b"}, 1});
    ASSERT_NE(nullptr, panel);
    const std::wstring path = ImportFile(R"({"profilename":"X","profileUUID":"u"})");
    const std::string list = folder.Read("ProfileList.ini");
    const std::string file = folder.Read(Id(1) + ".Json");
    // Set only after Load and ImportFile, so that the preparation succeeds and the failure hits
    // the operation itself.
    AtomicFile::FailPathForTesting(c.failList ? folder.Path("ProfileList.ini").string() : folder.Path(Id(1) + ".Json").string());
    const int result = c.run(*panel, path);
    EXPECT_GE(0, result);
    AtomicFile::FailPathForTesting("");
    EXPECT_EQ(file, folder.Read(Id(1) + ".Json"));
    // Function pointers can be compared, so this picks out the delete whose file cannot be
    // removed, the one case that ends with a changed list.
    if (c.run == remove && !c.failList) {
      // The entry went first; the file it could not remove harms nothing, and the result says
      // the row is gone while the file stays.
      EXPECT_EQ(-2, result);
      EXPECT_EQ((std::vector<std::string>{"a"}), Rows());
      EXPECT_EQ(Rows(), Names());
      continue;
    }
    EXPECT_EQ(list, folder.Read("ProfileList.ini"));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Rows());
    EXPECT_EQ(1, panel->GetSelectedIndex());
    // Also shows that add, copy and import leave no new profile file behind when the list cannot
    // be written, since such a file would have no entry.
    ExpectListAndFilesAgree();
  }
}

TEST_F(ProfileOperationsTest, AnIdThatLeavesTheFolderTouchesNothing) {
  // Lies beside the profile folder, exactly where the id "../outside-x" with .Json added would
  // lead.
  folder.Write("../outside-x.Json", R"({"keep":1})");
  CDeviceProfileUI* panel = Load({{"a", "b"}, 0});
  ASSERT_NE(nullptr, panel);
  Json::Value list = List();
  list["profilelist"][1]["profileUUID"] = "../outside-x";
  const std::string text = Json::StyledWriter().write(list);
  // The id is changed on disk after the panel has loaded, so the operations meet it when they read
  // the list again.
  folder.Write("ProfileList.ini", text);
  ASSERT_TRUE(Combo()->SelectItem(1, false, false));
  EXPECT_FALSE(panel->CopyProfile());
  EXPECT_FALSE(panel->ResetProfile());
  // Rename and delete report the refused id with -1, apart from the 0 that a rename gives for a
  // name already taken.
  EXPECT_EQ(-1, panel->RenameProfile(L"c"));
  EXPECT_FALSE(panel->ExportProfile(folder.Wide("out.json").c_str()));
  EXPECT_EQ(-1, panel->DeleteProfile());
  EXPECT_EQ(text, folder.Read("ProfileList.ini"));
  EXPECT_EQ(R"({"keep":1})", folder.Read("../outside-x.Json"));
  EXPECT_FALSE(folder.Exists("out.json"));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Rows());
  // The file is outside the folder the fixture works in, so the test removes it itself.
  std::filesystem::remove(folder.Path("../outside-x.Json"));
}

TEST_F(ProfileOperationsTest, AReReadListThatNoLongerMatchesTheRowsIsNotUsed) {
  CDeviceProfileUI* panel = Load({{"a", "b"}, 0});
  ASSERT_NE(nullptr, panel);
  // Edited behind the panel's back: one entry fewer.
  Json::Value shorter = List();
  shorter["profilelist"].resize(1);
  folder.Write("ProfileList.ini", Json::StyledWriter().write(shorter));
  // The list on disk now has one entry while the panel shows two rows. Add has to go by its rows,
  // or b would lose its entry while its file stays.
  ASSERT_TRUE(panel->AddProfile());
  EXPECT_EQ((std::vector<std::string>{"a", "b", "profile1"}), Rows());
  const Json::Value list = List();
  ASSERT_EQ(3u, list["profilelist"].size());
  // Writing past the end of a JsonCpp array fills the gap with null values, so the size alone
  // would not show that every entry is a real one.
  for (const Json::Value& entry : list["profilelist"]) EXPECT_TRUE(entry.isObject());
  ExpectListAndFilesAgree();
}

}  // namespace
