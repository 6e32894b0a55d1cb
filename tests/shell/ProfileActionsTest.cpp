// The main window's profile actions on a recording keyboard: the switch's order of device calls,
// the questions before reset and default, the messages after a reset's macro upload, and the
// messages of refused or failed operations.

#include "tests/shell/MainWindowFixture.h"

#include "editors/CDeviceProfileUI.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CComboUI.h"
#include "platform/ui/UiTestDriver.h"
#include "shell/FileDialogs.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace {

using corvane::sim::InterfaceRole;
using corvane::sim::SimDeviceKind;
using namespace shelltest;

// Reads a file of the source tree's skin, so the tests use the shipped message box and English
// texts. A file that cannot be opened gives an empty string rather than an error.
std::string RealSkinFile(const char* relative) {
  std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/skin/" + relative);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The root element's name is the one BeforeWindow registers, so the factory builds a
// RecordingDevice for this page. The profile menu starts hidden, which the toggle checks at the
// end rely on.
const char* const kKeyboardPage = R"(<?xml version="1.0" encoding="utf-8"?>
<RecordingDevice name="keyboard_device">
  <DeviceProfile name="DeviceProfileItem" height="100"><VerticalLayout>
    <Combo name="device_profile_combo" height="30"/>
    <Edit name="device_profile_name_edit" height="30"/>
    <HorizontalLayout name="profile_menu_layout" height="30" visible="false"/>
  </VerticalLayout></DeviceProfile>
</RecordingDevice>
)";

// Global because the factory calls Create without arguments, so the fixture has no other way to
// hand the folder to the device it makes.
std::filesystem::path g_profileFolder;

// Records the profile calls the main window makes, with the file stem at each load.
class RecordingDevice : public FakeDevice {
public:
  static CControlUI* Create() { return new RecordingDevice(); }
  LPCTSTR GetClass() const override { return L"RecordingDevice"; }
  // Gives the page's profile panel a folder of its own with one default profile in it. The file
  // has to be written before the list is loaded; SetUp then expects exactly one row in the combo.
  void InitDeviceControls() override {
    FakeDevice::InitDeviceControls();
    CControlUI* found = CPaintManagerUI::FindSubControlByName(this, L"DeviceProfileItem");
    auto* panel = found ? static_cast<CDeviceProfileUI*>(found->GetInterface(L"DeviceProfile")) : nullptr;
    if (!panel) return;
    std::filesystem::create_directories(g_profileFolder);
    std::ofstream(g_profileFolder / "default.Json") << R"({"Device":[{"LightMode":3}]})";
    panel->SetProfilePaths(corvane::os::Utf8ToWide(g_profileFolder.string()).c_str(),
                           corvane::os::Utf8ToWide((g_profileFolder / "default.Json").string()).c_str());
    (void)panel->LoadProfileList();
  }
  // Keeps the file stem along with the call, since the stem at that moment shows which profile the
  // window was loading.
  int LoadProfile() override {
    calls.push_back(L"LoadProfile " + std::wstring(profileStem.Str()));
    return 1;
  }
  void DropStaleMacroAssignments() override { calls.push_back(L"DropStaleMacroAssignments"); }
  void ApplyProfileState() override { calls.push_back(L"ApplyProfileState"); }
  int WriteLightSettings(int, int, int, int, int) override {
    calls.push_back(L"WriteLightSettings");
    return 1;
  }
  int UploadMacros() override {
    calls.push_back(L"UploadMacros");
    return uploadResult;
  }
  int WriteCurrentKeyTable(int table) override {
    calls.push_back(L"WriteCurrentKeyTable " + std::to_wstring(table));
    return 1;
  }
  void RestoreDefaultProfile() override { calls.push_back(L"RestoreDefaultProfile"); }

  std::vector<std::wstring> calls;
  // What the next UploadMacros returns. The tests use 0 for success, -1 for a missing buffer and a
  // positive number for how far the macros are over.
  int uploadResult = 0;
};

