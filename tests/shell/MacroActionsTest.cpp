// The main window's macro actions clicked on the simulated keyboard with the real skin: deleting a
// macro that keys use, the rename clash, recording keys and mouse buttons through the hooks as
// the window host feeds them, an unplug in the middle of a recording, recording with no macro
// chosen, and a macro list that cannot be written.

#include "tests/integration/ProgramFixture.h"

#include "device/CDeviceHook.h"
#include "device/CLumoraKeyboardDevice.h"
#include "device/KeyCodeTables.h"
#include "device/MacroImage.h"
#include "editors/CKeySetControlUI.h"
#include "editors/CMacroControlUI.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/KeyboardHook.h"
#include "platform/os/SentMessage.h"
#include "platform/os/TextConvert.h"
#include "platform/peers/HookLibrary.h"
#include "platform/peers/ProgramPeers.h"
#include "platform/ui/CListExUI.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/SdlEventTranslation.h"
#include "platform/ui/UiTestDriver.h"
#include "sim/DeviceMemory.h"
#include "sim/SimKeyboard.h"

#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using corvane::sim::MemoryRegion;
using integration::kKeyboardItem;

// The function page the keyboard reports once its macro tab has been clicked.
constexpr int kMacroPage = 3;
// Indexes into the key assignments and, times three, into the key table: 64 starts at byte 192.
// They are not the codes a recording stores, where the A key is 4.
constexpr int kKeyA = 64;
constexpr int kKeyB = 65;
constexpr int kKeyC = 66;

// Text that does not parse gives a null value. Looking up a member of a constant null value gives
// null again, so callers then loop over nothing.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!Json::parseFromStream(builder, in, &value, &errors)) return Json::Value();
  return value;
}

// Runs the whole window against a simulated keyboard. Actions go in as clicks, typed text or hook
// input, and results are read from four places: the page's lists, the files in the user folder,
// the key assignments and the device's memory. Checking several of them shows that they stay in
// step.
class MacroActions : public integration::ProgramTest {
protected:
  const char* MachineKinds() const override { return "keyboard"; }
  // The peers have to be in place before the window exists, and TearDown removes them only after
  // the base class has finished with it.
  void BeforeWindow() override { corvane::peers::InstallProgramPeers(); }

