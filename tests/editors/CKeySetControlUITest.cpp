// The key-assignment editor built from its real sub-layout with a small language: records shown
// in the fields and built back, the folds of the keyboard-key rules, the macro rows, the hidden
// body for unknown functions, the keyboard's hidden items and the edits' number reading.

#include "editors/CKeySetControlUI.h"

#include "device/DeviceKind.h"
#include "device/KeyCodeTables.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/CListLabelElementUI.h"
#include "platform/ui/CResourceManager.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

#include <climits>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using corvane::ui::UiTestDriver;

// Builds the real key-assignment sub-layout in a test window and checks that device records become
// editor fields and that the fields build the same bytes back. The callback supplies the custom
// control, and the fixture loads the language, then the skin, then the editor's controls, device
// kind and three macro names. Tests push a record in with Show, read or change the fields, and
// compare BuildKeyRecord's result as text. Two facts run through the cases: a record equal to
// kDefault is shown as function 0, and unrecognised input keeps the current record or clears a
// field, as each test states.
class Callback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (std::wcscmp(tag, L"KeySetControl") == 0) return CKeySetControlUI::CreateControl();
    return nullptr;
  }
};

// Drops the XML declaration because the text is pasted into a larger skin document, where a
// declaration is only legal at the very start. A file without "?>" is kept whole.
std::wstring SkinLayout(const char* file) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/skin/XML/CustomControlXML/" + file);
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  if (const std::size_t end = body.find("?>"); end != std::string::npos) body.erase(0, end + 2);
  return std::wstring(body.begin(), body.end());  // the layout files are ASCII
}

// Only three key names have a text. Tests pass the id, such as keyboard_key_C, to SetKeyboardText
// and read the value "C" back.
constexpr const wchar_t* kLanguage =
    L"<Language><Text id=\"keyboard_key_A\" value=\"A\"/><Text id=\"keyboard_key_O\" value=\"O\"/>"
    L"<Text id=\"keyboard_key_C\" value=\"C\"/></Language>";

// The arguments are in reading order, not in the struct's order, which starts with the key index.
// Each int is cut to its field's width, so callers keep type and parameters within 0 to 255. The
// default key 9 is also kDefault's.
KeyAction Rec(int type, int p1, int p2, int key = 9, int spare = 0) {
  return KeyAction{static_cast<std::uint16_t>(key), static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(p1),
                   static_cast<std::uint8_t>(p2), static_cast<std::uint8_t>(spare)};
}

// Comparing this text covers all five fields and makes a failed check readable. The longest
// result, "{65535: FF FF FF, 255}", is 22 characters and fits the buffer.
std::string Bytes(const KeyAction& a) {
  char text[48];
  std::snprintf(text, sizeof text, "{%u: %02X %02X %02X, %u}", a.key, a.type, a.param1, a.param2, a.spare);
  return text;
}

// A default no shown record is equal to.
const KeyAction kDefault = Rec(0x20, 0x00, 0x2C, 9, 0x5A);  // Space, spare byte 0x5A

class CKeySetControlUITest : public ::testing::Test {
protected:
  // A fatal failure here makes gtest skip the test body, so tests may use editor without checking
  // it for null.
  void SetUp() override {
    ASSERT_TRUE(CResourceManager::GetInstance()->LoadLanguage(kLanguage));
    const std::wstring skin = L"<Window size=\"800,400\"><VerticalLayout><KeySetControl name=\"KeySetControlItem\">" +
                              SkinLayout("KeySetControl.xml") + L"</KeySetControl></VerticalLayout></Window>";
    ASSERT_TRUE(ui.BuildSkin(skin, SIZE{800, 400}, &callback));
    editor = static_cast<CKeySetControlUI*>(ui.Find(L"KeySetControlItem")->GetInterface(L"CKeySetControlUI"));
    ASSERT_NE(editor, nullptr);
    editor->InitControls();
    editor->SetDeviceKind(DeviceKind::kMouse);
    // Macro indices 0 to 2 exist from here on. The macro tests depend on that count: index 5
    // stands for a deleted macro, and the round trip stays below 3.
    editor->SetMacroNames({L"one", L"two", L"three"});
  }
  // The text map belongs to a singleton that outlives the fixture, so it is emptied to keep this
  // language out of later tests.
  void TearDown() override { CResourceManager::GetInstance()->ResetTextMap(); }

