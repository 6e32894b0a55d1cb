/*
 * Checks how the main window picks, applies and saves its language, and which controls the skin's
 * tags create. The fixture gives each test a program folder with five small language files, a list
 * that names them and an empty registry, which is moved by changing XDG_CONFIG_HOME. The tests
 * then call LoadLanguageIndex and ApplyLanguage or send the window a message, and read back label
 * texts, fonts, the stored value and the debug output. Two numbers must be kept apart throughout:
 * the window works with an index into the list, while the registry holds the id of that entry.
 */
#include "shell/CMainWnd.h"
#include "shell/WinMain.h"
#include "tests/shell/RealSkinWindowTest.h"

#include "device/CLumoraHS6533Device.h"
#include "device/CLumoraKeyboardDevice.h"
#include "device/CLumoraMouseDevice.h"
#include "device/CLumoraMousePadDevice.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CDeviceProfileUI.h"
#include "editors/CMacroControlUI.h"
#include "editors/CMagicControlUI.h"
#include "editors/CShootControlUI.h"
#include "editors/CVoice6533ControlUI.h"
#include "editors/CRedioMacroButtonUI.h"
#include "editors/CSelectPanelUI.h"
#include "platform/os/DebugOutputSink.h"
#include "platform/os/MessagePump.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/RegisteredMessages.h"
#include "platform/os/Registry.h"
#include "platform/os/SentMessage.h"
#include "platform/os/WindowFunctions.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CControlFactory.h"
#include "platform/ui/CLabelUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CResourceManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// An id is saved only where this key already exists, so tests that expect a saved value create it
// first.
constexpr const wchar_t* kKey = L"SOFTWARE\\Q204-1";
// The id at index n is 2n + 1, so no entry has an id equal to its index, and code that mixed up
// the two would fail.
constexpr int kLanguageIds[] = {1, 3, 5, 7, 9};

// Here and in TitleOf, n is the index in the list and not the id: index 3 is lan_t3.xml with
// "Title 3" and has id 7.
std::string LanguageFile(int n) { return "lan_t" + std::to_string(n) + ".xml"; }
std::wstring TitleOf(int n) { return L"Title " + std::to_wstring(n); }