  void SetUp() override {
    ProgramTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_machine->Keyboard()->Plug().IsOk());
    // Plugging in is not enough: the program has to notice the device, show it and make it
    // current, which takes several turns of its loop.
    ASSERT_TRUE(RunUntil([&] { return Shown(kKeyboardItem) && Current(kKeyboardItem); }, 600));
    m_keyboard = dynamic_cast<CLumoraKeyboardDevice*>(DeviceOf(kKeyboardItem));
    ASSERT_NE(nullptr, m_keyboard);
    // From here on the light thread may send frames at any time, so a test that inspects the
    // request log must allow for light data.
    ASSERT_TRUE(RunUntil([&] { return m_keyboard->IsLightThreadRunning(); }, 800));
    m_window->ShowWindow(true);
    ASSERT_TRUE(Click(L"macro_Op_tab"));
    ASSERT_EQ(kMacroPage, m_keyboard->GetFunctionPage());
    // The editor is looked up once the macro page is open and kept for the whole test.
    m_editor = Editor();
    ASSERT_NE(nullptr, m_editor);
  }
  void TearDown() override {
    // The failing path and the modal script outlast a single test. Clearing them here covers a
    // test that stopped at an ASSERT, and the script must not survive the fixture it captured.
    corvane::os::AtomicFile::FailPathForTesting("");
    CWindowWnd::SetModalScript(nullptr);
    ProgramTest::TearDown();
    corvane::peers::UninstallProgramPeers();
  }

  CMacroControlUI* Editor() {
    CControlUI* found = OnPage(L"MacroControlItem");
    return found != nullptr ? static_cast<CMacroControlUI*>(found->GetInterface(L"MacroControl")) : nullptr;
  }
  // The mouse's page has controls of the same names: look on the keyboard's page.
  CControlUI* OnPage(const wchar_t* name) {
    // Gives null when the keyboard has no device object or its page has no such control.
    CLumoraUSBDevice* device = DeviceOf(kKeyboardItem);
    return device != nullptr ? CPaintManagerUI::FindSubControlByName(device, name) : nullptr;
  }
  CPaintManagerUI& Manager() { return m_window->GetPaintManager(); }
  bool Click(const wchar_t* name) { return m_driver.ClickIn(Manager(), OnPage(name)); }
  // Looked up at each call and used without a null check, so the keyboard's page must exist.
  CListExUI* Names() { return static_cast<CListExUI*>(OnPage(L"macro_name_list")->GetInterface(L"ListEx")); }
  CListUI* Actions() { return static_cast<CListUI*>(OnPage(L"macro_action_list")->GetInterface(L"List")); }
  bool ClickMacro(int row) {
    // A row scrolled out of view has no place to click, so it is brought into view first.
    Names()->EnsureVisible(row);
    return m_driver.ClickIn(Manager(), Names()->GetItemAt(row));
  }

  std::filesystem::path UserFolder() { return corvane::os::WideToUtf8(m_keyboard->GetUserDataFolder().Str()); }
  // Returns the file's exact bytes, or an empty string if it cannot be opened. That lets a test
  // compare a file before and after an action.
  std::string Read(const std::string& name) {
    std::ifstream in(UserFolder() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Macros as the user left them in an earlier session; the page shows them.
  void WriteMacros(const std::vector<std::string>& names) {
    Json::Value doc(Json::objectValue);
    doc["MacroInfo"] = Json::Value(Json::arrayValue);
    // Macro i gets the identifier "g" and its index, so tests can name the event file of the first
    // macro as g0.mac. Each starts with no events.
    for (std::size_t i = 0; i < names.size(); ++i) {
      Json::Value entry;
      entry["MacroName"] = names[i];
      entry["Guid"] = "g" + std::to_string(i);
      doc["MacroInfo"].append(entry);
      std::ofstream(UserFolder() / ("g" + std::to_string(i) + ".mac")) << R"({"Events":[]})";
    }
    std::filesystem::create_directories(UserFolder());
    std::ofstream(UserFolder() / "macro.config") << Json::StyledWriter().write(doc);
    // The editor, the keyboard and the key-set editor each hold their own view of the macros, so
    // all three are refreshed after the files change. Leaving one out would have the test work
    // with a stale list.
    m_editor->LoadMacroList();
    m_keyboard->LoadMacroAndLightLists();
    CControlUI* keySet = OnPage(L"KeySetControlItem");
    auto* keySetEditor = static_cast<CKeySetControlUI*>(keySet->GetInterface(L"KeySetControl"));
    std::vector<std::wstring> shown;
    for (const CDuiString& name : m_editor->GetMacroNames()) shown.push_back(name.Str());
    keySetEditor->SetMacroNames(std::move(shown));
  }
  // Reads the names from disk in file order, so it shows what was saved and not what the page
  // displays.
  std::vector<std::string> ConfigNames() {
    std::vector<std::string> names;
    const Json::Value doc = Parse(Read("macro.config"));
    for (const Json::Value& e : doc["MacroInfo"]) names.push_back(e["MacroName"].asString());
    return names;
  }
  // Every box shown is answered with button; its text is kept.
  void AnswerBoxes(const wchar_t* button) {
    // Starts a new record, and the script stays installed for later boxes. A test that only clears
    // m_boxes therefore still gets its boxes answered and recorded.
    m_boxes.clear();
    CWindowWnd::SetModalScript([this, button](CWindowWnd& box) {
      CPaintManagerUI& manager = dynamic_cast<WindowImplBase&>(box).GetPaintManager();
      CControlUI* text = manager.FindControl(L"MessageText");
      // The text is taken before the click, which may close the box. A question mark stands for a
      // box without a message control.
      m_boxes.push_back(text ? text->GetText().Str() : L"?");
      EXPECT_TRUE(m_driver.ClickIn(manager, button));
    });
  }
  std::wstring Text(const wchar_t* id) {
    LPCTSTR text = CResourceManager::GetInstance()->GetText(id);
    // A missing text becomes a visible marker, since a wide string cannot be built from a null
    // pointer.
    return text ? text : L"(none)";
  }
  KeyAction Action(int key, std::uint8_t type, std::uint8_t param1, std::uint8_t param2) {
    // Starts from the key's current action so that fields other than the type and the two
    // parameters keep their values.
    KeyAction a = m_keyboard->GetKeyAssignments()[static_cast<std::size_t>(key)].current;
    a.type = type;
    a.param1 = param1;
    a.param2 = param2;
    return a;
  }
  std::vector<std::uint8_t> KeyTableBytes(int key) {
    corvane::sim::DeviceMemory& memory = m_machine->Keyboard()->Memory();
    // Each key has three bytes, the type and two parameters. Key 65 is read from bytes 195 to 197.
    const auto at = static_cast<std::size_t>(3 * key);
    return {memory.Byte(MemoryRegion::KeyTable, at), memory.Byte(MemoryRegion::KeyTable, at + 1),
            memory.Byte(MemoryRegion::KeyTable, at + 2)};
  }
  std::vector<std::uint8_t> Bytes(const KeyAction& a) { return {a.type, a.param1, a.param2}; }

  // Input as the window host hands it on: the hooks first, the window after.
  void Key(WPARAM vk, UINT message) {
    corvane::ui::sdl::LowLevelKey key{};
    ASSERT_TRUE(corvane::ui::sdl::LowLevelKeyOfVirtualKey(vk, &key));
    // The key is posted to the window only if no hook took it. During a recording the hook can
    // keep it, and otherwise the window gets it as usual.
    if (!corvane::ui::sdl::FeedLowLevelKeyHooks(message, key)) PostMessageW(m_window->GetHWND(), message, vk, 0);
    Pump();
  }
  // Feeds the mouse hooks only and posts nothing to the window, so the hook's answer is not
  // needed. A list row under the point is therefore not clicked by this input.
  void Mouse(UINT message, POINT client, WPARAM wParam = 0) {
    (void)corvane::ui::sdl::FeedLowLevelMouseHooks(m_window->GetHWND(), message, wParam, MAKELPARAM(client.x, client.y));
    Pump();
  }
  POINT CentreOf(const wchar_t* name) {
    // Positions are valid only after a layout pass, so one is forced before the rectangle is read.
    Manager().UpdateLayout();
    const RECT& rc = OnPage(name)->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }
  // The user clicks stop: the driver's click takes the window host's input entry, so the hooks
  // see the press and release first, then the window the click.
  void ClickStop() { ASSERT_TRUE(Click(L"macro_btn_stopredio")); }
  // "Type Button Action Delay" of each event of a macro's file.
  std::vector<std::string> SavedEvents(const std::string& guid) {
    // Reads the saved file, not the rows. A missing or unreadable file gives an empty list. The
    // delay is kept as text, as the file holds it.
    std::vector<std::string> events;
    const Json::Value doc = Parse(Read(guid + ".mac"));
    for (const Json::Value& e : doc["Events"])
      events.push_back(std::to_string(e["Type"].asInt()) + " " + std::to_string(e["Button"].asInt()) + " " +
                       e["Action"].asString() + " " + e["Delay"].asString());
    return events;
  }
  bool Hooked() {
    // True while either the keyboard hook or the mouse hook is present, so a false result means
    // that both are gone.
    return corvane::os::InstalledKeyboardHooks() != 0 || corvane::peers::HookLibrary::Instance().HookedWindow() != nullptr;
  }

  // Set once in SetUp. The pointer stays good across an unplug and replug, which the replug test
  // asserts before it goes on.
  CLumoraKeyboardDevice* m_keyboard = nullptr;
  CMacroControlUI* m_editor = nullptr;
  std::vector<std::wstring> m_boxes;
  // Built together with the fixture, so the base class must have created the clock by then.
  corvane::ui::UiTestDriver m_driver{*m_clock};
};

TEST_F(MacroActions, DeletingAUsedMacroAsksTwiceAndRenumbersOnlyMacroAssignments) {
  WriteMacros({"one", "two", "three"});
  std::vector<KeyAssignment> list = m_keyboard->GetKeyAssignments();
  const KeyAction aDefault = list[kKeyA].defaultAction;
  // The first parameter is the macro's index. Row 1 is deleted, so this key must return to its
  // default and an index of 2 must become 1. The third key has a 2 in the same place under a
  // non-macro type and must be left alone.
  list[kKeyA].current = Action(kKeyA, key_function::kMacro, 1, 1);          // the macro deleted
  list[kKeyB].current = Action(kKeyB, key_function::kMacroRepeated, 2, 3);  // a macro after it
  list[kKeyC].current = Action(kKeyC, 0x20, 2, 0x04);                       // Shift+A: no macro at all
  m_keyboard->SetKeyAssignments(list);
  // The delete button works on the selected macro, here "two".
  ASSERT_TRUE(ClickMacro(1));
  ASSERT_EQ(1, m_editor->GetSelectedMacro());

  AnswerBoxes(L"confirm_btn");
  ASSERT_TRUE(Click(L"macro_btn_name_sub"));
  // The first text asks about the deletion; the second appears because a key uses the macro. The
  // test with an unused macro gets only the first.
  EXPECT_EQ((std::vector<std::wstring>{Text(L"message_text_4"), Text(L"message_text_2")}), m_boxes);
  EXPECT_EQ((std::vector<std::string>{"one", "three"}), ConfigNames());
  const std::vector<KeyAssignment> after = m_keyboard->GetKeyAssignments();
  EXPECT_EQ(aDefault.Code(), after[kKeyA].current.Code());
  // The code packs type, first and second parameter from the top byte down. 0x71, 2, 3 has become
  // 0x71, 1, 3, so only the index moved.
  EXPECT_EQ(0x710103u, after[kKeyB].current.Code());
  EXPECT_EQ(0x200204u, after[kKeyC].current.Code());
  // The key table in the keyboard's memory says the same.
  EXPECT_EQ(Bytes(aDefault), KeyTableBytes(kKeyA));
  EXPECT_EQ((std::vector<std::uint8_t>{0x71, 0x01, 0x03}), KeyTableBytes(kKeyB));
  EXPECT_EQ((std::vector<std::uint8_t>{0x20, 0x02, 0x04}), KeyTableBytes(kKeyC));
}

TEST_F(MacroActions, DeletingAnUnusedMacroAsksOnceAndWritesNoKeyTable) {
  WriteMacros({"one", "two"});
  ASSERT_TRUE(ClickMacro(0));
  // Cleared after the row click, so the log holds only what follows the deletion.
  m_machine->Keyboard()->Engine().ClearLog();
  AnswerBoxes(L"confirm_btn");
  ASSERT_TRUE(Click(L"macro_btn_name_sub"));
  EXPECT_EQ((std::vector<std::wstring>{Text(L"message_text_4")}), m_boxes);
  EXPECT_EQ((std::vector<std::string>{"two"}), ConfigNames());
  // The light thread keeps sending during the test, so light data is accepted and a frame with
  // another command fails. A key-table write would be one of those.
  for (const auto& frame : m_machine->Keyboard()->Engine().Requests()) EXPECT_EQ(HIDCMD_LIGHT_DATA, frame[3]);

  // Cancelled, nothing goes.
  AnswerBoxes(L"cancel_btn");
  ASSERT_TRUE(ClickMacro(0));
  ASSERT_TRUE(Click(L"macro_btn_name_sub"));
  // The question was asked once and answered with cancel, so the remaining macro is still listed
  // on disk.
  EXPECT_EQ(1u, m_boxes.size());
  EXPECT_EQ((std::vector<std::string>{"two"}), ConfigNames());
}

TEST_F(MacroActions, RenamingOntoANameInUseShowsTheClashAndKeepsBothNames) {
  WriteMacros({"one", "two"});
  ASSERT_TRUE(ClickMacro(0));
  AnswerBoxes(L"confirm_btn");
  // The name differs from "two" only in case, which shows that the clash check ignores case.
  ASSERT_TRUE(m_driver.TypeIn(Manager(), OnPage(L"macro_edit_macroname"), L"TWO"));
  ASSERT_TRUE(Click(L"macro_btn_name_edit"));
  EXPECT_EQ((std::vector<std::wstring>{Text(L"message_text_5")}), m_boxes);
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), ConfigNames());

  // The box script is still installed, so an unexpected message would be recorded here and fail
  // the empty check below.
  m_boxes.clear();
  // The refused name is removed first so that the field holds only the new one.
  OnPage(L"macro_edit_macroname")->SetText(L"");
  ASSERT_TRUE(m_driver.TypeIn(Manager(), OnPage(L"macro_edit_macroname"), L"fire"));
  ASSERT_TRUE(Click(L"macro_btn_name_edit"));
  EXPECT_TRUE(m_boxes.empty());
  EXPECT_EQ((std::vector<std::string>{"fire", "two"}), ConfigNames());
}

