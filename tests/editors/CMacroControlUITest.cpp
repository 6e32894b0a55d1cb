// The macro editor on the program's own sub-layout: the macro list and "macro.config", the event
// rows and their file, recording from hook events on the virtual clock, manual insertion, and
// files that are not what they should be.

#include "editors/CMacroControlUI.h"

#include "editors/CRedioMacroButtonUI.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Clock.h"
#include "platform/os/KeyboardHook.h"
#include "platform/os/WindowMessages.h"
#include "platform/os/WindowState.h"
#include "platform/peers/HookLibrary.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CListContainerElementUI.h"
#include "platform/ui/CListExUI.h"
#include "platform/ui/CListTextElementUI.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"
#include "tests/device/JsonTestFolder.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using corvane::ui::UiTestDriver;

// Runs the macro editor against a real folder and a virtual clock, checking both the rows on
// screen and the files written. The file "macro.config" lists macro names with their Guids, and
// each Guid names a ".mac" file with that macro's events. A test writes files, loads the list,
// selects a macro and loads its events; hook records or insert calls then change the rows, and a
// save writes them back. The later tests cover damaged files and failing writes, where existing
// bytes must survive and the list on screen must agree with the file.
class Callback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (std::wcscmp(tag, L"MacroControl") == 0) return CMacroControlUI::CreateControl();
    if (std::wcscmp(tag, L"RedioMacroButton") == 0) return CRedioMacroButtonUI::CreateControl();
    return nullptr;
  }
};

// Cuts the XML declaration, which the layout file must have, because the rest is nested inside the
// test's Window element.
std::wstring SubLayout() {
  std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/skin/XML/CustomControlXML/MacroControl.xml");
  std::stringstream text;
  text << file.rdbuf();
  std::string xml = text.str();
  xml = xml.substr(xml.find("?>") + 2);
  return std::wstring(xml.begin(), xml.end());
}

// Only the sub-layout is loaded, so the label styles are declared in the window itself. Each value
// is attribute text inside an attribute, hence the escaped quotes.
const wchar_t kStyles[] = LR"(
  <Style name="macro_label_text_style" value="width=&quot;60&quot;"/>
  <Style name="macro_label_down_style" value="width=&quot;60&quot;"/>
  <Style name="macro_label_up_style" value="width=&quot;60&quot;"/>
  <Style name="macro_label_keyboard_style" value="width=&quot;120&quot;"/>
  <Style name="macro_label_mouse_style" value="width=&quot;120&quot;"/>)";

// Text that does not parse gives a null value instead of an error. Looking up a member of it gives
// null again, so a missing or broken file shows up as a failed comparison.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!Json::parseFromStream(builder, in, &value, &errors)) return Json::Value();
  return value;
}

std::string MacroConfig(const std::vector<std::pair<std::string, std::string>>& macros) {
  Json::Value doc(Json::objectValue);
  // The array is set explicitly, so a list without macros is written as an empty array and not as
  // null.
  doc["MacroInfo"] = Json::Value(Json::arrayValue);
  for (const auto& [name, guid] : macros) {
    Json::Value entry;
    entry["MacroName"] = name;
    entry["Guid"] = guid;
    doc["MacroInfo"].append(entry);
  }
  return Json::StyledWriter().write(doc);
}

// A row's event: "Type Button Action Delay" with the delay edit's text after a bar.
std::string RowSummary(CControlUI* row) {
  // A row carries its whole event as JSON in its user data. That can differ from the text on
  // screen, so both are part of the summary.
  const Json::Value e = Parse(corvane::os::WideToUtf8(row->GetUserData().Str()));
  auto* container = static_cast<CContainerUI*>(row->GetInterface(L"Container"));
  // Item 2 of a row is the delay edit; items 0 and 1 are the labels.
  const std::string shown = corvane::os::WideToUtf8(container->GetItemAt(2)->GetText().Str());
  // A "#" marks a delay stored as a number instead of a string, so "#70000|65535" is the stored
  // number 70000 shown as 65535. Any other JSON type gives "?".
  const std::string delay = e["Delay"].isString() ? e["Delay"].asString() : e["Delay"].isInt() ? "#" + std::to_string(e["Delay"].asInt()) : "?";
  return std::to_string(e["Type"].asInt()) + " " + std::to_string(e["Button"].asInt()) + " " + e["Action"].asString() + " " +
         delay + "|" + shown;
}