// A second skinned window that shows a translated text, as the settings window would.
class TextWindow : public WindowImplBase {
public:
  // Closes the window when a test ends with it still open, also after a failed ASSERT. IsWindow
  // covers a handle whose window has already gone.
  ~TextWindow() override {
    if (m_hWnd != nullptr && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  }

protected:
  // Returns the markup itself instead of a file name. With resourcetext set, title_text is an id
  // to be looked up in the current language.
  CDuiString GetSkinFile() override {
    return L"<Window size=\"200,100\"><VerticalLayout><Label name=\"title_label\" text=\"title_text\" "
           L"resourcetext=\"true\"/></VerticalLayout></Window>";
  }
  LPCTSTR GetWindowClassName() const override { return L"LanguageTestWnd"; }
};

class LanguageTest : public shelltest::RealSkinWindowTest {
protected:
  // Language files and a list of the test's own, and a registry with no language key yet.
  void PrepareProgramFolder() override {
    // Read before UseFreshRegistry overwrites the variable, otherwise TearDown would restore the
    // test's own folder.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr) m_savedConfig = config;
    UseFreshRegistry();
    std::string list = "{\"Language\": [";
    // Index 1, for example, gets the file lan_t1.xml with the text "Title 1" and a list entry with
    // id 3 and the name lang1.
    for (int n = 0; n < static_cast<int>(std::size(kLanguageIds)); ++n) {
      const std::string title = "Title " + std::to_string(n);
      shelltest::ReplaceFile(m_folder / "skin" / LanguageFile(n),
                             "<Language><Text id=\"title_text\" value=\"" + title + "\"/></Language>");
      list += std::string(n ? "," : "") + "{\"Language_ID\": " + std::to_string(kLanguageIds[n]) +
              ", \"Language_name\": \"lang" + std::to_string(n) + "\", \"Language_file\": \"" + LanguageFile(n) +
              "\", \"Language_text\": \"L" + std::to_string(n) + "\"}";
    }
    shelltest::ReplaceFile(m_folder / "DefaultData" / "Language.config", list + "]}");
  }
  void TearDown() override {
    // The base class finishes first, while the test's registry is still in place. After that the
    // variable gets its old value back, or is removed if there was none.
    RealSkinWindowTest::TearDown();
    if (m_savedConfig) ::setenv("XDG_CONFIG_HOME", m_savedConfig->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }
  // A registry of its own, with no language key yet.
  void UseFreshRegistry() {
    // Each call moves on to a new folder, config0, then config1 and so on, so a value stored for
    // one row of a table cannot be seen by the next.
    const fs::path config = m_folder / ("config" + std::to_string(m_registries++));
    fs::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  // The value as a REG_SZ of exactly bytes bytes (so it may lack its terminator).
  static void StoreValue(const std::wstring& text, bool terminated) {
    // Creates the key as well, so callers need not. A failed ASSERT leaves just this function, and
    // the calling test goes on.
    ASSERT_TRUE(corvane::os::Registry::CreateKey(kKey).IsOk());
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key));
    // The text "5" is stored as two wide characters with its terminator and as one without.
    const DWORD bytes = static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"LANGUAGE", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes));
    RegCloseKey(key);
  }
  // Gives no value both when the key is missing and when the key has no LANGUAGE value.
  static std::optional<std::wstring> StoredValue() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    wchar_t text[64] = {};
    // The last character of the zeroed buffer is held back, so a value stored without its
    // terminator still ends in a null. A text that does not fit makes the query fail and reads as
    // no value.
    DWORD size = sizeof(text) - sizeof(wchar_t);
    const LONG result = RegQueryValueExW(key, L"LANGUAGE", nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return std::nullopt;
    return std::wstring(text);
  }
  // A translated label added to the main window's tree.
  CLabelUI* AddTitleLabel() {
    // Once added, the label belongs to the window's tree, and the returned pointer is good as long
    // as that tree is. Its text is an id, so GetText gives the title in the current language.
    auto* label = new CLabelUI();
    label->SetName(L"language_test_label");
    label->SetResourceText(true);
    label->SetText(L"title_text");
    auto* root = dynamic_cast<CContainerUI*>(m_window->GetPaintManager().GetRoot());
    EXPECT_NE(nullptr, root);
    if (root) root->Add(label);
    return label;
  }

  std::optional<std::string> m_savedConfig;
  int m_registries = 0;
};

TEST_F(LanguageTest, TheSavedIdPicksItsEntryInTheLanguageList) {
  // The index is the expected result. 0 is both the first entry and the fallback for a missing or
  // unusable value, so the rows that must find an entry use ids whose index is not 0.
  struct Row {
    const char* name;
    bool createKey;
    std::optional<std::wstring> value;
    bool terminated;
    bool listPresent;
    int index;
  };
  // The two lengths lie on either side of the limit. 300 characters are not cut and read as 3, but
  // give the fallback 0. The other text has 259 characters and a terminator, just fits, and is
  // read as id 3, which is index 1.
  const std::wstring longValue = L"3" + std::wstring(299, L' ');  // more than the 260 characters read
  const std::wstring fullValue = L"3" + std::wstring(258, L' ');  // exactly 260 characters with its terminator
  // The number at the start of the text counts: "5xyz" is id 5 and so index 2, while "abc" has no
  // number and gives 0.
  const Row rows[] = {
      {"no key", false, std::nullopt, true, true, 0},
      {"no value", true, std::nullopt, true, true, 0},
      {"id 3 is the second entry", true, L"3", true, true, 1},
      {"id 7 is the fourth entry", true, L"7", true, true, 3},
      {"no entry has id 8", true, L"8", true, true, 0},
      {"stored without its terminator", true, L"5", false, true, 2},
      {"text after the number", true, L"5xyz", true, true, 2},
      {"no number", true, L"abc", true, true, 0},
      {"value longer than the read", true, longValue, true, true, 0},
      {"value filling the read", true, fullValue, true, true, 1},
      {"no language list", true, L"3", true, false, 0},
  };
  const fs::path list = m_folder / "DefaultData" / "Language.config";
  const fs::path hidden = m_folder / "Language.config.away";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UseFreshRegistry();
    // Matters for the "no value" row, as StoreValue makes the key itself.
    if (row.createKey) {
      ASSERT_TRUE(corvane::os::Registry::CreateKey(kKey).IsOk());
    }
    if (row.value) StoreValue(*row.value, row.terminated);
    // The list is moved away for one row and put back afterwards. The check between the two moves
    // is an EXPECT, so a wrong index does not leave the later rows without a list.
    if (!row.listPresent) fs::rename(list, hidden);
    EXPECT_EQ(row.index, m_window->LoadLanguageIndex());
    if (!row.listPresent) fs::rename(hidden, list);
  }
}

