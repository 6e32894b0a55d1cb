// The profile panel of the simulated mouse pad used by clicks: the menu, add, rename, copy,
// export, import, delete and a confirmed reset, followed into the profile files, the list and,
// after the switch, the pad's memory; the switch timer follows the last choice only and acts on
// the device whose list was chosen.

#include "tests/integration/ProgramFixture.h"

#include "device/CBasicProfiledata.h"
#include "device/CJsonFile.h"
#include "device/CLumoraMousePadDevice.h"
#include "device/DeviceLightRecord.h"
#include "editors/CDeviceProfileUI.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/UiTestDriver.h"
#include "shell/FileDialogs.h"
#include "sim/DeviceMemory.h"
#include "sim/SimKeyboard.h"
#include "sim/SimMousePad.h"

#include <functional>
#include <set>
#include <vector>

namespace integration {
namespace {

// Virtual milliseconds between a choice in the combo and its switch; tests that let a switch run
// wait 50 more, which lies past the latest time the quick-succession test accepts (400 + 20).
constexpr std::uint64_t kSwitchDelayMs = 400;

// Records when the switch runs.
class SwitchWatchingWindow : public CMainWnd {
public:
  // The vector is the fixture's and is held by reference. Being a member of the derived fixture it
  // dies before the base's m_window would, so the window has to be reset in ProgramTest::TearDown.
  SwitchWatchingWindow(std::vector<std::uint64_t>& times, std::function<std::uint64_t()> now)
      : m_times(times), m_now(std::move(now)) {}
  void SwitchProfile() override {
    // Stamped before the base call, so the time is the start of the switch and leaves out whatever
    // the reload itself takes.
    m_times.push_back(m_now());
    CMainWnd::SwitchProfile();
  }

private:
  std::vector<std::uint64_t>& m_times;
  std::function<std::uint64_t()> m_now;
};

class ProfileRoad : public ProgramTest {
protected:
  std::unique_ptr<CMainWnd> MakeWindow() override { return std::make_unique<SwitchWatchingWindow>(m_switches, [this] { return Now(); }); }
  bool FitsScreenAt96Dpi() const override { return true; }
  // Both kinds exist on the machine in each test here, but OpenPad plugs only the pad; the
  // keyboard arrives through PlugKeyboard.
  const char* MachineKinds() const override { return "mousepad,keyboard"; }
  void TearDown() override {
    // Both hooks go before the base teardown, which still destroys the window and pumps messages.
    // The box script captures this fixture, so leaving it installed would hand a later test a
    // dangling pointer. TearDown also runs after a failed ASSERT, which is why the tests don't
    // clear the hooks themselves.
    SetFileDialogAnswerForTesting(nullptr);
    CWindowWnd::SetModalScript(nullptr);
    ProgramTest::TearDown();
  }
  // Plugs the pad and returns it once its light thread runs and it is the current device. The
  // checks are EXPECTs because ASSERT can't be used in a function that returns a value; callers
  // assert the pointer instead.
  CLumoraMousePadDevice* OpenPad() {
    EXPECT_TRUE(RunUntil([&] { return IsWindowVisible(m_window->GetHWND()); }, 500));
    EXPECT_TRUE(m_machine->MousePad()->Plug().IsOk());
    auto* pad = dynamic_cast<CLumoraMousePadDevice*>(DeviceOf(kMousePadItem));
    // Also covers an item with no device yet, since casting null gives null; the wait below would
    // dereference it.
    if (pad == nullptr) return nullptr;
    EXPECT_TRUE(RunUntil([&] { return pad->IsLightThreadRunning(); }, 1200));
    EXPECT_TRUE(Current(kMousePadItem));
    return pad;
  }
  // The search starts at the device, so a name is resolved within that device's own controls and
  // not across the whole window.
  CControlUI* Control(CLumoraUSBDevice* device, const wchar_t* name) {
    return CPaintManagerUI::FindSubControlByName(device, name);
  }
  CDeviceProfileUI* Panel(CLumoraUSBDevice* device) {
    CControlUI* found = Control(device, L"DeviceProfileItem");
    // The cast is unchecked; its correctness rests on the interface name matching the type.
    return found ? static_cast<CDeviceProfileUI*>(found->GetInterface(L"DeviceProfile")) : nullptr;
  }
  CComboUI* Combo(CLumoraUSBDevice* device) {
    return static_cast<CComboUI*>(Control(device, L"device_profile_combo")->GetInterface(L"Combo"));
  }
  bool ClickOn(CLumoraUSBDevice* device, const wchar_t* name) { return m_driver.ClickIn(Manager(), Control(device, name)); }
  std::filesystem::path Folder(CLumoraUSBDevice* device) { return corvane::os::WideToUtf8(device->GetUserDataFolder().Str()); }
  // Parses the file again on each call, so an expectation sees what is on disk now and not a copy
  // from an earlier step.
  Json::Value Read(const std::filesystem::path& path) { return CJsonFile().ReadJsonValue(corvane::os::Utf8ToWide(path.string())); }
  std::vector<std::string> Rows(CLumoraUSBDevice* device) {
    std::vector<std::string> rows;
    for (int i = 0; i < Combo(device)->GetCount(); ++i) rows.push_back(corvane::os::WideToUtf8(Combo(device)->GetItemAt(i)->GetText().Str()));
    return rows;
  }
  // Rows are the list's entries, each with its file holding its name and id.
  void ExpectRowsEntriesAndFilesAgree(CLumoraUSBDevice* device) {
    const Json::Value list = Read(Folder(device) / "ProfileList.ini");
    const std::vector<std::string> rows = Rows(device);
    // Stops here on a mismatch, since rows[i] below would run out of range. It leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(rows.size(), list["profilelist"].size());
    for (Json::ArrayIndex i = 0; i < list["profilelist"].size(); ++i) {
      const Json::Value& entry = list["profilelist"][i];
      EXPECT_EQ(rows[i], entry["profilename"].asString());
      // Files are named by id and not by profile name, so a rename changes the contents but not
      // the path.
      const Json::Value file = Read(Folder(device) / (entry["profileUUID"].asString() + ".Json"));
      EXPECT_EQ(entry["profilename"], file["profilename"]) << i;
      EXPECT_EQ(entry["profileUUID"], file["profileUUID"]) << i;
    }
  }
  // Installs one answer for both export and import: the unnamed bool is ignored, and the path is
  // captured by value because the answer outlives this call.
  void AnswerDialogs(const std::filesystem::path& path) {
    SetFileDialogAnswerForTesting([path](bool, const wchar_t* filter, HWND, std::wstring& chosen) {
      EXPECT_EQ(std::wstring(L"Profile Files(*.json)"), filter);
      // The filter holds two strings in one buffer, split by a null. The label has 21 characters,
      // so the pattern starts at index 22, which is wcslen + 1.
      EXPECT_EQ(std::wstring(L"*.json;"), filter + std::wcslen(filter) + 1);
      chosen = corvane::os::Utf8ToWide(path.string());
      return 1;
    });
  }
  // Makes each modal box click the named button in itself. The count restarts with each call and
  // rises before the click, so a box whose button can't be clicked is still counted. The button
  // pointer is kept, not copied, so pass a literal.
  void AnswerBoxes(const wchar_t* button) {
    m_boxes = 0;
    CWindowWnd::SetModalScript([this, button](CWindowWnd& box) {
      ++m_boxes;
      EXPECT_TRUE(m_driver.ClickIn(dynamic_cast<WindowImplBase&>(box).GetPaintManager(), button));
    });
  }
  // Chooses row in the combo as a user does and waits for the switch.
  void Choose(CLumoraUSBDevice* device, int row) {
    ASSERT_TRUE(m_driver.SelectRowIn(Manager(), Combo(device), row));
    RunFor(kSwitchDelayMs + 50);
  }
  // Copies the first record's worth of bytes from the main region. A memory shorter than one
  // record yields an all-zero record rather than a read past the end.
  LightRecord PadMemorySlot0() {
    const std::vector<std::uint8_t> memory = m_machine->MousePad()->Memory().Snapshot(corvane::sim::MemoryRegion::Main);
    LightRecord record{};
    if (memory.size() >= record.size()) std::copy_n(memory.begin(), record.size(), record.begin());
    return record;
  }
  CPaintManagerUI& Manager() { return m_window->GetPaintManager(); }
  // The keyboard beside the pad; the pad stays current.
  CLumoraUSBDevice* PlugKeyboard() {
    EXPECT_TRUE(m_machine->Keyboard()->Plug().IsOk());
    CLumoraUSBDevice* keyboard = DeviceOf(kKeyboardItem);
    // Waits for the profile path too, because a test keeps it as the baseline that the pad's
    // switch must not change.
    EXPECT_TRUE(RunUntil([&] { return Shown(kKeyboardItem) && !keyboard->GetProfilePath().IsEmpty(); }, 1200));
    EXPECT_TRUE(ClickItem(kMousePadItem));
    EXPECT_TRUE(Current(kMousePadItem));
    return keyboard;
  }
  bool ClickItem(int item) {
    return m_driver.ClickIn(Manager(), CPaintManagerUI::FindSubControlByName(Item(item), L"device_select"));
  }
  // Uses the combo's row number as the index into the stored list; ExpectRowsEntriesAndFilesAgree
  // checks that the two orders match.
  std::string ListedId(CLumoraUSBDevice* device, int row) {
    return Read(Folder(device) / "ProfileList.ini")["profilelist"][row]["profileUUID"].asString();
  }
  bool UsesProfile(CLumoraUSBDevice* device, const std::string& id) {
    return device->GetProfilePath().Str().find(corvane::os::Utf8ToWide(id + ".Json")) != std::wstring::npos;
  }