class ProfileActionsTest : public MainWindowTest {
protected:
  // Adds to the files the base fixture prepares. The message box layout is the real one because
  // AnswerBoxes looks up its text and buttons by name.
  void WriteSkin() override {
    MainWindowTest::WriteSkin();
    m_skinFiles["res.xml"] = R"(<Res><Xml name="XML_MAIN" file="main.xml"/><Xml name="XML_MSG" file="XML/msgwnd.xml"/></Res>)";
    m_skinFiles["XML/msgwnd.xml"] = RealSkinFile("XML/msgwnd.xml");
    m_skinFiles["XML/DeviceXml/keyboarddevice.xml"] = kKeyboardPage;
  }
  // Both steps must come before the keyboard page is built: the factory needs the class, and
  // InitDeviceControls reads the folder.
  void BeforeWindow() override {
    g_profileFolder = m_folder / "profiles";
    CControlFactory::GetInstance()->RegistControl(L"RecordingDevice", &RecordingDevice::Create);
  }
  void SetUp() override {
    MainWindowTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // code below would go on with a half-made window.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CResourceManager::GetInstance()->LoadLanguage(corvane::os::Utf8ToWide(RealSkinFile("lan_en.xml")).c_str()));
    StopCapture();
    // The simulated keyboard is plugged in first, then its row is marked present with the command
    // interface's path, and only then are its arrival and selection reported. The profile actions
    // work on the current device, which is checked below to be this one.
    ASSERT_TRUE(Sim(SimDeviceKind::Keyboard).Plug().IsOk());
    m_window->SetRowPresent(kKeyboardCommandRow, Sim(SimDeviceKind::Keyboard).PathOf(InterfaceRole::Command));
    m_window->OnDeviceArrived(static_cast<WPARAM>(kKeyboardCommandRow), 0);
    m_window->DeviceItem(kKeyboardItem)->SelectDevice(true);
    m_window->OnDeviceSelected();
    // The cast fails if the page was built as some other class, in which case no call would be
    // recorded.
    keyboard = dynamic_cast<RecordingDevice*>(DeviceAt(kKeyboardItem));
    ASSERT_NE(nullptr, keyboard);
    ASSERT_EQ(keyboard, m_window->GetCurrentDevice());
    CControlUI* found = CPaintManagerUI::FindSubControlByName(keyboard, L"DeviceProfileItem");
    panel = static_cast<CDeviceProfileUI*>(found->GetInterface(L"DeviceProfile"));
    ASSERT_EQ(1, static_cast<CComboUI*>(Find(L"device_profile_combo"))->GetCount());
    // Drops whatever arrival and selection recorded, so each test sees only the calls of its own
    // actions.
    keyboard->calls.clear();
  }
  // These three hooks are set through static or free functions and outlast the fixture. The modal
  // script and the dialog answer may also capture the test object, so they are cleared before it
  // goes away.
  void TearDown() override {
    CWindowWnd::SetModalScript(nullptr);
    SetFileDialogAnswerForTesting(nullptr);
    corvane::os::AtomicFile::FailPathForTesting("");
    MainWindowTest::TearDown();
  }
  // Every box shown is answered with button; its text is kept.
  void AnswerBoxes(const wchar_t* button) {
    // Each call starts a new count, so the sizes checked later cover only the boxes shown since
    // the latest AnswerBoxes.
    boxTexts.clear();
    CWindowWnd::SetModalScript([this, button](CWindowWnd& box) {
      CPaintManagerUI& manager = dynamic_cast<WindowImplBase&>(box).GetPaintManager();
      CControlUI* text = manager.FindControl(L"MessageText");
      // A box without the text control still adds an entry, so the number of boxes stays right and
      // the text comparison fails instead.
      boxTexts.push_back(text ? text->GetText().Str() : L"?");
      // The click goes to the box's own paint manager, as the button belongs to the box and not to
      // the main window.
      EXPECT_TRUE(m_driver.ClickIn(manager, button));
    });
  }
  CComboUI* Combo() { return static_cast<CComboUI*>(Find(L"device_profile_combo")->GetInterface(L"Combo")); }
  std::wstring Text(const wchar_t* id) {
    // An unknown id becomes a visible marker, since a wide string must not be built from a null
    // pointer.
    LPCTSTR text = CResourceManager::GetInstance()->GetText(id);
    return text ? text : L"(none)";
  }