  // Shows the record as a key's current one, as the device hands it over.
  void Show(const KeyAction& record) { editor->SetKeyRecords({record, kDefault}); }
  int ShownFunction() { return editor->GetFunctionId(editor->GetFunctionComboIndex()); }
  bool BodyShown() { return ui.Find(L"keyset_layout")->IsVisible(); }
  // Moves the combo and the tab pages to the same function. The combo wants a row index, which is
  // looked up, while the tab call takes the id itself.
  void ChooseFunction(int id) {
    editor->SelectFunctionComboItem(editor->FindFunctionIndex(id));
    editor->SelectFunctionTab(id);
  }
  CComboUI* Combo(const wchar_t* name) { return static_cast<CComboUI*>(ui.Find(name)->GetInterface(L"Combo")); }

  // BuildSkin receives this object's address. Declared before ui, it is destroyed after it.
  Callback callback;
  UiTestDriver ui;
  // Points into the control tree that ui built. The fixture does not delete it, and it is only
  // usable while ui lives.
  CKeySetControlUI* editor = nullptr;
};

TEST_F(CKeySetControlUITest, TheSubLayoutHasEveryFunctionInIdOrder) {
  CComboUI* functions = Combo(L"keyset_function_combo");
  ASSERT_EQ(functions->GetCount(), 12);
  for (int id = 0; id < 12; ++id) {
    EXPECT_EQ(editor->GetFunctionId(id), id);
    EXPECT_EQ(editor->FindFunctionIndex(id), id);
  }
  // The ids run from 0 to 11, so 12 is the first one past the end, in both directions of the
  // lookup.
  EXPECT_EQ(editor->GetFunctionId(12), -1);
  EXPECT_EQ(editor->FindFunctionIndex(12), -1);
  auto* pages = static_cast<CContainerUI*>(ui.Find(L"function_switch_tablayout")->GetInterface(L"Container"));
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->GetCount(), 12);
  EXPECT_EQ(Combo(L"keyset_mousekey_combo")->GetCount(), static_cast<int>(kMouseButtonRows));
  EXPECT_EQ(Combo(L"keyset_mousedpi_combo")->GetCount(), static_cast<int>(kDpiFunctionRows));
  EXPECT_EQ(Combo(L"keyset_media_combo")->GetCount(), static_cast<int>(kConsumerKeyRows));
  EXPECT_EQ(Combo(L"keyset_system_combo")->GetCount(), static_cast<int>(kSystemKeyRows));
  EXPECT_EQ(Combo(L"keyset_combokey_combo")->GetCount(), static_cast<int>(kShortcutKeyRows));
  // Four rows are the modes 0 to 3 of a type 0x70 record. The fifth, index 4, is the repeat count
  // of type 0x71.
  EXPECT_EQ(Combo(L"keyset_macro_over_combo")->GetCount(), 5);
  EXPECT_EQ(Combo(L"keyset_mouseswing_combo")->GetCount(), 2);
  EXPECT_EQ(Combo(L"keyset_mousewheel_combo")->GetCount(), 2);
}

// The shown record differs from kDefault in key index (71, not 9) and spare byte (0, not 0x5A), so
// the match rests on type and parameters alone. Building returns the default's own key and spare
// byte, not the shown ones.
TEST_F(CKeySetControlUITest, ARecordEqualToTheDefaultIsFunctionZeroAndBuildsTheDefaultBack) {
  Show(Rec(0x20, 0x00, 0x2C, 71, 0));  // the default's function under another key index
  EXPECT_EQ(ShownFunction(), 0);
  EXPECT_TRUE(BodyShown());
  const KeyAssignment built = editor->BuildKeyRecord();
  EXPECT_EQ(Bytes(built.current), Bytes(kDefault));
  EXPECT_EQ(Bytes(editor->GetCurrentRecord()), Bytes(kDefault));
  EXPECT_EQ(Bytes(built.defaultAction), Bytes(kDefault));
}