  // Virtual clock times appended by the window. Tests that count switches after some setup clear
  // it first.
  std::vector<std::uint64_t> m_switches;
  int m_boxes = 0;
  corvane::ui::UiTestDriver m_driver{*m_clock};
};

// The steps build on each other, and a row number means the list as it stands then: row 1 is first
// "profile2", then "Work", and after the delete "Work copy".
TEST_F(ProfileRoad, ClicksOnThePadsPanelKeepFilesListAndMemoryAgreeing) {
  CLumoraMousePadDevice* pad = OpenPad();
  ASSERT_NE(nullptr, pad);
  CDeviceProfileUI* panel = Panel(pad);
  ASSERT_NE(nullptr, panel);
  ASSERT_EQ((std::vector<std::string>{"profile1"}), Rows(pad));

  ASSERT_TRUE(ClickOn(pad, L"profile_fun_spread_btn"));
  EXPECT_TRUE(panel->IsProfileMenuVisible());
  // The picture stays in the build folder to be looked at; only the writing of it is checked.
  const auto picture = std::filesystem::path(CORVANE_BINARY_DIR) / "profile-panel.png";
  EXPECT_TRUE(Manager().SaveSnapshot(picture.string()).IsOk());

  ASSERT_TRUE(ClickOn(pad, L"device_add_btn"));
  EXPECT_EQ((std::vector<std::string>{"profile1", "profile2"}), Rows(pad));
  // The add has already stored the new row as selected, before any wait for the switch.
  EXPECT_EQ(1, Read(Folder(pad) / "ProfileList.ini")["profileselect"].asInt());

  // The new profile gets its own light mode through the page.
  Choose(pad, 1);
  // Counted since the window was made, so plugging the pad and adding a profile caused no run
  // beyond this one.
  ASSERT_EQ(1, m_switches.size());
  // Mode 4 marks this profile from here on: the later checks tell by it whose light the pad's
  // memory holds. It must arrive without any wait.
  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), Control(pad, L"light_combo_modeSelect"), 4));
  EXPECT_EQ(4, PadMemorySlot0()[light_record::kMode]);

  Control(pad, L"device_profile_name_edit")->SetText(L"Work");
  ASSERT_TRUE(ClickOn(pad, L"device_profile_edit_save_btn"));
  // Copied after the mode was set and the name saved, so the copy carries mode 4, which the reset
  // step below depends on.
  ASSERT_TRUE(ClickOn(pad, L"device_copy_btn"));
  EXPECT_EQ((std::vector<std::string>{"profile1", "Work", "Work copy"}), Rows(pad));

  const std::filesystem::path exported = m_folder / "work.json";
  AnswerDialogs(exported);
  ASSERT_TRUE(ClickOn(pad, L"device_export_btn"));
  // The export writes the current profile, so this also shows that the copy left "Work" selected.
  ASSERT_EQ("Work", Read(exported)["profilename"].asString());
  ASSERT_TRUE(ClickOn(pad, L"device_import_btn"));
  // The exported name is already in the list, so the import gets a numbered one, "Work(1)".
  EXPECT_EQ((std::vector<std::string>{"profile1", "Work", "Work copy", "Work(1)"}), Rows(pad));
  ExpectRowsEntriesAndFilesAgree(pad);

  // Deleting "Work" makes profile1 current; the switch puts its light into the pad.
  const std::string workId = Read(Folder(pad) / "ProfileList.ini")["profilelist"][1]["profileUUID"].asString();
  ASSERT_TRUE(ClickOn(pad, L"device_sub_btn"));
  RunFor(kSwitchDelayMs + 50);
  EXPECT_FALSE(std::filesystem::exists(Folder(pad) / (workId + ".Json")));
  EXPECT_EQ((std::vector<std::string>{"profile1", "Work copy", "Work(1)"}), Rows(pad));
  EXPECT_EQ(0, panel->GetSelectedIndex());
  // GetProfileDir gives the bare profile id, without folder or extension.
  EXPECT_EQ(panel->GetProfileDir().Str(),
            corvane::os::Utf8ToWide(Read(Folder(pad) / "ProfileList.ini")["profilelist"][0]["profileUUID"].asString()));
  // Both checks are needed: the equality alone would also hold if device and pad had both stayed
  // on the deleted profile's light.
  EXPECT_NE(4, PadMemorySlot0()[light_record::kMode]);
  EXPECT_EQ(StoredDeviceLightRecord(pad->GetLightRecord()), PadMemorySlot0());
  ExpectRowsEntriesAndFilesAgree(pad);
  EXPECT_FALSE(std::filesystem::exists(Folder(pad) / (workId + ".Json"))) << "the device's next save recreated it";

  // A confirmed reset of "Work copy" (mode 4) brings back the default's light, also in the pad.
  Choose(pad, 1);
  EXPECT_EQ(4, PadMemorySlot0()[light_record::kMode]);
  AnswerBoxes(L"confirm_btn");
  ASSERT_TRUE(ClickOn(pad, L"device_reset_btn"));
  // No time is run after the click: the box, the rewritten file and the pad's memory must all be
  // done when it returns.
  EXPECT_EQ(1, m_boxes);
  const Json::Value reset = Read(Folder(pad) / (corvane::os::WideToUtf8(panel->GetProfileDir().Str()) + ".Json"));
  EXPECT_EQ("Work copy", reset["profilename"].asString());
  EXPECT_NE(4, PadMemorySlot0()[light_record::kMode]);
  EXPECT_EQ(StoredDeviceLightRecord(pad->GetLightRecord()), PadMemorySlot0());
  ExpectRowsEntriesAndFilesAgree(pad);
}