TEST_F(LanguageTest, SwitchingLanguageRetranslatesEveryOpenWindowAndSavesTheId) {
  ASSERT_TRUE(corvane::os::Registry::CreateKey(kKey).IsOk());
  TextWindow other;
  // Created without a parent, so nothing ties it to the main window and its label changes only if
  // the switch reaches all open windows.
  ASSERT_NE(nullptr, other.Create(nullptr, L"other", WS_POPUP, 0, 0, 0, 200, 100));
  CControlUI* otherTitle = other.GetPaintManager().FindControl(L"title_label");
  ASSERT_NE(nullptr, otherTitle);
  CLabelUI* mainTitle = AddTitleLabel();
  // Finishes the pending work first, so that the paints found pending further down come from the
  // switch.
  RunUntilIdle();
  ASSERT_EQ(0, m_window->LanguageIndex());  // entry 0 applied at window init
  EXPECT_EQ(TitleOf(0), mainTitle->GetText().Str());
  EXPECT_EQ(TitleOf(0), otherTitle->GetText().Str());

  corvane::os::DebugOutputSink::Clear();
  m_window->ApplyLanguage(1);
  EXPECT_EQ(1, m_window->LanguageIndex());
  EXPECT_EQ(TitleOf(1), mainTitle->GetText().Str());
  EXPECT_EQ(TitleOf(1), otherTitle->GetText().Str());
  EXPECT_TRUE(m_window->GetPaintManager().IsPaintPending());
  EXPECT_TRUE(other.GetPaintManager().IsPaintPending());
  EXPECT_STREQ(L"lang1", CResourceManager::GetInstance()->GetLanguage());
  // The saved text is the id of the entry at index 1, not the index.
  EXPECT_EQ(L"3", StoredValue());
  EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"写成功！"));

  // The settings window asks for a language with its list index.
  SendMessageW(m_window->GetHWND(), WM_LANGUAGE_CHANGED_MSG, 4, 0);
  // SendMessageW returns after the message has been handled, so the result can be checked at once.
  // Index 4 is the last entry, with id 9.
  EXPECT_EQ(4, m_window->LanguageIndex());
  EXPECT_EQ(TitleOf(4), mainTitle->GetText().Str());
  EXPECT_EQ(TitleOf(4), otherTitle->GetText().Str());
  EXPECT_EQ(L"9", StoredValue());
}

TEST_F(LanguageTest, ApplyingTheSameIndexAgainDoesNothing) {
  ASSERT_TRUE(corvane::os::Registry::CreateKey(kKey).IsOk());
  m_window->ApplyLanguage(2);
  ASSERT_EQ(L"5", StoredValue());
  // Changes the stored value without the window's knowledge. If the second call saved again, 5
  // would replace 99.
  StoreValue(L"99", true);
  corvane::os::DebugOutputSink::Clear();
  m_window->ApplyLanguage(2);
  EXPECT_EQ(L"99", StoredValue());
  EXPECT_FALSE(corvane::os::DebugOutputSink::Contains(L"写成功！"));
}

