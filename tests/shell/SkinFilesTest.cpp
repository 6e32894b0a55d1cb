// The skin as the program reads it: every file parses and builds without a diagnostic, every
// control name, text id, skin file and image the code and the skin refer to exists.

#include "device/CLumoraHS6533Device.h"
#include "device/CLumoraKeyboardDevice.h"
#include "device/CLumoraMouseDevice.h"
#include "device/CLumoraMousePadDevice.h"
#include "editors/CDeviceKeyButtonUI.h"
#include "editors/CDeviceProfileUI.h"
#include "editors/CRedioMacroButtonUI.h"
#include "editors/CSelectPanelUI.h"
#include "platform/os/TextConvert.h"
#include "platform/ui/CControlFactory.h"
#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/CHorizontalLayoutUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/SkinDiagnostics.h"
#include "platform/ui/UiTestDriver.h"
#include "shell/DeviceTables.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using corvane::os::Utf8ToWide;
using corvane::os::WideToUtf8;

// Must stay above kSkin, which is built from it: objects at namespace scope in one file are
// initialised in the order they are defined. Code is looked up under kSource and skin files under
// kSkin.
const fs::path kSource = CORVANE_SOURCE_DIR;
const fs::path kSkin = kSource / "skin";

// The sub-layout tags of the main window's control creation and the files they build.
const std::map<std::string, std::string> kSubLayouts = {
    {"DeviceProfileUI", "XML/CustomControlXML/DeviceProfile.xml"},
    {"LightSetControlUI", "XML/CustomControlXML/LightControl.xml"},
    {"Voice6533SetControlUI", "XML/CustomControlXML/Voice6533Control.xml"},
    {"MagicSetControlUI", "XML/CustomControlXML/MagicControl.xml"},
    {"KeySetControlUI", "XML/CustomControlXML/KeySetControl.xml"},
    {"MacroSetControlUI", "XML/CustomControlXML/MacroControl.xml"},
    {"ShootKeySetControlUI", "XML/CustomControlXML/ShootControl.xml"},
    {"VirtualSetControlUI", "XML/CustomControlXML/VirtualSet.xml"},
};

// Skin files the code opens by name besides the tables and res.xml.
const char* const kNamedFiles[] = {"menu.xml", "XML/Menus/macro_action_menu.xml", "XML/CustomControlXML/MpDevicePower.xml",
                                   "skin.xml", "AboutWnd.xml", "DpiColorSetWnd.xml"};

// Text ids the code sets or translates itself (message boxes, device-bar tooltips, the power
// indicator, the keyboard and mouse pages, the recoil editor).
const char* const kCodeTextIds[] = {
    "message_text_2", "message_text_4", "message_text_5", "message_text_6", "message_text_7", "message_text_16",
    "message_text_22", "Repeat_Delay_Time", "Repeat_input_text", "Light_Set", "Overall_Light_Set",
    "Phone_type_iphone", "Phone_type_samsung", "Phone_type_other", "Phone_type_no_device", "kb_device_name_text",
    "ms_device_name_text", "hard_mp_device_name_text", "soft_mp_device_name_text", "hd_device_name_text",
    "hub_device_name_text", "unknow_device_name_text", "mouse_move_to_left_text", "mouse_move_to_right_text",
    "mouse_move_to_up_text", "mouse_move_to_down_text", "software_rev_text",
};

// Skin files and tables may write paths with backslashes, which only Windows takes as separators,
// so "XML\Menus\a.xml" becomes "XML/Menus/a.xml" before it is looked up on disk. The argument is a
// copy, and failure messages still show the name as it was written.
std::string Slashed(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string and no error, so a caller that must notice this has to check that its scan found
// something.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Takes in all levels below the skin folder, language files and res.xml included. The order of a
// directory walk is unspecified, so callers must not rely on it.
std::vector<fs::path> SkinXmlFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kSkin)) {
    if (entry.is_regular_file() && entry.path().extension() == ".xml") files.push_back(entry.path());
  }
  return files;
}