// The second choice comes at least 100 ms after the first and must restart the delay. A timer left
// from the first would fire about 300 ms after the second and fail the lower bound of 400.
TEST_F(ProfileRoad, TwoChoicesInQuickSuccessionSwitchOnceToTheSecond) {
  CLumoraMousePadDevice* pad = OpenPad();
  ASSERT_NE(nullptr, pad);
  ASSERT_TRUE(ClickOn(pad, L"profile_fun_spread_btn"));
  ASSERT_TRUE(ClickOn(pad, L"device_add_btn"));
  ASSERT_TRUE(ClickOn(pad, L"device_add_btn"));
  m_switches.clear();
  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), Combo(pad), 1));
  RunFor(100);
  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), Combo(pad), 2));
  const std::uint64_t second = Now();
  RunFor(1000);
  ASSERT_EQ(1u, m_switches.size());
  EXPECT_GE(m_switches[0], second + kSwitchDelayMs);
  EXPECT_LE(m_switches[0], second + kSwitchDelayMs + 20);
  EXPECT_EQ(2, Read(Folder(pad) / "ProfileList.ini")["profileselect"].asInt());
  const std::string id = Read(Folder(pad) / "ProfileList.ini")["profilelist"][2]["profileUUID"].asString();
  EXPECT_NE(std::wstring::npos, pad->GetProfilePath().Str().find(corvane::os::Utf8ToWide(id)));
}