TEST_F(MacroActions, KeysAndMouseButtonsRecordedThroughTheHooksReachTheRowsAndTheFile) {
  WriteMacros({"one"});
  ASSERT_TRUE(ClickMacro(0));
  ASSERT_TRUE(Click(L"macro_btn_starredio"));
  ASSERT_TRUE(Hooked());
  EXPECT_EQ(4, corvane::peers::HookLibrary::Instance().HookedMode());

  // A saved delay is the time from an event to the next one. The pauses of 350, 100, 20 and 30 ms
  // therefore belong to the event before each pause.
  Key('A', WM_KEYDOWN);
  RunFor(350);
  Key('A', WM_KEYUP);
  RunFor(100);
  const POINT list = CentreOf(L"macro_action_list");
  // The 2 is the right-button flag that Windows sends with the press; the release carries no
  // button flag.
  Mouse(WM_RBUTTONDOWN, list, 2);
  RunFor(20);
  Mouse(WM_RBUTTONUP, list);
  RunFor(30);
  // The high word tells which extra button it is and the low word which buttons are down, so the
  // release has 0 there but still names button 2.
  Mouse(WM_XBUTTONDOWN, list, MAKEWPARAM(0x40, 2));  // forward
  Mouse(WM_XBUTTONUP, list, MAKEWPARAM(0, 2));
  ClickStop();  // seen by the hook, not recorded
  EXPECT_FALSE(Hooked());

  EXPECT_EQ(6, Actions()->GetCount());
  // Type 10 is a key and type 1 a mouse button. The two extra-button events come with no time
  // between them, and the last event has no recorded successor, so both delays are 0.
  EXPECT_EQ((std::vector<std::string>{"10 4 down 350", "10 4 up 100", "1 2 down 20", "1 2 up 30", "1 16 down 0",
                                      "1 16 up 0"}),
            SavedEvents("g0"));
  // After the stop, the pointer and the keys reach no row.
  Key('B', WM_KEYDOWN);
  Mouse(WM_LBUTTONDOWN, list, 1);
  EXPECT_EQ(6, Actions()->GetCount());

  // The recorded macro goes to the keyboard's macro memory as its image.
  ASSERT_EQ(0, m_keyboard->UploadMacros());
  bool listed = false;
  // The expected image is packed anew from the saved files, with a limit of 65536, so the device
  // is compared with what is on disk.
  const MacroImage image = PackMacroImage(ReadMacroList(m_keyboard->GetUserDataFolder().Str(), &listed), 1u << 16);
  ASSERT_TRUE(listed);
  ASSERT_EQ(MacroImage::Status::Built, image.status);
  const std::vector<std::uint8_t> memory = m_machine->Keyboard()->Memory().Snapshot(MemoryRegion::MacroBuffer);
  // The memory may be larger than the image, so only its beginning is compared. The size is
  // checked first because the comparison reads as many bytes as the image has.
  ASSERT_GE(memory.size(), image.bytes.size());
  EXPECT_EQ(0xAA, memory[0]);
  EXPECT_EQ(0x55, memory[1]);
  EXPECT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), memory.begin()));

  const std::filesystem::path picture = std::filesystem::path(CORVANE_BINARY_DIR) / "main-window-macro-page.png";
  // The page is also saved as a picture in the build folder, and the size check catches an almost
  // empty file.
  EXPECT_TRUE(Manager().SaveSnapshot(picture.string()).IsOk());
  EXPECT_GT(std::filesystem::file_size(picture), 1000u);
}