// Both records pack delay into the high and speed into the low half of param1, so 0x35 is delay 3,
// speed 5. The wheel's param2 is a signed byte: 0xFD is -3, shown as count 3 with item 1.
TEST_F(CKeySetControlUITest, WheelAndSwingFields) {
  Show(Rec(0x12, 0x35, 0xFD));  // wheel: delay 3, speed 5, down 3
  EXPECT_EQ(ShownFunction(), 3);
  EXPECT_EQ(editor->GetWheelDelayText(), L"3");
  EXPECT_EQ(editor->GetWheelSpeedText(), L"5");
  EXPECT_EQ(editor->GetWheelCountText(), L"3");
  EXPECT_EQ(editor->GetWheelIndex(), 1);
  EXPECT_EQ(editor->BuildKeyRecord().current.param2, 0xFD);
  // With the down item chosen, 128 becomes -128, which is 0x80. A count of 0 gives the same byte,
  // and showing 0x80 reads as 128.
  for (const wchar_t* count : {L"0", L"128"}) {
    SCOPED_TRACE(count);
    editor->SetWheelCountText(count);
    EXPECT_EQ(editor->BuildKeyRecord().current.param2, 0x80);
  }
  Show(Rec(0x12, 0x35, 0x80));
  EXPECT_EQ(editor->GetWheelCountText(), L"128");

  ChooseFunction(2);
  editor->SelectSwingItem(1);
  editor->SetSwingCountText(L"200");
  editor->SetSwingDelayText(L"17");
  editor->SetSwingSpeedText(L"2");
  const KeyAction swing = editor->BuildKeyRecord().current;
  // Only the low four bits of the delay survive: 17 is 0x11, which leaves 1, and with speed 2
  // param1 is 0x12. In param2 the top bit marks item 1, so 200 (0xC8) reads back as 0x48, which is
  // 72.
  EXPECT_EQ(Bytes(swing), Bytes(Rec(0x11, 0x12, 0xC8)));  // delay 17 kept as 1
  Show(swing);
  EXPECT_EQ(editor->GetSwingCountText(), L"72");
  EXPECT_EQ(editor->GetSwingIndex(), 1);
}