// rfind with start position 0 can only match at the very beginning, so this is a prefix test:
// "lan_en.xml" passes, "plan_a.xml" does not.
bool IsLanguageFile(const fs::path& file) { return file.filename().string().rfind("lan_", 0) == 0; }

// A file that doesn't load gives an empty set, which the callers see as missing ids. Only Text
// elements directly under Language count, and a repeated id is held once.
std::set<std::string> LanguageIds(const fs::path& file) {
  std::set<std::string> ids;
  pugi::xml_document doc;
  if (!doc.load_file(file.c_str())) return ids;
  for (pugi::xml_node text : doc.child("Language").children("Text")) ids.insert(text.attribute("id").value());
  return ids;
}

// Pools the names of all skin files, so a look-up counts as satisfied whichever file holds the
// name. Files that fail to parse are passed over here because EveryFileParses already reports
// them.
std::set<std::string> SkinControlNames() {
  std::set<std::string> names;
  for (const fs::path& file : SkinXmlFiles()) {
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) continue;
    for (pugi::xpath_node node : doc.select_nodes("//*[@name]")) names.insert(node.node().attribute("name").value());
  }
  return names;
}

// The program's own sources that look up skin controls.
std::vector<fs::path> CodeFiles() {
  // Unlike the skin walk this one doesn't descend: a source in a subfolder of these three isn't
  // scanned.
  std::vector<fs::path> files;
  for (const char* folder : {"shell", "editors", "device"}) {
    for (const auto& entry : fs::directory_iterator(kSource / folder)) {
      const auto ext = entry.path().extension();
      if (ext == ".cpp" || ext == ".h") files.push_back(entry.path());
    }
  }
  return files;
}

// First wide literal inside each call of one of the look-up functions.
std::set<std::string> LookedUpNames(const std::string& source) {
  // Works on plain text, not on parsed C++. In FindControl(L"ok") the call starts at 0, the L is
  // at 12 and the closing quote at 16, so the name is substr(14, 2), "ok".
  std::set<std::string> names;
  for (const char* call : {"FindControl(", "FindSubControlByName("}) {
    for (std::size_t at = source.find(call); at != std::string::npos; at = source.find(call, at + 1)) {
      const std::size_t close = source.find(')', at);
      const std::size_t open = source.find("L\"", at);
      // A literal beyond the next closing bracket belongs to later code, so a call that passes a
      // variable, as in FindControl(name), adds nothing instead of picking up an unrelated string.
      if (open == std::string::npos || open > close) continue;
      const std::size_t end = source.find('"', open + 2);
      if (end != std::string::npos) names.insert(source.substr(open + 2, end - open - 2));
    }
  }
  return names;
}

// Wide literals that end in an underscore: the prefixes of "prefix" + index look-ups.
std::set<std::string> NamePrefixes(const std::string& source) {
  // The underscore must stand right before the closing quote and something alphanumeric must open
  // the literal: L"key_" yields "key_", while L"key_1" and L"_" yield nothing.
  std::set<std::string> prefixes;
  static const std::regex literal(R"re(L"([A-Za-z0-9][A-Za-z0-9_.]*_)")re");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), literal); it != std::sregex_iterator(); ++it) {
    prefixes.insert((*it)[1].str());
  }
  return prefixes;
}

// Names sharing a prefix are neighbours in the sorted set, so the walk starts at the first
// candidate and stops at the first name without the prefix. For "key_", the name "key_7" leaves
// "7" and succeeds; "key_ComBox_check_0" leaves letters and is passed over, and a bare "key_"
// leaves nothing and doesn't count.
bool SomeNameHasIndexedPrefix(const std::set<std::string>& names, const std::string& prefix) {
  for (auto it = names.lower_bound(prefix); it != names.end() && it->rfind(prefix, 0) == 0; ++it) {
    const std::string rest = it->substr(prefix.size());
    if (!rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos) return true;
  }
  return false;
}