TEST_F(MacroActions, TheFixedDelayBoxRecordsItsDelayBetweenEvents) {
  WriteMacros({"one"});
  ASSERT_TRUE(ClickMacro(0));
  // The box is ticked before recording starts. The 350 ms that really pass between press and
  // release must then be saved as the fixed 50.
  ASSERT_TRUE(Click(L"macro_check_time"));
  ASSERT_TRUE(m_editor->IsTimeCheckSelected());
  ASSERT_TRUE(Click(L"macro_btn_starredio"));
  Key('A', WM_KEYDOWN);
  RunFor(350);
  Key('A', WM_KEYUP);
  ClickStop();
  const std::vector<std::string> events = SavedEvents("g0");
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("10 4 down 50", events[0]);
}

TEST_F(MacroActions, ARowsMenuInsertsAClickAndAMovedRowKeepsItsTypedDelay) {
  WriteMacros({"one"});
  // The events are written before the macro is clicked, because selecting it loads its file into
  // the rows.
  std::ofstream(UserFolder() / "g0.mac") << R"({"Events":[
      {"Type":10,"Button":4,"Action":"down","Delay":"10"},
      {"Type":10,"Button":4,"Action":"up","Delay":"20"}]})";
  ASSERT_TRUE(ClickMacro(0));
  ASSERT_EQ(2, Actions()->GetCount());

  // A double click on the first row opens its menu; "left_click" inserts a press and a release.
  ASSERT_TRUE(m_driver.ClickIn(Manager(), Actions()->GetItemAt(0)));
  // The row's rectangle is used for raw coordinates, so the layout has to be current.
  Manager().UpdateLayout();
  const RECT& rc = Actions()->GetItemAt(0)->GetPos();
  const LPARAM at = MAKELPARAM(rc.left + 4, (rc.top + rc.bottom) / 2);
  SendMessageW(m_window->GetHWND(), WM_LBUTTONDBLCLK, 1, at);
  SendMessageW(m_window->GetHWND(), WM_LBUTTONUP, 0, at);
  Pump();
  CPaintManagerUI* menu = nullptr;
  // The menu has a paint manager of its own. It is found by looking for the one, other than the
  // main window's, that contains the wanted entry.
  for (CPaintManagerUI* manager : CPaintManagerUI::GetManagers())
    if (manager != &Manager() && manager->FindControl(L"left_click") != nullptr) menu = manager;
  ASSERT_NE(nullptr, menu);
  ASSERT_TRUE(m_driver.ClickIn(*menu, L"left_click"));
  Pump();
  const std::vector<std::string> inserted = SavedEvents("g0");
  // The press and release land directly after the selected row, each with a delay of 50. The two
  // original events keep 10 and 20 and now enclose them.
  EXPECT_EQ((std::vector<std::string>{"10 4 down 10", "1 1 down 50", "1 1 up 50", "10 4 up 20"}), inserted);

  // The last row's delay typed, then the row moved up: it keeps what was typed.
  const int last = Actions()->GetCount() - 1;
  ASSERT_TRUE(m_driver.ClickIn(Manager(), Actions()->GetItemAt(last)));
  CControlUI* delay = CPaintManagerUI::FindSubControlByName(Actions()->GetItemAt(last), L"macro_delay");
  ASSERT_NE(nullptr, delay);
  delay->SetText(L"");
  ASSERT_TRUE(m_driver.TypeIn(Manager(), delay, L"777"));
  // Nothing confirms the typed delay before this click. The move must take 777 from the field, or
  // the row would return with its old 20.
  ASSERT_TRUE(Click(L"macro_btn_up"));
  const std::vector<std::string> moved = SavedEvents("g0");
  ASSERT_EQ(4u, moved.size());
  EXPECT_EQ("10 4 up 777", moved[static_cast<std::size_t>(last - 1)]);
  // The row is looked up again at its new place, since the list and the file could differ.
  CControlUI* shown = CPaintManagerUI::FindSubControlByName(Actions()->GetItemAt(last - 1), L"macro_delay");
  EXPECT_EQ(L"777", std::wstring(shown->GetText().Str()));
}