class CMacroControlUITest : public ::testing::Test {
protected:
  void SetUp() override {
    // The remembered inputs are not tied to one editor object, so without this call a value from
    // an earlier test or table row could change the default delay.
    CMacroControlUI::ForgetRememberedInputsForTesting();
    // Table rows run SetUp again: each starts on an empty folder.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root(), ignored)) std::filesystem::remove_all(entry.path(), ignored);
    const std::wstring skin = L"<Window size=\"900,700\">" + std::wstring(kStyles) +
                              L"<MacroControl name=\"editor\">" + SubLayout() + L"</MacroControl></Window>";
    // Building again replaces the window when a table row repeats the setup, so editor has to be
    // looked up again afterwards.
    ASSERT_TRUE(ui.BuildSkin(skin, SIZE{900, 700}, &callback));
    editor = static_cast<CMacroControlUI*>(ui.Find(L"editor")->GetInterface(L"MacroControl"));
    ASSERT_NE(nullptr, editor);
    editor->SetMacroDir(folder.WideFolder().c_str());
  }
  CListExUI* Names() { return static_cast<CListExUI*>(ui.Find(L"macro_name_list")->GetInterface(L"ListEx")); }
  CListUI* Actions() { return static_cast<CListUI*>(ui.Find(L"macro_action_list")->GetInterface(L"List")); }
  // Reads the file from disk on each call, so the tests see what was written and not what the
  // editor holds in memory.
  Json::Value Config() { return Parse(folder.Read("macro.config")); }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int i = 0; i < Actions()->GetCount(); ++i) rows.push_back(RowSummary(Actions()->GetItemAt(i)));
    return rows;
  }
  std::vector<std::string> SavedEvents(const std::string& guid) {
    std::vector<std::string> events;
    // The document is held in a variable because the loop walks a reference into it. Looping over
    // a member of the temporary would leave that reference dangling.
    const Json::Value doc = Parse(folder.Read(guid + ".mac"));
    for (const Json::Value& e : doc["Events"])
      events.push_back(std::to_string(e["Type"].asInt()) + " " + std::to_string(e["Button"].asInt()) + " " +
                       e["Action"].asString() + " " + e["Delay"].asString());
    return events;
  }
  // One macro "m" with its event file holding events, selected and loaded.
  void OneMacro(const std::string& events) {
    // The files must exist before the list is loaded, and a macro must be selected before its
    // events can be loaded. The Guid "g1" leads to "g1.mac".
    folder.Write("macro.config", MacroConfig({{"m", "g1"}}));
    folder.Write("g1.mac", events);
    editor->LoadMacroList();
    Names()->SelectItem(0, false, false);
    editor->LoadSelectedMacro();
  }
  void Key(UINT message, DWORD scan, DWORD flags = 0) {
    // The virtual key and the time are left at 0, so the editor has to identify the key by scan
    // code and flags and take the time from the clock.
    KBDLLHOOKSTRUCT key{0, scan, flags, 0, 0};
    editor->RecordKeyAppend(message, reinterpret_cast<LPARAM>(&key));
  }
  void Mouse(UINT message, POINT pt, std::uint32_t data = 0) {
    // The last field carries the mouse data. For the side buttons its high word is the button
    // number, 1 or 2.
    MOUSEHOOKSTRUCTEX record{pt, 0, 0, 0, data};
    editor->RecordMouseAppend(message, reinterpret_cast<LPARAM>(&record));
  }
  void SetText(const wchar_t* name, const wchar_t* text) { ui.Find(name)->SetText(text); }

  // Declared first because ui is constructed from it. Members are destroyed in reverse order, so
  // the window goes before the callback, the folder and the clock it uses.
  corvane::os::ScopedVirtualClock clock;
  corvane::device::test::JsonTestFolder folder;
  Callback callback;
  UiTestDriver ui{*clock};
  CMacroControlUI* editor = nullptr;
};

TEST_F(CMacroControlUITest, AddTakesTheSmallestFreeNumberCaseBlindAndWritesNoEventFile) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> listed;
    const wchar_t* expected;
  };
  const Row rows[] = {
      {"new folder", {}, L"macro_1"},
      {"gap", {{"macro_1", "a"}, {"Macro_3", "b"}}, L"macro_2"},
      {"full run", {{"macro_1", "a"}, {"macro_2", "b"}, {"macro_3", "c"}}, L"macro_4"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row needs an empty folder and a new editor, otherwise the macros added for the row
    // before would take up numbers.
    SetUp();
    // The first row writes no file at all, which covers a folder that has never held a macro.
    if (!row.listed.empty()) folder.Write("macro.config", MacroConfig(row.listed));
    editor->LoadMacroList();
    EXPECT_EQ(row.expected, editor->AddMacro().Str());
    const Json::Value info = Config()["MacroInfo"];
    ASSERT_EQ(row.listed.size() + 1, info.size());
    // A new macro is appended, so its index is the old length of the list. It is also the one
    // selected afterwards.
    const std::string guid = info[static_cast<Json::ArrayIndex>(row.listed.size())]["Guid"].asString();
    EXPECT_FALSE(guid.empty());
    // The event file first appears with a save. Until then, the Guid in the list names a file that
    // does not exist.
    EXPECT_FALSE(folder.Exists(guid + ".mac"));
    EXPECT_EQ(static_cast<int>(row.listed.size()), editor->GetSelectedMacro());
  }
}

TEST_F(CMacroControlUITest, TheFiftyFirstAddIsRefusedAndLeavesTheFileAlone) {
  editor->LoadMacroList();
  for (int i = 0; i < CMacroControlUI::kMaxMacros; ++i) ASSERT_FALSE(editor->AddMacro().IsEmpty()) << i;
  const std::string before = folder.Read("macro.config");
  // At the limit, AddMacro returns an empty name and must not rewrite the file.
  EXPECT_TRUE(editor->AddMacro().IsEmpty());
  EXPECT_EQ(before, folder.Read("macro.config"));
  EXPECT_EQ(CMacroControlUI::kMaxMacros, Names()->GetCount());
  // The fifty Guids are fifty different files.
  std::set<std::string> guids;
  // Kept in a variable for the loop below, which runs over a reference into the document.
  const Json::Value config = Config();
  for (const Json::Value& e : config["MacroInfo"]) guids.insert(e["Guid"].asString());
  EXPECT_EQ(50u, guids.size());
}