// A record has a single modifier option, so combinations are folded before they are shown, and
// building returns the folded record instead of the one received.
TEST_F(CKeySetControlUITest, KeyboardKeyRules) {
  struct Row {
    const char* name;
    KeyAction record;
    int function;
    // Option 0 is the "no modifier" choice; -1 means that no option is checked at all.
    int option;
    std::wstring text;
    KeyAction builtBack;
  };
  const Row rows[] = {
      {"two modifiers show none", Rec(0x20, 0x03, 0x04), 6, 0, L"A", Rec(0x20, 0x00, 0x04)},
      {"right Ctrl folds to left", Rec(0x20, 0x10, 0x04), 6, 1, L"A", Rec(0x20, 0x01, 0x04)},
      {"Ctrl+O from the shortcut table", Rec(0x20, 0x01, 0x12), 6, 1, L"O", Rec(0x20, 0x01, 0x12)},
      {"nothing", Rec(0x20, 0x00, 0x00), 6, -1, L"", Rec(0x20, 0x00, 0x00)},
      {"a usage in no row empties the record", Rec(0x20, 0x00, 0x32), 6, -1, L"", Rec(0x20, 0x00, 0x00)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // "C" is not expected by any row, so a text field that Show failed to update is noticed.
    editor->SetKeyboardText(L"keyboard_key_C");
    Show(row.record);
    EXPECT_EQ(ShownFunction(), row.function);
    EXPECT_EQ(editor->GetComboCheck(), row.option);
    EXPECT_EQ(editor->GetKeyboardText(), row.text);
    EXPECT_EQ(Bytes(editor->BuildKeyRecord().current), Bytes(row.builtBack));
  }

  // A shortcut modifier: function 11 with the shortcut combo as it was.
  editor->SelectComboKeyItem(3);
  // Same usage and low bit as the Ctrl+O row, but bit 7 of the modifier is set, which moves the
  // record from function 6 to function 11.
  Show(Rec(0x20, 0x81, 0x12));
  EXPECT_EQ(ShownFunction(), 11);
  EXPECT_EQ(editor->GetComboKeyIndex(), 3);

  // A modifier with a usage in no row keeps the name shown.
  editor->SetKeyboardText(L"keyboard_key_C");
  // Usage 0x32 without a modifier emptied the name in the table above; with modifier 0x02 the
  // option changes and the name stays.
  Show(Rec(0x20, 0x02, 0x32));
  EXPECT_EQ(editor->GetComboCheck(), 2);
  EXPECT_EQ(editor->GetKeyboardText(), L"C");

  // An empty name builds no usage.
  Show(Rec(0x20, 0x04, 0x04));
  editor->SetKeyboardText(L"");
  EXPECT_EQ(Bytes(editor->BuildKeyRecord().current), Bytes(Rec(0x20, 0x04, 0x00)));
}

TEST_F(CKeySetControlUITest, MacroRowsAndTheRepeatCount) {
  Show(Rec(0x71, 2, 5));
  EXPECT_EQ(ShownFunction(), 9);
  EXPECT_EQ(editor->GetMacroIndex(), 2);
  EXPECT_TRUE(ui.Find(L"keyset_macro_cycle_layout")->IsVisible());
  EXPECT_EQ(editor->GetMacroCycleText(), L"5");
  EXPECT_EQ(editor->GetMacroOverIndex(), 4);
  EXPECT_EQ(Bytes(editor->BuildKeyRecord().current), Bytes(Rec(0x71, 2, 5)));

  // A deleted macro: both selections cleared, and building keeps the record.
  const KeyAction gone = Rec(0x70, 5, 1);
  // Index 5 lies past the three names, so no row can be selected, and without a selection
  // BuildKeyRecord returns the record it was shown.
  Show(gone);
  EXPECT_EQ(editor->GetMacroIndex(), -1);
  EXPECT_EQ(editor->GetMacroOverIndex(), -1);
  EXPECT_FALSE(ui.Find(L"keyset_macro_cycle_layout")->IsVisible());
  EXPECT_EQ(Bytes(editor->BuildKeyRecord().current), Bytes(gone));

  // SetMacroNames appends to the list rather than replacing it, hence four rows and not one.
  editor->SetMacroNames({L"four"});
  EXPECT_EQ(editor->GetMacroCount(), 4);
  editor->RenameMacroName(3, L"vier");
  // An empty name and a negative index are both ignored, so "vier" must survive the next two
  // calls.
  editor->RenameMacroName(3, L"");
  editor->RenameMacroName(-1, L"x");
  EXPECT_EQ(Combo(L"keyset_macro_combo")->GetItemAt(3)->GetText(), L"vier");
  EXPECT_EQ(Combo(L"keyset_macro_combo")->GetItemAt(3)->GetFixedHeight(), 30);
  editor->RemoveMacroName(-1);
  editor->RemoveMacroName(0);
  EXPECT_EQ(editor->GetMacroCount(), 3);
  editor->SetMacroNames({L"two", L"three"});
  EXPECT_EQ(editor->GetMacroCount(), 5);  // names given twice are listed twice
}

TEST_F(CKeySetControlUITest, UnknownFunctionsHideTheBody) {
  for (std::uint8_t type : {0x15, 0x21, 0xA0, 0xD0}) {
    SCOPED_TRACE(type);
    // A known record comes first so the body is visible again. Without it, every pass after the
    // first would start hidden and prove nothing.
    Show(Rec(0x10, 0x01, 0));
    ASSERT_TRUE(BodyShown());
    Show(Rec(type, 1, 2));
    EXPECT_FALSE(BodyShown());
    EXPECT_EQ(Bytes(editor->GetCurrentRecord()), Bytes(Rec(type, 1, 2)));
  }
}

TEST_F(CKeySetControlUITest, TheKeyboardHidesDpiAndGunKeys) {
  CComboUI* functions = Combo(L"keyset_function_combo");
  EXPECT_TRUE(functions->GetItemAt(4)->IsVisible());
  editor->SetDeviceKind(DeviceKind::kKeyboard);
  // Hidden rows stay in the combo, so an index still equals its function id on a keyboard.
  for (int i = 0; i < functions->GetCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(functions->GetItemAt(i)->IsVisible(), i != 4 && i != 10);
  }
}

TEST_F(CKeySetControlUITest, ATableFunctionWithoutARowKeepsTheCurrentRecord) {
  for (int id : {1, 4, 7, 8, 11}) {
    SCOPED_TRACE(id);
    // Type 0x14 belongs to function 5, which is not in the loop, so this record can only come back
    // if it was kept. Key 3 and spare byte 1 show that the whole record is kept.
    const KeyAction kept = Rec(0x14, 7, 8, 3, 1);
    Show(kept);
    ChooseFunction(id);
    for (const wchar_t* combo : {L"keyset_mousekey_combo", L"keyset_mousedpi_combo", L"keyset_media_combo",
                                 L"keyset_system_combo", L"keyset_combokey_combo"})
      Combo(combo)->SelectItem(-1, false, false);
    EXPECT_EQ(Bytes(editor->BuildKeyRecord().current), Bytes(kept));
  }
}

// Reading skips leading blanks, takes a sign, stops at the first character that is not a digit and
// clamps to the int range. Text without a number is 0.
TEST_F(CKeySetControlUITest, EditNumbersReadSaturating) {
  struct Row {
    const wchar_t* text;
    int value;
  } rows[] = {{L"99999999999", INT_MAX}, {L"-99999999999", INT_MIN}, {L"  -12ab", -12}, {L"+7", 7},
              {L"abc", 0},           {L"", 0},                {L"2147483647", INT_MAX}, {L"-2147483648", INT_MIN}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(row.text)));
    EXPECT_EQ(CKeySetControlUI::ReadNumber(row.text), row.value);
  }
  // Cut to the fields after reading; the wheel's negation never overflows.
  ChooseFunction(3);
  editor->SelectWheelItem(1);
  editor->SetWheelCountText(L"99999999999");
  editor->SetWheelDelayText(L"99999999999");
  editor->SetWheelSpeedText(L"-1");
  // Low bits are kept after the clamp. INT_MAX and -1 both leave 0xF, giving param1 0xFF, and the
  // negated count -2147483647 ends in 0x81. No record was shown in this test, so the key index is
  // 0.
  EXPECT_EQ(Bytes(editor->BuildKeyRecord().current), Bytes(Rec(0x12, 0xFF, 0x81, 0)));
  ChooseFunction(5);
  editor->SetFireIntervalText(L"99999999999");
  editor->SetFireCountText(L"x");
  EXPECT_EQ(Bytes(editor->BuildKeyRecord().current), Bytes(Rec(0x14, 0xFF, 0x00, 0)));
}

