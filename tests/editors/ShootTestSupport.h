/*
 * Lets a test drive the recoil editor from two sides: through the controls on its page and through
 * the JSON files on disk. The fixture fills the folders, builds an editor, gives it the folder
 * paths, binds its controls and then selects gun 0 and bullet 0. A test changes fields with Enter
 * or files with WriteGun and SetBullet, and compares Shown or ReadGun with what it expects.
 * BuildEditor can make further editors over the same or other folders, and the static helpers
 * taking a ShootEditor work on those too.
 */
#pragma once
// The recoil editor built from its real skin layout over a fresh folder: "user/" and "default/"
// each hold the four shipped gun files. Values go in and come out as the page's fields show them.

#include "editors/CShootControlUI.h"
#include "tests/device/JsonTestFolder.h"

#include "device/BadFileCopy.h"
#include "device/CJsonFile.h"
#include "platform/ui/COptionUI.h"
#include "platform/ui/IDialogBuilderCallback.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::editors::test {

// One bullet as the page shows it. Numbers stay as text, so an empty or non-numeric field can be
// expressed and compared. False in left and up means right and down.
struct Fields {
  bool left = false;
  std::wstring x;
  bool up = false;
  std::wstring y;
  std::wstring delay;
  bool operator==(const Fields&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Fields.
// A failure then reads, for example, "left 3 down 5 delay 20" instead of raw bytes.
inline void PrintTo(const Fields& f, std::ostream* out) {
  *out << (f.left ? "left " : "right ") << std::string(f.x.begin(), f.x.end()) << (f.up ? " up " : " down ")
       << std::string(f.y.begin(), f.y.end()) << " delay " << std::string(f.delay.begin(), f.delay.end());
}

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string.
inline std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Text that does not parse becomes the string "unparsable". It equals no JSON object, so a
// comparison with an expected document fails visibly.
inline Json::Value Parse(const std::string& text) {
  Result<Json::Value> doc = CJsonFile::ParseJsonText(text);
  return doc.IsOk() ? std::move(doc).Value() : Json::Value("unparsable");
}

inline std::string StyledUnix(const Json::Value& doc) { return Json::StyledWriter().write(doc); }

inline Json::Value Event(const char* action, int button, int delay, int type) {
  Json::Value v(Json::objectValue);
  v["Action"] = action;
  v["Button"] = button;
  v["Delay"] = delay;
  v["Type"] = type;
  return v;
}

inline std::string GunFile(int gun) { return "ShootData_" + std::to_string(gun) + ".Shoot"; }

class ShootCallback : public IDialogBuilderCallback {
public:
  CControlUI* CreateControl(LPCTSTR tag) override {
    return std::wcscmp(tag, L"ShootControl") == 0 ? CShootControlUI::CreateControl() : nullptr;
  }
};

// One editor with its own window.
struct ShootEditor {
  // Declared before ui so that it outlives the driver holding its address.
  ShootCallback callback;
  ui::UiTestDriver ui;
  CShootControlUI* shoot = nullptr;
};

inline std::wstring ShootPageSkin() {
  std::string body = SourceFile("skin/XML/CustomControlXML/ShootControl.xml");
  // The declaration is cut off because the layout is placed inside another element, where XML does
  // not permit one.
  if (const std::size_t end = body.find("?>"); end != std::string::npos) body.erase(0, end + 2);
  return L"<Window size=\"800,300\"><VerticalLayout><ShootControl name=\"ShootControlItem\">" +
         os::Utf8ToWide(body) + L"</ShootControl></VerticalLayout></Window>";
}

class ShootEditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Both folders must exist before the gun files are written into them.
    std::filesystem::create_directories(folder.Path("user"));
    std::filesystem::create_directories(folder.Path("default"));
    for (int gun = 0; gun < 4; ++gun) {
      folder.Write("user/" + GunFile(gun), SourceFile("DefaultData/" + GunFile(gun)));
      folder.Write("default/" + GunFile(gun), SourceFile("DefaultData/" + GunFile(gun)));
    }
    main = BuildEditor();
    ASSERT_NE(nullptr, main->shoot);
    shoot = main->shoot;
    // The tests begin from a known place: the fields show bullet 0 of gun 0.
    shoot->SelectGun(0);
    shoot->SelectBullet(0);
  }