TEST_F(ProfileRoad, CancelledResetOrDefaultChangesNothing) {
  CLumoraMousePadDevice* pad = OpenPad();
  ASSERT_NE(nullptr, pad);
  // A mode other than the default's, so a reset that went through despite the cancel would show in
  // both file and memory.
  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), Control(pad, L"light_combo_modeSelect"), 4));
  const std::string file = corvane::os::WideToUtf8(pad->GetProfilePath().Str());
  const Json::Value before = Read(file);
  const LightRecord memory = PadMemorySlot0();
  ASSERT_TRUE(ClickOn(pad, L"profile_fun_spread_btn"));
  for (const wchar_t* button : {L"device_reset_btn", L"default_btn"}) {
    // Installed anew for each button, so the count of 1 below belongs to that button alone.
    AnswerBoxes(L"cancel_btn");
    ASSERT_TRUE(ClickOn(pad, button));
    EXPECT_EQ(1, m_boxes) << button;
    EXPECT_EQ(before, Read(file)) << button;
    EXPECT_EQ(memory, PadMemorySlot0()) << button;
    EXPECT_EQ(4, pad->GetLightState().mode);
  }
}


// The switch belongs to the list that armed it: another device clicked, or the pad unplugged,
// within the delay, leaves the pad on the profile chosen and reloads nothing else.
TEST_F(ProfileRoad, TheSwitchActsOnTheDeviceWhoseListWasChosen) {
  CLumoraMousePadDevice* pad = OpenPad();
  ASSERT_NE(nullptr, pad);
  CLumoraUSBDevice* keyboard = PlugKeyboard();
  ASSERT_NE(nullptr, keyboard);
  ASSERT_TRUE(ClickOn(pad, L"profile_fun_spread_btn"));
  ASSERT_TRUE(ClickOn(pad, L"device_add_btn"));
  const std::wstring keyboardProfile = keyboard->GetProfilePath().Str();
  m_switches.clear();

  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), Combo(pad), 1));
  // Leaves about 300 ms of the delay, so the switch falls due while the keyboard is the current
  // device.
  RunFor(100);
  ASSERT_TRUE(ClickItem(kKeyboardItem));
  ASSERT_TRUE(Current(kKeyboardItem));
  RunFor(kSwitchDelayMs + 50);
  EXPECT_EQ(1u, m_switches.size());
  EXPECT_TRUE(UsesProfile(pad, ListedId(pad, 1)));
  EXPECT_EQ(1, Read(Folder(pad) / "ProfileList.ini")["profileselect"].asInt());
  EXPECT_EQ(keyboardProfile, keyboard->GetProfilePath().Str());

  // Unplugged before the switch: the pad takes the chosen profile when it comes back.
  ASSERT_TRUE(ClickItem(kMousePadItem));
  ASSERT_TRUE(m_driver.SelectRowIn(Manager(), Combo(pad), 0));
  RunFor(100);
  // The pad's device object outlives the unplug: the same pointer is used below to read its folder
  // and, after the replug, its profile.
  m_machine->MousePad()->Unplug();
  ASSERT_TRUE(RunUntil([&] { return !Shown(kMousePadItem); }, 400));
  RunFor(kSwitchDelayMs + 50);
  EXPECT_EQ(keyboardProfile, keyboard->GetProfilePath().Str());
  EXPECT_EQ(0, Read(Folder(pad) / "ProfileList.ini")["profileselect"].asInt());
  ASSERT_TRUE(m_machine->MousePad()->Plug().IsOk());
  EXPECT_TRUE(RunUntil([&] { return Shown(kMousePadItem) && UsesProfile(pad, ListedId(pad, 0)); }, 1500));
}