TEST_F(CKeySetControlUITest, EveryBuiltRecordShowsAndBuildsBackUnchanged) {
  std::vector<KeyAction> records;
  auto tableRows = [&records](const auto& table) {
    for (const KeyCodeEntry& e : table) records.push_back(Rec(e.type, e.param1, e.param2));
  };
  tableRows(MouseButtonTable);
  tableRows(DpiFunctionTable);
  tableRows(ConsumerKeyTable);
  tableRows(SystemKeyTable);
  tableRows(ShortcutKeyTable);
  for (int p1 = 0; p1 < 256; ++p1) {
    // A step of 5 gives 52 values including both ends, 0 and 255, and keeps the sweep to about
    // 26,600 records.
    for (int p2 = 0; p2 < 256; p2 += 5) {
      records.push_back(Rec(0x11, p1, p2));
      records.push_back(Rec(0x12, p1, p2));
    }
    records.push_back(Rec(0x14, p1, 255 - p1));
    // The macro index is reduced to the three existing names, since an index without a row is not
    // rebuilt from the fields.
    records.push_back(Rec(0x71, p1 % 3, p1));
  }
  // Only no modifier or a single low bit is used here. Two bits or a right-hand one would be
  // folded and could not come back unchanged.
  for (std::size_t row = kFirstPlainKeyRow; row < kKeyScanCodeRows; ++row)
    for (std::uint8_t m : {0x00, 0x01, 0x02, 0x04, 0x08}) records.push_back(Rec(0x20, m, KeyboardKeyTable[row].param2));
  for (int macro = 0; macro < 3; ++macro)
    for (int mode = 0; mode < 4; ++mode) records.push_back(Rec(0x70, macro, mode));
  for (int gun = 0; gun < 4; ++gun) records.push_back(Rec(0x72, gun, 0));
  records.push_back(Rec(0x20, 0, 0));
  for (const KeyAction& r : records) {
    // Such a record would build back with the default's spare byte 0x5A instead of 0.
    if (r.SameFunction(kDefault)) continue;  // shown as function 0
    SCOPED_TRACE(Bytes(r));
    Show(r);
    ASSERT_TRUE(BodyShown());
    EXPECT_EQ(Bytes(editor->BuildKeyRecord().current), Bytes(r));
  }
}