TEST_F(CMacroControlUITest, RenameRefusesAnyNameInUseAndAnEmptyOne) {
  folder.Write("macro.config", MacroConfig({{"macro_1", "a"}, {"macro_2", "b"}}));
  editor->LoadMacroList();
  // 7 is neither a valid row nor the expected answer, so the -1 below must have been set by the
  // call.
  int index = 7;
  EXPECT_TRUE(editor->RenameMacro(index).IsEmpty());
  EXPECT_EQ(-1, index);  // nothing selected
  Names()->SelectItem(0, false, false);
  struct Row {
    // The edit's text, the name returned and the row index reported. An empty text gives the
    // marker "IsEmpty" with index -1, while a name in use gives an empty string with the selected
    // row's index.
    const wchar_t* text;
    const wchar_t* result;
    int index;
  };
  // Names are compared without regard to case, and the macro's own name counts as in use, so
  // "MACRO_1" is refused for macro_1. The refused rows change nothing, which lets all four run
  // against the same list.
  const Row rows[] = {{L"", L"IsEmpty", -1}, {L"MACRO_1", L"", 0}, {L"Macro_2", L"", 0}, {L"fire", L"fire", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(corvane::os::WideToUtf8(row.text));
    SetText(L"macro_edit_macroname", row.text);
    EXPECT_EQ(row.result, editor->RenameMacro(index).Str());
    EXPECT_EQ(row.index, index);
  }
  EXPECT_EQ("fire", Config()["MacroInfo"][0]["MacroName"].asString());
  // A rename leaves the Guid as it was, so the macro keeps its event file.
  EXPECT_EQ("a", Config()["MacroInfo"][0]["Guid"].asString());
  // A successful rename empties the edit.
  EXPECT_EQ(L"", ui.Find(L"macro_edit_macroname")->GetText().Str());
}

TEST_F(CMacroControlUITest, DeleteRemovesTheEntryAndItsFileAndSelectsTheFirst) {
  folder.Write("macro.config", MacroConfig({{"one", "a"}, {"two", "b"}, {"three", "c"}}));
  for (const char* f : {"a.mac", "b.mac", "c.mac"}) folder.Write(f, "{}");
  editor->LoadMacroList();
  // Nothing is selected yet. Otherwise the return value is the row that was deleted.
  EXPECT_EQ(-1, editor->DeleteMacro());
  Names()->SelectItem(1, false, false);
  EXPECT_EQ(1, editor->DeleteMacro());
  EXPECT_EQ(Parse(MacroConfig({{"one", "a"}, {"three", "c"}})), Config());
  EXPECT_FALSE(folder.Exists("b.mac"));
  EXPECT_TRUE(folder.Exists("a.mac"));
  EXPECT_EQ(0, editor->GetSelectedMacro());
  EXPECT_TRUE(ui.Find(L"macro_action_layout")->IsEnabled());

  // Each deletion selects the first remaining row, so two calls in a row empty the list without a
  // new selection.
  EXPECT_EQ(0, editor->DeleteMacro());
  EXPECT_EQ(0, editor->DeleteMacro());
  EXPECT_EQ(0u, Config()["MacroInfo"].size());
  // An empty list is still written as an array, which a later load can accept.
  EXPECT_TRUE(Config()["MacroInfo"].isArray());
  EXPECT_EQ(0, Names()->GetCount());
  EXPECT_EQ(0, Actions()->GetCount());
  EXPECT_FALSE(ui.Find(L"macro_action_layout")->IsEnabled());
}

TEST_F(CMacroControlUITest, DelaysShowAndSaveWithinTheirRange) {
  OneMacro(R"({"Events":[
    {"Type":10,"Button":4,"Action":"down","Delay":"120"},
    {"Type":10,"Button":4,"Action":"up","Delay":120},
    {"Type":1,"Button":1,"Action":"down","Delay":70000},
    {"Type":1,"Button":1,"Action":"up","Delay":"-5"},
    {"Type":4,"Button":30,"Action":"down","Delay":"x"}]})");
  // Loading clamps what the edit shows and leaves the row's event as it was read. 70000 and "-5"
  // both show 65535, and text without a number shows 0.
  EXPECT_EQ((std::vector<std::string>{"10 4 down 120|120", "10 4 up #120|120", "1 1 down #70000|65535",
                                      "1 1 up -5|65535", "4 30 down x|0"}),
            Rows());
  auto* moveRow = static_cast<CContainerUI*>(Actions()->GetItemAt(4)->GetInterface(L"Container"));
  EXPECT_EQ(L"mouse_move_to_left_text", moveRow->GetItemAt(0)->GetText().Str());
  EXPECT_EQ(L"30", moveRow->GetItemAt(1)->GetText().Str());
  auto delayEdit = [&](int row) { return static_cast<CContainerUI*>(Actions()->GetItemAt(row)->GetInterface(L"Container"))->GetItemAt(2); };
  delayEdit(0)->SetText(L"0050");
  delayEdit(1)->SetText(L"");
  editor->SaveSelectedMacroFile();
  // A save writes every delay as its clamped number: "0050" becomes 50 and an empty edit becomes
  // 0.
  EXPECT_EQ((std::vector<std::string>{"10 4 down 50", "10 4 up 0", "1 1 down 65535", "1 1 up 65535", "4 30 down 0"}),
            SavedEvents("g1"));
  // The edit with "0050" keeps what was typed, while the empty one is filled with "0".
  EXPECT_EQ(L"0050", delayEdit(0)->GetText().Str());
  EXPECT_EQ(L"0", delayEdit(1)->GetText().Str());
  const Json::Value saved = Parse(folder.Read("g1.mac"));
  EXPECT_EQ("m", saved["MacroName"].asString());
  EXPECT_EQ("g1", saved["Guid"].asString());
  EXPECT_EQ(64, saved["Version"].asInt());
}

TEST_F(CMacroControlUITest, MovesOnThreeRows) {
  const std::string three = R"({"Events":[{"Type":10,"Button":4,"Action":"down","Delay":"1"},
    {"Type":10,"Button":5,"Action":"down","Delay":"2"},{"Type":10,"Button":6,"Action":"down","Delay":"3"}]})";
  struct Row {
    const char* name;
    // Lambdas without captures convert to a plain function pointer, so the four moves can sit in
    // one table.
    void (*move)(CMacroControlUI&);
    int selected;
    std::vector<int> buttons;
    int selectedAfter;
  };
  const Row rows[] = {
      {"up", [](CMacroControlUI& e) { e.MoveEventUp(); }, 1, {5, 4, 6}, 0},
      {"down", [](CMacroControlUI& e) { e.MoveEventDown(); }, 1, {4, 6, 5}, 2},
      {"top", [](CMacroControlUI& e) { e.MoveEventToTop(); }, 1, {5, 4, 6}, 0},
      {"bottom", [](CMacroControlUI& e) { e.MoveEventToBottom(); }, 1, {4, 6, 5}, 2},
      {"up at the top", [](CMacroControlUI& e) { e.MoveEventUp(); }, 0, {4, 5, 6}, 0},
      {"bottom at the bottom", [](CMacroControlUI& e) { e.MoveEventToBottom(); }, 2, {4, 5, 6}, 2},
      {"no selection", [](CMacroControlUI& e) { e.MoveEventDown(); }, -1, {4, 5, 6}, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new window and folder per row, because a move changes the rows that the next case would
    // start from.
    SetUp();
    OneMacro(three);
    // A row with -1 leaves the list as loaded, which has no selection.
    if (row.selected >= 0) Actions()->SelectItem(row.selected, false, false);
    row.move(*editor);
    std::vector<int> buttons;
    for (int i = 0; i < Actions()->GetCount(); ++i)
      buttons.push_back(Parse(corvane::os::WideToUtf8(Actions()->GetItemAt(i)->GetUserData().Str()))["Button"].asInt());
    EXPECT_EQ(row.buttons, buttons);
    // The selection goes with the moved event, so repeating the button keeps moving the same one.
    // At either end of the list both the order and the selection stay.
    EXPECT_EQ(row.selectedAfter, Actions()->GetCurSel());
  }
}