TEST(SkinFiles, EveryFileParses) {
  const auto files = SkinXmlFiles();
  // Without this an empty or misplaced skin folder would let the loop below pass with nothing
  // checked.
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_file(file.c_str());
    EXPECT_TRUE(result) << file << ": " << result.description() << " at byte " << result.offset;
  }
}

// Every control name the program's code looks up by a literal exists in some skin file; so does
// at least one "prefix" + number for every prefix literal in a file that looks controls up.
TEST(SkinFiles, EveryLookedUpControlNameExists) {
  const std::set<std::string> skinNames = SkinControlNames();
  // One language is enough here, since EveryTextIdExistsInEveryLanguage holds the language files
  // to the same ids.
  std::set<std::string> textIds = LanguageIds(kSkin / "lan_en.xml");
  std::set<std::string> looked;
  std::set<std::string> prefixes;
  for (const fs::path& file : CodeFiles()) {
    const std::string source = ReadText(file);
    const std::set<std::string> names = LookedUpNames(source);
    looked.insert(names.begin(), names.end());
    // Prefix literals are gathered only from files that look controls up, since elsewhere a
    // literal ending in an underscore may mean something else. The second condition keeps files
    // whose FindSubControlByName calls build the name at run time and so gave LookedUpNames
    // nothing.
    if (names.empty() && source.find("FindSubControlByName") == std::string::npos) continue;
    const std::set<std::string> found = NamePrefixes(source);
    prefixes.insert(found.begin(), found.end());
  }
  EXPECT_GE(looked.size(), 9u);  // the title-bar buttons at least
  for (const std::string& name : looked) EXPECT_TRUE(skinNames.count(name)) << "no skin has a control named " << name;
  for (const std::string& prefix : prefixes) {
    // A prefix of text ids ("message_text_") is no control prefix.
    if (SomeNameHasIndexedPrefix(textIds, prefix)) continue;
    EXPECT_TRUE(SomeNameHasIndexedPrefix(skinNames, prefix)) << "no skin control is named " << prefix << " + a number";
  }
}