TEST_F(LanguageTest, AnIndexWithoutAnEntryKeepsTheSavedChoice) {
  StoreValue(L"3", true);
  // The list ends at index 4. The window still takes on index 12, but the language name becomes
  // empty and the stored id stays.
  m_window->ApplyLanguage(12);
  EXPECT_EQ(12, m_window->LanguageIndex());
  EXPECT_EQ(L"3", StoredValue());
  EXPECT_STREQ(L"", CResourceManager::GetInstance()->GetLanguage());
}

TEST_F(LanguageTest, ALanguageFileNameThatWouldLeaveTheSkinFolderIsNotRead) {
  // A step up, a subfolder and a backslash. The four backslashes become two in the JSON text and
  // one in the name that is read from it.
  for (const char* name : {"../outside.xml", "sub/lan.xml", "..\\\\outside.xml"}) {
    SCOPED_TRACE(name);
    // Placed in the folder above skin, where "../outside.xml" leads to a real language file. If it
    // were read, the label would show "Outside".
    shelltest::ReplaceFile(m_folder / "outside.xml",
                           "<Language><Text id=\"title_text\" value=\"Outside\"/></Language>");
    shelltest::ReplaceFile(m_folder / "DefaultData" / "Language.config",
                           std::string("{\"Language\": [{\"Language_ID\": 9, \"Language_name\": \"x\", "
                                       "\"Language_file\": \"") + name + "\", \"Language_text\": \"X\"}]}");
    CLabelUI* label = AddTitleLabel();
    corvane::os::DebugOutputSink::Clear();
    // Applying the current index does nothing, so the window is first moved off 0. From 0 it goes
    // to -1, which has no entry, and the next call then reads the new list's entry 0.
    m_window->ApplyLanguage(m_window->LanguageIndex() == 0 ? -1 : 0);
    m_window->ApplyLanguage(0);
    EXPECT_NE(L"Outside", label->GetText().Str());
    EXPECT_TRUE(corvane::os::DebugOutputSink::Contains(L"Language_file is not a plain file name"));
  }
}

TEST_F(LanguageTest, WithoutTheKeyNothingIsSaved) {
  // The fixture's registry is fresh and this test does not create the key, so the switch finds
  // nowhere to store the id.
  m_window->ApplyLanguage(1);
  EXPECT_EQ(std::nullopt, StoredValue());
  EXPECT_FALSE(corvane::os::DebugOutputSink::Contains(L"写成功！"));
}

TEST_F(LanguageTest, FontsAreRebuiltOnlyAroundTheWideFaceLanguages) {
  struct Row {
    int from, to;
    bool rebuilt;
  };
  // Each row that expects a rebuild has 0, 2 or 15 at one end, and the other two rows have none of
  // them. 15 lies past the end of the list, so the fonts follow the index even where no entry
  // exists.
  const Row rows[] = {{1, 4, false}, {3, 1, false}, {1, 2, true}, {2, 3, true}, {4, 0, true}, {3, 15, true}};
  CPaintManagerUI& manager = m_window->GetPaintManager();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.from) + " to " + std::to_string(row.to));
    m_window->ApplyLanguage(row.from);
    // Added after the first switch, which may itself rebuild the fonts. The marker is not part of
    // the program's font set, so it is gone afterwards only if the second switch rebuilt them.
    manager.AddFont(77, L"Marker", 9, false, false, false, false);
    m_window->ApplyLanguage(row.to);
    EXPECT_EQ(row.rebuilt, manager.GetFontInfo(77) == nullptr);
  }
}