TEST_F(CMacroControlUITest, AMovedRowKeepsTheDelayOfItsLastSave) {
  OneMacro(R"({"Events":[{"Type":10,"Button":4,"Action":"down","Delay":"1"},{"Type":10,"Button":5,"Action":"down","Delay":"2"}]})");
  static_cast<CContainerUI*>(Actions()->GetItemAt(1)->GetInterface(L"Container"))->GetItemAt(2)->SetText(L"777");
  // The typed 777 is saved before the move. The second save must then write it at the row's new
  // position, with the other row's delay unchanged.
  editor->SaveSelectedMacroFile();
  Actions()->SelectItem(1, false, false);
  editor->MoveEventUp();
  editor->SaveSelectedMacroFile();
  EXPECT_EQ((std::vector<std::string>{"10 5 down 777", "10 4 down 1"}), SavedEvents("g1"));
}

TEST_F(CMacroControlUITest, DeleteEventNeedsASelectionAndDeleteAllClearsIt) {
  OneMacro(R"({"Events":[{"Type":10,"Button":4,"Action":"down","Delay":"1"},{"Type":10,"Button":5,"Action":"down","Delay":"2"}]})");
  // Loading selects no row, so this call must leave both events in place.
  editor->DeleteEvent();
  EXPECT_EQ(2, Actions()->GetCount());
  Actions()->SelectItem(0, false, false);
  editor->DeleteEvent();
  EXPECT_EQ(1, Actions()->GetCount());
  Actions()->SelectItem(0, false, false);
  editor->DeleteAllEvents();
  EXPECT_EQ(0, Actions()->GetCount());
  EXPECT_EQ(-1, Actions()->GetCurSel());
  editor->SaveSelectedMacroFile();
  // With no rows left the saved document has no Events member at all, rather than an empty array.
  EXPECT_FALSE(Parse(folder.Read("g1.mac")).isMember("Events"));
}

// In mode 1 a row's delay is the time until the next event, so it can only be filled in when that
// event arrives. A down at 0 ms and up at 350 ms puts 350 into the "down" row, and the newest row
// stays at 0 until something follows.
TEST_F(CMacroControlUITest, RecordingKeysMeasuresDelaysIntoTheRowBefore) {
  OneMacro("");
  editor->StartRecord(1);
  EXPECT_FALSE(ui.Find(L"macro_btn_starredio")->IsVisible());
  EXPECT_TRUE(ui.Find(L"macro_btn_stopredio")->IsVisible());
  Key(WM_KEYDOWN, 0x1E);  // A
  // A second key-down without a key-up between them is the keyboard repeating, so it adds no row
  // and must not disturb the measured time.
  Key(WM_KEYDOWN, 0x1E);  // repeat: dropped
  ui.Advance(350);
  Key(WM_KEYUP, 0x1E);
  Key(WM_KEYDOWN, 0x30);  // B
  // A was released before, so this is a new press and gets a row, even with B still down. The next
  // line is a repeat again.
  Key(WM_KEYDOWN, 0x1E);  // A again while B is held
  Key(WM_KEYDOWN, 0x1E);  // A repeating
  // Longer than a delay can hold, so the row gets the upper limit, 65535.
  ui.Advance(70000);
  Key(WM_KEYUP, 0x1E);
  EXPECT_EQ((std::vector<std::string>{"10 4 down 350|350", "10 4 up 0|0", "10 5 down 0|0", "10 4 down 65535|65535", "10 4 up 0|0"}),
            Rows());
  editor->StopRecord();
  EXPECT_TRUE(ui.Find(L"macro_btn_starredio")->IsVisible());
  editor->SaveSelectedMacroFile();
  // Takes the part after the last space, which is the delay as it was saved.
  EXPECT_EQ("350", SavedEvents("g1")[0].substr(SavedEvents("g1")[0].rfind(' ') + 1));
}