TEST_F(MacroActions, StopWithNoDeviceOnlyRemovesTheHooks) {
  WriteMacros({"one"});
  ASSERT_TRUE(ClickMacro(0));
  ASSERT_TRUE(Click(L"macro_btn_starredio"));
  ASSERT_TRUE(Hooked());
  m_machine->Keyboard()->Unplug();
  ASSERT_TRUE(RunUntil([&] { return !Shown(kKeyboardItem); }, 400));
  ASSERT_EQ(nullptr, m_window->GetCurrentDevice());
  // The keyboard's page is no longer shown, so the stop handler is called directly. It must cope
  // with a null current device.
  m_window->OnMacroRecordStop();
  EXPECT_FALSE(Hooked());
  // The contents are compared as parsed JSON, so spacing does not matter. The macro's file still
  // has no events.
  EXPECT_EQ(Parse(R"({"Events":[]})"), Parse(Read("g0.mac")));
}

TEST_F(MacroActions, UnpluggedWhileRecordingUnhooksAndStopAfterTheReplugSavesWhatWasRecorded) {
  WriteMacros({"one"});
  ASSERT_TRUE(ClickMacro(0));
  ASSERT_TRUE(Click(L"macro_btn_starredio"));
  // A single press without its release is pending when the keyboard goes away.
  Key('A', WM_KEYDOWN);
  RunFor(40);
  ASSERT_TRUE(Hooked());

  m_machine->Keyboard()->Unplug();
  ASSERT_TRUE(RunUntil([&] { return !Shown(kKeyboardItem); }, 400));
  // Keys typed now are the program's own again, and nothing is saved yet.
  EXPECT_FALSE(Hooked());
  Key('B', WM_KEYDOWN);
  EXPECT_EQ(Parse(R"({"Events":[]})"), Parse(Read("g0.mac")));

  ASSERT_TRUE(m_machine->Keyboard()->Plug().IsOk());
  ASSERT_TRUE(RunUntil([&] { return Shown(kKeyboardItem) && Current(kKeyboardItem); }, 600));
  // The same device object returns with the same page open. That is why the saved pointers remain
  // usable and the stop button can be clicked.
  ASSERT_EQ(m_keyboard, DeviceOf(kKeyboardItem));
  ASSERT_EQ(kMacroPage, m_keyboard->GetFunctionPage());
  ClickStop();
  EXPECT_FALSE(Hooked());
  // Only the press made before the unplug is saved, without the later B. Its delay is 0 because no
  // further event was recorded.
  EXPECT_EQ((std::vector<std::string>{"10 4 down 0"}), SavedEvents("g0"));
  // Editing works again: the list takes clicks.
  EXPECT_TRUE(ClickMacro(0));
}