TEST_F(LanguageTest, TheFontSetIsOneFaceInSharedFonts) {
  struct Row {
    int id, size;
    bool bold, underline;
  };
  // Ids 0 to 11 and 50 make up the set. Only 1 is underlined and only 50 is bold.
  const Row rows[] = {{0, 15, false, false},  {1, 14, false, true},  {2, 18, false, false}, {3, 30, false, false},
                      {4, 16, false, false},  {5, 20, false, false}, {6, 22, false, false}, {7, 14, false, false},
                      {8, 12, false, false},  {9, 11, false, false}, {10, 10, false, false}, {11, 28, false, false},
                      {50, 18, true, false}};
  CPaintManagerUI& manager = m_window->GetPaintManager();
  // One font of the window's own and one shared font, both under ids outside the set, to show that
  // ApplyFonts removes old fonts of either kind.
  manager.AddFont(12, L"Own", 9, false, false, false, false);
  manager.AddFont(13, L"Shared", 9, false, false, false, true);
  m_window->ApplyFonts(L"Face");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const CPaintManagerUI::FontInfo* font = manager.GetFontInfo(row.id);
    ASSERT_NE(nullptr, font);
    EXPECT_EQ(L"Face", font->name.Str());
    EXPECT_EQ(row.size, font->size);
    EXPECT_EQ(row.bold, font->bold);
    EXPECT_EQ(row.underline, font->underline);
    EXPECT_FALSE(font->italic);
    EXPECT_TRUE(font->shared);
  }
  EXPECT_EQ(nullptr, manager.GetFontInfo(12));
  EXPECT_EQ(nullptr, manager.GetFontInfo(13));
  const CPaintManagerUI::FontInfo& fallback = manager.GetDefaultFontInfo();
  EXPECT_EQ(L"Face", fallback.name.Str());
  // The default font has the same face and size as font 0.
  EXPECT_EQ(15, fallback.size);
  EXPECT_FALSE(fallback.bold || fallback.underline || fallback.italic);
}

// Turns a class into a plain function, so that the table below can hold one check per row.
template <typename T>
bool IsA(CControlUI* control) {
  return dynamic_cast<T*>(control) != nullptr;
}

TEST_F(LanguageTest, SkinTagsCreateTheProgramsControlsWhateverTheirCase) {
  struct Row {
    const wchar_t* tag;
    bool (*is)(CControlUI*);  // null: nothing is made
  };
  // The tags are spelled in mixed, lower and upper case on purpose, as the lookup must not depend
  // on it. An unknown or empty tag gives null.
  const Row rows[] = {
      {L"macrocontrol", &IsA<CMacroControlUI>},
      {L"NoSuchControl", nullptr},
      {L"", nullptr},
      {L"lumoramousedevice", &IsA<CLumoraMouseDevice>},
      {L"LUMORAKEYBOARDDEVICE", &IsA<CLumoraKeyboardDevice>},
      {L"LumoraMousePadDevice", &IsA<CLumoraMousePadDevice>},
      {L"LumoraHS6533Device", &IsA<CLumoraHS6533Device>},
      {L"SelectPanel", &IsA<CSelectPanelUI>},
      {L"devicekeybutton", &IsA<CDeviceKeyButtonUI>},
      {L"RedioMacroButton", &IsA<CRedioMacroButtonUI>},
      {L"DeviceProfile", &IsA<CDeviceProfileUI>},
      {L"magiccontrol", &IsA<CMagicControlUI>},
      {L"Voice6533Control", &IsA<CVoice6533ControlUI>},
      {L"shootcontrol", &IsA<CShootControlUI>},
  };
  for (const Row& row : rows) {
    // Copies the tag character by character into a narrow string, which works because the tags are
    // plain ASCII.
    SCOPED_TRACE(std::string(row.tag, row.tag + std::wcslen(row.tag)));
    // The caller owns the new control, which has no parent, so it is deleted at the end of each
    // pass.
    std::unique_ptr<CControlUI> control(m_window->CreateControl(row.tag));
    if (row.is == nullptr) {
      EXPECT_EQ(nullptr, control);
    } else {
      ASSERT_NE(nullptr, control);
      EXPECT_TRUE(row.is(control.get()));
    }
  }
  // Tested outside the table, because the trace text calls wcslen on the tag and that needs a real
  // string.
  EXPECT_EQ(nullptr, m_window->CreateControl(nullptr));
}