TEST_F(CMacroControlUITest, ScanCodesGiveTheirKeys) {
  struct Row {
    const char* name;
    DWORD scan;
    DWORD flags;
    const char* expected;  // empty: no row
  };
  // Flag 1 is the extended-key bit. It separates keys that share a scan code: 0x1D is button 1
  // without it and 16 with it, and 0x1C is 40 or 88. A scan code without a key adds no row.
  const Row rows[] = {
      {"left ctrl", 0x1D, 0, "9 1 down"},  {"right ctrl", 0x1D, 1, "9 16 down"}, {"enter", 0x1C, 0, "10 40 down"},
      {"num enter", 0x1C, 1, "10 88 down"}, {"unknown", 0x7F, 1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    OneMacro("");
    // In mode 3 no time is measured, so the rows keep a delay of 0.
    editor->StartRecord(3);
    Key(WM_KEYDOWN, row.scan, row.flags);
    const std::vector<std::string> got = Rows();
    if (row.expected[0] == '\0') {
      EXPECT_TRUE(got.empty());
    } else {
      ASSERT_EQ(1u, got.size());
      // Cuts the delay off, so "9 1 down 0|0" is compared as "9 1 down".
      EXPECT_EQ(row.expected, got[0].substr(0, got[0].rfind(' ')));
    }
  }
}

TEST_F(CMacroControlUITest, TheTickCounterMayWrap) {
  // Puts the clock 100 ms below the largest 32-bit value. Advance takes a distance, so the present
  // time is subtracted. After 300 ms more, a 32-bit counter reads 199, and the unsigned difference
  // must still come out as 300.
  clock->Advance(0xFFFFFFFFull - 100 - clock->NowMs());
  OneMacro("");
  editor->StartRecord(1);
  Key(WM_KEYDOWN, 0x1E);
  ui.Advance(300);  // past the 32-bit wrap
  Key(WM_KEYUP, 0x1E);
  EXPECT_EQ("10 4 down 300|300", Rows()[0]);
}

TEST_F(CMacroControlUITest, FixedDelayModeClampsTheFieldAndFillsEveryRow) {
  OneMacro("");
  SetText(L"macro_fixed_time_edit", L"70000");
  // Mode 2 reads the delay from the edit when recording starts, and writes the clamped value back
  // into the edit.
  editor->StartRecord(2);
  EXPECT_EQ(L"65535", ui.Find(L"macro_fixed_time_edit")->GetText().Str());
  Key(WM_KEYDOWN, 0x1E);
  Key(WM_KEYUP, 0x1E);
  Key(WM_KEYDOWN, 0x30);
  // The last row has the delay as well, unlike in mode 1, because nothing has to be measured
  // first.
  EXPECT_EQ((std::vector<std::string>{"10 4 down 65535|65535", "10 4 up 65535|65535", "10 5 down 65535|65535"}), Rows());
}

TEST_F(CMacroControlUITest, InsertingBeforeTheFirstRowKeepsItSelected) {
  OneMacro(R"({"Events":[{"Type":10,"Button":4,"Action":"down","Delay":"9"}]})");
  Actions()->SelectItem(0, false, false);
  editor->StartRecord(3);
  KBDLLHOOKSTRUCT b{0, 0x30, 0, 0, 0};
  // The new event takes index 0 and pushes the selected one to index 1. The selection moves with
  // it, so further insertions would also go in front of the same event.
  editor->RecordKeyInsertBefore(WM_KEYDOWN, reinterpret_cast<LPARAM>(&b));
  // The "#" shows that the inserted event holds its delay as a number, while the loaded one still
  // has its string.
  EXPECT_EQ((std::vector<std::string>{"10 5 down #0|0", "10 4 down 9|9"}), Rows());
  EXPECT_EQ(1, Actions()->GetCurSel());
  // Without a selection nothing is inserted after or replaced.
  Actions()->UnSelectItem(1);
  // Both calls need a selected row to work on. Without one they change nothing, so the count stays
  // at two.
  editor->RecordKeyInsertAfter(WM_KEYDOWN, reinterpret_cast<LPARAM>(&b));
  editor->ReplaceSelectedKey(WM_KEYDOWN, reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(2, Actions()->GetCount());
}

// The limit holds for events that make the list longer. Replacing keeps the length, so it still
// works on a full list.
TEST_F(CMacroControlUITest, AListOf2000RowsTakesNoRecordedEventsButStillReplaces) {
  std::string events = R"({"Events":[)";
  // No comma before the first element, which keeps the generated array valid JSON.
  for (int i = 0; i < CMacroControlUI::kMaxRecordedRows; ++i)
    events += std::string(i ? "," : "") + R"({"Type":1,"Button":1,"Action":"down","Delay":"0"})";
  OneMacro(events + "]}");
  editor->StartRecord(3);
  Key(WM_KEYDOWN, 0x1E);
  EXPECT_EQ(CMacroControlUI::kMaxRecordedRows, Actions()->GetCount());
  Actions()->SelectItem(5, false, false);
  KBDLLHOOKSTRUCT b{0, 0x30, 0, 0, 0};
  editor->ReplaceSelectedKey(WM_KEYDOWN, reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ("10 5 down 0|0", RowSummary(Actions()->GetItemAt(5)));
}

TEST_F(CMacroControlUITest, ALeftClickOnTheStopButtonIsNotRecordedAndTheSideButtonCounts) {
  OneMacro("");
  editor->StartRecord(3);
  // The stop button only became visible with StartRecord. The pending layout has to run before its
  // position can be read.
  ui.RunUntilIdle();
  RECT window{};
  GetWindowRect(ui.Window(), &window);
  const RECT& stop = ui.Find(L"macro_btn_stopredio")->GetPos();
  // Hook records give screen coordinates, while a control's position is relative to the window, so
  // the window's corner is added. The 2 pixels put the point inside the button.
  const POINT onStop{window.left + stop.left + 2, window.top + stop.top + 2};
  Mouse(WM_LBUTTONDOWN, onStop);
  Mouse(WM_LBUTTONUP, onStop);
  // Only the left button operates the stop button, so a right click at the same point belongs to
  // the macro.
  Mouse(WM_RBUTTONDOWN, onStop);
  Mouse(WM_RBUTTONUP, onStop);
  Mouse(WM_MOUSEMOVE, POINT{1, 1});
  Mouse(WM_XBUTTONDOWN, POINT{1, 1}, 1u << 16);  // back
  // Held buttons are tracked one by one: pressing the second side button while the first is down
  // makes a new row, and pressing the same one again does not.
  Mouse(WM_XBUTTONDOWN, POINT{1, 1}, 2u << 16);  // forward while back is held
  Mouse(WM_XBUTTONDOWN, POINT{1, 1}, 2u << 16);  // the same again: dropped
  EXPECT_EQ((std::vector<std::string>{"1 2 down 0|0", "1 2 up 0|0", "1 8 down 0|0", "1 16 down 0|0"}), Rows());
}

TEST_F(CMacroControlUITest, InsertionFollowsTheSelectionAndTheFixedDelay) {
  OneMacro(R"({"Events":[{"Type":10,"Button":4,"Action":"down","Delay":"9"},
    {"Type":10,"Button":5,"Action":"down","Delay":"9"},{"Type":10,"Button":6,"Action":"down","Delay":"9"}]})");
  // Nothing is selected after loading, and the event still goes below the first row instead of
  // above it. It becomes the selection, so each further insertion lands one row lower.
  editor->InsertLeftDown();
  // 50 is the delay of an inserted event as long as no recording has set another one.
  EXPECT_EQ("1 1 down 50|50", RowSummary(Actions()->GetItemAt(1)));
  EXPECT_EQ(1, Actions()->GetCurSel());
  editor->InsertLeftUp();
  EXPECT_EQ("1 1 up 50|50", RowSummary(Actions()->GetItemAt(2)));
  SetText(L"mouse_x_left_edit", L"300");
  editor->InsertMoveX(1);
  // The distance is cut to one byte: 300 - 256 = 44. The label shows the stored 44, not the 300
  // that was typed.
  EXPECT_EQ("4 44 down 50|50", RowSummary(Actions()->GetItemAt(3)));
  EXPECT_EQ(L"44", static_cast<CContainerUI*>(Actions()->GetItemAt(3)->GetInterface(L"Container"))->GetItemAt(1)->GetText().Str());
  SetText(L"macro_fixed_time_edit", L"120");
  // Writing in the edit alone changes nothing yet. Starting a recording in mode 2 takes the 120
  // over, and it stays in force after the stop.
  editor->StartRecord(2);
  editor->StopRecord();
  editor->InsertSideBDown();
  EXPECT_EQ("1 8 down 120|120", RowSummary(Actions()->GetItemAt(4)));
  // The loaded rows keep their delays: insertion touches no neighbour.
  EXPECT_EQ("10 4 down 9|9", RowSummary(Actions()->GetItemAt(0)));
  EXPECT_EQ("10 5 down 9|9", RowSummary(Actions()->GetItemAt(5)));
}

TEST_F(CMacroControlUITest, InsertionIntoAnEmptyListGivesRowZero) {
  OneMacro("");
  editor->InsertSideAUp();
  // Without any row there is no first row to go below, so the event lands at index 0.
  ASSERT_EQ(1, Actions()->GetCount());
  EXPECT_EQ("1 16 up 50|50", RowSummary(Actions()->GetItemAt(0)));
  EXPECT_EQ(0, Actions()->GetCurSel());
}

TEST_F(CMacroControlUITest, ImportCopiesWithCrLfAndExportOntoItsOwnFileKeepsIt) {
  editor->LoadMacroList();
  // The line ends in a bare line feed here and in CR LF in the copy, which is the only difference
  // between the two files.
  folder.Write("source.txt", "{\"Events\":[{\"Type\":10,\"Button\":4,\"Action\":\"down\",\"Delay\":\"7\"}]}\n");
  EXPECT_EQ(L"macro_1", editor->ImportMacroFile(folder.Wide("source.txt").c_str()).Str());
  const std::string guid = Config()["MacroInfo"][0]["Guid"].asString();
  EXPECT_EQ("{\"Events\":[{\"Type\":10,\"Button\":4,\"Action\":\"down\",\"Delay\":\"7\"}]}\r\n", folder.Read(guid + ".mac"));
  // The imported macro is selected and its event is shown without a separate load.
  EXPECT_EQ(1, Actions()->GetCount());
  const std::string own = folder.Read(guid + ".mac");
  // Source and target are the same file, so it must not be emptied for writing before it has been
  // read.
  editor->ExportMacro(folder.Wide(guid + ".mac").c_str());
  EXPECT_EQ(own, folder.Read(guid + ".mac"));
  editor->ExportMacro(folder.Wide("out.mac").c_str());
  EXPECT_EQ(own, folder.Read("out.mac"));
  // A macro never saved exports as an empty file.
  (void)editor->AddMacro();
  editor->ExportMacro(folder.Wide("empty.mac").c_str());
  EXPECT_TRUE(folder.Exists("empty.mac"));
  EXPECT_EQ("", folder.Read("empty.mac"));
}

// Only a failed write refuses an import; a source that cannot be read gives an empty macro.
TEST_F(CMacroControlUITest, AnImportWhoseSourceCannotBeReadIsAnEmptyMacro) {
  editor->LoadMacroList();
  // Starts as the opposite of the expected value, so Done must have been set by the call.
  CMacroControlUI::ListResult result = CMacroControlUI::ListResult::NotWritten;
  EXPECT_EQ(L"macro_1", editor->ImportMacroFile(folder.Wide("missing.txt").c_str(), &result).Str());
  EXPECT_EQ(CMacroControlUI::ListResult::Done, result);
  ASSERT_EQ(1, Names()->GetCount());
  // The list has the new entry, but no event file is created for a source that gave no content.
  EXPECT_FALSE(folder.Exists(Config()["MacroInfo"][0]["Guid"].asString() + ".mac"));
  EXPECT_EQ(0, Actions()->GetCount());
}

TEST_F(CMacroControlUITest, AGuidThatLeavesTheFolderNamesNoFile) {
  // One Guid would lead out of the folder, and the other would give a file called just ".mac".
  // Neither may be turned into a path.
  folder.Write("macro.config", MacroConfig({{"evil", "../x"}, {"blank", ""}}));
  editor->LoadMacroList();
  for (int i = 0; i < 2; ++i) {
    Names()->SelectItem(i, false, false);
    editor->LoadSelectedMacro();
    editor->InsertLeftDown();
    // Saving and exporting both build a file name from the Guid, so both must do nothing here.
    editor->SaveSelectedMacroFile();
    editor->ExportMacro(folder.Wide("out.mac").c_str());
  }
  EXPECT_FALSE(std::filesystem::exists(folder.Root().parent_path() / "x.mac"));
  EXPECT_FALSE(folder.Exists(".mac"));
  EXPECT_FALSE(folder.Exists("out.mac"));
  Names()->SelectItem(0, false, false);
  // Such an entry can still be deleted from the list; 0 is the row that was removed.
  EXPECT_EQ(0, editor->DeleteMacro());
}

TEST_F(CMacroControlUITest, ASaveSkipsARowThatCannotBeReadAndLeavesNoHole) {
  OneMacro(R"({"Events":[{"Type":10,"Button":4,"Action":"down","Delay":"1"},
    {"Type":10,"Button":5,"Action":"down","Delay":"2"},{"Type":10,"Button":6,"Action":"down","Delay":"3"}]})");
  // One row with no event and one with broken JSON. The save has to leave both out and close the
  // gap, so the array holds one element and not two nulls before it.
  Actions()->GetItemAt(0)->SetUserData(L"");
  Actions()->GetItemAt(1)->SetUserData(L"{broken");
  editor->SaveSelectedMacroFile();
  const Json::Value events = Parse(folder.Read("g1.mac"))["Events"];
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(6, events[0]["Button"].asInt());
}