// A new user's first try: the page opens with no macro chosen. Recording or inserting is refused
// with a message, so nothing is made that could never be saved; once a macro is added, the same
// clicks record into it.
TEST_F(MacroActions, RecordingOrInsertingWithoutAChosenMacroIsRefusedUntilOneIsAdded) {
  // These two checks state the starting point: no macros, and -1 for no selection.
  ASSERT_EQ(0, Names()->GetCount());
  ASSERT_EQ(-1, m_editor->GetSelectedMacro());
  AnswerBoxes(L"confirm_btn");
  ASSERT_TRUE(Click(L"macro_btn_starredio"));
  EXPECT_EQ((std::vector<std::wstring>{Text(L"message_text_macro_not_chosen")}), m_boxes);
  EXPECT_FALSE(Hooked());
  // The start button is still there, so the page has not switched to its recording state.
  EXPECT_TRUE(OnPage(L"macro_btn_starredio")->IsVisible());
  // With no hook installed, these keys must leave no row behind, which the count below confirms.
  Key('A', WM_KEYDOWN);
  Key('A', WM_KEYUP);
  ASSERT_TRUE(Click(L"macro_inset_moveleftkey_btn"));
  // The insert click adds a second message to the first one, as m_boxes has not been cleared in
  // between.
  EXPECT_EQ(2u, m_boxes.size());
  EXPECT_EQ(0, Actions()->GetCount());

  m_boxes.clear();
  ASSERT_TRUE(Click(L"macro_btn_name_add"));
  // Adding a macro also selects it, so recording can start without a click on its row.
  ASSERT_EQ(0, m_editor->GetSelectedMacro());
  ASSERT_TRUE(Click(L"macro_btn_starredio"));
  ASSERT_TRUE(Hooked());
  Key('A', WM_KEYDOWN);
  RunFor(120);
  Key('A', WM_KEYUP);
  ClickStop();
  ASSERT_TRUE(Click(L"macro_inset_moveleftkey_btn"));
  // The script still answers boxes, so an empty list proves that neither recording nor inserting
  // was refused this time.
  EXPECT_TRUE(m_boxes.empty());
  // The program chose this macro's identifier, so it is read from the list to find the event file.
  const std::string guid = Parse(Read("macro.config"))["MacroInfo"][0]["Guid"].asString();
  // The release has delay 0 as the last recorded event, and the inserted action follows it with
  // its own delay of 50.
  EXPECT_EQ((std::vector<std::string>{"10 4 down 120", "10 4 up 0", "4 10 down 50"}), SavedEvents(guid));
}