// A deleted profile's file stays gone when the user moves to another device at once.
TEST_F(ProfileRoad, ADeletedProfileDoesNotComeBackWhenAnotherDeviceIsClickedAtOnce) {
  CLumoraMousePadDevice* pad = OpenPad();
  ASSERT_NE(nullptr, pad);
  ASSERT_NE(nullptr, PlugKeyboard());
  ASSERT_TRUE(ClickOn(pad, L"profile_fun_spread_btn"));
  ASSERT_TRUE(ClickOn(pad, L"device_add_btn"));
  // Waits for the switch, so the profile deleted next is the one the pad is really using.
  Choose(pad, 1);
  const std::string deleted = ListedId(pad, 1);
  ASSERT_TRUE(UsesProfile(pad, deleted));

  ASSERT_TRUE(ClickOn(pad, L"device_sub_btn"));
  // Only part of the delay passes, so the switch away from the deleted profile is still pending
  // when the keyboard is clicked.
  RunFor(100);
  ASSERT_TRUE(ClickItem(kKeyboardItem));
  RunFor(kSwitchDelayMs + 50);
  EXPECT_TRUE(UsesProfile(pad, ListedId(pad, 0)));
  // Forces a save, which would write the deleted file again if the pad still held its path.
  pad->SaveProfile();
  EXPECT_FALSE(std::filesystem::exists(Folder(pad) / (deleted + ".Json")));
  ExpectRowsEntriesAndFilesAgree(pad);
}