  RecordingDevice* keyboard = nullptr;
  CDeviceProfileUI* panel = nullptr;
  std::vector<std::wstring> boxTexts;
  // Bound while the fixture is being constructed, so the base class must already have its clock by
  // then, not first in SetUp.
  corvane::ui::UiTestDriver m_driver{*m_clock};
};

// The added profile is row 1 next to the default. Its calls are compared as one list after 450 ms
// of run time, so a missing, extra or reordered call fails: stale macro assignments are dropped
// between loading and applying, and the key table is written after the macros.
TEST_F(ProfileActionsTest, TheSwitchSelectsTheRowAndDrivesTheDeviceInOrder) {
  ASSERT_TRUE(panel->AddProfile());
  keyboard->calls.clear();
  Combo()->SelectItem(1, false, true);
  RunFor(450);
  const std::wstring stem = panel->GetProfileDir().Str();
  EXPECT_NE(L"", stem);
  EXPECT_EQ((std::vector<std::wstring>{L"LoadProfile " + stem, L"DropStaleMacroAssignments", L"ApplyProfileState",
                                       L"WriteLightSettings", L"UploadMacros", L"WriteCurrentKeyTable 0"}),
            keyboard->calls);
}

TEST_F(ProfileActionsTest, ResetAsksFirstAndAfterTheUploadShowsWhatItReports) {
  struct Case {
    const char* what;
    const wchar_t* answer;
    int upload;
    std::vector<std::wstring> calls;
    int boxes;
  };
  // Unlike a switch, a reset does not drop stale macro assignments. The key table is written even
  // when the upload reports -1 or 7, so the same list serves all three confirmed cases.
  const std::vector<std::wstring> reset = {L"LoadProfile ", L"ApplyProfileState", L"WriteLightSettings",
                                           L"UploadMacros", L"WriteCurrentKeyTable 0"};
  const Case cases[] = {
      {"cancelled", L"cancel_btn", 0, {}, 1},
      {"confirmed, uploaded", L"confirm_btn", 0, reset, 1},
      {"confirmed, no buffer", L"confirm_btn", -1, reset, 2},
      {"confirmed, 7 over", L"confirm_btn", 7, reset, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keyboard->calls.clear();
    keyboard->uploadResult = c.upload;
    AnswerBoxes(c.answer);
    m_window->OnProfileReset();
    // The count includes the question itself: cancelling or a clean upload shows one box, a
    // reported problem adds a second. It is fatal because the entries are indexed below.
    ASSERT_EQ(static_cast<std::size_t>(c.boxes), boxTexts.size());
    EXPECT_EQ(Text(L"message_text_22"), boxTexts[0]);
    std::vector<std::wstring> calls = keyboard->calls;
    // The stem is cut from the recorded load, as this test is about the order of calls and not
    // about which profile is loaded.
    if (!calls.empty()) calls[0] = L"LoadProfile ";
    EXPECT_EQ(c.calls, calls);
    if (c.upload == -1) {
      EXPECT_EQ(Text(L"message_text_7"), boxTexts[1]);
    }
    if (c.upload == 7) {
      std::wstring expected = Text(L"message_text_16");
      // Puts 7 in place of the first %d only, the same way the window is expected to build its
      // text.
      expected.replace(expected.find(L"%d"), 2, L"7");
      EXPECT_EQ(expected, boxTexts[1]);
    }
  }
}

TEST_F(ProfileActionsTest, TheCountReplacesTheConversionAndNothingElseOfTheText) {
  // A translation with more conversions than the one count must not read past it.
  CResourceManager::GetInstance()->ResetTextMap();
  ASSERT_TRUE(CResourceManager::GetInstance()->LoadLanguage(
      LR"(<Language><Text id="message_text_16" value="%s %d %n %d"/><Text id="message_text_22" value="?"/></Language>)"));
  keyboard->uploadResult = 3;
  AnswerBoxes(L"confirm_btn");
  m_window->OnProfileReset();
  // The first box is the question, whose text this small language file also supplies; the second
  // is the report with the count.
  ASSERT_EQ(2u, boxTexts.size());
  EXPECT_EQ(L"%s 3 %n %d", boxTexts[1]);
}

// Cancelling must leave the device untouched. After confirming, the key table goes out before the
// light settings, and neither a profile load nor a macro upload takes place.
TEST_F(ProfileActionsTest, DefaultAsksFirstThenRestoresAndWrites) {
  AnswerBoxes(L"cancel_btn");
  m_window->OnDefaultButton();
  EXPECT_TRUE(keyboard->calls.empty());
  AnswerBoxes(L"confirm_btn");
  m_window->OnDefaultButton();
  EXPECT_EQ((std::vector<std::wstring>{L"RestoreDefaultProfile", L"WriteCurrentKeyTable 0", L"WriteLightSettings"}),
            keyboard->calls);
}

TEST_F(ProfileActionsTest, RefusedAndFailedOperationsSaySo) {
  ASSERT_TRUE(panel->AddProfile());
  AnswerBoxes(L"confirm_btn");
  // A rename to another row's name.
  panel->SetNameEditText(L"PROFILE2");
  m_window->OnProfileRename();
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_EQ(Text(L"message_text_5"), boxTexts[0]);

  // A file that is no profile.
  std::ofstream(m_folder / "bad.json") << R"({"profilename":{},"profileUUID":1})";
  // Stands in for the user's choice: it fills in the path and returns 1 for a file that was
  // picked.
  SetFileDialogAnswerForTesting([this](bool, const wchar_t*, HWND, std::wstring& path) {
    path = corvane::os::Utf8ToWide((m_folder / "bad.json").string());
    return 1;
  });
  AnswerBoxes(L"confirm_btn");
  m_window->OnProfileImport();
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_EQ(Text(L"message_text_profile_not_imported"), boxTexts[0]);
  EXPECT_EQ(2, Combo()->GetCount());

  // A list that cannot be written.
  corvane::os::AtomicFile::FailPathForTesting((g_profileFolder / "ProfileList.ini").string());
  AnswerBoxes(L"confirm_btn");
  m_window->OnProfileAdd();
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_EQ(Text(L"message_text_profile_not_written"), boxTexts[0]);
  // Still the two rows from before: an add whose list cannot be written must not leave a row
  // behind.
  EXPECT_EQ(2, Combo()->GetCount());

  // A profile file that cannot be removed: the row is gone, and the message says the file stays.
  corvane::os::AtomicFile::FailPathForTesting("");
  const std::filesystem::path kept = g_profileFolder / (corvane::os::WideToUtf8(panel->GetProfileDir().Str()) + ".Json");
  // Without this check, the final one that the file is still there could not show that the removal
  // was what failed.
  ASSERT_TRUE(std::filesystem::exists(kept));
  // Only the profile file fails now. The list's own failure was lifted above, so the row can be
  // deleted and the list written.
  corvane::os::AtomicFile::FailPathForTesting(kept.string());
  AnswerBoxes(L"confirm_btn");
  m_window->OnProfileDelete();
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_EQ(Text(L"message_text_profile_file_kept"), boxTexts[0]);
  // Text gives the same marker for every unknown id, so this also fails if both messages are
  // absent from the language file.
  EXPECT_NE(Text(L"message_text_profile_not_written"), boxTexts[0]);
  EXPECT_EQ(1, Combo()->GetCount());
  EXPECT_TRUE(std::filesystem::exists(kept));

  // The menu button shows and hides the menu.
  m_window->OnProfileMenuToggle();
  EXPECT_TRUE(panel->IsProfileMenuVisible());
  m_window->OnProfileMenuToggle();
  EXPECT_FALSE(panel->IsProfileMenuVisible());
}

}  // namespace