// The names the device pages need, by prefix and index range, also before their code exists.
TEST(SkinFiles, DevicePagesHoldTheirIndexedControls) {
  // Both ends of the range are included: "key_" from 0 to 125 asks for 126 names. Some families
  // start at 1, so first must be given for each one.
  struct Family {
    const char* file;
    const char* prefix;
    int first;
    int last;
  };
  const Family families[] = {
      {"XML/DeviceXml/keyboarddevice.xml", "key_", 0, 125},
      {"XML/DeviceXml/keyboarddevice.xml", "polling_rate_option_", 0, 3},
      {"XML/DeviceXml/keyboarddevice.xml", "repeat_delay_check_", 0, 3},
      {"XML/DeviceXml/mousedevice.xml", "key_", 0, 15},
      {"XML/DeviceXml/mousedevice.xml", "light_", 0, 5},
      {"XML/DeviceXml/mousedevice.xml", "DPI_layout_", 0, 3},
      {"XML/DeviceXml/mousedevice.xml", "DPI_enable_check_", 0, 3},
      {"XML/DeviceXml/mousedevice.xml", "DPI_slider_", 0, 3},
      {"XML/DeviceXml/mousedevice.xml", "DPI_edit_", 0, 3},
      {"XML/DeviceXml/mousedevice.xml", "btn_color_", 0, 3},
      {"XML/DeviceXml/mousedevice.xml", "polling_rate_option_", 0, 4},
      {"XML/DeviceXml/mousepaddevice.xml", "light_", 0, 14},
      {"XML/DeviceXml/hs6533device.xml", "light_", 0, 12},
      {"XML/CustomControlXML/Voice6533Control.xml", "6533_eq_option_", 1, 13},
      {"XML/CustomControlXML/Voice6533Control.xml", "6533_eq_hz_slider_", 0, 9},
      {"XML/CustomControlXML/MagicControl.xml", "magic_option_", 1, 4},
      {"XML/CustomControlXML/ShootControl.xml", "shoot_gun_op_", 0, 3},
      {"XML/CustomControlXML/ShootControl.xml", "bullet_op_", 0, 29},
      {"XML/CustomControlXML/KeySetControl.xml", "key_ComBox_check_", 0, 4},
  };
  for (const Family& family : families) {
    pugi::xml_document doc;
    // Each family is checked against the names in its own file only. The file is read as plain
    // XML, so a control that arrives through an Include or a sub-layout tag doesn't count. A file
    // that won't load ends the whole test, leaving the later families unchecked.
    ASSERT_TRUE(doc.load_file((kSkin / family.file).c_str())) << family.file;
    std::set<std::string> names;
    for (pugi::xpath_node node : doc.select_nodes("//*[@name]")) names.insert(node.node().attribute("name").value());
    for (int i = family.first; i <= family.last; ++i) {
      EXPECT_TRUE(names.count(family.prefix + std::to_string(i))) << family.file << " lacks " << family.prefix << i;
    }
  }
  // The keyboard's key buttons are its LEDs too, and sit directly in its picture panel.
  pugi::xml_document keyboard;
  ASSERT_TRUE(keyboard.load_file((kSkin / "XML/DeviceXml/keyboarddevice.xml").c_str()));
  const auto panel = keyboard.select_node("//SelectPanel[@name='keyboard_device_key_light']").node();
  ASSERT_TRUE(panel);
  int keys = 0;
  // Only direct children are visited, so a button moved into an inner layout lowers the count and
  // fails the check on 126, even though its name is still in the file.
  for (pugi::xml_node key : panel.children("DeviceKeyButton")) {
    const std::string name = key.attribute("name").value();
    // Dropping the four characters of "key_" leaves the index, so "key_17" must carry the userdata
    // "light_17". A name shorter than four characters makes substr throw, which also fails the
    // test.
    EXPECT_EQ("light_" + name.substr(4), key.attribute("userdata").value());
    ++keys;
  }
  EXPECT_EQ(126, keys);
}

// The markup of node and everything under it, with the operation tab of function page 7 left out.
std::string WithoutRecoilTab(pugi::xml_node node) {
  // Cutting is done on a deep copy, so the caller's document stays whole. An empty result means
  // the tab wasn't found; callers must check for it, or two panels that both lack the tab would
  // compare as equal.
  pugi::xml_document copy;
  copy.append_copy(node);
  pugi::xml_node tab = copy.select_node("//*[@name='magic_Op_tab']").node();
  if (!tab) return "";
  tab.parent().remove_child(tab);
  std::ostringstream text;
  // Raw format prints no indentation or line breaks, and the default parse drops comments and
  // blank text between elements, so only real markup is compared. The order of attributes still
  // matters.
  copy.print(text, "", pugi::format_raw);
  return text.str();
}