  std::unique_ptr<ShootEditor> BuildEditor() { return BuildEditor(folder.WideFolder() + L"user/", folder.WideFolder() + L"default/"); }
  std::unique_ptr<ShootEditor> BuildEditor(const std::wstring& user, const std::wstring& defaults) {
    // Living on the heap, the editor keeps its address when returned, so the callback address
    // passed to BuildSkin remains valid.
    auto editor = std::make_unique<ShootEditor>();
    EXPECT_TRUE(editor->ui.BuildSkin(ShootPageSkin(), SIZE{800, 300}, &editor->callback));
    CControlUI* found = editor->ui.Find(L"ShootControlItem");
    editor->shoot = found ? static_cast<CShootControlUI*>(found->GetInterface(L"ShootControl")) : nullptr;
    // An editor whose control was not found is returned with a null shoot, and the caller has to
    // check for it, as SetUp does.
    if (editor->shoot == nullptr) return editor;
    // Both paths are set before BindControls, so the editor knows its folders by the time its
    // controls are bound.
    editor->shoot->SetUserDataFolder(user);
    editor->shoot->SetDefaultDataFolder(defaults);
    editor->shoot->BindControls();
    return editor;
  }

  // Gives null both for an unknown name and for a control that is not an option.
  static COptionUI* OptionIn(ShootEditor& e, const wchar_t* name) {
    CControlUI* found = e.ui.Find(name);
    return found ? static_cast<COptionUI*>(found->GetInterface(L"Option")) : nullptr;
  }
  // "(none)" keeps a missing control apart from one whose text is empty.
  static std::wstring TextIn(ShootEditor& e, const wchar_t* name) {
    CControlUI* found = e.ui.Find(name);
    return found ? found->GetText().Str() : L"(none)";
  }
  static void EnterIn(ShootEditor& e, const Fields& f) {
    OptionIn(e, L"bullet_x_check")->Selected(f.left, false);
    OptionIn(e, L"bullet_y_check")->Selected(f.up, false);
    // These names are lookup keys into the skin, so "eidt" has to stay spelled this way here and
    // in ShownIn.
    e.ui.Find(L"bullet_x_eidt")->SetText(f.x.c_str());
    e.ui.Find(L"bullet_y_eidt")->SetText(f.y.c_str());
    e.ui.Find(L"bullet_delay_eidt")->SetText(f.delay.c_str());
  }
  static Fields ShownIn(ShootEditor& e) {
    // The values are in the order in which Fields declares its members, as aggregate
    // initialisation requires.
    return Fields{OptionIn(e, L"bullet_x_check")->IsSelected(), TextIn(e, L"bullet_x_eidt"),
                  OptionIn(e, L"bullet_y_check")->IsSelected(), TextIn(e, L"bullet_y_eidt"),
                  TextIn(e, L"bullet_delay_eidt")};
  }

  COptionUI* Option(const wchar_t* name) { return OptionIn(*main, name); }
  std::wstring Text(const wchar_t* name) { return TextIn(*main, name); }
  void Enter(const Fields& f) { EnterIn(*main, f); }
  Fields Shown() { return ShownIn(*main); }
  // Counts from 0, so a count of 4 checks the prefix followed by 0 to 3. Each of those options
  // must exist.
  std::vector<int> SelectedIndices(const wchar_t* prefix, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
      if (Option((prefix + std::to_wstring(i)).c_str())->IsSelected()) out.push_back(i);
    return out;
  }

  // Reads the user copy from disk on every call, so it shows what has been saved and not what the
  // editor holds in memory.
  Json::Value ReadGun(int gun) const { return Parse(folder.Read("user/" + GunFile(gun))); }
  void WriteGun(int gun, const Json::Value& doc) const { folder.Write("user/" + GunFile(gun), StyledUnix(doc)); }
  // Taken from the source tree, not from the test's folder, so it stays a true reference after a
  // test has changed or removed its copies.
  static Json::Value ShippedGun(int gun) { return Parse(SourceFile("DefaultData/" + GunFile(gun))); }
  void Remove(const std::string& name) const { std::filesystem::remove(folder.Path(name)); }
  void SetBullet(int gun, int bullet, const char* xAction, int x, const char* yAction, int y, int delay) const {
    Json::Value doc = ReadGun(gun);
    // Each bullet spans four events, and the last two hold its x and y moves. Bullet 0 uses events
    // 2 and 3, and bullet 3 uses 4 * 3 + 2 = 14 and 15. The caller's delay goes on the y event,
    // while the x event always gets 5.
    doc["Events"][4 * bullet + 2] = Event(xAction, x, 5, 4);
    doc["Events"][4 * bullet + 3] = Event(yAction, y, delay, 5);
    WriteGun(gun, doc);
  }

  // Members are destroyed in reverse order, so the editor in main is gone before its folder
  // object.
  device::test::JsonTestFolder folder;
  std::unique_ptr<ShootEditor> main;
  CShootControlUI* shoot = nullptr;
};

}  // namespace corvane::editors::test