// Files of the folder that are not what they should be: nothing crashes, the bytes are kept
// beside the file before anything replaces them, and "macro.config" is rebuilt from the rows.
TEST_F(CMacroControlUITest, HostileFilesAreKeptAndTheListIsRebuiltFromTheRows) {
  // 65 brackets on each side are well-formed JSON, so it can only be the depth that gets this text
  // rejected.
  std::string deep;
  for (int i = 0; i < 65; ++i) deep += "[";
  for (int i = 0; i < 65; ++i) deep += "]";
  std::string huge = "{\"Events\":[";
  // Fills with blanks up to exactly one byte more than the limit: the opening text, the blanks and
  // the 2 closing characters add up to kMaxFileBytes + 1. The content is valid JSON, so only its
  // size is at fault.
  huge += std::string(CJsonFile::kMaxFileBytes + 1 - huge.size() - 2, ' ');
  huge += "]}";
  struct Row {
    const char* name;
    std::string config;  // empty: a good list naming g1
    std::string events;
    // True where the list file itself could not be used and must be found again as
    // "macro.config.bad". A well-formed list with an unusable Guid is not such a case.
    bool configKept;
  };
  const Row rows[] = {
      {"top-level array list", "[1,2]", "{}", true},
      {"MacroInfo object", R"({"MacroInfo":{"MacroName":"m","Guid":"g1"}})", "{}", true},
      {"Guid up two folders", R"({"MacroInfo":[{"MacroName":"m","Guid":"../../x"}]})", "{}", false},
      {"Events object", "", R"({"Events":{"Type":10}})", false},
      {"Type x", "", R"({"Events":[{"Type":"x","Button":4,"Action":"down","Delay":"1"}]})", false},
      {"past the size limit", "", huge, false},
      {"nested 65 deep", "", deep, false},
      {"not JSON", "", "\x01\x02garbage", false},
      // The writer would replace the bytes it cannot encode: both files are kept as they were.
      {"list in another encoding", "{\"MacroInfo\":[{\"MacroName\":\"m\",\"Guid\":\"g1\",\"Gui\xe4\":\"\"}]}", "{}", true},
      {"events in another encoding", "", "{\"Events\":[{\"Type\":10,\"Button\":4,\"Note\":\"caf\xe9\"}]}", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    folder.Write("macro.config", row.config.empty() ? MacroConfig({{"m", "g1"}}) : row.config);
    folder.Write("g1.mac", row.events);
    editor->LoadMacroList();
    // A list that could not be read leaves no row to select. The test then goes straight to
    // AddMacro, which makes the editor write the list again.
    if (Names()->GetCount() > 0) {
      Names()->SelectItem(0, false, false);
      editor->LoadSelectedMacro();
      editor->InsertLeftDown();
      editor->SaveSelectedMacroFile();
    }
    (void)editor->AddMacro();
    const Json::Value info = Config()["MacroInfo"];
    ASSERT_TRUE(info.isArray());
    // The written list has as many entries as there are rows on screen, so nothing was carried
    // over from the unusable file.
    EXPECT_EQ(static_cast<Json::ArrayIndex>(Names()->GetCount()), info.size());
    EXPECT_EQ("macro_1", info[info.size() - 1]["MacroName"].asString());
    if (row.configKept) {
      EXPECT_EQ(row.config, folder.Read("macro.config.bad"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Root().parent_path().parent_path() / "x.mac"));
    // These rows start from a good list, so the event file is the damaged one. Its bytes must be
    // in the ".bad" file, and the new file must parse.
    if (row.config.empty()) {
      EXPECT_EQ(row.events, folder.Read("g1.mac.bad"));
      EXPECT_FALSE(Parse(folder.Read("g1.mac")).isNull());
    }
  }
}

// The backup belongs to the content, not to the save. Loading the macro again must not make
// another copy as long as the bytes to be written equal those already there.
TEST_F(CMacroControlUITest, AMacroThatCouldNotBeUsedIsKeptOnceHoweverOftenItIsSavedAgain) {
  const std::string original = R"({"Events":[{"Type":"x","Button":4,"Action":"down","Delay":"1"}]})";
  OneMacro(original);
  editor->InsertLeftDown();
  editor->SaveSelectedMacroFile();
  EXPECT_EQ(original, folder.Read("g1.mac.bad"));
  const std::string saved = folder.Read("g1.mac");
  for (int i = 0; i < 5; ++i) {
    // Selected again, it loads as unusable again; the save writes the same bytes.
    editor->LoadSelectedMacro();
    editor->SaveSelectedMacroFile();
  }
  EXPECT_EQ(saved, folder.Read("g1.mac"));
  // A second backup would have got this name, so its absence shows that the five saves made none.
  EXPECT_FALSE(folder.Exists("g1.mac.bad2"));
  // A later change keeps what was there, once.
  editor->LoadSelectedMacro();
  editor->InsertLeftUp();
  editor->SaveSelectedMacroFile();
  // This time the content changes, so the previous file is kept under the next free name and the
  // first backup is left alone.
  EXPECT_EQ(saved, folder.Read("g1.mac.bad2"));
  // The event with the unusable type stays in the list and is saved together with the two inserted
  // ones.
  EXPECT_EQ(3u, Parse(folder.Read("g1.mac"))["Events"].size());
}

TEST_F(CMacroControlUITest, AListThatCannotBeKeptIsNotWrittenOverAndTheAddIsRefused) {
  folder.Write("macro.config", "[]");
  folder.Write("macro.config.bad", "");
  // With "macro.config.bad" above, this takes up all 100 backup names, so there is nowhere left to
  // keep the old list.
  for (int n = 2; n <= 100; ++n) folder.Write("macro.config.bad" + std::to_string(n), "");
  editor->LoadMacroList();
  // Starts as Done so that NotWritten must come from the call. The refused add leaves no row, and
  // the file still holds its two characters.
  CMacroControlUI::ListResult result = CMacroControlUI::ListResult::Done;
  EXPECT_TRUE(editor->AddMacro(&result).IsEmpty());
  EXPECT_EQ(CMacroControlUI::ListResult::NotWritten, result);
  EXPECT_EQ(0, Names()->GetCount());
  EXPECT_EQ("[]", folder.Read("macro.config"));
}

// A full or read-only folder: no row appears that no file holds, none goes that the file keeps,
// and no event file is lost.
TEST_F(CMacroControlUITest, AListOperationWhoseFileCannotBeWrittenChangesNothing) {
  using ListResult = CMacroControlUI::ListResult;
  struct Row {
    const char* name;
    // All four operations report through the same result type, so one function pointer with the
    // import source as an extra argument covers them.
    ListResult (*run)(CMacroControlUI&, const std::wstring& source);
  };
  const Row rows[] = {
      {"add", [](CMacroControlUI& e, const std::wstring&) { ListResult r{}; (void)e.AddMacro(&r); return r; }},
      {"rename", [](CMacroControlUI& e, const std::wstring&) { ListResult r{}; int i = 0; (void)e.RenameMacro(i, &r); return r; }},
      {"delete", [](CMacroControlUI& e, const std::wstring&) { ListResult r{}; (void)e.DeleteMacro(&r); return r; }},
      {"import", [](CMacroControlUI& e, const std::wstring& source) { ListResult r{}; (void)e.ImportMacroFile(source.c_str(), &r); return r; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    folder.Write("macro.config", MacroConfig({{"one", "a"}, {"two", "b"}}));
    folder.Write("a.mac", R"({"Events":[{"Type":10,"Button":4,"Action":"down","Delay":"1"}]})");
    folder.Write("b.mac", R"({"Events":[{"Type":10,"Button":5,"Action":"down","Delay":"2"}]})");
    folder.Write("source.txt", R"({"Events":[]})");
    editor->LoadMacroList();
    // The second row is selected, not the first, so a fallback to row 0 after the failed operation
    // would be seen.
    Names()->SelectItem(1, false, false);
    editor->LoadSelectedMacro();
    SetText(L"macro_edit_macroname", L"renamed");
    // Names and contents are recorded before the operation. Comparing whole maps also finds files
    // that were added, such as an event file left behind by an import, or removed, such as the one
    // of a macro whose deletion failed.
    std::map<std::string, std::string> files;
    for (const std::string& name : folder.Files()) files[name] = folder.Read(name);
    const std::vector<std::string> events = Rows();

    // Only the list file fails to be written; event files can still be written and deleted. The
    // order in which an operation touches the two is therefore what this test examines.
    corvane::os::AtomicFile::FailPathForTesting(folder.Path("macro.config").string());
    const ListResult result = row.run(*editor, folder.Wide("source.txt"));
    // This call stands before the first assertion, because a fatal one returns from the test and
    // would skip it.
    corvane::os::AtomicFile::FailPathForTesting("");
    EXPECT_EQ(ListResult::NotWritten, result);
    std::map<std::string, std::string> after;
    for (const std::string& name : folder.Files()) after[name] = folder.Read(name);
    EXPECT_EQ(files, after);
    ASSERT_EQ(2, Names()->GetCount());
    EXPECT_EQ(L"one", static_cast<CListTextElementUI*>(Names()->GetItemAt(0))->GetText(0).Str());
    EXPECT_EQ(L"two", static_cast<CListTextElementUI*>(Names()->GetItemAt(1))->GetText(0).Str());
    EXPECT_EQ(1, editor->GetSelectedMacro());
    EXPECT_EQ(events, Rows());
    // The edit is emptied only after a successful rename, so the typed name is still there to try
    // again.
    EXPECT_EQ(L"renamed", ui.Find(L"macro_edit_macroname")->GetText().Str());
  }
}

// The list on screen stops at kMaxListedMacros, while the file may hold more. A rename rewrites
// the whole file, so the entries that are not shown must be written back with the others.
TEST_F(CMacroControlUITest, OnlyTheFirst255MacrosAreListedAndTheRestStayInTheFile) {
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 300; ++i) many.emplace_back("n" + std::to_string(i), "g" + std::to_string(i));
  folder.Write("macro.config", MacroConfig(many));
  editor->LoadMacroList();
  EXPECT_EQ(CMacroControlUI::kMaxListedMacros, Names()->GetCount());
  Names()->SelectItem(3, false, false);
  SetText(L"macro_edit_macroname", L"renamed");
  int index = -1;
  EXPECT_EQ(L"renamed", editor->RenameMacro(index).Str());
  const Json::Value info = Config()["MacroInfo"];
  ASSERT_EQ(300u, info.size());
  EXPECT_EQ("renamed", info[3]["MacroName"].asString());
  // The last of the 300 entries never had a row, and it must still be in its place with its Guid.
  EXPECT_EQ("g299", info[299]["Guid"].asString());
}

}  // namespace