// A folder that takes no writes: "macro.config" stays, no row comes or goes, and a delete
// renumbers no key, neither in the profile nor in the keyboard.
TEST_F(MacroActions, AMacroListThatCannotBeWrittenChangesNoRowKeyOrDeviceAndSaysSo) {
  WriteMacros({"one", "two"});
  std::vector<KeyAssignment> list = m_keyboard->GetKeyAssignments();
  // Key A uses the macro to be deleted and key B the one after it. A deletion that went through
  // would change both: A to its default and B from index 1 to 0.
  list[kKeyA].current = Action(kKeyA, key_function::kMacro, 0, 1);
  list[kKeyB].current = Action(kKeyB, key_function::kMacro, 1, 1);
  m_keyboard->SetKeyAssignments(list);
  // The table is written to the keyboard first, so its bytes hold these assignments before the
  // failed deletion. The expected result is 1, unlike the 0 of UploadMacros.
  ASSERT_EQ(1, m_keyboard->WriteCurrentKeyTable(0));
  const std::string config = Read("macro.config");
  const std::vector<std::uint8_t> keyA = KeyTableBytes(kKeyA);
  const std::vector<std::uint8_t> keyB = KeyTableBytes(kKeyB);
  ASSERT_EQ((std::vector<std::uint8_t>{key_function::kMacro, 1, 1}), keyB);
  ASSERT_TRUE(ClickMacro(0));
  // Only writes to this one path fail, and only from here on, after the macros and the key table
  // have been prepared.
  corvane::os::AtomicFile::FailPathForTesting((UserFolder() / "macro.config").string());

  AnswerBoxes(L"confirm_btn");
  ASSERT_TRUE(Click(L"macro_btn_name_sub"));
  // Both questions are still asked and confirmed. The third box reports that the list could not be
  // written.
  EXPECT_EQ((std::vector<std::wstring>{Text(L"message_text_4"), Text(L"message_text_2"), Text(L"message_text_macro_not_written")}),
            m_boxes);
  m_boxes.clear();
  // Adding and renaming also write the list, so each must end in one message of its own.
  ASSERT_TRUE(Click(L"macro_btn_name_add"));
  ASSERT_TRUE(m_driver.TypeIn(Manager(), OnPage(L"macro_edit_macroname"), L"fire"));
  ASSERT_TRUE(Click(L"macro_btn_name_edit"));
  corvane::os::AtomicFile::FailPathForTesting("");
  EXPECT_EQ((std::vector<std::wstring>{Text(L"message_text_macro_not_written"), Text(L"message_text_macro_not_written")}),
            m_boxes);

  // The saved text is compared byte for byte, so even a rewrite with the same names in another
  // layout would show.
  EXPECT_EQ(config, Read("macro.config"));
  EXPECT_EQ(2, Names()->GetCount());
  // Neither the refused deletion nor the refused addition may move the selection away from row 0.
  EXPECT_EQ(0, m_editor->GetSelectedMacro());
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), ConfigNames());
  // The unchanged list still refers to g0, so its event file has to survive the refused deletion.
  EXPECT_TRUE(std::filesystem::exists(UserFolder() / "g0.mac"));
  // The assignments are compared in the program and then in the device's memory, because a change
  // could reach one without the other.
  EXPECT_EQ(list[kKeyA].current.Code(), m_keyboard->GetKeyAssignments()[kKeyA].current.Code());
  EXPECT_EQ(list[kKeyB].current.Code(), m_keyboard->GetKeyAssignments()[kKeyB].current.Code());
  EXPECT_EQ(keyA, KeyTableBytes(kKeyA));
  EXPECT_EQ(keyB, KeyTableBytes(kKeyB));
}

}  // namespace