// A profile named like a text id keeps its name: an edit's text is never translated, only its
// tooltip.
TEST_F(ProfileRoad, AProfileNamedLikeATextIdKeepsItsName) {
  CLumoraMousePadDevice* pad = OpenPad();
  ASSERT_NE(nullptr, pad);
  ASSERT_TRUE(ClickOn(pad, L"profile_fun_spread_btn"));
  CControlUI* edit = Control(pad, L"device_profile_name_edit");
  const std::wstring add = CResourceManager::GetInstance()->GetText(L"add_text");
  // Guards the test itself: the id must have a text that differs from it, or a translated name
  // would look the same as a kept one.
  ASSERT_NE(L"add_text", add);
  EXPECT_EQ(std::wstring(CResourceManager::GetInstance()->GetText(L"profile_name_tip")), edit->GetToolTip().Str());
  // Emptied first so that the typed text doesn't join the name already there.
  edit->SetText(L"");
  ASSERT_TRUE(m_driver.TypeIn(Manager(), edit, L"add_text"));
  EXPECT_EQ(L"add_text", edit->GetText().Str());
  ASSERT_TRUE(ClickOn(pad, L"device_profile_edit_save_btn"));
  EXPECT_EQ((std::vector<std::string>{"add_text"}), Rows(pad));
  EXPECT_EQ("add_text", Read(Folder(pad) / "ProfileList.ini")["profilelist"][0]["profilename"].asString());
  EXPECT_EQ(L"add_text", Panel(pad)->GetNameEditText().Str());
}

}  // namespace
}  // namespace integration