// The mouse page holds its own copy of the shared profile panel, made by scripts/make-skin-pages
// with the tab of function page 7 (the recoil patterns there) shown; the rest keeps in step.
TEST(SkinFiles, TheMousePagesProfilePanelIsTheSharedOneButForItsRecoilTab) {
  pugi::xml_document shared;
  ASSERT_TRUE(shared.load_file((kSkin / "XML/CustomControlXML/DeviceProfile.xml").c_str()));
  pugi::xml_document mouse;
  ASSERT_TRUE(mouse.load_file((kSkin / "XML/DeviceXml/mousedevice.xml").c_str()));
  const pugi::xml_node panel = mouse.select_node("//DeviceProfile[@name='DeviceProfileItem']").node();
  ASSERT_TRUE(panel);
  // Only the first child is compared below, so a second layout would go unnoticed without this
  // check. An empty panel passes here, as both ends are null, but then gives an empty mouseText
  // and fails there.
  ASSERT_TRUE(panel.first_child() == panel.last_child()) << "the mouse's panel holds one layout";
  // The root of the shared file matches the layout inside the mouse's DeviceProfile element, not
  // that element itself, so the element's own attributes are free to differ.
  const std::string sharedText = WithoutRecoilTab(shared.document_element());
  ASSERT_FALSE(sharedText.empty()) << "the shared panel lacks magic_Op_tab";
  const std::string mouseText = WithoutRecoilTab(panel.first_child());
  ASSERT_FALSE(mouseText.empty()) << "the mouse's panel lacks magic_Op_tab";
  EXPECT_EQ(sharedText, mouseText) << "run scripts/make-skin-pages";
}

// Every text id a skin marks as a language text, the code sets, the language list names and the
// default light list names, exists in every language file; both files hold the same ids.
TEST(SkinFiles, EveryTextIdExistsInEveryLanguage) {
  std::vector<fs::path> languages;
  std::set<std::string> used(std::begin(kCodeTextIds), std::end(kCodeTextIds));
  for (const fs::path& file : SkinXmlFiles()) {
    if (IsLanguageFile(file)) {
      languages.push_back(file);
      continue;
    }
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) continue;
    for (pugi::xpath_node node : doc.select_nodes("//*[@resourcetext='true']")) {
      for (const char* attribute : {"text", "tooltip"}) {
        // pugixml gives an empty string for a missing attribute, never a null pointer, so reading
        // the first character is valid for elements that have only one of the two.
        const char* id = node.node().attribute(attribute).value();
        if (*id != '\0') used.insert(id);
      }
    }
  }
  // Group 1 is the key and group 2 the id: "LightName": "Light_Set" adds Light_Set. An empty value
  // doesn't match.
  static const std::regex textId(R"re("(LightName|Language_text)"\s*:\s*"([^"]+)")re");
  for (const char* data : {"Language.config", "default_light.json"}) {
    const std::string json = ReadText(kSource / "DefaultData" / data);
    int found = 0;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), textId); it != std::sregex_iterator(); ++it, ++found) {
      used.insert((*it)[2].str());
    }
    // Catches a renamed key or an unreadable file, either of which would otherwise leave the ids
    // of that file unchecked.
    EXPECT_GT(found, 0) << data;
  }
  // Also guards the access to languages[0] below. Adding a language means raising this number.
  ASSERT_EQ(2u, languages.size());
  std::set<std::string> first = LanguageIds(languages[0]);
  for (const fs::path& language : languages) {
    const std::set<std::string> ids = LanguageIds(language);
    EXPECT_EQ(first, ids) << language << " holds other ids than " << languages[0];
    for (const std::string& id : used) EXPECT_TRUE(ids.count(id)) << language << " lacks " << id;
  }
}

// res.xml, the Include sources, the tables and the sub-layout tags name files that exist.
TEST(SkinFiles, EveryNamedSkinFileExists) {
  std::vector<std::string> named(std::begin(kNamedFiles), std::end(kNamedFiles));
  pugi::xml_document res;
  ASSERT_TRUE(res.load_file((kSkin / "res.xml").c_str()));
  for (const char* id : {"XML_MAIN", "XML_MSG"}) {
    EXPECT_TRUE(res.select_node((std::string("/Res/Xml[@name='") + id + "']").c_str())) << "res.xml lacks " << id;
  }
  for (pugi::xml_node xml : res.child("Res").children("Xml")) named.push_back(xml.attribute("file").value());
  for (const fs::path& file : SkinXmlFiles()) {
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) continue;
    for (pugi::xpath_node node : doc.select_nodes("//Include")) named.push_back(node.node().attribute("source").value());
  }
  // One count drives both tables, so DevicePageTable needs at least as many rows as
  // DeviceTypeOptionTable.
  for (int row = 0; row < DeviceTypeOptionTableCount; ++row) {
    named.push_back(WideToUtf8(DeviceTypeOptionTable[row].optionXml));
    named.push_back(WideToUtf8(DevicePageTable[row].pageXml));
  }
  for (const auto& [tag, file] : kSubLayouts) named.push_back(file);
  // A missing file or source attribute arrives here as an empty name, which resolves to the skin
  // folder itself; that is no regular file, so it fails too.
  for (const std::string& name : named) EXPECT_TRUE(fs::is_regular_file(kSkin / Slashed(name))) << name << " is missing";
}

