// The recoil editor on its real skin layout over a folder holding the four shipped gun files:
// selection, one bullet's load and save, hostile files, and the whole-file copies.

#include "editors/CShootControlUI.h"
#include "tests/editors/ShootTestSupport.h"

#include "device/CJsonFile.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/CTabLayoutUI.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using corvane::editors::test::Event;
using corvane::editors::test::Fields;
using corvane::editors::test::Parse;
using corvane::editors::test::ShootEditorTest;
using corvane::editors::test::StyledUnix;

// Guns run from 0 to 3 and bullets from 0 to 29. A value outside is moved to the nearest end, not
// ignored: gun 7 becomes 3, and the next row's gun -2 then becomes 0 although 3 was selected.
TEST_F(ShootEditorTest, SelectionIsClampedAndExactlyOneOptionShowsIt) {
  struct Row {
    const char* name;
    int gun;
    int bullet;
    int expectedGun;
    int expectedBullet;
  };
  const Row rows[] = {
      {"bullet -1", 0, -1, 0, 0},
      {"bullet 30", 0, 30, 0, 29},
      {"gun 7", 7, 4, 3, 4},
      {"gun -2", -2, 12, 0, 12},
      {"inside", 2, 5, 2, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    shoot->SelectGun(row.gun);
    shoot->SelectBullet(row.bullet);
    EXPECT_EQ(row.expectedBullet, shoot->GetSelectedBullet());
    EXPECT_EQ(row.expectedGun, shoot->GetSelectedGun());
    // Comparing the whole list of selected indices also catches an option of the previous row that
    // was left selected.
    EXPECT_EQ(std::vector<int>{row.expectedGun}, SelectedIndices(L"shoot_gun_op_", 4));
    EXPECT_EQ(std::vector<int>{row.expectedBullet}, SelectedIndices(L"bullet_op_", 30));
    // The label counts from one, so bullet 29 reads "30".
    EXPECT_EQ(std::to_wstring(row.expectedBullet + 1), Text(L"bullet_select_index"));
    auto* pictures = static_cast<CTabLayoutUI*>(main->ui.Find(L"shoot_image_display_switch")->GetInterface(L"TabLayout"));
    EXPECT_EQ(row.expectedGun, pictures->GetCurSel());
  }
}

// At either end the index has nowhere to go, but the step still loads the bullet again. The values
// 41, 42 and 43 are written after the selection, so they can only be shown if the file is read a
// second time.
TEST_F(ShootEditorTest, PreviousOnTheFirstAndNextOnTheLastStayButReload) {
  struct Row {
    const char* name;
    int bullet;
    bool next;
  };
  for (const Row& row : {Row{"previous on 0", 0, false}, Row{"next on 29", 29, true}}) {
    SCOPED_TRACE(row.name);
    shoot->SelectGun(1);
    shoot->SelectBullet(row.bullet);
    SetBullet(1, row.bullet, "down", 41, "down", 42, 43);  // the file changes behind the editor
    row.next ? shoot->SelectNextBullet() : shoot->SelectPrevBullet();
    EXPECT_EQ(row.bullet, shoot->GetSelectedBullet());
    EXPECT_EQ((Fields{true, L"41", true, L"42", L"43"}), Shown());
  }
  // Away from the ends each step moves by one: 5 to 6, then back over 5 to 4.
  shoot->SelectBullet(5);
  shoot->SelectNextBullet();
  EXPECT_EQ(6, shoot->GetSelectedBullet());
  shoot->SelectPrevBullet();
  shoot->SelectPrevBullet();
  EXPECT_EQ(4, shoot->GetSelectedBullet());
}

// Bullet b owns the four elements from 4*b on, so bullet 2 owns 8 to 11, with four members written
// in each. Everything else in the file has to survive, including unknown members at the top level
// and inside an element that is rewritten.
TEST_F(ShootEditorTest, SavingABulletRewritesOnlyItsSixteenMembers) {
  Json::Value before = ReadGun(1);
  before["Name"] = "kept";
  before["Events"][10]["Note"] = "kept too";
  WriteGun(1, before);
  shoot->SelectGun(1);
  shoot->SelectBullet(2);
  Enter(Fields{true, L"12", true, L"30", L"80"});
  shoot->SaveCurrentBullet();

  Json::Value expected = before;
  // The first two elements of a bullet get fixed values. The third takes the horizontal amount 12
  // as its Button and a fixed Delay of 5. The fourth takes the vertical amount 30 and the entered
  // delay 80.
  expected["Events"][8] = Event("down", 1, 10, 1);
  expected["Events"][9] = Event("up", 1, 0, 1);
  expected["Events"][10] = Event("down", 12, 5, 4);
  expected["Events"][10]["Note"] = "kept too";
  expected["Events"][11] = Event("down", 30, 80, 5);
  EXPECT_EQ(expected, ReadGun(1));
  EXPECT_EQ(ShippedGun(0), ReadGun(0));  // another gun's file is not touched
  EXPECT_TRUE(folder.Files().count("ShootData_1.Shoot.bad") == 0);
}

// Loading never fails on a wrong type. Only "down" in any letter case sets a direction check, and
// anything else clears it. Strings give their leading number, so " -7px" reads as -7. A fraction,
// a bool or an object gives 0, and numbers too large for an int stop at its limits. An element
// that is not an object reads as one without members.
TEST_F(ShootEditorTest, ValuesReadFromTheFileTolerateEveryType) {
  struct Row {
    const char* name;
    Json::Value horizontal;
    Json::Value vertical;
    Fields shown;
  };
  // Takes Json values rather than typed arguments so that a row can put any type in any member.
  auto e = [](Json::Value action, Json::Value button, Json::Value delay) {
    Json::Value v(Json::objectValue);
    v["Action"] = action;
    v["Button"] = button;
    v["Delay"] = delay;
    return v;
  };
  // Fits in 64 bits but is above INT_MAX (2147483647), so reading it as an int needs the clamp.
  const Json::Int64 big = 99999999999LL;
  const Row rows[] = {
      {"capitals", e("DOWN", 3, 5), e("DoWn", 4, 6), {true, L"3", true, L"4", L"6"}},
      {"up reads right and down", e("up", 3, 5), e("up", 4, 6), {false, L"3", false, L"4", L"6"}},
      {"Action 5", e(5, 3, 5), e(Json::Value(Json::arrayValue), 4, 6), {false, L"3", false, L"4", L"6"}},
      {"decimal strings", e("down", "12", 5), e("down", " -7px", "80"), {true, L"12", true, L"-7", L"80"}},
      {"no integers", e("down", 2.5, 5), e("down", true, Json::Value(Json::objectValue)),
       {true, L"0", true, L"0", L"0"}},
      {"past the int range", e("down", big, 5), e("down", -big, "99999999999"),
       {true, std::to_wstring(INT_MAX), true, std::to_wstring(INT_MIN), std::to_wstring(INT_MAX)}},
      {"huge numbers", e("down", 1e300, 5), e("down", -1e300, static_cast<Json::UInt64>(UINT64_MAX)),
       {true, std::to_wstring(INT_MAX), true, std::to_wstring(INT_MIN), std::to_wstring(INT_MAX)}},
      {"no members", Json::Value(Json::objectValue), Json::Value(7), {false, L"0", false, L"0", L"0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Json::Value doc = ShippedGun(0);
    // Bullet 5 starts at element 20. Its horizontal move is element 22 and its vertical move 23.
    // The 5 used as Delay in 22 is not shown anywhere; the delay field comes from 23.
    doc["Events"][22] = row.horizontal;
    doc["Events"][23] = row.vertical;
    WriteGun(0, doc);
    // Bullet 5 stays selected from one row to the next, so selecting it again has to read the file
    // again.
    shoot->SelectBullet(5);
    EXPECT_EQ(row.shown, Shown());
  }
}

// Edit texts follow the same rule as strings in the file: blanks, a sign, then digits up to the
// first other character. "15px" saves 15, a text without digits saves 0, and a number past the int
// range saves the nearest limit.
TEST_F(ShootEditorTest, EditTextsSaveAsTheirLeadingDecimalNumber) {
  struct Row {
    const char* name;
    const wchar_t* text;
    Json::Int64 saved;
  };
  const Row rows[] = {
      {"unit after the digits", L"15px", 15},   {"letters only", L"abc", 0},
      {"blanks and sign", L"  -7", -7},        {"plus sign", L"+3", 3},
      {"empty", L"", 0},                       {"past the int range", L"99999999999", INT_MAX},
      {"below the int range", L"-99999999999", INT_MIN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    shoot->SelectBullet(0);
    // One text goes into all three edits, so each row checks the horizontal, vertical and delay
    // fields at once.
    Enter(Fields{false, row.text, false, row.text, row.text});
    shoot->SaveCurrentBullet();
    const Json::Value doc = ReadGun(0);
    const Json::Value& events = doc["Events"];
    // Bullet 0 starts at element 0, which puts its two moves in elements 2 and 3.
    EXPECT_EQ(row.saved, events[2]["Button"].asInt64());
    EXPECT_EQ(row.saved, events[3]["Button"].asInt64());
    EXPECT_EQ(row.saved, events[3]["Delay"].asInt64());
  }
}

// A missing file loads as zeros and cleared checks. The first save then creates an array just long
// enough for the chosen bullet.
TEST_F(ShootEditorTest, WithoutAUserFileABulletShowsNothingAndASaveCreatesTheFile) {
  Remove("user/ShootData_2.Shoot");
  shoot->SelectGun(2);
  shoot->SelectBullet(1);
  Enter(Fields{true, L"1", true, L"2", L"3"});
  // Moving to another bullet replaces the unsaved entries with that bullet's values, here the
  // zeros of a missing file.
  shoot->SelectBullet(3);
  EXPECT_EQ((Fields{false, L"0", false, L"0", L"0"}), Shown());
  EXPECT_EQ(L"mouse_move_to_right_text", Text(L"bullet_x_check"));
  EXPECT_EQ(L"mouse_move_to_down_text", Text(L"bullet_y_check"));

  Enter(Fields{false, L"4", true, L"5", L"6"});
  shoot->SaveCurrentBullet();
  const Json::Value doc = ReadGun(2);
  const Json::Value& events = doc["Events"];
  // Bullet 3 ends at element 4*3+3 = 15, hence 16 elements. The 12 before it belong to bullets 0
  // to 2 and stay null, as nothing was saved for them.
  ASSERT_EQ(16u, events.size());
  for (Json::ArrayIndex i = 0; i < 12; ++i) EXPECT_TRUE(events[i].isNull()) << i;
  EXPECT_EQ(Event("up", 4, 5, 4), events[14]);
  EXPECT_EQ(Event("down", 5, 6, 5), events[15]);
}

// A new editor has no bullet selected and marks this with -1. Loading and saving must then do
// nothing, instead of working out a negative element index.
TEST_F(ShootEditorTest, AFreshEditorsBulletMinusOneTouchesNoElement) {
  const std::string bytes = folder.Read("user/ShootData_0.Shoot");
  auto fresh = BuildEditor();
  ASSERT_EQ(-1, fresh->shoot->GetSelectedBullet());
  // The edits get values that differ from an empty load, so a wrong load would show in the text
  // and a wrong save in the file's bytes.
  EnterIn(*fresh, Fields{true, L"9", true, L"9", L"9"});
  fresh->shoot->SaveCurrentBullet();
  fresh->shoot->LoadCurrentBullet();
  // SaveBullet takes the gun first, then the bullet. Unlike the Select methods it does not clamp:
  // gun 4, bullet 30 and gun -1 are dropped, so no neighbour is overwritten.
  fresh->shoot->SaveBullet(4, 0);
  fresh->shoot->SaveBullet(0, 30);
  fresh->shoot->SaveBullet(-1, 0);
  EXPECT_EQ(bytes, folder.Read("user/ShootData_0.Shoot"));
  EXPECT_EQ(L"9", TextIn(*fresh, L"bullet_x_eidt"));  // nothing was loaded over the edits
}

// A set check means left or up, a cleared one right or down. Updating the text only reads the
// check, so the file must keep its bytes until a save.
TEST_F(ShootEditorTest, DirectionTextsFollowTheChecksWithoutSaving) {
  const std::string bytes = folder.Read("user/ShootData_0.Shoot");
  shoot->SelectBullet(0);
  Option(L"bullet_x_check")->Selected(true, false);
  Option(L"bullet_y_check")->Selected(true, false);
  shoot->UpdateXDirectionText();
  shoot->UpdateYDirectionText();
  EXPECT_EQ(L"mouse_move_to_left_text", Text(L"bullet_x_check"));
  EXPECT_EQ(L"mouse_move_to_up_text", Text(L"bullet_y_check"));
  Option(L"bullet_x_check")->Selected(false, false);
  shoot->UpdateXDirectionText();
  EXPECT_EQ(L"mouse_move_to_right_text", Text(L"bullet_x_check"));
  EXPECT_EQ(bytes, folder.Read("user/ShootData_0.Shoot"));
}

TEST_F(ShootEditorTest, ImportExportAndResetCopyWholeFiles) {
  // Import: the chosen file replaces the current gun's file and its bullet is shown.
  Json::Value imported = ShippedGun(3);
  // Element 26 is the horizontal move of bullet 6 (4*6+2), the bullet selected below, so the
  // imported 77 must appear in its edit.
  imported["Events"][26] = Event("down", 77, 5, 4);
  folder.Write("pick.shoot", StyledUnix(imported));
  shoot->SelectGun(1);
  shoot->SelectBullet(6);
  shoot->ImportShootFile(CDuiString(folder.Wide("pick.shoot")));
  EXPECT_EQ(imported, ReadGun(1));
  EXPECT_EQ(L"77", Text(L"bullet_x_eidt"));
  // The imported copy ends its lines with CR LF, and no line break may be doubled on the way.
  EXPECT_EQ(std::string::npos, folder.Read("user/ShootData_1.Shoot").find("\n\n"));
  EXPECT_NE(std::string::npos, folder.Read("user/ShootData_1.Shoot").find("\r\n"));

  // Export writes the file, not what the edits hold.
  Enter(Fields{false, L"5", false, L"5", L"5"});
  shoot->ExportShootFile(CDuiString(folder.Wide("out.shoot")));
  EXPECT_EQ(imported, Parse(folder.Read("out.shoot")));

  // Exporting onto the gun's own file keeps it whole.
  shoot->ExportShootFile(CDuiString(folder.Wide("user/ShootData_1.Shoot")));
  EXPECT_EQ(imported, ReadGun(1));

  // A source that cannot be opened leaves the target as it was.
  const std::string before = folder.Read("user/ShootData_1.Shoot");
  shoot->ImportShootFile(CDuiString(folder.Wide("missing.shoot")));
  shoot->ImportShootFile(CDuiString(L""));
  EXPECT_EQ(before, folder.Read("user/ShootData_1.Shoot"));

  // Reset restores the current gun only.
  Json::Value changed = ShippedGun(2);
  // Gun 2 is made to differ from its shipped file, so a reset that reached beyond the current gun
  // would be noticed.
  changed["Events"][2] = Event("down", 66, 5, 4);
  WriteGun(2, changed);
  shoot->ResetCurrentGun();
  EXPECT_EQ(ShippedGun(1), ReadGun(1));
  EXPECT_EQ(changed, ReadGun(2));
  // Bullet 6 of the shipped gun 1 is shown again.
  EXPECT_EQ(std::to_wstring(ShippedGun(1)["Events"][26]["Button"].asInt()), Text(L"bullet_x_eidt"));
}

// The default file has to be read before the user file is replaced; otherwise a missing default
// would cost the user their data.
TEST_F(ShootEditorTest, AResetWhoseDefaultFileIsMissingKeepsTheUserFile) {
  Remove("default/ShootData_0.Shoot");
  const std::string before = folder.Read("user/ShootData_0.Shoot");
  shoot->ResetGunData(0);
  EXPECT_EQ(before, folder.Read("user/ShootData_0.Shoot"));
}

TEST_F(ShootEditorTest, AnImportPastTheSizeLimitLeavesTheGunFile) {
  // The limit is 8 MiB, 8388608 bytes, and this file is one byte longer.
  folder.Write("huge.shoot", std::string((8u << 20) + 1, ' '));
  const std::string before = folder.Read("user/ShootData_0.Shoot");
  shoot->ImportShootFile(CDuiString(folder.Wide("huge.shoot")));
  EXPECT_EQ(before, folder.Read("user/ShootData_0.Shoot"));
}

// With no folder set, loading leaves the edits alone. This differs from a missing file in a known
// folder, which shows zeros.
TEST_F(ShootEditorTest, WithoutAUserFolderNothingIsReadOrWritten) {
  auto loose = BuildEditor(L"", L"");
  EnterIn(*loose, Fields{true, L"3", true, L"3", L"3"});
  loose->shoot->SelectBullet(0);
  loose->shoot->SaveCurrentBullet();
  loose->shoot->ResetGunData(0);
  // A bare file name resolves against the working directory, so a stray write would turn up here.
  EXPECT_FALSE(std::filesystem::exists("ShootData_0.Shoot"));
  EXPECT_EQ(L"3", TextIn(*loose, L"bullet_x_eidt"));
}

}  // namespace

namespace {

using corvane::editors::test::GunFile;

// Gun 0's shipped file with one change.
std::string ShippedWith(void (*change)(Json::Value&)) {
  // Parses a new copy on each call, so the change made for one row cannot leak into another. The
  // change is a plain function pointer, which is why the lambdas passed in capture nothing.
  Json::Value doc = corvane::editors::test::Parse(corvane::editors::test::SourceFile("DefaultData/ShootData_0.Shoot"));
  change(doc);
  return StyledUnix(doc);
}

// The writer never writes text that is not UTF-8: such bytes go in afterwards.
std::string WithMarkReplaced(std::string text, const std::string& bytes) {
  // The text must contain MARK. Without it find gives npos and replace throws.
  return text.replace(text.find("MARK"), 4, bytes);
}

// Nested(2) gives "[[]]". The object around it in the rows adds one more level, so Nested(64)
// makes a file of depth 65.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(ShootEditorTest, HostileFilesLoadAndSaveWithTheirContentKept) {
  struct Row {
    const char* name;
    std::string bytes;
    bool badCopy;       // the save must keep the bytes beside the file first
    bool othersKept;    // every element outside bullet 2 reads as before the save
  };
  const std::string shipped = corvane::editors::test::SourceFile("DefaultData/ShootData_0.Shoot");
  // A copy is due when the save would lose content. A number in element 9 is lost when bullet 2 is
  // written, while an odd Action in 10 or a string Button in 14 needs none. The oversized file is
  // valid JSON padded with blanks, so its length alone decides. In the member name the literal is
  // split after \xC0 because the e would otherwise be read as another hex digit.
  const Row rows[] = {
      {"top-level array", "[1, 2, 3]", true, false},
      {"Events an object", "{\"Events\": {\"a\": 1}, \"Name\": \"x\"}", true, false},
      {"element 9 a number", ShippedWith([](Json::Value& d) { d["Events"][9] = 7; }), true, true},
      {"Action 5", ShippedWith([](Json::Value& d) { d["Events"][10]["Action"] = 5; }), false, true},
      {"Button \"12\"", ShippedWith([](Json::Value& d) { d["Events"][14]["Button"] = "12"; }), false, true},
      {"truncated", shipped.substr(0, shipped.size() / 2), true, false},
      {"8 MiB + 1", shipped + std::string((8u << 20) + 1 - shipped.size(), ' '), true, false},
      {"depth 65", "{\"Events\": " + Nested(64) + "}", true, false},
      {"depth 64 is read", "{\"Events\": " + Nested(63) + "}", false, false},
      // Found by the fuzzer: the writer replaces what is not UTF-8, so such text is kept first.
      {"member name not UTF-8", "{\"Events\": {\"a\": 1}, \"Na\xC0" "e\": \"x\"}", true, false},
      {"text not UTF-8 in another bullet",
       WithMarkReplaced(ShippedWith([](Json::Value& d) { d["Events"][40]["Note"] = "MARK"; }), "\xE2\x82"), true,
       false},
      {"UTF-8 text in another bullet", ShippedWith([](Json::Value& d) { d["Events"][40]["Note"] = "caf\xC3\xA9 \xF0\x9F\x8E\xAF"; }),
       false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Removes the copy left by the previous row, which would otherwise satisfy the check for this
    // one.
    Remove("user/ShootData_0.Shoot.bad");
    folder.Write("user/ShootData_0.Shoot", row.bytes);
    const Json::Value before = Parse(row.bytes);
    for (int b = 0; b < 30; ++b) shoot->SelectBullet(b);  // every bullet loads
    shoot->SelectBullet(2);
    Enter(Fields{true, L"12", true, L"30", L"80"});
    shoot->SaveCurrentBullet();

    EXPECT_EQ(row.badCopy, std::filesystem::exists(folder.Path("user/ShootData_0.Shoot.bad")));
    if (row.badCopy) {
      EXPECT_EQ(row.bytes, folder.Read("user/ShootData_0.Shoot.bad"));
    }
    const Json::Value after = ReadGun(0);
    // Stops here if Events is no array, since the lines below index into it. Even a file whose
    // Events was an object must have an array after the save.
    ASSERT_TRUE(after["Events"].isArray());
    EXPECT_EQ(Event("down", 12, 5, 4), after["Events"][10]);
    EXPECT_EQ(Event("down", 30, 80, 5), after["Events"][11]);
    // Selecting bullet 1 loads other values into the edits, so what is shown for bullet 2
    // afterwards comes from the file.
    shoot->SelectBullet(1);
    shoot->SelectBullet(2);
    EXPECT_EQ((Fields{true, L"12", true, L"30", L"80"}), Shown());
    if (row.othersKept) {
      // Elements 8 to 11 are bullet 2's own and were rewritten; all others must equal what was
      // there before.
      for (Json::ArrayIndex i = 0; i < before["Events"].size(); ++i)
        if (i < 8 || i > 11) {
          EXPECT_EQ(before["Events"][i], after["Events"][i]) << i;
        }
    }
  }
}

// Keeping the old bytes comes before writing. If no copy can be made, the save is given up and the
// unreadable file stays as it is.
TEST_F(ShootEditorTest, ASaveThatCannotKeepTheUnusableFileWritesNothing) {
  folder.Write("user/ShootData_0.Shoot", "{ truncated");
  // Every name a copy could take is taken already.
  folder.Write("user/ShootData_0.Shoot.bad", "");
  // The first copy is plain ".bad" and the later ones carry a number, so the loop starts at 2 and
  // includes the limit.
  for (int n = 2; n <= corvane::device::kMaxBadCopies; ++n) folder.Write("user/ShootData_0.Shoot.bad" + std::to_string(n), "");
  shoot->SelectBullet(2);
  Enter(Fields{true, L"12", true, L"30", L"80"});
  shoot->SaveCurrentBullet();
  EXPECT_EQ("{ truncated", folder.Read("user/ShootData_0.Shoot"));
}

}  // namespace