TEST_F(CKeySetControlUITest, OnlySelectFunctionTellsTheWindow) {
  CComboUI* sensor = Combo(L"keyset_function_combo1");
  // Rows are added so that SelectFunction(2) has a row to select. The notifications are cleared
  // afterwards, so the setup does not count.
  for (int i = 0; i < 3; ++i) sensor->Add(new CListLabelElementUI());
  ui.ClearNotifications();
  Show(Rec(0x12, 0x35, 0xFD));
  Show(Rec(0x20, 0x01, 0x04));
  editor->SelectComboCheck(3);
  EXPECT_EQ(editor->GetComboCheck(), 3);
  editor->SelectComboCheck(-1);
  EXPECT_EQ(editor->GetComboCheck(), -1);
  // An option number out of range checks nothing, just as -1 does.
  editor->SelectComboCheck(7);
  EXPECT_EQ(editor->GetComboCheck(), -1);
  editor->SelectMediaItem(2);
  editor->EnableSaveButtons(true);
  EXPECT_TRUE(ui.Find(L"key_butt_prosave")->IsEnabled());
  EXPECT_TRUE(ui.Find(L"key_butt_keycancel")->IsEnabled());
  EXPECT_TRUE(ui.Find(L"key_butt_keysave")->IsEnabled());
  EXPECT_TRUE(ui.NotificationTypes().empty());

  editor->ShowFunctionCombos(false, true);
  EXPECT_FALSE(ui.Find(L"keyset_function_combo")->IsVisible());
  EXPECT_TRUE(ui.Find(L"keyset_function_combo1")->IsVisible());
  // With only the second combo visible, the call acts on that one. It is also the one selection in
  // this test that sends itemselect.
  editor->SelectFunction(2);
  EXPECT_EQ(editor->GetFunctionIndex(), 2);
  EXPECT_FALSE(ui.Find(L"function_switch_tablayout")->IsVisible());
  EXPECT_EQ(ui.NotificationTypes(L"keyset_function_combo1"), std::vector<std::wstring>{L"itemselect"});
  editor->ShowFunctionCombos(true, false);
  EXPECT_TRUE(ui.Find(L"function_switch_tablayout")->IsVisible());
}

}  // namespace