// Image paths: the value of a file='...' part, or a whole attribute value ending in .png.
std::vector<std::string> ImagesIn(const std::string& text) {
  // One attribute can name several images: each file='...' part is taken, whatever its extension.
  // Only when there is none is the whole value tried, so "ms/a.png" yields itself. The length test
  // rejects a bare ".png", such as a suffix literal in code that completes a path.
  std::vector<std::string> images;
  static const std::regex quoted(R"re(file='([^']+)')re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted); it != std::sregex_iterator(); ++it) {
    images.push_back((*it)[1].str());
  }
  if (images.empty() && text.size() > 4 && text.compare(text.size() - 4, 4, ".png") == 0) images.push_back(text);
  return images;
}

TEST(SkinFiles, EveryNamedImageExists) {
  std::set<std::string> images;
  for (const fs::path& file : SkinXmlFiles()) {
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) continue;
    for (pugi::xpath_node node : doc.select_nodes("//*")) {
      for (pugi::xml_attribute attr : node.node().attributes()) {
        for (const std::string& image : ImagesIn(attr.value())) images.insert(image);
      }
    }
  }
  // Images the code names: whole literals and the stems of the device-bar icon sets.
  static const std::regex literal(R"re(L"([^"]*\.png)")re");
  for (const fs::path& file : CodeFiles()) {
    const std::string source = ReadText(file);
    for (auto it = std::sregex_iterator(source.begin(), source.end(), literal); it != std::sregex_iterator(); ++it) {
      for (const std::string& image : ImagesIn((*it)[1].str())) images.insert(image);
    }
  }
  // Seven stems by four states give 28 paths, such as
  // common/device_ico/kb_device_synchro_normal.png. They are spelled out here because the literal
  // scan above can't put together names that are joined at run time.
  for (const char* stem : {"kb_device", "ms_device", "hard_mp_device", "soft_mp_device", "hd_device", "hub_device",
                           "unknow_device"}) {
    for (const char* state : {"_normal", "_selected", "_synchro_normal", "_synchro_selected"}) {
      images.insert(std::string("common/device_ico/") + stem + state + ".png");
    }
  }
  for (const char* image : {"power/powered.png", "power/wuxian_powering.png", "power/powering.png", "power/power.png",
                            "Control/SliderBar_BK1.png", "Control/SliderBar_BK3.png", "Control/SliderBar1_Thumb.png",
                            "Control/SliderBar2_Thumb.png", "ms/key_left_down.png", "ms/key_dpi_down.png"}) {
    images.insert(image);
  }
  // The fixed names add up to 38, 28 icons and 10 listed images, so passing takes at least three
  // more from the scans. This shows that the scans found something.
  EXPECT_GT(images.size(), 40u);
  for (const std::string& image : images) {
    EXPECT_TRUE(fs::is_regular_file(kSkin / Slashed(image))) << image << " is missing";
  }
}

// Stands in for the main window's control creation: the device tags make the device objects,
// the sub-layout tags build their files (without a callback, as the program does), the editor
// tags whose classes are not registered yet get a plain container.
class SkinCallback : public IDialogBuilderCallback {
public:
  // Keeps a reference only, so the manager must outlive the callback; the tests declare the driver
  // first for that reason.
  explicit SkinCallback(CPaintManagerUI& manager) : m_manager(manager) {}
  CControlUI* CreateControl(LPCTSTR className) override {
    const std::string tag = WideToUtf8(className);
    if (tag == "LumoraKeyboardDevice") return new CLumoraKeyboardDevice();
    if (tag == "LumoraMouseDevice") return new CLumoraMouseDevice();
    if (tag == "LumoraMousePadDevice") return new CLumoraMousePadDevice();
    if (tag == "LumoraHS6533Device") return new CLumoraHS6533Device();
    if (tag == "DeviceProfile") return new CDeviceProfileUI();
    // The nested builder gets no callback, so tags inside the sub-layout never come back to this
    // method and must be resolvable without it. It shares the page's manager.
    if (auto sub = kSubLayouts.find(tag); sub != kSubLayouts.end()) {
      CDialogBuilder builder;
      return builder.Create(Utf8ToWide(sub->second).c_str(), nullptr, nullptr, &m_manager);
    }
    static const std::set<std::string> kEditors = {"LightControl", "MagicControl", "Voice6533Control", "KeySetControl",
                                                   "ShootControl", "MacroControl", "DeviceOption", "MpDevicePower"};
    if (kEditors.count(tag)) return new CHorizontalLayoutUI();
    return nullptr;
  }

private:
  CPaintManagerUI& m_manager;
};

// The resource path, the control factory and the diagnostics are shared by the whole process, so
// the fixture saves, guards or clears each of them to keep tests independent of their order.
class SkinBuildTest : public ::testing::Test {
protected:
  void SetUp() override {
    shelltest::UsePrivateRuntimeFolder();
    m_savedPath = CPaintManagerUI::GetResourcePath().Str();
    CPaintManagerUI::SetResourcePath(Utf8ToWide(kSkin.string() + "/").c_str());
    auto* factory = CControlFactory::GetInstance();
    // SetUp runs before each test while the factory lives on, so the second test finds the classes
    // already registered.
    if (!factory->IsRegistered(L"CSelectPanelUI")) factory->RegistControl(L"CSelectPanelUI", &CSelectPanelUI::CreateControl);
    if (!factory->IsRegistered(L"CDeviceKeyButtonUI")) factory->RegistControl(L"CDeviceKeyButtonUI", &CDeviceKeyButtonUI::CreateControl);
    if (!factory->IsRegistered(L"CRedioMacroButtonUI")) factory->RegistControl(L"CRedioMacroButtonUI", &CRedioMacroButtonUI::CreateControl);
    corvane::ui::SkinDiagnostics::Clear();
  }
  void TearDown() override { CPaintManagerUI::SetResourcePath(m_savedPath.c_str()); }

  // Empty when nothing was reported. Comparing the joined text with "" instead of testing a flag
  // makes a failure print the offending lines.
  static std::string Diagnostics() {
    std::string all;
    for (const std::wstring& line : corvane::ui::SkinDiagnostics::Lines()) all += WideToUtf8(line) + "\n";
    return all;
  }

  std::wstring m_savedPath;
};

// Every window file and every page and layout built the way the program builds them leaves
// no diagnostic: no unknown class, attribute, style or file.
TEST_F(SkinBuildTest, EveryFileBuildsWithoutDiagnostics) {
  for (const char* window : {"main.xml", "menu.xml", "XML/Menus/macro_action_menu.xml", "XML/msgwnd.xml", "skin.xml",
                             "AboutWnd.xml", "DpiColorSetWnd.xml", "XML/file_dialog.xml"}) {
    SCOPED_TRACE(window);
    corvane::ui::UiTestDriver ui;
    ASSERT_TRUE(ui.BuildSkin(Utf8ToWide(window))) << Diagnostics();
    EXPECT_EQ("", Diagnostics());
    corvane::ui::SkinDiagnostics::Clear();
  }
  corvane::ui::UiTestDriver ui;
  // The pages are built against a manager that has already loaded the main window, and this driver
  // stays alive for the whole loop.
  ASSERT_TRUE(ui.BuildSkin(L"main.xml"));
  SkinCallback callback(ui.Manager());
  std::vector<std::wstring> files = {L"XML/CustomControlXML/MpDevicePower.xml"};
  for (int row = 0; row < DeviceTypeOptionTableCount; ++row) {
    files.push_back(DeviceTypeOptionTable[row].optionXml);
    files.push_back(DevicePageTable[row].pageXml);
  }
  for (const std::wstring& file : files) {
    SCOPED_TRACE(WideToUtf8(file));
    corvane::ui::SkinDiagnostics::Clear();
    CDialogBuilder builder;
    // Declared inside the loop, so each tree is freed before the next file is built and while its
    // manager and callback still exist.
    std::unique_ptr<CControlUI> root(builder.Create(file.c_str(), nullptr, &callback, &ui.Manager()));
    ASSERT_NE(nullptr, root) << WideToUtf8(builder.GetLastErrorMessage().Str());
    EXPECT_EQ("", Diagnostics());
  }
}

// A page's root is its device object, and the editors sit below it under their names.
TEST_F(SkinBuildTest, PagesBuildTheirDeviceWithItsEditors) {
  corvane::ui::UiTestDriver ui;
  ASSERT_TRUE(ui.BuildSkin(L"main.xml"));
  SkinCallback callback(ui.Manager());
  struct Page {
    int row;
    bool (*isDevice)(CControlUI*);
    std::vector<const wchar_t*> names;
  };
  // The row numbers index DevicePageTable, so reordering that table means changing them here. The
  // lambdas capture nothing, which lets them convert to the plain function pointer in Page.
  const Page pages[] = {
      {0, [](CControlUI* c) { return dynamic_cast<CLumoraMouseDevice*>(c) != nullptr; }, {L"DeviceProfileItem", L"LightControlItem", L"KeySetControlItem", L"MacroControlItem",
                               L"ShootControlItem", L"mouse_device_seting_layout", L"mouse_device_key_light",
                               L"device_function_switch", L"device_key_function_switch", L"text_test",
                               L"device_profile_combo", L"deng_Op_tab", L"keyset_layout"}},
      {1, [](CControlUI* c) { return dynamic_cast<CLumoraKeyboardDevice*>(c) != nullptr; }, {L"DeviceProfileItem", L"LightControlItem", L"KeySetControlItem", L"MacroControlItem",
                                    L"keyboard_device_key_light", L"repeat_rate_slider", L"text_test"}},
      {2, [](CControlUI* c) { return dynamic_cast<CLumoraMousePadDevice*>(c) != nullptr; }, {L"DeviceProfileItem", L"LightControlItem", L"mousepad_device_key_light"}},
      {3, [](CControlUI* c) { return dynamic_cast<CLumoraHS6533Device*>(c) != nullptr; }, {L"DeviceProfileItem", L"LightControlItem", L"Voice6533ControlItem",
                                  L"MagicControlItem", L"hs6533_device_key_light", L"6533_eq_hz_slider_9"}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(WideToUtf8(DevicePageTable[page.row].pageXml));
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(builder.Create(DevicePageTable[page.row].pageXml.c_str(), nullptr, &callback, &ui.Manager()));
    ASSERT_NE(nullptr, root);
    EXPECT_TRUE(page.isDevice(root.get())) << "the page root is not its device object";
    auto* container = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
    ASSERT_NE(nullptr, container);
    // Most editor tags become plain layouts in SkinCallback, so for those this proves the name and
    // the place below the root, not the editor's class.
    for (const wchar_t* name : page.names) EXPECT_NE(nullptr, container->FindSubControl(name)) << WideToUtf8(name);
  }
}

}  // namespace