TEST_F(LanguageTest, SubLayoutTagsBuildTheirFileWithTheRegisteredClasses) {
  // Overwrites the layout in the test's program folder with a tiny one. Finding its root name
  // afterwards proves that the tag was built from this file, and the button inside shows that
  // nested tags give the program's own classes too.
  shelltest::ReplaceFile(m_folder / "skin" / "XML" / "CustomControlXML" / "MacroControl.xml",
            "<VerticalLayout name=\"macro_test_root\"><DeviceKeyButton name=\"key_7\"/></VerticalLayout>");
  std::unique_ptr<CControlUI> layout(m_window->CreateControl(L"macrosetcontrolui"));
  ASSERT_NE(nullptr, layout);
  EXPECT_EQ(L"macro_test_root", layout->GetName().Str());
  CControlUI* key = CPaintManagerUI::FindSubControlByName(layout.get(), L"key_7");
  EXPECT_TRUE(IsA<CDeviceKeyButtonUI>(key));
  // A sub-layout whose file is missing makes nothing.
  fs::remove(m_folder / "skin" / "XML" / "CustomControlXML" / "ShootControl.xml");
  EXPECT_EQ(nullptr, m_window->CreateControl(L"ShootKeySetControlUI"));
}

// Runs without the fixture and without a window, so LoadSkinResources alone has to fill the list
// of classes.
TEST(ControlRegistration, TheProgramsClassesAreRegisteredInOrderAndTheMouseAndKeyboardAreNot) {
  LoadSkinResources();
  // The order is checked as well as the names, so a class that is added or moved has to be changed
  // at the same position here.
  const std::wstring expected[] = {L"CCircleProgressUI",   L"CChartViewUI",          L"CWndUI",
                                   L"CSelectPanelUI",      L"CDeviceKeyButtonUI",    L"CCloudShareListItemUI",
                                   L"CUpdateInfoListItemUI",
                                   L"CDeviceOptionUI",     L"CMpDevicePowerUI",      L"CComboEditContainerElementUI",
                                   L"CHandImgButtonUI",    L"CHandImgSelectButtonUI",
                                   L"CRedioMacroButtonUI", L"CLightControlUI",       L"CMacroControlUI",
                                   L"CKeySetControlUI",    L"CDeviceProfileUI",
                                   L"CShootControlUI",     L"CMagicControlUI",     L"CVoice6533ControlUI",
                                   L"CLumoraUSBDevice",    L"CLumoraMousePadDevice", L"CLumoraHS6533Device"};
  int count = 0;
  const wchar_t* const* names = RegisteredControlClassNames(&count);
  ASSERT_EQ(static_cast<int>(std::size(expected)), count);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i], names[i]);
    // A listed name must also lead to a working constructor in the factory, not just stand in the
    // list.
    std::unique_ptr<CControlUI> made(CControlFactory::GetInstance()->CreateControl(names[i]));
    EXPECT_NE(nullptr, made);
  }
  // The window still makes these two from their skin tags, as the test of the tags shows, but the
  // factory does not know them by class name.
  EXPECT_FALSE(CControlFactory::GetInstance()->IsRegistered(L"CLumoraMouseDevice"));
  EXPECT_FALSE(CControlFactory::GetInstance()->IsRegistered(L"CLumoraKeyboardDevice"));
  // There is no fixture here to release the shared resource manager, so the test does it before
  // others run.
  CResourceManager::GetInstance()->Release();
}

}  // namespace
